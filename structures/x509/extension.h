// X509Extension: one certificate, CRL or request extension.
//
//   Extension ::= SEQUENCE {
//       extnID     OBJECT IDENTIFIER,
//       critical   BOOLEAN DEFAULT FALSE,
//       extnValue  OCTET STRING }
//
// critical is written only when set TRUE; a decoded explicit FALSE stays
// present and is written again, so the encoding comes back unchanged.
#ifndef QMK_STRUCTURES_X509_EXTENSION_H
#define QMK_STRUCTURES_X509_EXTENSION_H

#include "asn1/boolean.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kExtensionTraits{.iid = QMK_IID_IX509Extension, .checkedAsBase = true};

class X509Extension
    : public Structure<X509Extension, asn1::ASN1Sequence, IX509Extension, kExtensionTraits> {
public:
    X509Extension();

    uint32_t GetExtnID(char* buf, int32_t* size) override {
        return accessors::GetValue(extnId_, buf, size);
    }
    uint32_t SetExtnID(const char* oid) override { return accessors::SetValue(extnId_, oid); }
    // An absent field reads FALSE, whatever value an earlier decode left.
    uint32_t GetCritical(int32_t* critical) override;
    uint32_t SetCritical(int32_t critical) override;
    uint32_t GetValue(uint8_t* buf, uint32_t* length) override {
        return accessors::GetValue(extnValue_, buf, length);
    }
    uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                        void** out) override {
        return accessors::GetValueAs(extnValue_, create, tagWord, iid, out);
    }
    uint32_t DecodeValueInto(IQmkInterface* object) override {
        return accessors::DecodeInto(extnValue_, object);
    }
    uint32_t SetValue(const uint8_t* buf, uint32_t length) override {
        return accessors::SetValue(extnValue_, buf, length);
    }
    uint32_t SetValueFrom(IQmkInterface* object) override {
        return accessors::SetFrom(extnValue_, object);
    }

private:
    asn1::ASN1ObjectIdentifier extnId_;
    asn1::ASN1Boolean critical_;
    asn1::ASN1OctetString extnValue_;
};

}  // namespace qmk::structures

#endif
