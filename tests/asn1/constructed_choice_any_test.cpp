// CHOICE (trial order, selection, explicit tag word), ANY (verbatim element,
// typed views, tag words) and the header reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "asn1/any.h"
#include "asn1/boolean.h"
#include "asn1/choice.h"
#include "asn1/dummy_reader.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/time.h"
#include "asn1/type_ptr.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

// Folds "nothing selected" into nullptr, so a test can compare the result with FactoryOf<...>() by
// address in both cases. The tag word is dropped here: two alternatives of one class that differ
// only in their tag words look the same through this helper, and tests that need the difference
// call GetSelection themselves.
QmkCreateFunction SelectedFactory(ASN1Choice* choice) {
    QmkCreateFunction f = nullptr;
    int32_t tag = 0;
    return choice->GetSelection(&f, &tag) == QMK_OK ? f : nullptr;
}

// CHOICE { INTEGER, [0] IMPLICIT OCTET STRING }
ASN1Choice* IntegerOrOctets() {
    auto* c = new ASN1Choice();
    // A tag word of 0 keeps the type's own identifier, so INTEGER is read under 02. The 0x80 on
    // the next line replaces the OCTET STRING identifier 04 by 80, which is why 8001AA decodes and
    // 0401AA fits neither alternative.
    c->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    c->AddAlternative(FactoryOf<ASN1OctetString>(), 0x80);
    return c;
}

TEST(Choice, DecodesByTrialOfAlternatives) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        const char* input;
        uint32_t code;
        QmkCreateFunction selected;
        int32_t tag;
    } cases[] = {
        {"first alternative", "020105", QMK_OK, FactoryOf<ASN1Integer>(), 0},
        {"second alternative", "8001AA", QMK_OK, FactoryOf<ASN1OctetString>(), 0x80},
        {"no alternative", "0101FF", QMK_E_ENCODING, nullptr, 0},
        {"untagged OCTET STRING", "0401AA", QMK_E_ENCODING, nullptr, 0},
        {"truncated", "0201", QMK_E_ENCODING, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new CHOICE for each row, because a failed decode keeps an earlier selection; with a
        // shared object the nullptr expected in the refused rows would not hold.
        ASN1Choice* choice = IntegerOrOctets();
        uint32_t used = 0;
        // When no alternative fits, the answer is QMK_E_ENCODING whatever stopped the
        // alternatives. Even 0201, whose one content octet is absent, does not come back as a
        // header error.
        ASSERT_EQ(DecodeHex(choice, c.input, &used), c.code);
        EXPECT_EQ(SelectedFactory(choice), c.selected);
        if (c.code == QMK_OK) {
            QmkCreateFunction f = nullptr;
            // Starts at -1, a value no row expects, so the 0 of the first row proves that
            // GetSelection wrote it.
            int32_t tag = -1;
            EXPECT_EQ(choice->GetSelection(&f, &tag), QMK_OK);
            EXPECT_EQ(tag, c.tag);
            EXPECT_EQ(used, FromHex(c.input).size());
            EXPECT_EQ(EncodeHex(choice), c.input);
        }
        choice->Release();
    }
}

TEST(Choice, TrialOrderAndKeptSelection) {
    test::LiveObjectGuard live;
    // An ANY takes every element, so what comes first wins.
    auto* anyFirst = new ASN1Choice();
    anyFirst->AddAlternative(FactoryOf<ASN1Any>(), 0);
    anyFirst->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    ASSERT_EQ(DecodeHex(anyFirst, "020105"), QMK_OK);
    EXPECT_EQ(SelectedFactory(anyFirst), FactoryOf<ASN1Any>());
    anyFirst->Release();

    auto* integerFirst = new ASN1Choice();
    integerFirst->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    integerFirst->AddAlternative(FactoryOf<ASN1Any>(), 0);
    ASSERT_EQ(DecodeHex(integerFirst, "020105"), QMK_OK);
    EXPECT_EQ(SelectedFactory(integerFirst), FactoryOf<ASN1Integer>());
    // 01 is not the INTEGER identifier, so the trial goes on to the ANY, and the new selection
    // replaces the INTEGER from the decode before.
    ASSERT_EQ(DecodeHex(integerFirst, "0101FF"), QMK_OK);
    EXPECT_EQ(SelectedFactory(integerFirst), FactoryOf<ASN1Any>());
    // A failed decode keeps the selection; clearing the alternatives too,
    // but then nothing can decode.
    EXPECT_EQ(DecodeHex(integerFirst, "01"), QMK_E_ENCODING);
    EXPECT_EQ(SelectedFactory(integerFirst), FactoryOf<ASN1Any>());
    EXPECT_EQ(integerFirst->ClearAlternatives(), QMK_OK);
    // The selected value lives apart from the list of alternatives: with the list empty it still
    // encodes as 0101FF. Decoding does need the list, and an empty one answers QMK_E_NOVALUE, not
    // the QMK_E_ENCODING of a list in which nothing fits.
    EXPECT_EQ(EncodeHex(integerFirst), "0101FF");
    EXPECT_EQ(DecodeHex(integerFirst, "020105"), QMK_E_NOVALUE);
    integerFirst->Release();
    // Checked after both CHOICE objects are released, so a value made for an alternative that was
    // tried and dropped would show up as a difference here.
    EXPECT_EQ(live.Delta(), 0) << "every trial value is released";
}

