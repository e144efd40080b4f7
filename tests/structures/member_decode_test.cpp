// A structure's SEQUENCE and CHOICE members decode from the member loop of
// the SEQUENCE that holds them: each row decodes one input into a layout
// whose members are embedded (declared with the structure pattern) and into
// the same layout built of shared values through the interface, and expects
// the same code, size, presence, bytes written back, and nothing changed by
// a refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/boolean.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/time.h"
#include "structures/pattern/structure.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::structures {
namespace {

using asn1::ASN1Boolean;
using asn1::ASN1Choice;
using asn1::ASN1GeneralizedTime;
using asn1::ASN1Integer;
using asn1::ASN1Sequence;
using asn1::ASN1UTCTime;
using asn1::FactoryOf;
using test::DecodeAll;
using test::EncodeBytes;
using test::FromHex;
using test::WithLengthOctets;

constexpr int32_t kIidTestLayout = 0x7F03;

struct ITestLayout : IQmkInterface {
protected:
    ~ITestLayout() = default;
};

inline constexpr StructureTraits kLayoutTraits{kIidTestLayout};

const Alternative kTimes[] = {{FactoryOf<ASN1UTCTime>()}, {FactoryOf<ASN1GeneralizedTime>()}};

// Layout ::= SEQUENCE {
//     inner  SEQUENCE { number INTEGER, flag BOOLEAN OPTIONAL },  -- the row's tag word
//     when   CHOICE { UTCTime, GeneralizedTime } OPTIONAL,         -- the row's tag word
//     count  INTEGER OPTIONAL }
template <int32_t kInnerTag, int32_t kWhenTag>
class EmbeddedLayout final
    : public Structure<EmbeddedLayout<kInnerTag, kWhenTag>, ASN1Sequence, ITestLayout,
                       kLayoutTraits> {
public:
    EmbeddedLayout() : EmbeddedLayout::Structure(3) {
        this->Member(*this, inner_, {.tag = kInnerTag});
        this->Member(inner_, number_);
        this->Member(inner_, flag_, {.presence = Presence::kOptional});
        this->Member(*this, when_,
                     {.tag = kWhenTag, .presence = Presence::kOptional, .alternatives = kTimes});
        this->Member(*this, count_, {.presence = Presence::kOptional});
    }

    ASN1Sequence inner_;
    ASN1Integer number_;
    ASN1Boolean flag_;
    ASN1Choice when_;
    ASN1Integer count_;
};

std::vector<int32_t> PresentFlags(asn1::ASN1Collection& c) {
    std::vector<int32_t> flags;
    for (int32_t i = 0; i < c.MemberCount(); ++i) {
        int32_t present = -1;
        c.GetPresent(i, &present);
        flags.push_back(present);
    }
    return flags;
}

// The same layout of shared values, added through the interface: its
// members decode through their own Decode.
class SharedLayout {
public:
    SharedLayout(int32_t innerTag, int32_t whenTag) {
        auto outer = test::Make<ASN1Sequence, IASN1Sequence>();
        auto inner = test::Make<ASN1Sequence, IASN1Sequence>();
        auto when = test::Make<ASN1Choice, IASN1Choice>();
        outer_ = static_cast<ASN1Sequence*>(outer.iface);
        inner_ = static_cast<ASN1Sequence*>(inner.iface);
        EXPECT_EQ(inner.type->SetTag(innerTag), QMK_OK);
        Add(inner.iface, test::NewInteger(0), 0);
        Add(inner.iface, static_cast<IASN1Type*>(asn1::CreateInstance<ASN1Boolean>()), 1);
        for (const Alternative& a : kTimes) {
            EXPECT_EQ(when.iface->AddAlternative(a.create, a.tagWord), QMK_OK);
        }
        EXPECT_EQ(when.type->SetTag(whenTag), QMK_OK);
        Add(outer.iface, inner.type, 0);
        Add(outer.iface, when.type, 1);
        Add(outer.iface, test::NewInteger(0), 1);
    }
    ~SharedLayout() { outer_->Release(); }
    SharedLayout(const SharedLayout&) = delete;
    SharedLayout& operator=(const SharedLayout&) = delete;

