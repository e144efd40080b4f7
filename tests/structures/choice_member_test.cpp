// CHOICE members declared through the structure pattern with their
// alternatives: lists that fill part of the inline room, all of it, and more
// than it, each decoded as every alternative it declares; values a decode
// replaces are released with the object.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "structures/pattern/structure.h"
#include "support/test_support.h"
#include "tests/structures/structures_test_util.h"

namespace qmk::structures {
namespace {

using asn1::FactoryOf;
using test::EncodeOf;
using test::FromHex;
using test::LiveObjectGuard;
using test::ToHex;

constexpr int32_t kIidChoices = 0x7F11;

struct IChoices : IQmkInterface {
protected:
    ~IChoices() = default;
};

// [n] IMPLICIT INTEGER for n = 0 .. N-1, in that order.
template <size_t N>
constexpr std::array<Alternative, N> TaggedIntegers() {
    std::array<Alternative, N> list{};
    for (size_t i = 0; i < N; ++i) list[i] = {FactoryOf<asn1::ASN1Integer>(), int32_t(0x80 + i)};
    return list;
}
constexpr auto kTwo = TaggedIntegers<2>();
constexpr auto kSix = TaggedIntegers<6>();
constexpr auto kEight = TaggedIntegers<8>();

inline constexpr StructureTraits kChoicesTraits{kIidChoices};

// Choices ::= SEQUENCE { two CHOICE (2), six CHOICE (6), eight CHOICE (8) }
class Choices final : public Structure<Choices, asn1::ASN1Sequence, IChoices, kChoicesTraits> {
public:
    Choices() : Structure(3) {
        Member(*this, two_, {.alternatives = kTwo});
        Member(*this, six_, {.alternatives = kSix});
        Member(*this, eight_, {.alternatives = kEight});
    }
    asn1::ASN1Choice& At(int index) { return index == 0 ? two_ : index == 1 ? six_ : eight_; }

private:
    asn1::ASN1Choice two_;
    asn1::ASN1Choice six_;
    asn1::ASN1Choice eight_;
};

Choices* NewChoices() {
    void* made = nullptr;
    EXPECT_EQ(CreateFromFactory(FactoryOf<Choices>(), QMK_IID_IASN1Type, &made), QMK_OK);
    return dynamic_cast<Choices*>(static_cast<IASN1Type*>(made));
}

// The record whose members select [a], [b] and [c], each holding 5.
std::vector<uint8_t> Record(int a, int b, int c) {
    std::vector<uint8_t> der = {0x30, 0x09};
    for (int tag : {a, b, c}) der.insert(der.end(), {uint8_t(0x80 + tag), 0x01, 0x05});
    return der;
}

uint32_t DecodeInto(Choices* record, const std::vector<uint8_t>& der) {
    uint32_t used = 0;
    return record->Value()->Decode(der.data(), static_cast<uint32_t>(der.size()), &used);
}

// The tag word of what member `index` selects, or -1.
int32_t SelectedTag(Choices* record, int index) {
    QmkCreateFunction create = nullptr;
    int32_t tag = 0;
    if (record->At(index).GetSelection(&create, &tag) != QMK_OK) return -1;
    return create == FactoryOf<asn1::ASN1Integer>() ? tag : -2;
}

TEST(ChoiceMember, EveryDeclaredAlternativeDecodesAndNoOther) {
    LiveObjectGuard guard;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        Choices* record = NewChoices();
        const std::vector<uint8_t> der = Record(i % 2, i % 6, i);
        ASSERT_EQ(DecodeInto(record, der), QMK_OK);
        EXPECT_EQ(SelectedTag(record, 0), 0x80 + i % 2);
        EXPECT_EQ(SelectedTag(record, 1), 0x80 + i % 6);
        EXPECT_EQ(SelectedTag(record, 2), 0x80 + i);
        EXPECT_EQ(ToHex(EncodeOf(record->Value())), ToHex(der));
        record->Release();
    }
    // One tag past each list is none of its alternatives.
    const std::pair<const char*, std::vector<uint8_t>> refused[] = {
        {"two", Record(2, 0, 0)}, {"six", Record(0, 6, 0)}, {"eight", Record(0, 0, 8)}};
    for (const auto& [name, der] : refused) {
        SCOPED_TRACE(name);
        Choices* record = NewChoices();
        EXPECT_EQ(DecodeInto(record, der), QMK_E_ENCODING);
        record->Release();
    }
}

TEST(ChoiceMember, ValuesReplacedByLaterDecodesGoWithTheObject) {
    // Each decode after the first selects another alternative, so the value
    // made before waits as a spare until that alternative comes again.
    LiveObjectGuard guard;
    Choices* record = NewChoices();
    const int rows[][3] = {{0, 0, 0}, {1, 5, 7}, {0, 2, 3}, {1, 5, 7}};
    for (const auto& row : rows) {
        ASSERT_EQ(DecodeInto(record, Record(row[0], row[1], row[2])), QMK_OK);
        for (int m = 0; m < 3; ++m) EXPECT_EQ(SelectedTag(record, m), 0x80 + row[m]);
    }
    record->Release();
}

}  // namespace
}  // namespace qmk::structures
