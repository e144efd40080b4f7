// X509ATV: one attribute of a distinguished name.
//
//   AttributeTypeAndValue ::= SEQUENCE {
//       type   OBJECT IDENTIFIER,
//       value  CHOICE { UTF8String, BMPString, PrintableString, IA5String,
//                       TeletexString } }
//
// A value of another string type does not decode (259).
#ifndef QMK_STRUCTURES_X509_ATV_H
#define QMK_STRUCTURES_X509_ATV_H

#include "asn1/choice.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "asn1/string.h"
#include "qmk/x509.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

// Longest value text, NUL included, that GetValue writes into a caller
// buffer it cannot size.
constexpr int32_t kMaxValueUnits = 2048;

inline constexpr StructureTraits kAtvTraits{
    .iid = QMK_IID_IX509ATV, .unknownCode = QMK_E_INVALIDARG, .checkedAsBase = true};

class X509ATV final : public Structure<X509ATV, asn1::ASN1Sequence, IX509ATV, kAtvTraits> {
public:
    X509ATV();

    uint32_t GetType(char* buf, int32_t* size) override { return type_.GetValue(buf, size); }
    uint32_t SetType(const char* oid) override { return type_.SetValue(oid); }
    uint32_t GetValue(qmk_wchar_t* buf, int32_t* count) override;
    uint32_t SetValue(const qmk_wchar_t* text, int32_t kind) override;
    uint32_t GetValueString(IASN1String** out) override;

    // A plain SEQUENCE copy (not an X509ATV) with copies of both members.
    uint32_t Clone(int32_t iid, void** out) override {
        return ClonePlain<asn1::ASN1Sequence>(iid, out);
    }

    // For the name classes: the type and the chosen string without a new
    // reference (null when none is chosen).
    asn1::ASN1ObjectIdentifier& Type() noexcept { return type_; }
    asn1::ASN1String* ValueString() const noexcept;

private:
    asn1::ASN1ObjectIdentifier type_;
    asn1::ASN1Choice value_;
};

}  // namespace qmk::structures

#endif
