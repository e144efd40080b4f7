// TSPRequest: a time-stamp request as RFC 3161 gives it.
//
//   TimeStampReq ::= SEQUENCE {
//       version          INTEGER,                      -- 1 when new; any decodes
//       messageImprint   MessageImprint,
//       reqPolicy        TSAPolicyId OPTIONAL,         -- OBJECT IDENTIFIER
//       nonce            INTEGER OPTIONAL,
//       certReq          BOOLEAN DEFAULT FALSE,        -- written iff TRUE
//       extensions       [0] IMPLICIT Extensions OPTIONAL }
//
//   MessageImprint ::= SEQUENCE {
//       hashAlgorithm    AlgorithmIdentifier,
//       hashedMessage    OCTET STRING }
//
// The extension list is written iff it holds an element.
#ifndef QMK_STRUCTURES_TSP_REQUEST_H
#define QMK_STRUCTURES_TSP_REQUEST_H

#include <cstdint>

#include "asn1/boolean.h"
#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/tsp.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/extension_list.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kTspRequestTraits{QMK_IID_ITSPRequest};

class TSPRequest : public Structure<TSPRequest, asn1::ASN1Sequence,
                                    ExtensionSlots<TSPRequest, ITSPRequest>, kTspRequestTraits> {
    friend ExtensionSlots<TSPRequest, ITSPRequest>;

public:
    // QmkException with the code of a member that cannot be added.
    TSPRequest();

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
    uint32_t HasReqPolicy(int32_t* present) override {
        return accessors::Has(*this, reqPolicy_, present);
    }
    uint32_t GetReqPolicy(char* buf, int32_t* size) override {
        return accessors::GetValue(reqPolicy_, buf, size);
    }
    uint32_t SetReqPolicy(const char* oid) override {
        return accessors::SetAndMark(*this, reqPolicy_,
                                     [&] { return accessors::SetValue(reqPolicy_, oid); });
    }
    uint32_t RemoveReqPolicy() override { return accessors::Remove(*this, reqPolicy_); }
    uint32_t HasNonce(int32_t* present) override { return accessors::Has(*this, nonce_, present); }
    uint32_t GetNonce(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return accessors::GetValue(nonce_, buf, length, size);
    }
    uint32_t SetNonce(const uint8_t* buf, uint32_t length) override {
        return accessors::SetAndMark(*this, nonce_,
                                     [&] { return accessors::SetValue(nonce_, buf, length); });
    }
    uint32_t RemoveNonce() override { return accessors::Remove(*this, nonce_); }
    uint32_t GetCertReq(int32_t* certReq) override;
    uint32_t SetCertReq(int32_t certReq) override;

    // Factory setter: the extensions take elements of `create` only;
    // UATSPRequest passes UAExtension.
    void SetExtensionFactory(QmkCreateFunction create) { SetListFactory(extensions_, create); }

protected:
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }
    // The DER of messageImprint, what the request signature covers; a null
    // `buf` measures.
    uint32_t EncodeMessageImprint(uint8_t* buf, uint32_t* length) {
        return messageImprint_.Encode(buf, length);
    }
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, extensions_); }

private:
    asn1::ASN1Integer version_;
    asn1::ASN1Sequence messageImprint_;
    HolderMember hashAlgorithm_;
    asn1::ASN1OctetString hashedMessage_;
    asn1::ASN1ObjectIdentifier reqPolicy_;
    asn1::ASN1Integer nonce_;
    asn1::ASN1Boolean certReq_;
    asn1::ASN1SequenceOf extensions_;
};

}  // namespace qmk::structures

#endif