    ASN1Sequence* Outer() const { return outer_; }
    ASN1Sequence* Inner() const { return inner_; }

private:
    // `member`'s reference goes to `parent`.
    static void Add(IASN1Sequence* parent, IASN1Type* member, int32_t optional) {
        EXPECT_EQ(parent->AddMember(member, optional), QMK_OK);
        member->Release();
    }

    ASN1Sequence* outer_ = nullptr;
    ASN1Sequence* inner_ = nullptr;
};

// What one decode left: its code and size, the presence of every entry and
// what an encoding afterwards gives (a new value refused may not encode).
struct Outcome {
    uint32_t code = 0;
    uint32_t used = 0;
    std::vector<int32_t> outer;
    std::vector<int32_t> inner;
    uint32_t encoded = 0;
    std::vector<uint8_t> der;
    bool operator==(const Outcome&) const = default;
};

Outcome DecodeInto(IASN1Type* value, asn1::ASN1Collection& outer, asn1::ASN1Collection& inner,
                   const std::vector<uint8_t>& bytes) {
    Outcome o;
    o.code = value->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &o.used);
    o.outer = PresentFlags(outer);
    o.inner = PresentFlags(inner);
    uint32_t length = 0;
    o.encoded = value->Encode(nullptr, &length);
    if (o.encoded == QMK_OK) {
        o.der.resize(length);
        o.encoded = value->Encode(o.der.data(), &length);
    }
    return o;
}