TEST(Choice, ValuesAreDecodedAgainAndAFailedDecodeKeepsTheSelection) {
    test::LiveObjectGuard live;
    auto* seq = new ASN1Sequence();
    auto* choice = new ASN1Choice();
    choice->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    choice->AddAlternative(FactoryOf<ASN1Boolean>(), 0);
    // The same class as the first alternative, told apart by the identifier alone: 020107 selects
    // the first, 800109 this one. The rows move between the two and the BOOLEAN, so a value left
    // from one alternative must not be written under the tag of another.
    choice->AddAlternative(FactoryOf<ASN1Integer>(), 0x80);  // [0] IMPLICIT INTEGER
    auto* tail = new ASN1Null();
    // AddMember takes its own reference. The test keeps its own as well, so it can look at
    // `choice` directly after each decode of `seq`, and must release all three objects at the end.
    seq->AddMember(choice, 0);
    seq->AddMember(tail, 0);
    // Alternatives come and go, each value read as its own; the skipped
    // ones (another first octet) are never made.
    const struct {
        const char* input;
        const char* selected;
    } rows[] = {
        {"3005020107" "0500", "020107"},
        {"30050101FF" "0500", "0101FF"},
        {"3005800109" "0500", "800109"},
        {"3005020108" "0500", "020108"},
        {"3005800102" "0500", "800102"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        ASSERT_EQ(DecodeAllHex(seq, row.input), QMK_OK);
        EXPECT_EQ(EncodeHex(seq), row.input);
        EXPECT_EQ(EncodeHex(choice), row.selected);
        // The members decode, the last one refuses: all stays as it was.
        const std::string refused = std::string("30060101000101FF");
        // The six content octets are two BOOLEANs. 010100 fits the CHOICE's second alternative,
        // then 0101FF meets the NULL and fails. If the CHOICE took over its new selection before
        // the whole SEQUENCE had decoded, it would now encode as 010100 and not as the row's
        // value.
        EXPECT_EQ(DecodeAllHex(seq, refused), QMK_E_ENCODING);
        EXPECT_EQ(EncodeHex(seq), row.input);
        EXPECT_EQ(EncodeHex(choice), row.selected);
    }
    tail->Release();
    choice->Release();
    seq->Release();
}

// SEQUENCE { CHOICE { UTCTime, GeneralizedTime }, NULL }, as a validity
// period holds its times.
struct TimeChoiceFixture {
    // The fixture holds one reference to each of the three objects, besides the ones the SEQUENCE
    // holds to its two members. Live counts in the tests below therefore start from 3.
    ASN1Sequence* seq = new ASN1Sequence();
    ASN1Choice* choice = new ASN1Choice();
    ASN1Null* tail = new ASN1Null();
    TimeChoiceFixture() {
        // The two time types have different identifiers, 17 for UTCTime and 18 for
        // GeneralizedTime, so the first octet of an element settles which alternative can fit.
        choice->AddAlternative(FactoryOf<ASN1UTCTime>(), 0);
        choice->AddAlternative(FactoryOf<ASN1GeneralizedTime>(), 0);
        seq->AddMember(choice, 0);
        seq->AddMember(tail, 0);
    }
    ~TimeChoiceFixture() {
        tail->Release();
        choice->Release();
        seq->Release();
    }
    // A copy would hold the same three pointers, and its destructor would release them a second
    // time.
    TimeChoiceFixture(const TimeChoiceFixture&) = delete;
    TimeChoiceFixture& operator=(const TimeChoiceFixture&) = delete;
};

// The selected time of `choice`: its year, or 0 when none is selected.
int YearOf(IASN1Choice* choice, int32_t* kind = nullptr) {
    void* out = nullptr;
    // On failure `kind` is left as the caller set it, and 0 serves as "no time selected", since
    // the tests expect no such year.
    if (choice->GetValue(QMK_IID_IASN1Time, &out) != QMK_OK) return 0;
    auto* time = static_cast<IASN1Time*>(out);
    SYSTEMTIME t{};
    time->GetTime(&t);
    if (kind != nullptr) time->GetKind(kind);
    // GetValue handed out a reference, which has to be given back. The year is still readable
    // afterwards because GetTime filled a local structure.
    time->Release();
    return t.wYear;
}

// UTCTime 491231235959Z, GeneralizedTime 20500101000000Z, UTCTime
// 000101000000Z, each in the SEQUENCE with its NULL.
const char kUtc2049[] = "3011" "170D3439313233313233353935395A" "0500";
// The SEQUENCE length 0x13 is 19: 2 header octets, 15 characters of GeneralizedTime and 2 octets
// of NULL. UTCTime has 13 characters, since its year takes two digits, which makes 17, or 0x11, in
// the other two constants.
const char kGeneralized2050[] = "3013" "180F32303530303130313030303030305A" "0500";
const char kUtc2000[] = "3011" "170D3030303130313030303030305A" "0500";

// Checks that a decoded CHOICE can report its selection and write itself back before any time
// object exists, and that the object made later on request agrees with both. The order of the
// checks matters: YearOf creates the value, so the count of 3 must be read before it is called.
TEST(Choice, DecodedSelectionAnswersAsTheValueItWasDecodedFrom) {
    test::LiveObjectGuard live;
    const struct {
        const char* input;
        QmkCreateFunction selected;
        int32_t kind;
        int year;
    } rows[] = {
        {kUtc2049, FactoryOf<ASN1UTCTime>(), kTimeKindUtc, 2049},
        {kGeneralized2050, FactoryOf<ASN1GeneralizedTime>(), kTimeKindGeneralized, 2050},
        {kUtc2000, FactoryOf<ASN1UTCTime>(), kTimeKindUtc, 2000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        TimeChoiceFixture f;
        ASSERT_EQ(DecodeAllHex(f.seq, row.input), QMK_OK);
        // Not reached yet: written back, no time value made.
        EXPECT_EQ(EncodeHex(f.seq), row.input);
        // SEQUENCE, CHOICE and NULL only. Neither the decode nor the encode may have left a time
        // object behind.
        EXPECT_EQ(live.Delta(), 3);
        EXPECT_EQ(SelectedFactory(f.choice), row.selected);
        int32_t kind = 0;
        EXPECT_EQ(YearOf(f.choice, &kind), row.year);
        EXPECT_EQ(kind, row.kind);
        // YearOf released its own reference, so the fourth object is the time value that the
        // CHOICE now keeps for later calls.
        EXPECT_EQ(live.Delta(), 4);
        EXPECT_EQ(EncodeHex(f.seq), row.input) << "reaching the value changes nothing";
    }
    // Decoded again into the one fixture, alternative after alternative.
    TimeChoiceFixture f;
    // The rows go from UTCTime to GeneralizedTime and back to UTCTime, so the one CHOICE has to
    // switch its alternative in both directions. No YearOf call comes between, so each decode
    // meets a selection whose value this loop never asked for.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        ASSERT_EQ(DecodeAllHex(f.seq, row.input), QMK_OK);
        EXPECT_EQ(EncodeHex(f.seq), row.input);
        EXPECT_EQ(SelectedFactory(f.choice), row.selected);
    }
}

// Each row starts from a fixture decoded from kUtc2049, whose time value has not been asked for,
// lets `act` disturb it, and then checks the octets and the year separately. The two can disagree
// if kept octets outlive a change of the value, or if a value is made from octets that no longer
// apply.
TEST(Choice, DecodedSelectionStaysThroughWhatHappensAroundIt) {
    test::LiveObjectGuard live;
    // Changes the year of the time `choice` selects.
    const auto setYear = [](IASN1Choice* choice, uint16_t year) {
        void* out = nullptr;
        ASSERT_EQ(choice->GetValue(QMK_IID_IASN1Time, &out), QMK_OK);
        auto* time = static_cast<IASN1Time*>(out);
        SYSTEMTIME t{};
        // Reads the whole time first, so only the year differs when it is written back; month, day
        // and clock time stay as decoded.
        time->GetTime(&t);
        t.wYear = year;
        EXPECT_EQ(time->SetTime(&t), QMK_OK);
        time->Release();
    };
    // The caller owns the returned clone and must release it. Clone answers with an interface
    // pointer, so AsProto and the dynamic_cast lead back to the class type that EncodeHex and
    // choiceOf are given here.
    const auto cloneOf = [](ASN1Sequence* seq) {
        void* copy = nullptr;
        EXPECT_EQ(seq->Clone(QMK_IID_IASN1Type, &copy), QMK_OK);
        return dynamic_cast<ASN1Sequence*>(AsProto(static_cast<IASN1Type*>(copy)));
    };
    // GetMember adds a reference for its caller, so each CHOICE obtained here needs its own
    // Release.
    const auto choiceOf = [](ASN1Sequence* seq) {
        void* out = nullptr;
        EXPECT_EQ(seq->GetMember(0, QMK_IID_IASN1Choice, &out), QMK_OK);
        return static_cast<IASN1Choice*>(out);
    };
    const struct {
        const char* name;
        // Acts on the fixture decoded from kUtc2049; returns what it then
        // encodes as.
        std::function<std::string(TimeChoiceFixture&)> act;
        int year;
    } rows[] = {
        {"a copy changed",
         [&](TimeChoiceFixture& f) {
             ASN1Sequence* copy = cloneOf(f.seq);
             IASN1Choice* copied = choiceOf(copy);
             // The clone was taken before anyone reached the time value, so both objects start
             // from a selection that is only decoded. Setting 2001 turns the year digits 3439 into
             // 3031 in the copy, while the original must still encode as 2049.
             setYear(copied, 2001);
             EXPECT_EQ(EncodeHex(copy), "3011170D3031313233313233353935395A0500");
             copied->Release();
             copy->Release();
             return EncodeHex(f.seq);
         },
         2049},
        {"the original changed after a copy",
         [&](TimeChoiceFixture& f) {
             ASN1Sequence* copy = cloneOf(f.seq);
             // The other direction: the original is changed after cloning and has to drop its
             // decoded octets in favour of the new year 02, while the copy still writes kUtc2049.
             setYear(f.choice, 2002);
             EXPECT_EQ(EncodeHex(copy), kUtc2049);
             copy->Release();
             return EncodeHex(f.seq);
         },
         2002},
        {"alternatives cleared",
         [](TimeChoiceFixture& f) {
             EXPECT_EQ(f.choice->ClearAlternatives(), QMK_OK);
             // The new list holds nothing that could decode a UTCTime. The selection must still
             // name its own factory, so it cannot be looked up again in the current list.
             EXPECT_EQ(f.choice->AddAlternative(FactoryOf<ASN1Integer>(), 0), QMK_OK);
             EXPECT_EQ(SelectedFactory(f.choice), FactoryOf<ASN1UTCTime>());
             return EncodeHex(f.seq);
         },
         2049},
        {"an explicit tag word",
         [](TimeChoiceFixture& f) {
             // 0x100 marks an explicit tag and A0 is the wrapper's identifier. The wrapper A00F
             // encloses the 15 octets of the UTCTime element, so the SEQUENCE around it grows from
             // 0x11 to 0x13 content octets.
             EXPECT_EQ(f.choice->SetTag(0x1A0), QMK_OK);
             EXPECT_EQ(EncodeHex(f.choice), "A00F170D3439313233313233353935395A");
             return EncodeHex(f.seq);
         },
         2049},
        {"a refused decode",
         [](TimeChoiceFixture& f) {
             // 0x12 is 18: a valid UTCTime for 2000 in 15 octets, then a 3-octet BOOLEAN where the
             // NULL belongs. The CHOICE has already matched when the SEQUENCE fails, yet the year
             // must remain 2049.
             EXPECT_EQ(DecodeAllHex(f.seq, "3012170D3030303130313030303030305A0101FF"),
                       QMK_E_ENCODING);
             return EncodeHex(f.seq);
         },
         2049},
        {"a refused decode after a change of the CHOICE",
         [](TimeChoiceFixture& f) {
             // Changes the list between the good decode and the refused one, so going back to the
             // old selection must work although the alternatives are no longer those it was
             // decoded with.
             EXPECT_EQ(f.choice->AddAlternative(FactoryOf<ASN1Integer>(), 0), QMK_OK);
             EXPECT_EQ(DecodeAllHex(f.seq, "3012170D3030303130313030303030305A0101FF"),
                       QMK_E_ENCODING);
             return EncodeHex(f.seq);
         },
         2049},
        {"a change elsewhere after a decode of a long-form length",
         [](TimeChoiceFixture& f) {
             // The length 17 is written as 81 11, longer than needed, and the expected result has
             // it in the same form. The SEQUENCE thus writes back the octets it read, and a change
             // to an unrelated INTEGER must not make it build them anew.
             EXPECT_EQ(DecodeAllHex(f.seq, "308111170D3439313233313233353935395A0500"), QMK_OK);
             ASN1Integer* other = NewInteger(1);
             other->SetInt(2);
             other->Release();
             return EncodeHex(f.seq);
         },
         2049},
        {"a held value decoded again",
         [](TimeChoiceFixture& f) {
             void* held = nullptr;
             EXPECT_EQ(f.choice->GetValue(QMK_IID_IASN1Time, &held), QMK_OK);
             // Decoding the same alternative again goes into the value object that already exists.
             // A caller holding that object sees 2000 without asking again, and the next GetValue
             // returns the same pointer.
             EXPECT_EQ(DecodeAllHex(f.seq, kUtc2000), QMK_OK);
             SYSTEMTIME t{};
             static_cast<IASN1Time*>(held)->GetTime(&t);
             EXPECT_EQ(t.wYear, 2000) << "the held value is the one decoded into";
             void* again = nullptr;
             EXPECT_EQ(f.choice->GetValue(QMK_IID_IASN1Time, &again), QMK_OK);
             EXPECT_EQ(again, held);
             static_cast<IASN1Time*>(again)->Release();
             static_cast<IASN1Time*>(held)->Release();
             return EncodeHex(f.seq);
         },
         2000},
    };
    // Matched to the rows by position through `i`, so a row added, removed or moved above needs
    // the same change here.
    const std::string expected[] = {kUtc2049, "3011170D3032313233313233353935395A0500",
                                    kUtc2049, "3013A00F170D3439313233313233353935395A0500",
                                    kUtc2049, kUtc2049,
                                    "308111170D3439313233313233353935395A0500", kUtc2000};
    size_t i = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TimeChoiceFixture f;
        ASSERT_EQ(DecodeAllHex(f.seq, kUtc2049), QMK_OK);
        EXPECT_EQ(row.act(f), expected[i++]);
        // Asked for after the encoding was compared, since GetValue may be the first call that
        // creates the time value.
        EXPECT_EQ(YearOf(f.choice), row.year);
    }
}

