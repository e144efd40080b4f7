// The decode of every primitive class, at the top of a decode and as a
// member of a SEQUENCE, under its own identifier, an implicit and an
// explicit tag: the codes of the header and content rules, the bytes it
// was decoded from written back, and a refused decode leaving what was
// decoded before; a primitive at the nesting bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/bit_string.h"
#include "asn1/boolean.h"
#include "asn1/enumerated.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/string.h"
#include "asn1/t61_string.h"
#include "asn1/time.h"
#include "asn1/value.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

struct PrimitiveClass {
    const char* name;
    QmkCreateFunction create;
    uint8_t universal;
    const char* content;  // accepted by the class's content rule
    const char* refused;  // refused by it (259), or null when none is
};

const PrimitiveClass kClasses[] = {
    {"INTEGER", &CreateInstance<ASN1Integer>, kTagInteger, "05", ""},
    {"INTEGER magnitude", &CreateInstance<ASN1IntegerX>, kTagInteger, "FF05", ""},
    {"BIT STRING", &CreateInstance<ASN1BitString>, kTagBitString, "0780", "08"},
    {"BIT STRING bytes", &CreateInstance<ASN1BitStringX>, kTagBitString, "00AA", "08"},
    {"OCTET STRING", &CreateInstance<ASN1OctetString>, kTagOctetString, "AABB", nullptr},
    {"OBJECT IDENTIFIER", &CreateInstance<ASN1ObjectIdentifier>, kTagObjectIdentifier, "2A03",
     "2A80"},
    {"BOOLEAN", &CreateInstance<ASN1Boolean>, kTagBoolean, "FF", "0101"},
    {"ENUMERATED", &CreateInstance<ASN1Enumerated>, kTagEnumerated, "01", ""},
    {"NULL", &CreateInstance<ASN1Null>, kTagNull, "", "00"},
    {"UTCTime", &CreateInstance<ASN1UTCTime>, kTagUTCTime, "3439303130313030303030305A", "3439"},
    {"GeneralizedTime", &CreateInstance<ASN1GeneralizedTime>, kTagGeneralizedTime,
     "32303530303130313030303030305A", "3230"},
    {"PrintableString", &CreateInstance<ASN1PrintableString>, kTagPrintableString, "4142", "40"},
    {"IA5String", &CreateInstance<ASN1IA5String>, kTagIA5String, "4142", nullptr},
    {"NumericString", &CreateInstance<ASN1NumericString>, kTagNumericString, "3132", "41"},
    {"UTF8String", &CreateInstance<ASN1UTF8String>, kTagUTF8String, "C3A9", "C3"},
    {"BMPString", &CreateInstance<ASN1BMPString>, kTagBMPString, "0041", "00"},
    {"T61String", &CreateInstance<ASN1T61String>, kTagT61String, "4142", nullptr},
};

// Universal tag, [1] IMPLICIT, [2] EXPLICIT.
const int32_t kTagWords[] = {0, 0x81, 0x182};

IASN1Type* NewValue(QmkCreateFunction create, int32_t tagWord) {
    auto* value = static_cast<IASN1Type*>(create());
    EXPECT_EQ(value->SetTag(tagWord), QMK_OK);
    return value;
}

// The element of a value of universal tag `universal` under `tagWord`
// around `content`: `identifier` replaces the inner identifier when not 0;
// `lengthOctets` long-form length octets for the element and its wrapper
// (0: shortest); `insideWrapper` bytes added after the inner element.
std::vector<uint8_t> ElementOf(uint8_t universal, int32_t tagWord,
                               const std::vector<uint8_t>& content, uint8_t identifier = 0,
                               int lengthOctets = 0,
                               const std::vector<uint8_t>& insideWrapper = {}) {
    uint8_t inner = universal;
    if (TagIsImplicit(tagWord))
        inner = static_cast<uint8_t>(TagClass(tagWord) | TagNumber(tagWord));
    if (identifier != 0) inner = identifier;
    std::vector<uint8_t> element = WithLengthOctets(inner, content, lengthOctets);
    if (!TagIsExplicit(tagWord)) return element;
    element.insert(element.end(), insideWrapper.begin(), insideWrapper.end());
    const auto wrapper =
        static_cast<uint8_t>(TagClass(tagWord) | kConstructed | TagNumber(tagWord));
    return WithLengthOctets(wrapper, element, lengthOctets);
}

struct Input {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t code;
};

std::vector<Input> InputsOf(const PrimitiveClass& c, int32_t tagWord) {
    const std::vector<uint8_t> content = FromHex(c.content);
    const uint8_t inner = TagIsImplicit(tagWord)
                              ? static_cast<uint8_t>(TagClass(tagWord) | TagNumber(tagWord))
                              : c.universal;
    std::vector<Input> inputs = {
        {"shortest lengths", ElementOf(c.universal, tagWord, content), QMK_OK},
        {"long-form lengths", ElementOf(c.universal, tagWord, content, 0, 1), QMK_OK},
        {"another tag number",
         ElementOf(c.universal, tagWord, content, static_cast<uint8_t>(inner + 1)), QMK_E_ENCODING},
        {"constructed form",
         ElementOf(c.universal, tagWord, content, static_cast<uint8_t>(inner | kConstructed)),
         QMK_E_ENCODING},
        {"another class",
         ElementOf(c.universal, tagWord, content, static_cast<uint8_t>(inner ^ 0x40)),
         QMK_E_ENCODING},
    };
    std::vector<uint8_t> cut = ElementOf(c.universal, tagWord, content);
    cut.pop_back();
    inputs.push_back({"cut short", cut, QMK_E_HEADER});
    if (c.refused != nullptr)
        inputs.push_back({"content refused", ElementOf(c.universal, tagWord, FromHex(c.refused)),
                          QMK_E_ENCODING});
    if (TagIsExplicit(tagWord)) {
        inputs.push_back({"wrapper holds more",
                          ElementOf(c.universal, tagWord, content, 0, 0, {0x05, 0x00}),
                          QMK_E_ENCODING});
    }
    return inputs;
}