// An element of identifier `universal` (constructed bit included) under
// `tagWord` around `content`: `identifier` replaces the inner identifier
// when not 0, `lengthOctets` long-form length octets on the element and its
// wrapper, `insideWrapper` bytes after the element inside the wrapper.
std::vector<uint8_t> Tagged(uint8_t universal, int32_t tagWord, const std::vector<uint8_t>& content,
                            uint8_t identifier = 0, int lengthOctets = 0,
                            const std::vector<uint8_t>& insideWrapper = {}) {
    uint8_t inner = universal;
    if (asn1::TagIsImplicit(tagWord))
        inner = static_cast<uint8_t>(asn1::TagClass(tagWord) | (universal & asn1::kConstructed) |
                                     asn1::TagNumber(tagWord));
    if (identifier != 0) inner = identifier;
    std::vector<uint8_t> element = WithLengthOctets(inner, content, lengthOctets);
    if (!asn1::TagIsExplicit(tagWord)) return element;
    element.insert(element.end(), insideWrapper.begin(), insideWrapper.end());
    const auto wrapper = static_cast<uint8_t>(asn1::TagClass(tagWord) | asn1::kConstructed |
                                              asn1::TagNumber(tagWord));
    return WithLengthOctets(wrapper, element, lengthOctets);
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Row {
    std::string name;
    std::vector<uint8_t> bytes;  // the whole layout
    uint32_t code;
    // Of an accepted layout: the presence of the outer and the inner entries.
    std::vector<int32_t> outer = {};
    std::vector<int32_t> inner = {};
};

std::vector<Row> RowsFor(int32_t innerTag, int32_t whenTag) {
    const std::vector<uint8_t> number = FromHex("020105");
    const std::vector<uint8_t> flag = FromHex("0101FF");
    const std::vector<uint8_t> count = FromHex("020107");
    const std::vector<uint8_t> utc = FromHex("3439303130313030303030305A");
    const std::vector<uint8_t> generalized = FromHex("32303530303130313030303030305A");
    const uint8_t innerId = asn1::TagIsImplicit(innerTag)
                                ? static_cast<uint8_t>(asn1::TagClass(innerTag) |
                                                       asn1::kConstructed |
                                                       asn1::TagNumber(innerTag))
                                : 0x30;
    const auto inner = [&](const std::vector<uint8_t>& content, uint8_t identifier = 0,
                           int octets = 0, const std::vector<uint8_t>& insideWrapper = {}) {
        return Tagged(0x30, innerTag, content, identifier, octets, insideWrapper);
    };
    // The CHOICE's element is the time's own, in the CHOICE's wrapper.
    const auto timeElement = [&](uint8_t universal, const std::vector<uint8_t>& time,
                                 int octets = 0) {
        std::vector<uint8_t> element = WithLengthOctets(universal, time, octets);
        if (!asn1::TagIsExplicit(whenTag)) return element;
        const auto wrapper = static_cast<uint8_t>(asn1::TagClass(whenTag) | asn1::kConstructed |
                                                  asn1::TagNumber(whenTag));
        return WithLengthOctets(wrapper, element, octets);
    };
    const auto layout = [](std::initializer_list<std::vector<uint8_t>> parts, int octets = 0) {
        return WithLengthOctets(0x30, Joined(parts), octets);
    };
    const std::vector<uint8_t> good = inner(Joined({number, flag}));
    std::vector<uint8_t> cut = inner(Joined({number, flag}));
    cut.pop_back();
    std::vector<Row> rows = {
        {"every member", layout({good, timeElement(0x17, utc), count}), QMK_OK, {1, 1, 1}, {1, 1}},
        {"long-form lengths",
         layout({inner(Joined({number, flag}), 0, 1), timeElement(0x17, utc, 2), count}, 1),
         QMK_OK, {1, 1, 1}, {1, 1}},
        {"optional members absent", layout({inner(number)}), QMK_OK, {1, 0, 0}, {1, 0}},
        {"the other alternative", layout({good, timeElement(0x18, generalized)}), QMK_OK,
         {1, 1, 0}, {1, 1}},
        {"no time, a count", layout({good, count}), QMK_OK, {1, 0, 1}, {1, 1}},
        {"inner: another tag number",
         layout({inner(Joined({number, flag}), static_cast<uint8_t>(innerId + 1)), count}),
         QMK_E_ENCODING},
        {"inner: primitive form",
         layout({inner(Joined({number, flag}),
                       static_cast<uint8_t>(innerId & ~asn1::kConstructed))}),
         QMK_E_ENCODING},
        {"inner: another class",
         layout({inner(Joined({number, flag}), static_cast<uint8_t>(innerId ^ 0x40))}),
         QMK_E_ENCODING},
        {"inner: cut short", layout({cut}), QMK_E_HEADER},
        {"inner: its member refused", layout({inner(Joined({FromHex("0200"), flag}))}),
         QMK_E_ENCODING},
        {"inner: holds more", layout({inner(Joined({number, flag, FromHex("0500")}))}),
         QMK_E_ENCODING},
        {"time refused, count does not take it",
         layout({good, timeElement(0x17, FromHex("3439")), count}), QMK_E_ENCODING},
        {"time of no alternative", layout({good, timeElement(0x04, utc)}), QMK_E_ENCODING},
        {"the other alternative, then bytes left over",
         layout({good, timeElement(0x18, generalized), count, FromHex("0500")}), QMK_E_ENCODING},
        {"nothing", layout({}), QMK_E_ENCODING},
    };
    if (asn1::TagIsExplicit(innerTag)) {
        rows.push_back({"inner: wrapper holds more",
                        layout({inner(Joined({number, flag}), 0, 0, FromHex("0500"))}),
                        QMK_E_ENCODING});
    }
    return rows;
}

// Every row for one pair of tag words.
template <int32_t kInnerTag, int32_t kWhenTag>
void DecodeEveryRow() {
    const std::vector<Row> rows = RowsFor(kInnerTag, kWhenTag);
    const std::vector<uint8_t>& first = rows[0].bytes;
    for (const Row& row : rows) {
        SCOPED_TRACE("inner tag " + std::to_string(kInnerTag) + ", time tag " +
                     std::to_string(kWhenTag) + ": " + row.name);
        // Into new values; an accepted layout with a byte after it.
        std::vector<uint8_t> bytes = row.bytes;
        bytes.push_back(0x00);
        auto* embedded = new EmbeddedLayout<kInnerTag, kWhenTag>();
        SharedLayout shared(kInnerTag, kWhenTag);
        const Outcome viaEmbedded =
            DecodeInto(embedded->Value(), *embedded, embedded->inner_, bytes);
        const Outcome viaShared =
            DecodeInto(shared.Outer(), *shared.Outer(), *shared.Inner(), bytes);
        EXPECT_EQ(viaEmbedded.code, row.code);
        EXPECT_EQ(viaEmbedded, viaShared);
        if (row.code == QMK_OK) {
            EXPECT_EQ(viaEmbedded.used, row.bytes.size());
            EXPECT_EQ(viaEmbedded.outer, row.outer);
            EXPECT_EQ(viaEmbedded.inner, row.inner);
            EXPECT_EQ(viaEmbedded.der, row.bytes);
            // The count left out: the layout encodes afresh, and the inner
            // SEQUENCE and the time write back what they were decoded from.
            ASSERT_EQ(embedded->SetPresent(2, 0), QMK_OK);
            ASSERT_EQ(shared.Outer()->SetPresent(2, 0), QMK_OK);
            EXPECT_EQ(EncodeBytes(embedded->Value()), EncodeBytes(shared.Outer()));
        }

        // Decoded before, then refused: both stay as they were.
        ASSERT_EQ(DecodeAll(embedded->Value(), first), QMK_OK);
        ASSERT_EQ(DecodeAll(shared.Outer(), first), QMK_OK);
        const Outcome againEmbedded =
            DecodeInto(embedded->Value(), *embedded, embedded->inner_, row.bytes);
        const Outcome againShared =
            DecodeInto(shared.Outer(), *shared.Outer(), *shared.Inner(), row.bytes);
        EXPECT_EQ(againEmbedded, againShared);
        if (row.code == QMK_OK) {
            EXPECT_EQ(againEmbedded.outer, row.outer);
            EXPECT_EQ(againEmbedded.inner, row.inner);
        } else {
            EXPECT_EQ(againEmbedded.outer, rows[0].outer);
            EXPECT_EQ(againEmbedded.inner, rows[0].inner);
            EXPECT_EQ(againEmbedded.der, first);
        }

        // The inner SEQUENCE at the top, as a host holding it decodes it.
        if (row.code == QMK_OK) {
            const std::vector<uint8_t> innerBytes =
                test::ElementAtPath(row.bytes, {0})->Whole(row.bytes);
            IASN1Type* inner = asn1::TypeOf(&embedded->inner_);
            EXPECT_EQ(DecodeAll(inner, innerBytes), QMK_OK);
            EXPECT_EQ(EncodeBytes(inner), innerBytes);
        }
        embedded->Release();
    }
}

TEST(MemberDecode, SequenceAndChoiceMembersDecodeAsSharedOnesDo) {
    test::LiveObjectGuard live;
    DecodeEveryRow<0, 0>();
    DecodeEveryRow<0, 0x183>();
    DecodeEveryRow<0x81, 0>();
    DecodeEveryRow<0x81, 0x183>();
    DecodeEveryRow<0x182, 0>();
    DecodeEveryRow<0x182, 0x183>();
    EXPECT_EQ(live.Delta(), 0);
}

// Embedded SEQUENCE members count one decoding level each, as shared ones
// do: an INTEGER inside 254 of them is the last level allowed, inside 255 it
// is refused.
TEST(MemberDecode, EmbeddedSequencesAtTheNestingBound) {
    test::LiveObjectGuard live;
    for (int wrappers : {asn1::kMaxDecodeDepth - 2, asn1::kMaxDecodeDepth - 1}) {
        std::vector<ASN1Sequence*> chain;
        for (int i = 0; i < wrappers; ++i) {
            chain.push_back(static_cast<ASN1Sequence*>(test::Make<ASN1Sequence, IASN1Sequence>().iface));
            if (i > 0) {
                ASSERT_EQ(chain[i - 1]->AddEmbeddedMember(static_cast<asn1::ProtoType*>(chain[i]), 0,
                                                          1, asn1::MemberDecode::kSequence),
                          QMK_OK);
            }
        }
        asn1::ASN1Integer* number = test::NewInteger(0);
        ASSERT_EQ(chain.back()->AddEmbeddedMember(static_cast<asn1::ProtoType*>(number), 0), QMK_OK);
        const std::vector<uint8_t> bytes = test::InSequences(FromHex("020105"), wrappers);
        const uint32_t expected = wrappers < asn1::kMaxDecodeDepth - 1 ? QMK_OK : QMK_E_ENCODING;
        EXPECT_EQ(DecodeAll(chain.front(), bytes), expected) << wrappers << " SEQUENCEs";
        IASN1Type* shared = test::InNestedSequences(test::NewInteger(0), wrappers);
        EXPECT_EQ(DecodeAll(shared, bytes), expected) << wrappers << " shared SEQUENCEs";
        shared->Release();
        number->Release();
        for (ASN1Sequence* s : chain) s->Release();
    }
    EXPECT_EQ(live.Delta(), 0);
}

}  // namespace
}  // namespace qmk::structures
