/*
 * Answers interface queries for the SET OF value and sorts its elements by their encodings. Sort
 * works on side records that pair an element pointer with its place in a shared buffer, and writes
 * the pointers back only at the end, so running out of memory leaves the list in its old order.
 */
#include "asn1/set_of.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "qmk/ids.h"

namespace qmk::asn1 {

uint32_t ASN1SetOf::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1SetOf:
            return Give<IASN1SetOf>(out);
        case QMK_IID_IASN1SizeLimits:
            return Give<IASN1SequenceOf>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            // An unknown id gets the same code as a null `out`.
            return RefuseInterface(out, QMK_E_INVALIDARG);
    }
}

namespace {

struct SortEntry {
    IASN1Type* element;
    bool failed;
    uint32_t length;
    size_t offset;  // of its encoding in the shared buffer
};

}  // namespace

uint32_t ASN1SetOf::Sort() {
    // Runs ahead of the early returns, so also when nothing gets reordered.
    Touch();
    const int32_t count = ElementCount();
    if (count < 2) return QMK_OK;
    IASN1Type** elements = Elements();
    std::unique_ptr<SortEntry[]> work(new (std::nothrow) SortEntry[static_cast<size_t>(count)]);
    if (!work) return QMK_E_OUTOFMEMORY;

    // Every element is measured and then encoded once, into one buffer; the
    // comparison then only reads what was made (a comparison that encoded
    // on demand could change its answer halfway through the sort).
    size_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        SortEntry& e = work[i];
        // The offset is the sum of the lengths before it: lengths 3, 5 and 2 give offsets 0, 3 and
        // 8.
        e = SortEntry{elements[i], false, 0, total};
        if (e.element->Encode(nullptr, &e.length) != QMK_OK) {
            e.failed = true;
            e.length = 0;
        }
        total += e.length;
    }
    std::unique_ptr<uint8_t[]> encodings(new (std::nothrow) uint8_t[total == 0 ? 1 : total]);
    if (!encodings) return QMK_E_OUTOFMEMORY;
    for (int32_t i = 0; i < count; ++i) {
        SortEntry& e = work[i];
        if (e.failed) continue;
        uint32_t n = e.length;
        // An encoding whose length differs from the measured one no longer fits its slot's record,
        // so it counts as failed.
        if (e.element->Encode(encodings.get() + e.offset, &n) != QMK_OK || n != e.length)
            e.failed = true;
    }

    const uint8_t* bytes = encodings.get();
    std::sort(work.get(), work.get() + count, [bytes](const SortEntry& a, const SortEntry& b) {
        // Two failed entries compare as equal, which keeps the strict weak ordering std::sort
        // requires. Testing this first also means the bytes of a failed entry are never read.
        if (a.failed || b.failed) return !a.failed && b.failed;
        if (a.length != b.length) return a.length < b.length;
        return std::memcmp(bytes + a.offset, bytes + b.offset, a.length) < 0;
    });
    // The same pointers go back in a new order, so no reference count has to change.
    for (int32_t i = 0; i < count; ++i) elements[i] = work[i].element;
    return QMK_OK;
}

}  // namespace qmk::asn1
