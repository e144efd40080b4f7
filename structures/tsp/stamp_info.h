// TSPStampInfo: the TSTInfo of a time-stamp token as RFC 3161 gives it,
// the content a time-stamping authority signs.
//
//   TSTInfo ::= SEQUENCE {
//       version          INTEGER,                      -- 1 when new; any decodes
//       policy           TSAPolicyId,                  -- OBJECT IDENTIFIER
//       messageImprint   MessageImprint,
//       serialNumber     INTEGER,
//       genTime          GeneralizedTime,              -- a fraction is read and kept
//       accuracy         Accuracy OPTIONAL,
//       nonce            INTEGER OPTIONAL,
//       tsa              [0] EXPLICIT GeneralName OPTIONAL,
//       extensions       [1] IMPLICIT Extensions OPTIONAL }
//
//   Accuracy ::= SEQUENCE {
//       seconds          INTEGER OPTIONAL,
//       millis           [0] IMPLICIT INTEGER OPTIONAL,
//       micros           [1] IMPLICIT INTEGER OPTIONAL }
//
// There is no ordering member: a TSTInfo that carries ordering does not
// decode (259 for the bytes left over). The extension list has no element
// type until SetExtensionFactory: before it, no extension can be added or
// decoded. It is written iff it holds an element.
#ifndef QMK_STRUCTURES_TSP_STAMP_INFO_H
#define QMK_STRUCTURES_TSP_STAMP_INFO_H

#include <cstdint>

#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/tsp.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/extension_list.h"
#include "structures/pattern/structure.h"
#include "structures/tsp/gen_time.h"
#include "structures/x509/general_name.h"

namespace qmk::structures {

inline constexpr StructureTraits kStampInfoTraits{QMK_IID_ITSPStampInfo};

class TSPStampInfo
    : public Structure<TSPStampInfo, asn1::ASN1Sequence,
                       ExtensionSlots<TSPStampInfo, ITSPStampInfo>, kStampInfoTraits> {
    friend ExtensionSlots<TSPStampInfo, ITSPStampInfo>;

public:
    // QmkException with the code of a member that cannot be added.
    TSPStampInfo();

    uint32_t GetPolicy(char* buf, int32_t* size) override {
        return accessors::GetValue(policy_, buf, size);
    }
    uint32_t SetPolicy(const char* oid) override { return accessors::SetValue(policy_, oid); }
    uint32_t GetHashAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*hashAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetHashAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*hashAlgorithm_, algorithm);
    }
    uint32_t GetHashedMessage(uint8_t* buf, uint32_t* length) override {
        return accessors::GetValue(hashedMessage_, buf, length);
    }
    uint32_t SetHashedMessage(const uint8_t* buf, uint32_t length) override {
        return accessors::SetValue(hashedMessage_, buf, length);
    }
    uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return accessors::GetUnsigned(serialNumber_, buf, length, size);
    }
    uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) override {
        return accessors::SetPositive(serialNumber_, buf, length);
    }
    uint32_t GetGenTime(SYSTEMTIME* t) override { return genTime_.GetTime(t); }
    uint32_t SetGenTime(const SYSTEMTIME* t) override { return genTime_.SetTime(t); }
    uint32_t HasAccuracy(int32_t* present) override {
        return accessors::Has(*this, accuracy_, present);
    }
    uint32_t GetAccuracy(int32_t* seconds, int32_t* millis, int32_t* micros) override;
    uint32_t SetAccuracy(int32_t seconds, int32_t millis, int32_t micros) override;
    uint32_t RemoveAccuracy() override { return accessors::Remove(*this, accuracy_); }
    uint32_t HasNonce(int32_t* present) override { return accessors::Has(*this, nonce_, present); }
    uint32_t GetNonce(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return accessors::GetValue(nonce_, buf, length, size);
    }
    uint32_t SetNonce(const uint8_t* buf, uint32_t length) override {
        return accessors::SetAndMark(*this, nonce_,
                                     [&] { return accessors::SetValue(nonce_, buf, length); });
    }
    uint32_t RemoveNonce() override { return accessors::Remove(*this, nonce_); }
    uint32_t GetTSAName(int32_t* type, qmk_wchar_t* buf) override {
        return accessors::GetIfPresent(*this, tsa_, [&] { return tsa_.GetName(type, buf); });
    }
    // tsa is marked present first: when SetName refuses, it stays present
    // without a chosen name and encodes fail until it is set or removed.
    uint32_t SetTSAName(int32_t type, const qmk_wchar_t* text) override {
        return accessors::SetAndMark(*this, tsa_, [&] { return tsa_.SetName(type, text); });
    }
    uint32_t RemoveTSAName() override { return accessors::Remove(*this, tsa_); }

    // Factory setter: the extensions take elements of `create` only;
    // UATimeStamp passes UAExtension.
    void SetExtensionFactory(QmkCreateFunction create) { SetListFactory(extensions_, create); }

protected:
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, extensions_); }

private:
    asn1::ASN1Integer version_;
    asn1::ASN1ObjectIdentifier policy_;
    asn1::ASN1Sequence messageImprint_;
    HolderMember hashAlgorithm_;
    asn1::ASN1OctetString hashedMessage_;
    asn1::ASN1Integer serialNumber_;
    TSPGenTime genTime_;
    asn1::ASN1Sequence accuracy_;
    asn1::ASN1Integer seconds_;
    asn1::ASN1Integer millis_;
    asn1::ASN1Integer micros_;
    asn1::ASN1Integer nonce_;
    X509GeneralName tsa_;
    asn1::ASN1SequenceOf extensions_;
};

}  // namespace qmk::structures

#endif