// SEQUENCE { CHOICE { UTCTime, [1] IMPLICIT INTEGER, [2] EXPLICIT BOOLEAN,
// OCTET STRING }, NULL }: alternatives of classes checked by their content
// rule, under every kind of tag word.
TEST(Choice, PrimitiveAlternativesDecodeAlikeAtTheFirstDecodeAndLater) {
    test::LiveObjectGuard live;
    const auto make = []() {
        auto* seq = new ASN1Sequence();
        auto* choice = new ASN1Choice();
        choice->AddAlternative(FactoryOf<ASN1UTCTime>(), 0);
        choice->AddAlternative(FactoryOf<ASN1Integer>(), 0x81);
        // An explicit tag: the BOOLEAN keeps its own identifier inside a wrapper, giving
        // A2030101FF. The implicit 0x81 above replaces the identifier instead, giving 810105 for
        // the INTEGER.
        choice->AddAlternative(FactoryOf<ASN1Boolean>(), 0x182);
        choice->AddAlternative(FactoryOf<ASN1OctetString>(), 0);
        auto* tail = new ASN1Null();
        seq->AddMember(choice, 0);
        seq->AddMember(tail, 0);
        // The SEQUENCE now holds its members, so both local references can go, and the caller has
        // a single object to release.
        choice->Release();
        tail->Release();
        return seq;
    };
    // MemberAt is used without a Release in this test, unlike the GetMember helper in the test
    // before; a pointer from here must not be kept beyond the life of `seq`.
    const auto choiceOf = [](ASN1Sequence* seq) {
        return static_cast<ASN1Choice*>(AsProto(seq->MemberAt(0)));
    };
    const struct {
        const char* name;
        const char* input;
        uint32_t code;
        QmkCreateFunction selected;
        int32_t tag;
    } rows[] = {
        {"UTCTime", "3011" "170D3030303130313030303030305A" "0500", QMK_OK,
         FactoryOf<ASN1UTCTime>(), 0},
        {"[1] IMPLICIT INTEGER", "3005" "810105" "0500", QMK_OK, FactoryOf<ASN1Integer>(), 0x81},
        {"[2] EXPLICIT BOOLEAN", "3007" "A2030101FF" "0500", QMK_OK, FactoryOf<ASN1Boolean>(),
         0x182},
        {"OCTET STRING", "3005" "0401AA" "0500", QMK_OK, FactoryOf<ASN1OctetString>(), 0},
        {"UTCTime its rule refuses", "300A" "1706303030313031" "0500", QMK_E_ENCODING, nullptr, 0},
        {"[1] IMPLICIT INTEGER without content", "3004" "8100" "0500", QMK_E_ENCODING, nullptr, 0},
        {"[2] EXPLICIT BOOLEAN of two octets", "3008" "A20401020000" "0500", QMK_E_ENCODING,
         nullptr, 0},
        {"INTEGER without its tag", "3005" "020105" "0500", QMK_E_ENCODING, nullptr, 0},
        {"[2] BOOLEAN without its wrapper", "3005" "8201FF" "0500", QMK_E_ENCODING, nullptr, 0},
        {"UTCTime under a long-form length", "3012" "17810D3030303130313030303030305A" "0500",
         QMK_OK, FactoryOf<ASN1UTCTime>(), 0},
        {"UTCTime running past the SEQUENCE", "3004" "17050000", QMK_E_ENCODING, nullptr, 0},
        {"UTCTime identifier alone", "3001" "17", QMK_E_ENCODING, nullptr, 0},
        {"UTCTime empty", "3004" "1700" "0500", QMK_E_ENCODING, nullptr, 0},
    };
    // `before` is what the SEQUENCE encoded as ahead of the decode. For a new one there is no
    // decoded value yet, but the text EncodeHex gives, even an error text, still serves for the
    // comparison.
    const auto expectRow = [&](ASN1Sequence* seq, const auto& row, const std::string& before) {
        ASSERT_EQ(DecodeAllHex(seq, row.input), row.code);
        if (row.code != QMK_OK) {
            EXPECT_EQ(EncodeHex(seq), before) << "a refused decode changes nothing";
            return;
        }
        EXPECT_EQ(EncodeHex(seq), row.input);
        QmkCreateFunction f = nullptr;
        int32_t tag = -1;
        ASSERT_EQ(choiceOf(seq)->GetSelection(&f, &tag), QMK_OK);
        EXPECT_EQ(f, row.selected);
        EXPECT_EQ(tag, row.tag);
        // Encoded a second time because GetSelection came in between; asking for the selection
        // must not alter what is written.
        EXPECT_EQ(EncodeHex(seq), row.input);
    };
    // Each row decoded by a new CHOICE, and all of them by one CHOICE twice
    // over, so every alternative also decodes after the CHOICE learnt how
    // it is checked.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASN1Sequence* seq = make();
        expectRow(seq, row, EncodeHex(seq));
        seq->Release();
    }
    ASN1Sequence* seq = make();
    // Gives the shared CHOICE a good value first, so each refused row in the rounds below is
    // compared with real octets from the last row that decoded.
    ASSERT_EQ(DecodeAllHex(seq, rows[0].input), QMK_OK);
    for (int round = 0; round < 2; ++round) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (round == 0 ? ", first round" : ", again"));
            expectRow(seq, row, EncodeHex(seq));
        }
    }
    seq->Release();
    EXPECT_EQ(live.Delta(), 0);
}

