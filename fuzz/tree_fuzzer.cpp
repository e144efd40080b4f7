// Decodes arbitrary bytes as trees of SEQUENCE, SET, SET OF, CHOICE and ANY
// and checks that what decodes encodes back (fuzz_check.h).
//
// Byte 0 picks the tree: a generic tree shaped after the input's own headers
// (every constructed element a SEQUENCE or SET, tags as tag words, INTEGERs
// a CHOICE, the rest ANY), or one of two declared schemas with optional
// members, CHOICEs, lists and explicit tags. The rest is decoded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "asn1/any.h"
#include "asn1/boolean.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/set.h"
#include "asn1/set_of.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/generic_tree.h"

namespace qmk::asn1 {
namespace {

using build::Add;
using build::New;

// Record ::= SEQUENCE {
//   version [0] EXPLICIT INTEGER OPTIONAL,
//   id      CHOICE { INTEGER, [1] IMPLICIT OCTET STRING, SEQUENCE OF INTEGER },
//   items   [2] IMPLICIT SET OF ANY OPTIONAL,
//   flag    BOOLEAN OPTIONAL,
//   inner   [3] IMPLICIT SEQUENCE { CHOICE { BOOLEAN, ANY }, INTEGER OPTIONAL } OPTIONAL,
//   rest    ANY OPTIONAL }
IASN1Type* Record() {
    auto* record = New<ASN1Sequence>();
    Add(record, New<ASN1Integer>(0x180), 1);
    auto* id = New<ASN1Choice>();
    id->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    id->AddAlternative(FactoryOf<ASN1OctetString>(), 0x81);
    id->AddAlternative(FactoryOf<ASN1Any>(), 0x1A5);
    Add(record, id, 0);
    auto* items = New<ASN1SetOf>(0x82);
    items->SetElementType(FactoryOf<ASN1Any>(), 0);
    Add(record, items, 1);
    Add(record, New<ASN1Boolean>(), 1);
    auto* inner = New<ASN1Sequence>(0x83);
    auto* head = New<ASN1Choice>();
    head->AddAlternative(FactoryOf<ASN1Boolean>(), 0);
    head->AddAlternative(FactoryOf<ASN1Any>(), 0);
    Add(inner, head, 0);
    Add(inner, New<ASN1Integer>(), 1);
    Add(record, inner, 1);
    Add(record, New<ASN1Any>(), 1);
    return record;
}

// Bag ::= SET { INTEGER OPTIONAL, BOOLEAN OPTIONAL, [4] EXPLICIT ANY OPTIONAL,
//               SEQUENCE OF INTEGER OPTIONAL }
IASN1Type* Bag() {
    auto* bag = New<ASN1Set>();
    Add(bag, New<ASN1Integer>(), 1);
    Add(bag, New<ASN1Boolean>(), 1);
    Add(bag, New<ASN1Any>(0x184), 1);
    auto* list = New<ASN1SequenceOf>();
    list->SetElementType(FactoryOf<ASN1Integer>(), 0);
    Add(bag, list, 1);
    return bag;
}

}  // namespace
}  // namespace qmk::asn1

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::asn1;
    if (size < 1 || size > UINT32_MAX) return 0;
    const uint8_t* input = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    IASN1Type* tree = nullptr;
    // A SET writes its members in member order, whatever order the input
    // had: the Bag schema is only checked for a stable re-encoding.
    bool exact = true;
    switch (data[0] % 3) {
        case 0:
            tree = GenericTree(input, length);
            break;
        case 1:
            tree = Record();
            break;
        default:
            tree = Bag();
            exact = false;
            break;
    }
    if (tree == nullptr) return 0;
    uint32_t used = 0;
    if (tree->Decode(input, length, &used) == QMK_OK) {
        if (used == 0 || used > length) qmk::fuzz::Fail("consumed count out of range", used);
        IASN1Type* fresh = qmk::fuzz::CloneOf(tree);
        if (fresh == nullptr) qmk::fuzz::Fail("a decoded tree does not clone", 0);
        qmk::fuzz::CheckRoundTrip(tree, fresh, input, used, exact);
        fresh->Release();
    }
    tree->Release();
    return 0;
}
