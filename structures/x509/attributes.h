// X509Attributes: a set of attributes, in the order held.
//
//   Attributes ::= SET OF Attribute
//
// Encoding keeps the held order; Sort puts the attributes into DER order
// on request.
#ifndef QMK_STRUCTURES_X509_ATTRIBUTES_H
#define QMK_STRUCTURES_X509_ATTRIBUTES_H

#include "asn1/set_of.h"
#include "qmk/x509.h"
#include "structures/pattern/list_accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kAttributesTraits{QMK_IID_IX509Attributes};

class X509Attributes
    : public Structure<X509Attributes, asn1::ASN1SetOf, IX509Attributes, kAttributesTraits> {
public:
    using List = ListOf<IX509Attribute, QMK_IID_IX509Attribute, &IX509Attribute::GetType>;

    X509Attributes();

    uint32_t GetCount(int32_t* count) override { return List::Count(*this, count); }
    uint32_t GetAttribute(int32_t index, IX509Attribute** out) override {
        return List::Get(*this, index, out);
    }
    // Occurrences wrap around the number of matches.
    uint32_t GetAttributeByOID(const char* oid, int32_t occurrence, IX509Attribute** out) override {
        return List::GetMatch(*this, oid, occurrence, true, out);
    }
    uint32_t AddAttribute(IQmkInterface* attribute) override { return List::Add(*this, attribute); }
    uint32_t RemoveAttribute(int32_t index) override { return List::Remove(*this, index); }
    uint32_t RemoveAllAttributes() override { return List::RemoveAll(*this); }
    uint32_t Sort() override { return ASN1SetOf::Sort(); }

    // Factory setter: removes every attribute, then takes elements of
    // `create` (tag word 0) only; the national attribute lists call it.
    void SetAttributeFactory(QmkCreateFunction create) { SetListFactory(*this, create, 0, true); }
};

}  // namespace qmk::structures

#endif