TEST(Choice, ExplicitTagWordWrapsSelection) {
    test::LiveObjectGuard live;
    // One CHOICE goes through all the rows, so accepted and refused input alternate on the same
    // object.
    ASN1Choice* choice = IntegerOrOctets();
    // A CHOICE has no identifier of its own that an implicit tag could replace, so only explicit
    // tag words, those with 0x100 set, are accepted besides 0.
    EXPECT_EQ(choice->SetTag(0x81), QMK_E_INVALIDARG);
    EXPECT_EQ(choice->SetTag(0x01), QMK_E_INVALIDARG);
    int32_t tag = -1;
    choice->GetTag(&tag);
    EXPECT_EQ(tag, 0) << "a refused tag word changes nothing";
    ASSERT_EQ(choice->SetTag(0x181), QMK_OK);
    const struct {
        const char* input;
        uint32_t code;
    } cases[] = {
        {"A103020105", QMK_OK},           {"A1038001AA", QMK_OK},
        {"020105", QMK_E_ENCODING},       {"A203020105", QMK_E_ENCODING},
        {"A10402010500", QMK_E_ENCODING}, {"A1050201", QMK_E_HEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The failures differ in kind. In A10402010500 the wrapper holds 4 octets but the INTEGER
        // takes 3, and the octet left over is an encoding error. In A1050201 the wrapper claims 5
        // octets and only 2 follow, which is a header error.
        ASSERT_EQ(DecodeHex(choice, c.input), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(EncodeHex(choice), c.input);
        }
    }
    choice->Release();
}

TEST(Choice, SetValueChecksIdentity) {
    test::LiveObjectGuard live;
    ASN1Choice* choice = IntegerOrOctets();
    EXPECT_EQ(EncodeHex(choice), "error 257");
    // A non-null start value, so the nullptr expected below proves that a failing GetValue clears
    // the output pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(choice->GetValue(QMK_IID_IASN1Integer, &out), QMK_E_NOVALUE);
    EXPECT_EQ(out, nullptr);

    auto* good = NewInteger(5);
    // The right class with the wrong tag word. The list has INTEGER under 0 only, so a value must
    // match an alternative in both class and tag.
    auto* wrongTag = NewInteger(6, 0x81);
    ASSERT_EQ(choice->SetValue(good), QMK_OK);
    EXPECT_EQ(EncodeHex(choice), "020105");
    EXPECT_EQ(choice->SetValue(wrongTag), QMK_E_INVALIDARG);
    // Unlike a failed decode, a refused SetValue drops what was selected: the 5 set just before is
    // gone, which is why it is set again below.
    EXPECT_EQ(SelectedFactory(choice), nullptr) << "nothing selected after a refused value";
    EXPECT_EQ(choice->SetValue(choice), QMK_E_INVALIDARG);
    ASSERT_EQ(choice->SetValue(good), QMK_OK);
    EXPECT_EQ(good->Release(), 1u) << "the choice holds the value";
    ASSERT_EQ(choice->GetValue(QMK_IID_IASN1Integer, &out), QMK_OK);
    EXPECT_EQ(out, static_cast<IASN1Integer*>(good)) << "the selection is shared";
    static_cast<IASN1Integer*>(out)->Release();
    EXPECT_EQ(choice->SetValue(nullptr), QMK_OK);
    // What is left is the CHOICE and `wrongTag`. Setting nullptr cleared the selection and so
    // released the last reference to `good`.
    EXPECT_EQ(live.Delta(), 2);
    wrongTag->Release();
    choice->Release();
}

TEST(Choice, InterfacesCloneAndReset) {
    test::LiveObjectGuard live;
    void* primary = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<ASN1Choice>(), QMK_IID_IASN1Choice, &primary), QMK_OK);
    auto* choice = static_cast<IASN1Choice*>(primary);
    test::ExpectSameInterface(primary, QMK_IID_IQmkInterface);
    // The CHOICE does not offer IASN1TypeEx, while the ANY does, as its own interface test shows.
    test::ExpectNoInterfaces(primary, {QMK_IID_IASN1TypeEx, QMK_IID_IASN1Any, 0x7777});
    // Host-style: slot 4 AddAlternative, slot 7 SetValue, slot 3 GetSelection.
    EXPECT_EQ((test::CallSlot<uint32_t, QmkCreateFunction, int32_t>(
                  primary, 4, FactoryOf<ASN1Integer>(), 0x82)),
              QMK_OK);
    auto* v = NewInteger(7, 0x82);
    EXPECT_EQ((test::CallSlot<uint32_t, IASN1Type*>(primary, 7, v)), QMK_OK);
    v->Release();
    QmkCreateFunction f = nullptr;
    int32_t tag = 0;
    EXPECT_EQ((test::CallSlot<uint32_t, QmkCreateFunction*, int32_t*>(primary, 3, &f, &tag)),
              QMK_OK);
    EXPECT_EQ(f, FactoryOf<ASN1Integer>());
    EXPECT_EQ(tag, 0x82);

    void* type = nullptr;
    ASSERT_EQ(choice->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK);
    void* copy = nullptr;
    ASSERT_EQ(static_cast<IASN1Type*>(type)->Clone(QMK_IID_IASN1Choice, &copy), QMK_OK);
    // Two CHOICE objects and two INTEGER values. A shared value would give 3, and the SetInt(8)
    // below would then change the original too.
    EXPECT_EQ(live.Delta(), 4) << "the selected value is copied";
    auto* copied = static_cast<IASN1Choice*>(copy);
    void* copiedValue = nullptr;
    ASSERT_EQ(copied->GetValue(QMK_IID_IASN1Integer, &copiedValue), QMK_OK);
    static_cast<IASN1Integer*>(copiedValue)->SetInt(8);
    static_cast<IASN1Integer*>(copiedValue)->Release();
    EXPECT_EQ(EncodeHex(static_cast<IASN1Type*>(type)), "820107");
    auto bytes = FromHex("820109");
    void* copiedType = nullptr;
    ASSERT_EQ(copied->QueryInterface(QMK_IID_IASN1Type, &copiedType), QMK_OK);
    EXPECT_EQ(static_cast<IASN1Type*>(copiedType)->Decode(bytes.data(), 3, nullptr), QMK_OK)
        << "the copy keeps the alternatives";
    static_cast<IASN1Type*>(copiedType)->Release();
    copied->Release();

    // Called through the class pointer, then observed through the IASN1Type pointer; both belong
    // to one object, whose two references are released separately below.
    static_cast<ASN1Choice*>(choice)->ResetValue();
    EXPECT_EQ(EncodeHex(static_cast<IASN1Type*>(type)), "error 257");
    static_cast<IASN1Type*>(type)->Release();
    choice->Release();
}

