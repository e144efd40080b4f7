// The extension-list slots that IX509Certificate, IX509CertificateList and
// IX509Revoked share (count, get by index or OID, find, add, insert, remove,
// remove all), written once. The slots stand between the class interface
// and the structure: they add no slot of their own, so the interface table
// stays the class interface's.
//
//   class X509Revoked
//       : public Structure<X509Revoked, asn1::ASN1Sequence,
//                          ExtensionSlots<X509Revoked, IX509Revoked>, kRevokedTraits> {
//       friend ExtensionSlots<X509Revoked, IX509Revoked>;
//       asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }
//       ...
//   };
#ifndef QMK_STRUCTURES_PATTERN_EXTENSION_LIST_H
#define QMK_STRUCTURES_PATTERN_EXTENSION_LIST_H

#include <cstdint>

#include "asn1/sequence_of.h"
#include "qmk/x509.h"
#include "structures/pattern/list_accessors.h"

namespace qmk::structures {

// `Derived` gives its extension list through ExtensionList().
template <class Derived, class Interface>
class ExtensionSlots : public Interface {
public:
    using Extensions = ListOf<IX509Extension, QMK_IID_IX509Extension, &IX509Extension::GetExtnID>;

    uint32_t GetExtensionCount(int32_t* count) override { return Extensions::Count(List(), count); }
    uint32_t GetExtension(int32_t index, IX509Extension** out) override {
        return Extensions::Get(List(), index, out);
    }
    uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) override {
        return Extensions::GetByOid(List(), oid, out);
    }
    uint32_t FindExtension(const char* oid, int32_t* index) override {
        return Extensions::Find(List(), oid, index);
    }
    uint32_t AddExtension(IQmkInterface* extension) override {
        return Extensions::Add(List(), extension);
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return Extensions::Insert(List(), extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override { return Extensions::Remove(List(), index); }
    uint32_t RemoveAllExtensions() override { return Extensions::RemoveAll(List()); }

protected:
    ExtensionSlots() = default;
    ~ExtensionSlots() = default;

private:
    asn1::ASN1SequenceOf& List() noexcept { return static_cast<Derived*>(this)->ExtensionList(); }
};

}  // namespace qmk::structures

#endif
