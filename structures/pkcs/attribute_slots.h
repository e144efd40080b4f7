// The attribute-set slots that IPKCS8PrivateKeyInfo and IPKCS12SafeBag
// share (count, get by index or type, count and find by type, add, remove,
// remove all), written once over a SET OF Attribute member. Like
// ExtensionSlots they stand between the class interface and the structure
// and add no slot of their own.
//
//   class PKCS12SafeBag
//       : public Structure<PKCS12SafeBag, asn1::ASN1Sequence,
//                          AttributeSlots<PKCS12SafeBag, IPKCS12SafeBag>, kSafeBagTraits> {
//       friend AttributeSlots<PKCS12SafeBag, IPKCS12SafeBag>;
//       asn1::ASN1SetOf& AttributeList() noexcept { return bagAttributes_; }
//       ...
//   };
#ifndef QMK_STRUCTURES_PKCS_ATTRIBUTE_SLOTS_H
#define QMK_STRUCTURES_PKCS_ATTRIBUTE_SLOTS_H

#include <cstdint>

#include "asn1/set_of.h"
#include "qmk/x509.h"
#include "structures/pattern/list_accessors.h"

namespace qmk::structures {

// `Derived` gives its attribute set through AttributeList().
template <class Derived, class Interface>
class AttributeSlots : public Interface {
public:
    using Attributes = ListOf<IX509Attribute, QMK_IID_IX509Attribute, &IX509Attribute::GetType>;

    uint32_t GetAttributeCount(int32_t* count) override { return Attributes::Count(List(), count); }
    uint32_t GetAttribute(int32_t index, IX509Attribute** out) override {
        return Attributes::Get(List(), index, out);
    }
    // The attribute FindAttribute gives; 11 when none.
    uint32_t GetAttributeByOID(const char* oid, int32_t occurrence, IX509Attribute** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = nullptr;
        int32_t index = 0;
        uint32_t rc = FindAttribute(oid, occurrence, &index);
        return rc != QMK_OK ? rc : GetAttribute(index, out);
    }
    uint32_t CountAttributes(const char* oid, int32_t* count) override {
        return Attributes::CountOf(List(), oid, count);
    }
    uint32_t FindAttribute(const char* oid, int32_t occurrence, int32_t* index) override {
        return Attributes::Find(List(), oid, occurrence, index);
    }
    uint32_t AddAttribute(IQmkInterface* attribute) override {
        return Attributes::Add(List(), attribute);
    }
    uint32_t RemoveAttribute(int32_t index) override { return Attributes::Remove(List(), index); }
    uint32_t RemoveAllAttributes() override { return Attributes::RemoveAll(List()); }

protected:
    AttributeSlots() = default;
    ~AttributeSlots() = default;

private:
    asn1::ASN1SetOf& List() noexcept { return static_cast<Derived*>(this)->AttributeList(); }
};

}  // namespace qmk::structures

#endif