TEST(Any, KeepsTheElementByteForByte) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        int32_t tag;
        const char* input;
        uint32_t code;
        uint32_t consumed;
    } cases[] = {
        {"context constructed", 0, "A003020105", QMK_OK, 5},
        {"any identifier, non-minimal length kept", 0, "DE81020102", QMK_OK, 5},
        {"private high tag number refused", 0, "DF81020102", QMK_E_ENCODING, 0},
        {"trailing bytes not taken", 0, "0500FFFF", QMK_OK, 2},
        {"long form", 0, "04820001AA", QMK_OK, 5},
        {"explicit tag word", 0x182, "A2053003020105", QMK_OK, 7},
        {"explicit wrapper expected", 0x182, "3003020105", QMK_E_ENCODING, 0},
        {"content past input", 0, "A0050201", QMK_E_HEADER, 0},
        {"indefinite length", 0, "3080020105 0000", QMK_E_HEADER, 0},
        {"one byte", 0, "30", QMK_E_HEADER, 0},
        {"empty input", 0, "", QMK_E_HEADER, 0},
        {"high tag number", 0, "1F00", QMK_E_ENCODING, 0},
        {"tag of several octets, not split", 0, "5F81010100", QMK_E_ENCODING, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* any = new ASN1Any();
        ASSERT_EQ(any->SetTag(c.tag), QMK_OK);
        // Starts from a known NULL element, so the refused rows can show that a failed decode
        // leaves the earlier bytes in place.
        any->SetEncoded(FromHex("0500").data(), 2);
        uint32_t used = 0;
        ASSERT_EQ(DecodeHex(any, c.input, &used), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(used, c.consumed);
            // Converting through FromHex and ToHex brings the input into the form EncodeHex
            // produces. Two hex digits stand for each octet, so 0500FFFF with 2 octets consumed is
            // cut to 0500.
            EXPECT_EQ(EncodeHex(any), ToHex(FromHex(c.input)).substr(0, 2 * c.consumed));
        } else if (c.tag == 0) {
            EXPECT_EQ(EncodeHex(any), "0500") << "a failed decode leaves it as it was";
        }
        any->Release();
    }
}

