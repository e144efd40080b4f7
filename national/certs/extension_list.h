// ExtensionList: the one form of a list of UAExtension elements (the
// certificate's, the CRL's and its entries', the extension request; the OCSP
// lists and CMS attribute lists take the same form), with the search policy
// the list's interface states, and ListOwner, the list as the typed slots of
// extension.h see it.
//
//   ExtensionList::FindByOID(list, ExtensionSearch::kByText, oid, &index);
//   ListOwner owner(list, ExtensionSearch::kByText);
//   GetTypedExtension(owner, kCrlExtensions, QMK_EXT_CRL_NUMBER, out);
#ifndef QMK_NATIONAL_CERTS_EXTENSION_LIST_H
#define QMK_NATIONAL_CERTS_EXTENSION_LIST_H

#include <cstdint>

#include "asn1/sequence_of.h"
#include "national/certs/extension.h"
#include "qmk/national_ext.h"
#include "qmk/types.h"

namespace qmk::national {

// How a search by identifier walks the list.
enum class ExtensionSearch {
    kByText,                        // extnID text equal, whatever its type
    kRegisteredStopAtUnregistered,  // registered types only; an unregistered one ends it (11)
    kRegisteredSkipUnregistered,    // registered types only; unregistered ones are passed over
};

// List operations; elements are handed out as IUAExtension (4118), shared.
class ExtensionList {
public:
    using List = asn1::ASN1SequenceOf;

    static uint32_t Get(List& list, int32_t index, IUAExtension** out);
    // The first element that `search` finds for `oid`; 11 when none, 2 for a
    // null oid or index.
    static uint32_t FindByOID(List& list, ExtensionSearch search, const char* oid, int32_t* index);
    // The code's registry OID (2 without a row), then FindByOID.
    static uint32_t FindByCode(List& list, ExtensionSearch search, int32_t code, int32_t* index);
    // The element FindByOID / FindByCode gives; null and the code otherwise
    // (2 for a null `out`).
    static uint32_t GetByOID(List& list, ExtensionSearch search, const char* oid,
                             IUAExtension** out);
    static uint32_t GetByCode(List& list, ExtensionSearch search, int32_t code, IUAExtension** out);
    // `extension` asked for 520 (7 without it), then inserted shared.
    static uint32_t Insert(List& list, IQmkInterface* extension, int32_t index);
    static uint32_t RemoveByOID(List& list, ExtensionSearch search, const char* oid);
    static uint32_t RemoveByCode(List& list, ExtensionSearch search, int32_t code);
};

// A list as the typed slots see it; its rules look at no key.
class ListOwner final : public ExtensionOwner {
public:
    ListOwner(ExtensionList::List& list, ExtensionSearch search) : list_(list), search_(search) {}

    uint32_t FindByCode(int32_t code, IUAExtension** out) override {
        return ExtensionList::GetByCode(list_, search_, code, out);
    }
    uint32_t Append(IUAExtension* extension) override {
        return ExtensionList::Insert(list_, extension, list_.ElementCount());
    }
    uint32_t RemoveByCode(int32_t code) override {
        return ExtensionList::RemoveByCode(list_, search_, code);
    }
    bool KeyCountsAsDSTU() override { return false; }

private:
    ExtensionList::List& list_;
    ExtensionSearch search_;
};

}  // namespace qmk::national

#endif
