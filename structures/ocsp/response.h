// OCSPResponse: the outer OCSP response as RFC 6960 gives it.
//
//   OCSPResponse ::= SEQUENCE {
//       responseStatus  OCSPResponseStatus,      -- ENUMERATED, 0 when new
//       responseBytes   [0] EXPLICIT ResponseBytes OPTIONAL }
//
//   ResponseBytes ::= SEQUENCE {
//       responseType    OBJECT IDENTIFIER,
//       response        OCTET STRING }
//
// Neither the response type nor the response octets are looked at here.
#ifndef QMK_STRUCTURES_OCSP_RESPONSE_H
#define QMK_STRUCTURES_OCSP_RESPONSE_H

#include <cstdint>

#include "asn1/enumerated.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/ocsp.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kResponseTraits{QMK_IID_IOCSPResponse};

class OCSPResponse
    : public Structure<OCSPResponse, asn1::ASN1Sequence, IOCSPResponse, kResponseTraits> {
public:
    OCSPResponse();

    uint32_t GetResponseStatus(int32_t* status) override {
        return accessors::GetValue(status_, status);
    }
    uint32_t SetResponseStatus(int32_t status) override {
        return accessors::SetValue(status_, status);
    }
    uint32_t HasResponseBytes(int32_t* present) override {
        return accessors::Has(*this, responseBytes_, present);
    }
    uint32_t GetResponseType(char* buf, int32_t* size) override {
        return accessors::GetValue(responseType_, buf, size);
    }
    uint32_t SetResponseType(const char* oid) override {
        return accessors::SetAndMark(*this, responseBytes_,
                                     [&] { return accessors::SetValue(responseType_, oid); });
    }
    uint32_t GetResponseAs(QmkCreateFunction create, int32_t iid, void** out) override {
        return accessors::GetValueAs(response_, create, 0, iid, out);
    }
    uint32_t SetResponseFromType(IQmkInterface* object) override {
        return accessors::SetAndMark(*this, responseBytes_,
                                     [&] { return accessors::SetFrom(response_, object); });
    }
    uint32_t RemoveResponseBytes() override { return accessors::Remove(*this, responseBytes_); }

protected:
    // The response octets as they are held, for a class that keeps a
    // decoded copy of them.
    const asn1::WipedBytes& ResponseOctets() const noexcept { return response_.Bytes(); }

private:
    asn1::ASN1Enumerated status_;
    asn1::ASN1Sequence responseBytes_;
    asn1::ASN1ObjectIdentifier responseType_;
    asn1::ASN1OctetString response_;
};

}  // namespace qmk::structures

#endif