TEST(Any, TypedViews) {
    test::LiveObjectGuard live;
    auto* any = new ASN1Any();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(any->GetValueAs(FactoryOf<ASN1Integer>(), 0, QMK_IID_IASN1Integer, &out),
              QMK_E_NOVALUE);
    EXPECT_EQ(out, nullptr);
    auto* target = NewInteger(0);
    // Without an element the typed views fail with QMK_E_NOVALUE, yet GetEncoded below succeeds
    // and reports a length of 0.
    EXPECT_EQ(any->DecodeInto(target), QMK_E_NOVALUE);
    EXPECT_EQ(EncodeHex(any), "error 257");
    uint32_t n = 99;
    EXPECT_EQ(any->GetEncoded(nullptr, &n), QMK_OK);
    EXPECT_EQ(n, 0u);

    ASSERT_EQ(DecodeHex(any, "A003020105"), QMK_OK);
    // The tag word belongs to the requested view, not to the ANY: 0x180 makes the INTEGER expect
    // the wrapper A0 around 020105. With tag word 0 the same bytes are refused, because A0 is not
    // the INTEGER identifier.
    ASSERT_EQ(any->GetValueAs(FactoryOf<ASN1Integer>(), 0x180, QMK_IID_IASN1Integer, &out), QMK_OK);
    int32_t v = 0;
    static_cast<IASN1Integer*>(out)->GetInt(&v);
    EXPECT_EQ(v, 5);
    static_cast<IASN1Integer*>(out)->Release();
    EXPECT_EQ(any->GetValueAs(FactoryOf<ASN1Integer>(), 0, QMK_IID_IASN1Integer, &out),
              QMK_E_ENCODING);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(any->GetValueAs(FactoryOf<ASN1Integer>(), 0x180, QMK_IID_IASN1OctetString, &out),
              QMK_E_INVALIDARG)
        << "the new value's QueryInterface answer";
    // The ANY and `target`. The second view failed in the decode, the third only when the finished
    // INTEGER was asked for an interface it lacks; both must release the value they made.
    EXPECT_EQ(live.Delta(), 2) << "failed views leave nothing alive";

    const auto two = FromHex("020105020106");
    // SetEncoded accepts the bytes without requiring a single element. The typed views do require
    // it: the first INTEGER uses 3 of the 6 octets, and the remainder makes them fail.
    ASSERT_EQ(any->SetEncoded(two.data(), static_cast<uint32_t>(two.size())), QMK_OK);
    EXPECT_EQ(any->GetValueAs(FactoryOf<ASN1Integer>(), 0, QMK_IID_IASN1Integer, &out),
              QMK_E_ENCODING);
    EXPECT_EQ(any->DecodeInto(target), QMK_E_ENCODING);
    std::vector<uint8_t> copy(6);
    n = 0;
    // Passing 0 in `n` does not limit the copy: all 6 octets arrive. The length is an output only,
    // so the caller must provide a buffer large enough.
    EXPECT_EQ(any->GetEncoded(copy.data(), &n), QMK_OK);
    EXPECT_EQ(copy, two);

    ASSERT_EQ(any->SetFrom(target), QMK_OK);
    // `target` was created as 0 and is 5 here because the refused DecodeInto above had already
    // read the first element, 020105, into it. A failing DecodeInto can therefore leave its target
    // changed.
    EXPECT_EQ(EncodeHex(any), "020105");
    ASSERT_EQ(any->SetFrom(any), QMK_OK) << "an ANY can take its own encoding";
    EXPECT_EQ(EncodeHex(any), "020105");
    auto* empty = ASN1TypePtr::Make();
    EXPECT_EQ(any->SetFrom(empty), QMK_E_NOVALUE);
    // A failed SetFrom empties the ANY, whereas a failed decode keeps the old bytes.
    EXPECT_EQ(any->Length(), 0u);
    empty->Release();
    // A null pointer counts as "no bytes" whatever length comes with it, and the call succeeds.
    EXPECT_EQ(any->SetEncoded(nullptr, 3), QMK_OK);
    EXPECT_EQ(any->Length(), 0u);

    auto* seq = new ASN1Sequence();
    seq->AddMember(target, 0);
    ASSERT_EQ(any->SetFrom64(seq), QMK_OK);
    EXPECT_EQ(EncodeHex(any), "3003020105");
    uint32_t n32 = 0;
    uint64_t n64 = 0;
    EXPECT_EQ(any->Encode64(nullptr, &n32, &n64), QMK_OK);
    EXPECT_EQ(n32, 5u);
    EXPECT_EQ(n64, 5u);
    seq->Release();
    target->Release();

    QMK_BOOL external = 1;
    EXPECT_EQ(any->IsExternal(&external), QMK_OK);
    EXPECT_EQ(external, 0);
    // Only a length is recorded; no such content is supplied. Setting it is what turns IsExternal
    // from 0 to 1.
    EXPECT_EQ(any->SetExternalLength(1000000), QMK_OK);
    uint64_t length = 0;
    EXPECT_EQ(any->GetExternalLength(&length), QMK_OK);
    EXPECT_EQ(length, 1000000u);
    EXPECT_EQ(any->IsExternal(&external), QMK_OK);
    EXPECT_EQ(external, 1);
    any->Release();
}

