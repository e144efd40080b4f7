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

#include "fuzz/fuzz_check.h"
#include "fuzz/generic_tree.h"
#include "fuzz/schemas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::asn1;
    if (size < 1 || size > UINT32_MAX) return 0;
    const uint8_t* input = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    IASN1Type* tree = nullptr;
    switch (data[0] % 3) {
        case 0:
            tree = GenericTree(input, length);
            break;
        case 1:
            tree = schemas::Record();
            break;
        default:
            tree = schemas::Bag();
            break;
    }
    if (tree == nullptr) return 0;
    uint32_t used = 0;
    if (tree->Decode(input, length, &used) == QMK_OK) {
        if (used == 0 || used > length) qmk::fuzz::Fail("consumed count out of range", used);
        IASN1Type* fresh = qmk::fuzz::CloneOf(tree);
        if (fresh == nullptr) qmk::fuzz::Fail("a decoded tree does not clone", 0);
        qmk::fuzz::CheckRoundTrip(tree, fresh, input, used);
        fresh->Release();
    }
    tree->Release();
    return 0;
}
