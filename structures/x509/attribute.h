// X509Attribute: a typed attribute with a set of values, each kept as one
// complete encoding.
//
//   Attribute ::= SEQUENCE {
//       type    OBJECT IDENTIFIER,
//       values  SET SIZE (1..MAX) OF ANY }
//
// An attribute without values neither encodes nor decodes (260).
#ifndef QMK_STRUCTURES_X509_ATTRIBUTE_H
#define QMK_STRUCTURES_X509_ATTRIBUTE_H

#include "asn1/any.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "asn1/set_of.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kAttributeTraits{QMK_IID_IX509Attribute};

class X509Attribute
    : public Structure<X509Attribute, asn1::ASN1Sequence, IX509Attribute, kAttributeTraits> {
public:
    X509Attribute();

    uint32_t GetType(char* buf, int32_t* size) override {
        return accessors::GetValue(type_, buf, size);
    }
    uint32_t SetType(const char* oid) override { return accessors::SetValue(type_, oid); }
    uint32_t GetValueCount(int32_t* count) override;
    uint32_t GetValueAs(int32_t index, QmkCreateFunction create, int32_t tagWord, int32_t iid,
                        void** out) override;
    uint32_t DecodeValueInto(int32_t index, IQmkInterface* object) override;
    uint32_t AddValue(IQmkInterface* object) override;
    uint32_t RemoveValue(int32_t index) override { return values_.Remove(index); }
    uint32_t RemoveAllValues() override { return values_.Clear(); }
    uint32_t AddEncodedValue(const uint8_t* der, uint32_t length) override;

private:
    // The index-th value without a new reference; null outside the range.
    asn1::ASN1Any* ValueAt(int32_t index) const;
    // Appends a new ANY that `fill` (ASN1Any&) -> code fills.
    template <class Fill>
    uint32_t AppendValue(Fill fill);

    asn1::ASN1ObjectIdentifier type_;
    asn1::ASN1SetOf values_;
};

}  // namespace qmk::structures

#endif