TEST(Any, TagWordsInterfacesAndClone) {
    test::LiveObjectGuard live;
    void* primary = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<ASN1Any>(), QMK_IID_IASN1Any, &primary), QMK_OK);
    auto* any = static_cast<IASN1Any*>(primary);
    void* type = nullptr;
    ASSERT_EQ(any->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK);
    void* typeEx = nullptr;
    ASSERT_EQ(any->QueryInterface(QMK_IID_IASN1TypeEx, &typeEx), QMK_OK);
    EXPECT_EQ(type, typeEx);
    // Both queries gave the same pointer, but each added a reference, so this one is released on
    // its own.
    static_cast<IQmkInterface*>(typeEx)->Release();
    test::ExpectSameInterface(primary, QMK_IID_IQmkInterface);
    test::ExpectNoInterfaces(primary, {QMK_IID_IASN1Choice, QMK_IID_IASN1OctetString, 0x7777});
    auto* t = static_cast<IASN1Type*>(type);
    // An ANY takes no implicit tag, which rules out 0x80, 0x02 and 0xA0. 0x19F is explicit, but
    // its low five bits are all set, which in an identifier octet announces a tag number continued
    // in further octets.
    for (int32_t refused : {0x80, 0x02, 0xA0, 0x19F}) {
        EXPECT_EQ(t->SetTag(refused), QMK_E_INVALIDARG) << refused;
    }
    int32_t tag = -1;
    t->GetTag(&tag);
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(t->SetTag(0x180), QMK_OK);
    EXPECT_EQ(t->SetTag(0x100), QMK_OK);
    // Back to no tag word, so the encodings compared below are the bare element.
    EXPECT_EQ(t->SetTag(0), QMK_OK);

    // Host-style: slot 7 SetEncoded, slot 5 GetEncoded; IASN1Type slot 4 Clone.
    const auto der = FromHex("0403AABBCC");
    EXPECT_EQ((test::CallSlot<uint32_t, const uint8_t*, uint32_t>(primary, 7, der.data(), 5u)),
              QMK_OK);
    uint32_t n = 0;
    EXPECT_EQ((test::CallSlot<uint32_t, uint8_t*, uint32_t*>(primary, 5, nullptr, &n)), QMK_OK);
    EXPECT_EQ(n, 5u);
    void* copy = nullptr;
    ASSERT_EQ((test::CallSlot<uint32_t, int32_t, void**>(type, 4, QMK_IID_IASN1Any, &copy)),
              QMK_OK);
    auto* copied = static_cast<IASN1Any*>(copy);
    const auto other = FromHex("0500");
    copied->SetEncoded(other.data(), 2);
    EXPECT_EQ(EncodeHex(t), "0403AABBCC") << "the copy has its own bytes";
    copied->Release();
    // A CHOICE reports its selection as a factory, so two classes sharing one factory address
    // could not be told apart.
    EXPECT_NE(FactoryOf<ASN1Any>(), FactoryOf<ASN1Choice>());
    test::ExpectFactory(t, FactoryOf<ASN1Any>());
    t->Release();
    any->Release();
}

