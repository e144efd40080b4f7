// The list family: a SEQUENCE OF or SET OF member whose elements carry an
// object identifier, addressed by index or by that identifier. One
// instantiation per element kind names the element interface, its id and
// the getter of its identifier:
//
//   using Extensions = ListOf<IX509Extension, QMK_IID_IX509Extension,
//                             &IX509Extension::GetExtnID>;
//   uint32_t FindExtension(const char* oid, int32_t* index) override {
//       return Extensions::Find(extensions_, oid, index);
//   }
//
// Searches walk from index 0, read each identifier into a 256-byte buffer
// and compare the dotted texts byte by byte; an error of the identifier
// getter is returned unchanged.
#ifndef QMK_STRUCTURES_PATTERN_LIST_ACCESSORS_H
#define QMK_STRUCTURES_PATTERN_LIST_ACCESSORS_H

#include <cstdint>
#include <cstring>

#include "asn1/collection_of.h"
#include "frame/ref.h"
#include "qmk/ids.h"
#include "structures/oids.h"

namespace qmk::structures {

template <class Element, int32_t kElementIid, uint32_t (Element::*kIdOf)(char*, int32_t*)>
class ListOf {
public:
    using List = asn1::ASN1CollectionOf;

    static uint32_t Count(List& list, int32_t* count) {
        if (count == nullptr) return QMK_E_INVALIDARG;
        *count = list.ElementCount();
        return QMK_OK;
    }
    // The element with a new reference; 2 outside 0..count-1.
    static uint32_t Get(List& list, int32_t index, Element** out) {
        return list.GetElementAs(index, kElementIid, reinterpret_cast<void**>(out));
    }
    // Index of the occurrence-th element (from 0) whose identifier is `oid`;
    // 11 when there is none.
    static uint32_t Find(List& list, const char* oid, int32_t occurrence, int32_t* index) {
        if (index == nullptr || occurrence < 0) return QMK_E_INVALIDARG;
        return Search(list, oid, occurrence, index, QMK_E_ABSENT);
    }
    static uint32_t Find(List& list, const char* oid, int32_t* index) {
        return Find(list, oid, 0, index);
    }
    // The element that Find gives; 11 when none.
    static uint32_t GetByOid(List& list, const char* oid, Element** out) {
        int32_t index = 0;
        uint32_t rc = Find(list, oid, &index);
        return rc != QMK_OK ? Refuse(out, rc) : Get(list, index, out);
    }
    // The occurrence-th matching element; 8 when there is none, 2 for a
    // negative occurrence. With `wrap` the occurrence counts modulo the
    // number of matches.
    static uint32_t GetMatch(List& list, const char* oid, int32_t occurrence, bool wrap,
                             Element** out) {
        if (occurrence < 0) return Refuse(out, QMK_E_INVALIDARG);
        int32_t index = 0;
        uint32_t rc = MatchIndex(list, oid, occurrence, wrap, &index);
        return rc != QMK_OK ? Refuse(out, rc) : Get(list, index, out);
    }
    // Number of matching elements (0 when none).
    static uint32_t CountOf(List& list, const char* oid, int32_t* count) {
        if (count == nullptr) return QMK_E_INVALIDARG;
        *count = 0;
        int32_t unused = 0;
        return Search(list, oid, -1, &unused, QMK_OK, count);
    }
    // Appends `element` (asked for 275, shared); 2 for another type identity.
    static uint32_t Add(List& list, IQmkInterface* element) {
        return Insert(list, element, list.ElementCount());
    }
    static uint32_t Insert(List& list, IQmkInterface* element, int32_t index) {
        if (element == nullptr) return QMK_E_INVALIDARG;
        Ref<IASN1Type> type;
        if (uint32_t rc = type.Query(element, QMK_IID_IASN1Type); rc != QMK_OK) return rc;
        return list.Insert(type.Get(), index);
    }
    static uint32_t Remove(List& list, int32_t index) { return list.Remove(index); }
    static uint32_t RemoveAll(List& list) { return list.Clear(); }
    // Removes the occurrence-th matching element; 8 when none, 2 for a
    // negative occurrence.
    static uint32_t Remove(List& list, const char* oid, int32_t occurrence) {
        if (occurrence < 0) return QMK_E_INVALIDARG;
        int32_t index = 0;
        uint32_t rc = MatchIndex(list, oid, occurrence, false, &index);
        return rc != QMK_OK ? rc : list.Remove(index);
    }
    // Removes every matching element.
    static uint32_t RemoveAll(List& list, const char* oid) {
        for (;;) {
            int32_t index = 0;
            uint32_t rc = Search(list, oid, 0, &index, QMK_E_ABSENT);
            if (rc == QMK_E_ABSENT) return QMK_OK;
            if (rc == QMK_OK) rc = list.Remove(index);
            if (rc != QMK_OK) return rc;
        }
    }

private:
    static uint32_t Refuse(Element** out, uint32_t rc) {
        if (out != nullptr) *out = nullptr;
        return rc;
    }
    static uint32_t MatchIndex(List& list, const char* oid, int32_t occurrence, bool wrap,
                               int32_t* index) {
        if (wrap) {
            int32_t matches = 0;
            uint32_t rc = CountOf(list, oid, &matches);
            if (rc != QMK_OK) return rc;
            if (matches == 0) return QMK_E_NOELEMENT;
            occurrence %= matches;
        }
        uint32_t rc = Search(list, oid, occurrence, index, QMK_E_NOELEMENT);
        return rc;
    }
    // Walks the elements; stops at the occurrence-th match (its index in
    // `*index`, 0) or gives `none`. A negative occurrence walks all and only
    // counts the matches into `*matches`.
    static uint32_t Search(List& list, const char* oid, int32_t occurrence, int32_t* index,
                           uint32_t none, int32_t* matches = nullptr) {
        if (oid == nullptr) return QMK_E_INVALIDARG;
        int32_t seen = 0;
        for (int32_t i = 0; i < list.ElementCount(); ++i) {
            bool same = false;
            uint32_t rc = Matches(list, i, oid, &same);
            if (rc != QMK_OK) return rc;
            if (!same) continue;
            if (seen == occurrence) {
                *index = i;
                return QMK_OK;
            }
            ++seen;
        }
        if (matches != nullptr) *matches = seen;
        return none;
    }
    static uint32_t Matches(List& list, int32_t i, const char* oid, bool* same) {
        Ref<Element> element;
        uint32_t rc = list.GetElementAs(i, kElementIid, element.Out());
        if (rc != QMK_OK) return rc;
        char text[kIdentifierTextSize];
        int32_t size = kIdentifierTextSize;
        rc = (element.Get()->*kIdOf)(text, &size);
        if (rc != QMK_OK) return rc;
        *same = std::strcmp(text, oid) == 0;
        return QMK_OK;
    }
};

}  // namespace qmk::structures

#endif
