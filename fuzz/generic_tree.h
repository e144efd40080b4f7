// A generic tree for any DER element, shaped from its headers alone (read
// with the header reader): constructed elements become SEQUENCEs (a universal
// SET with one element a SET, with several a SET OF ANY, since a SET would
// give them all to its first member), context and application tags become
// implicit or explicit tag words, INTEGERs a CHOICE of INTEGER or ANY, and
// everything else an ANY. Decoding the element into the tree and encoding
// the tree gives the element back. Shared by the fuzz targets and the
// benchmark.
#ifndef QMK_FUZZ_GENERIC_TREE_H
#define QMK_FUZZ_GENERIC_TREE_H

#include <cstdint>
#include <vector>

#include "asn1/any.h"
#include "asn1/choice.h"
#include "asn1/dummy_reader.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/set.h"
#include "asn1/set_of.h"
#include "fuzz/tree_build.h"

namespace qmk::asn1::generic {

using build::Add;
using build::New;

// Nesting beyond which the generic tree keeps the rest as one ANY.
constexpr int kShapeDepth = 48;

inline ASN1Choice* IntegerOrAny() {
    auto* choice = New<ASN1Choice>();
    choice->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    choice->AddAlternative(FactoryOf<ASN1Any>(), 0);
    return choice;
}

// An empty tree shaped after the element at `data`; null when no header is
// readable. Contents that do not parse as elements are kept as one ANY.
inline IASN1Type* Shape(const uint8_t* data, uint32_t length, int depth) {
    ASN1DummyReader reader;
    uint32_t size = 0;
    if (reader.Decode(data, length, &size) != QMK_OK || size > length) return nullptr;
    const Header h = reader.LastHeader();
    const bool universal = h.tagClass == kClassUniversal;
    if (!h.constructed || depth >= kShapeDepth ||
        (universal && h.number != kTagSequence && h.number != kTagSet)) {
        if (universal && h.number == kTagInteger) return IntegerOrAny();
        return New<ASN1Any>();
    }
    std::vector<IASN1Type*> children;
    bool ok = true;
    for (uint32_t at = h.headerLength; ok && at < size;) {
        ASN1DummyReader child;
        uint32_t childSize = 0;
        IASN1Type* shape = Shape(data + at, size - at, depth + 1);
        if (shape == nullptr) {
            ok = false;
            break;
        }
        children.push_back(shape);
        child.Decode(data + at, size - at, &childSize);
        at += childSize;
    }
    if (!ok || (universal && h.number == kTagSet && children.size() > 1)) {
        for (IASN1Type* c : children) c->Release();
        if (!ok) return New<ASN1Any>();
        auto* setOf = New<ASN1SetOf>();
        setOf->SetElementType(FactoryOf<ASN1Any>(), 0);
        return setOf;
    }
    const int32_t tagWord = universal ? 0 : h.tagClass | h.number;
    if (!universal && children.size() == 1) {
        int32_t childTag = 0;
        children[0]->GetTag(&childTag);
        if (childTag == 0 && children[0]->SetTag(kTagExplicit | tagWord) == QMK_OK)
            return children[0];
    }
    ASN1Collection* collection = nullptr;
    if (universal && h.number == kTagSet)
        collection = New<ASN1Set>();
    else
        collection = New<ASN1Sequence>(tagWord);
    for (IASN1Type* c : children) Add(collection, c);
    return collection;
}

}  // namespace qmk::asn1::generic

namespace qmk::asn1 {

// The generic tree for the element at the front of `data`, or null.
inline IASN1Type* GenericTree(const uint8_t* data, uint32_t length) {
    return generic::Shape(data, length, 0);
}

}  // namespace qmk::asn1

#endif
