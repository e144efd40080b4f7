// PKCS12PFX, PKCS12MacData and PKCS12PBEParams: the PKCS #12 file, its MAC
// and the parameters of its password-based schemes. They compute no MAC and
// encrypt nothing; the national PFX does that through the providers.
//
//   PFX ::= SEQUENCE {
//       version   INTEGER,                    -- 3; any value decodes
//       authSafe  ContentInfo,                -- id-data: [0] EXPLICIT OCTET STRING
//       macData   MacData OPTIONAL }
//
//   AuthenticatedSafe ::= SEQUENCE OF ContentInfo   -- inside the octets
//
//   MacData ::= SEQUENCE {
//       mac         DigestInfo,               -- SEQUENCE { AlgorithmIdentifier, OCTET STRING }
//       macSalt     OCTET STRING,
//       iterations  INTEGER DEFAULT 1 }       -- written iff above 1
//
//   pkcs-12PbeParams ::= SEQUENCE { salt OCTET STRING, iterations INTEGER }
//
// The PFX keeps the AuthenticatedSafe as a list of its own beside the
// members: Decode reads it from the authSafe octets, Encode writes it into
// them (only when it differs, so that a decoded file writes back byte for
// byte). A signed-data authSafe does not decode.
#ifndef QMK_STRUCTURES_PKCS_PFX_H
#define QMK_STRUCTURES_PKCS_PFX_H

#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/pkcs.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/list_accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kPFXTraits{QMK_IID_IPKCS12PFX};
inline constexpr StructureTraits kMacDataTraits{QMK_IID_IPKCS12MacData};
inline constexpr StructureTraits kPBEParamsTraits{QMK_IID_IPKCS12PBEParams};

class PKCS12MacData
    : public Structure<PKCS12MacData, asn1::ASN1Sequence, IPKCS12MacData, kMacDataTraits> {
public:
    // QmkException with the code of a member that cannot be made.
    PKCS12MacData();

    uint32_t GetMac(uint8_t* digest, uint32_t* len, IX509Algorithm** digestAlgorithm) override;
    uint32_t SetMac(const uint8_t* digest, uint32_t len, IQmkInterface* digestAlgorithm) override;
    uint32_t GetMacSalt(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(macSalt_, buf, len);
    }
    uint32_t SetMacSalt(const uint8_t* buf, uint32_t len) override {
        return accessors::SetValue(macSalt_, buf, len);
    }
    uint32_t GetIterations(int32_t* iterations) override {
        return accessors::GetInt(iterations_, iterations);
    }
    uint32_t SetIterations(int32_t iterations) override {
        return accessors::SetInt(iterations_, iterations);
    }

protected:
    // iterations is written iff above 1 (as decoded while unchanged).
    uint32_t BeforeEncode() override;
    // An absent count reads as its default, 1.
    uint32_t AfterDecode() override;

private:
    asn1::ASN1Sequence mac_;
    HolderMember digestAlgorithm_;
    asn1::ASN1OctetString digest_;
    asn1::ASN1OctetString macSalt_;
    asn1::ASN1Integer iterations_;
};

class PKCS12PBEParams
    : public Structure<PKCS12PBEParams, asn1::ASN1Sequence, IPKCS12PBEParams, kPBEParamsTraits> {
public:
    PKCS12PBEParams();

    uint32_t GetSalt(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(salt_, buf, len);
    }
    uint32_t SetSalt(const uint8_t* buf, uint32_t len) override {
        return accessors::SetValue(salt_, buf, len);
    }
    uint32_t GetIterations(int32_t* iterations) override {
        return accessors::GetInt(iterations_, iterations);
    }
    uint32_t SetIterations(int32_t iterations) override {
        return accessors::SetInt(iterations_, iterations);
    }

private:
    asn1::ASN1OctetString salt_;
    asn1::ASN1Integer iterations_;
};

class PKCS12PFX : public Structure<PKCS12PFX, asn1::ASN1Sequence, IPKCS12PFX, kPFXTraits> {
public:
    using ContentInfos =
        ListOf<ICMSContentInfo, QMK_IID_ICMSContentInfo, &ICMSContentInfo::GetContentType>;

    PKCS12PFX();

    uint32_t GetAuthSafeContentType(char* buf, int32_t* size) override {
        return accessors::GetValue(contentType_, buf, size);
    }
    uint32_t SetAuthSafeContentType(const char* oid) override {
        return accessors::SetValue(contentType_, oid);
    }
    uint32_t GetContentInfoCount(int32_t* count) override {
        return ContentInfos::Count(authenticatedSafe_, count);
    }
    uint32_t EncodeAuthenticatedSafe(ByteBuffer* out) override;
    uint32_t CountContentInfos(const char* contentType, int32_t* count) override {
        return ContentInfos::CountOf(authenticatedSafe_, contentType, count);
    }
    uint32_t GetContentInfo(int32_t index, ICMSContentInfo** out) override {
        return ContentInfos::Get(authenticatedSafe_, index, out);
    }
    uint32_t GetContentInfoByType(const char* contentType, int32_t occurrence,
                                  ICMSContentInfo** out) override {
        return ContentInfos::GetMatch(authenticatedSafe_, contentType, occurrence, false, out);
    }
    uint32_t AddContentInfo(IQmkInterface* contentInfo) override {
        return ContentInfos::Add(authenticatedSafe_, contentInfo);
    }
    uint32_t RemoveContentInfo(int32_t index) override {
        return ContentInfos::Remove(authenticatedSafe_, index);
    }
    uint32_t RemoveContentInfoByType(const char* contentType, int32_t occurrence) override {
        return ContentInfos::Remove(authenticatedSafe_, contentType, occurrence);
    }
    uint32_t RemoveAllContentInfos() override {
        return ContentInfos::RemoveAll(authenticatedSafe_);
    }
    uint32_t RemoveContentInfosByType(const char* contentType) override {
        return ContentInfos::RemoveAll(authenticatedSafe_, contentType);
    }
    uint32_t SetMacData(IQmkInterface* macData) override {
        uint32_t rc = accessors::SetHeld(*macData_, macData);
        return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, *macData_, true);
    }
    uint32_t GetMacData(IPKCS12MacData** out) override {
        return accessors::GetHeld(*macData_, QMK_IID_IPKCS12MacData, reinterpret_cast<void**>(out));
    }
    uint32_t HasMacData(int32_t* present) override {
        return accessors::Has(*this, *macData_, present);
    }

protected:
    // The AuthenticatedSafe's DER becomes the authSafe octets.
    uint32_t BeforeEncode() override;
    // The authSafe octets decode into the AuthenticatedSafe.
    uint32_t AfterDecode() override;
    // The AuthenticatedSafe is outside the members: a change to it is a
    // change of the PFX.
    bool MembersCurrent(uint64_t since) override;

private:
    asn1::ASN1Integer version_;
    asn1::ASN1Sequence authSafe_;
    asn1::ASN1ObjectIdentifier contentType_;
    asn1::ASN1OctetString content_;
    HolderMember macData_;
    asn1::ASN1SequenceOf authenticatedSafe_;
};

}  // namespace qmk::structures

#endif