// The reader measures an element from its header alone. 30820100 counts as 260 octets, 4 of header
// and 256 of content, though none of the content is present; the ANY, by contrast, refuses content
// that runs past its input.
TEST(HeaderReader, MeasuresOneElement) {
    const struct {
        const char* name;
        const char* input;
        uint32_t code;
        uint32_t consumed;
    } cases[] = {
        {"content not all there", "30820100", QMK_OK, 260},
        {"short form", "0203010001FFFF", QMK_OK, 5},
        {"empty content", "0500", QMK_OK, 2},
        {"any identifier", "FE00", QMK_OK, 2},
        {"private high tag number", "FF00", QMK_E_ENCODING, 0},
        {"indefinite length", "3080", QMK_E_HEADER, 0},
        {"one byte", "30", QMK_E_HEADER, 0},
        {"length octets cut", "308201", QMK_E_HEADER, 0},
        {"five length octets", "30850000000001", QMK_E_HEADER, 0},
        {"size beyond 32 bits", "3084FFFFFFFF", QMK_E_HEADER, 0},
        {"high tag number", "1F2000", QMK_E_ENCODING, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASN1DummyReader reader;
        uint32_t used = 0;
        // The refused lengths show the limits. Five length octets are too many even when they
        // spell the value 1, and 84FFFFFFFF fails because the content plus its 6 header octets no
        // longer fits into 32 bits.
        ASSERT_EQ(DecodeHex(&reader, c.input, &used), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(used, c.consumed);
        }
    }
    ASN1DummyReader reader;
    auto bytes = FromHex("A1820123");
    // The four octets are all header: identifier A1, then 82 announcing two length octets, 0123,
    // which make 291. The reader keeps these parts for LastHeader after the call.
    ASSERT_EQ(reader.Decode(bytes.data(), 4, nullptr), QMK_OK);
    EXPECT_EQ(reader.LastHeader().identifier, 0xA1);
    EXPECT_EQ(reader.LastHeader().headerLength, 4u);
    EXPECT_EQ(reader.LastHeader().contentLength, 0x123u);
    uint32_t n = 0;
    // The reader only measures. It holds no value that could be encoded, and it does not offer
    // IASN1Type, so QueryInterface fails and clears the output pointer.
    EXPECT_EQ(reader.Encode(nullptr, &n), QMK_E_NOTSUPPORTED);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(reader.QueryInterface(QMK_IID_IASN1Type, &p), QMK_E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

}  // namespace
}  // namespace qmk::asn1
