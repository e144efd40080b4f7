// UAOCSPRequestEntry: one Request of a national OCSP request (class
// 0x1332), an OCSPInnerReq whose extensions are UAExtension objects.
//
//   Request ::= SEQUENCE { reqCert CertID,
//                          singleRequestExtensions [0] EXPLICIT Extensions OPTIONAL }
//   CertID ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, issuerNameHash OCTET STRING,
//                         issuerKeyHash OCTET STRING, serialNumber INTEGER }
//
// A new entry carries GOST 34.311 (parameters absent); the SHA-1 setters
// switch it to SHA-1. The caller computes both hashes. Serials cross as 20
// unsigned bytes and are stored as a positive INTEGER. Searches by
// identifier or code reach registered extensions only and pass over
// unregistered ones, so a CRL id after an unknown extension is found.
#ifndef QMK_NATIONAL_OCSP_REQUEST_ENTRY_H
#define QMK_NATIONAL_OCSP_REQUEST_ENTRY_H

#include "frame/object.h"
#include "national/certs/extension_slots.h"
#include "qmk/ocsp.h"
#include "structures/ocsp/request.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

// The extension search of the request entries and the basic response.
inline constexpr ExtensionSearch kOcspEntrySearch = ExtensionSearch::kRegisteredSkipUnregistered;

inline constexpr structures::BesideTraits kUAOCSPRequestEntryTraits{
    .ids = {QMK_IID_IUAOCSPRequestEntry}, .baseIid = QMK_IID_IOCSPInnerReq};

class UAOCSPRequestEntry final
    : public structures::Beside<
          UAOCSPRequestEntry,
          RegistryExtensionSlots<UAOCSPRequestEntry, IUAOCSPRequestEntry, kOcspEntrySearch>,
          structures::OCSPInnerReq, kUAOCSPRequestEntryTraits> {
    using Slots = RegistryExtensionSlots<UAOCSPRequestEntry, IUAOCSPRequestEntry, kOcspEntrySearch>;
    friend Slots;

public:
    // QmkException with the code of setting the GOST 34.311 algorithm.
    UAOCSPRequestEntry();

    using OCSPInnerReq::GetExtension;
    using OCSPInnerReq::GetExtensionByOID;
    using OCSPInnerReq::GetSerialNumber;
    using OCSPInnerReq::SetSerialNumber;
    using Slots::GetExtension;
    using Slots::GetExtensionByOID;

    uint32_t GetHashKind(int32_t* kind) override;
    uint32_t GetIssuerNameHash32(uint8_t* out) override;
    uint32_t SetIssuerNameHash32(const uint8_t* in) override {
        return in == nullptr ? QMK_E_INVALIDARG : SetIssuerNameHash(in, QMK_OCSP_HASH32_BYTES);
    }
    uint32_t GetIssuerKeyHash32(uint8_t* out) override;
    uint32_t SetIssuerKeyHash32(const uint8_t* in) override {
        return in == nullptr ? QMK_E_INVALIDARG : SetIssuerKeyHash(in, QMK_OCSP_HASH32_BYTES);
    }
    uint32_t GetIssuerNameHash64(uint8_t* out) override;
    uint32_t SetIssuerNameHashSHA1(const uint8_t* in) override;
    uint32_t GetIssuerKeyHash64(uint8_t* out) override;
    uint32_t SetIssuerKeyHashSHA1(const uint8_t* in) override;
    uint32_t GetSerialNumber(uint8_t* out) override;
    uint32_t SetSerialNumber(const uint8_t* in) override;
    uint32_t GetExtensionCount(int32_t* count) override {
        return OCSPInnerReq::GetExtensionCount(count);
    }
    // Also the IOCSPInnerReq slots of these names.
    uint32_t AddExtension(IQmkInterface* extension) override {
        return InsertExtensionAt(extension, ExtensionList().ElementCount());
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return InsertExtensionAt(extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override {
        return OCSPInnerReq::RemoveExtension(index);
    }
    uint32_t RemoveAllExtensions() override { return OCSPInnerReq::RemoveAllExtensions(); }
    uint32_t GetCrlID(IQmkInterface** out) override { return GetTyped(QMK_EXT_OCSP_CRL_ID, out); }
    uint32_t SetCrlID(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_OCSP_CRL_ID, value);
    }
    uint32_t RemoveCrlID() override { return RemoveExtensionByCode(QMK_EXT_OCSP_CRL_ID); }

private:
    static constexpr TypedExtension kTypedExtensions[] = {
        {QMK_EXT_OCSP_CRL_ID, CriticalRule::kKeep, AbsentValue::kAbsent},
    };
};

// QMK_OCSP_HASH_* of a hash algorithm identifier; a null or too long one
// is QMK_OCSP_HASH_OTHER.
int32_t OcspHashKind(IX509Algorithm* algorithm);

}  // namespace qmk::national

#endif