// A SEQUENCE holding one required member, `member` (its reference goes to
// the SEQUENCE).
IASN1Type* InSequence(IASN1Type* member) {
    auto made = Make<ASN1Sequence, IASN1Sequence>();
    EXPECT_EQ(made.iface->AddMember(member, 0), QMK_OK);
    member->Release();
    return made.type;
}

TEST(PrimitiveDecode, EveryClassDecodesAtTheTopAndAsAMemberAlike) {
    LiveObjectGuard live;
    for (const PrimitiveClass& c : kClasses) {
        for (int32_t tagWord : kTagWords) {
            const std::vector<uint8_t> good =
                ElementOf(c.universal, tagWord, FromHex(c.content), 0, 1);
            for (const Input& input : InputsOf(c, tagWord)) {
                SCOPED_TRACE(std::string(c.name) + " tag " + std::to_string(tagWord) + ": " +
                             input.name);
                // At the top; an accepted element with a byte after it, which
                // it leaves.
                IASN1Type* value = NewValue(c.create, tagWord);
                std::vector<uint8_t> bytes = input.bytes;
                if (input.code == QMK_OK) bytes.push_back(0x00);
                uint32_t used = 0;
                EXPECT_EQ(value->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &used),
                          input.code);
                if (input.code == QMK_OK) {
                    EXPECT_EQ(used, input.bytes.size());
                    EXPECT_EQ(EncodeBytes(value), input.bytes);
                }
                // Decoded before, then refused: what it held stays, also its
                // long-form lengths.
                ASSERT_EQ(DecodeAll(value, good), QMK_OK);
                if (input.code != QMK_OK) {
                    EXPECT_EQ(DecodeAll(value, input.bytes), input.code);
                    EXPECT_EQ(EncodeBytes(value), good);
                }
                value->Release();

                // As the one member of a SEQUENCE, decoded inside its decode.
                IASN1Type* sequence = InSequence(NewValue(c.create, tagWord));
                const std::vector<uint8_t> wrapped = WithLengthOctets(0x30, input.bytes, 0);
                EXPECT_EQ(DecodeAll(sequence, wrapped), input.code);
                if (input.code == QMK_OK) {
                    EXPECT_EQ(EncodeBytes(sequence), wrapped);
                }
                const std::vector<uint8_t> goodWrapped = WithLengthOctets(0x30, good, 0);
                ASSERT_EQ(DecodeAll(sequence, goodWrapped), QMK_OK);
                if (input.code != QMK_OK) {
                    EXPECT_EQ(DecodeAll(sequence, wrapped), input.code);
                    EXPECT_EQ(EncodeBytes(sequence), goodWrapped);
                }
                sequence->Release();
            }
        }
    }
}

// The check of a primitive's element over the bytes (its CheckElement, as
// a list, holder or CHOICE checks it) gives the code and size its decode
// gives, for every input above and for a content of more than 127 octets
// under a long-form length.
TEST(PrimitiveDecode, EveryClassChecksItsElementAsItDecodes) {
    LiveObjectGuard live;
    for (const PrimitiveClass& c : kClasses) {
        for (int32_t tagWord : kTagWords) {
            std::vector<Input> inputs = InputsOf(c, tagWord);
            if (c.refused == nullptr) {
                const std::vector<uint8_t> content(130, 0x41);
                inputs.push_back({"130 octets", ElementOf(c.universal, tagWord, content), QMK_OK});
            }
            for (const Input& input : inputs) {
                SCOPED_TRACE(std::string(c.name) + " tag " + std::to_string(tagWord) + ": " +
                             input.name);
                std::vector<uint8_t> bytes = input.bytes;
                if (input.code == QMK_OK) bytes.push_back(0x00);
                IASN1Type* value = NewValue(c.create, tagWord);
                uint32_t decoded = 0;
                EXPECT_EQ(value->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &decoded),
                          input.code);
                value->Release();
                value = NewValue(c.create, tagWord);
                uint32_t checked = 0;
                EXPECT_EQ(AsProto(value)->CheckElement(bytes.data(),
                                                       static_cast<uint32_t>(bytes.size()),
                                                       &checked),
                          input.code);
                if (input.code == QMK_OK) {
                    EXPECT_EQ(checked, input.bytes.size());
                    EXPECT_EQ(checked, decoded);
                }
                value->Release();
            }
        }
    }
}

// A primitive counts one decoding level, and the outermost decode one of
// its own: inside 254 SEQUENCEs it is the last level allowed, inside 255 it
// is refused.
TEST(PrimitiveDecode, PrimitiveAtTheNestingBound) {
    LiveObjectGuard live;
    for (const PrimitiveClass& c : kClasses) {
        for (int32_t tagWord : kTagWords) {
            SCOPED_TRACE(std::string(c.name) + " tag " + std::to_string(tagWord));
            const std::vector<uint8_t> element =
                ElementOf(c.universal, tagWord, FromHex(c.content));
            for (int wrappers : {kMaxDecodeDepth - 2, kMaxDecodeDepth - 1}) {
                IASN1Type* nested = InNestedSequences(NewValue(c.create, tagWord), wrappers);
                EXPECT_EQ(DecodeAll(nested, InSequences(element, wrappers)),
                          wrappers < kMaxDecodeDepth - 1 ? QMK_OK : QMK_E_ENCODING);
                nested->Release();
            }
        }
    }
}

}  // namespace
}  // namespace qmk::asn1
