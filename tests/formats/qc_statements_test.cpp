// UAQCStatements and its parts: the six statements' presence, add and
// remove, the typed values of three, and failed sets that leave the list as
// it was.
#include "national/certs/qc_statements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "national/ext_test_support.h"
#include "qmk/national_ext.h"
#include "support/asn1_test_util.h"

namespace qmk::national {
namespace {

using test::ext::Bytes;
using test::ext::DecodeAll;
using test::ext::Der;
using test::ext::New;

// As openssl asn1parse -genconf writes them: QcType {0.4.0.1862.1.6.1} and
// the QC syntax v2 statement with semantics identifier 0.4.0.194121.1.1;
// QcCompliance and QcLimitValue {UAH, 1000, 0}.
constexpr char kTypeAndSemanticsHex[] =
    "302C3013060604008E4601063009060704008E46010601301506082B06010505070B023009060704008BEC490101";
// The amount is 02 02 03E8, which is 1000, and the exponent 02 01 00. The list's length 22 is 34
// bytes: 10 for the first statement and 24 for the second.
constexpr char kComplianceAndLimitHex[] =
    "30223008060604008E4601013016060604008E460102300C1303554148020203E8020100";

// The whole encoding as hex. Comparing it shows order and content at once, so the tests use it to
// tell that a list has not changed.
std::string Hex(IQmkInterface* object) {
    return test::ToHex(Der(object));
}

// Each test starts with an empty list, held through its interface and released after the test.
class QCStatementsTest : public ::testing::Test {
protected:
    void SetUp() override { list_ = New<UAQCStatements, IUAQCStatements>(QMK_IID_IUAQCStatements); }
    void TearDown() override { list_->Release(); }

    // The statement identifiers in list order.
    std::string Ids() {
        std::string out;
        int32_t count = 0;
        EXPECT_EQ(list_->GetCount(&count), QMK_OK);
        // ElementAt is reached through the concrete class, so the interface pointer is cast down
        // first.
        auto* self = static_cast<UAQCStatements*>(list_);
        for (int32_t i = 0; i < count; ++i) {
            auto* statement = dynamic_cast<UAQCStatement*>(self->ElementAt(i));
            char oid[64];
            // The size goes in as the buffer's room and is passed by pointer, so it is set anew
            // for every element.
            int32_t size = sizeof oid;
            EXPECT_EQ(statement->GetStatementID(oid, &size), QMK_OK);
            // A space goes before each identifier but the first, so an empty list gives an empty
            // string.
            out += (i == 0 ? "" : " ") + std::string(oid);
        }
        return out;
    }

    // Declared before the list and built before SetUp; it is destroyed after TearDown, so it spans
    // the whole life of list_.
    test::LiveObjectGuard live_;
    IUAQCStatements* list_ = nullptr;
};

TEST_F(QCStatementsTest, AnEmptyListNeitherEncodesNorDecodes) {
    uint32_t code = 0;
    // The encode goes through the runtime value and not through Der, because here a failure is
    // expected and its code is wanted.
    EXPECT_EQ(test::EncodeHex(static_cast<UAQCStatements*>(list_)->Value(), &code), "error 260");
    EXPECT_EQ(code, QMK_E_SIZE);
    // An empty SEQUENCE is valid DER, yet the decode refuses it with the same size code as the
    // encode.
    EXPECT_EQ(DecodeAll(list_, test::FromHex("3000")), QMK_E_SIZE);
}

TEST_F(QCStatementsTest, AddQualifiedWritesTheNationalStatement) {
    ASSERT_EQ(list_->AddQualified(), QMK_OK);
    // The identifier has 9 bytes, the statement around it 0B (11) and the list 0D (13). A
    // statement without a value is just its identifier.
    EXPECT_EQ(Hex(list_), "300D300B06092A8624020101010201");
}

// One row per statement without a value: Has, Add (twice keeps one),
// Remove, and Remove when absent.
TEST_F(QCStatementsTest, PresenceAddAndRemoveOfEachPlainStatement) {
    // Member pointers let one loop body run the same steps for three sets of methods.
    struct Row {
        const char* oid;
        uint32_t (IUAQCStatements::*has)(int32_t*);
        uint32_t (IUAQCStatements::*add)();
        uint32_t (IUAQCStatements::*remove)();
    };
    const Row rows[] = {
        {"1.2.804.2.1.1.1.2.1", &IUAQCStatements::HasQualified, &IUAQCStatements::AddQualified,
         &IUAQCStatements::RemoveQualified},
        {"0.4.0.1862.1.1", &IUAQCStatements::HasCompliance, &IUAQCStatements::AddCompliance,
         &IUAQCStatements::RemoveCompliance},
        {"0.4.0.1862.1.4", &IUAQCStatements::HasSSCD, &IUAQCStatements::AddSSCD,
         &IUAQCStatements::RemoveSSCD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.oid);
        int32_t present = -1;
        ASSERT_EQ((list_->*row.has)(&present), QMK_OK);
        EXPECT_EQ(present, 0);
        // Removing what is not there is reported and not quietly accepted.
        EXPECT_EQ((list_->*row.remove)(), QMK_E_ABSENT);
        ASSERT_EQ((list_->*row.add)(), QMK_OK);
        // The second add succeeds but adds nothing: Ids below shows the identifier once.
        ASSERT_EQ((list_->*row.add)(), QMK_OK);
        EXPECT_EQ(Ids(), row.oid);
        ASSERT_EQ((list_->*row.has)(&present), QMK_OK);
        EXPECT_EQ(present, 1);
        ASSERT_EQ((list_->*row.remove)(), QMK_OK);
        EXPECT_EQ(Ids(), "");
    }
}

TEST_F(QCStatementsTest, LimitValueIsAMonetaryValue) {
    // The compliance statement goes in first because the expected bytes have it first; the list
    // keeps the order of the calls.
    ASSERT_EQ(list_->AddCompliance(), QMK_OK);
    ASSERT_EQ(list_->SetLimitValue(u"UAH", 1000, 0), QMK_OK);
    EXPECT_EQ(Hex(list_), kComplianceAndLimitHex);
    qmk_wchar_t currency[4] = {};
    // The exponent starts at -1 since the expected value is 0: a getter that did not write it
    // would be noticed.
    int32_t amount = 0, exponent = -1;
    ASSERT_EQ(list_->GetLimitValue(currency, &amount, &exponent), QMK_OK);
    EXPECT_EQ(std::u16string(currency), u"UAH");
    EXPECT_EQ(amount, 1000);
    EXPECT_EQ(exponent, 0);

    // A second value replaces the first and goes to the end.
    ASSERT_EQ(list_->AddSSCD(), QMK_OK);
    ASSERT_EQ(list_->SetLimitValue(u"EUR", 5, 3), QMK_OK);
    // The list was compliance, limit. Adding SSCD and then setting the limit again takes the old
    // limit out of the middle and puts the new one last.
    EXPECT_EQ(Ids(), "0.4.0.1862.1.1 0.4.0.1862.1.4 0.4.0.1862.1.2");
    ASSERT_EQ(list_->GetLimitValue(currency, &amount, &exponent), QMK_OK);
    EXPECT_EQ(std::u16string(currency), u"EUR");
    EXPECT_EQ(amount, 5);
    EXPECT_EQ(exponent, 3);
    ASSERT_EQ(list_->RemoveLimitValue(), QMK_OK);
    // Once removed, the value cannot be read, and the code says absent, not malformed.
    EXPECT_EQ(list_->GetLimitValue(currency, &amount, &exponent), QMK_E_ABSENT);
}

TEST_F(QCStatementsTest, TypeAndSemanticsHoldOneIdentifier) {
    ASSERT_EQ(list_->SetType("0.4.0.1862.1.6.1"), QMK_OK);
    ASSERT_EQ(list_->SetSemantics("0.4.0.194121.1.1"), QMK_OK);
    EXPECT_EQ(Hex(list_), kTypeAndSemanticsHex);
    char oid[2048] = {};
    ASSERT_EQ(list_->GetType(oid), QMK_OK);
    EXPECT_STREQ(oid, "0.4.0.1862.1.6.1");
    ASSERT_EQ(list_->GetSemantics(oid), QMK_OK);
    EXPECT_STREQ(oid, "0.4.0.194121.1.1");
    int32_t present = 0;
    ASSERT_EQ(list_->HasType(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(list_->RemoveType(), QMK_OK);
    ASSERT_EQ(list_->HasType(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    // HasType answers absence with OK and 0, while GetType returns an error code for it.
    EXPECT_EQ(list_->GetType(oid), QMK_E_ABSENT);
    ASSERT_EQ(list_->RemoveSemantics(), QMK_OK);
    // The second removal finds nothing, which shows that the first took the statement out.
    EXPECT_EQ(list_->RemoveSemantics(), QMK_E_ABSENT);
}

// Decoded lists as openssl asn1parse -genconf writes them read back typed
// and re-encode byte for byte.
TEST_F(QCStatementsTest, DecodedListsReadTyped) {
    ASSERT_EQ(DecodeAll(list_, test::FromHex(kTypeAndSemanticsHex)), QMK_OK);
    char oid[2048] = {};
    ASSERT_EQ(list_->GetType(oid), QMK_OK);
    EXPECT_STREQ(oid, "0.4.0.1862.1.6.1");
    ASSERT_EQ(list_->GetSemantics(oid), QMK_OK);
    EXPECT_STREQ(oid, "0.4.0.194121.1.1");
    EXPECT_EQ(Hex(list_), kTypeAndSemanticsHex);

    // The same object is decoded into again, so the new list must replace the old one and not be
    // added to it.
    ASSERT_EQ(DecodeAll(list_, test::FromHex(kComplianceAndLimitHex)), QMK_OK);
    int32_t present = 0;
    ASSERT_EQ(list_->HasCompliance(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(list_->HasType(&present), QMK_OK);
    EXPECT_EQ(present, 0) << "nothing of the earlier decode stays";
    qmk_wchar_t currency[4] = {};
    int32_t amount = 0, exponent = 0;
    ASSERT_EQ(list_->GetLimitValue(currency, &amount, &exponent), QMK_OK);
    EXPECT_EQ(amount, 1000);
    EXPECT_EQ(Hex(list_), kComplianceAndLimitHex);
}

// A set that fails leaves the list exactly as it was: the old statement is
// neither removed nor moved.
TEST_F(QCStatementsTest, AFailedSetLeavesTheListUnchanged) {
    ASSERT_EQ(DecodeAll(list_, test::FromHex(kComplianceAndLimitHex)), QMK_OK);
    // The type is set last, so the limit stands in the middle of the list. Had a failed
    // SetLimitValue removed it and put it back, it would have moved to the end and the encoding
    // would differ.
    ASSERT_EQ(list_->SetType("0.4.0.1862.1.6.2"), QMK_OK);
    const std::string before = Hex(list_);
    // The rows call different setters with different arguments, so each holds a function to run.
    // The semantics row has no old statement to protect; it shows that a failed set does not leave
    // a new, half-made one.
    const struct {
        const char* shows;
        std::function<uint32_t()> set;
    } rows[] = {
        {"a two-letter currency", [&] { return list_->SetLimitValue(u"UA", 1, 0); }},
        {"a four-letter currency", [&] { return list_->SetLimitValue(u"UAHS", 1, 0); }},
        {"a currency outside PrintableString", [&] { return list_->SetLimitValue(u"U@H", 1, 0); }},
        {"a null currency", [&] { return list_->SetLimitValue(nullptr, 1, 0); }},
        {"a type that is no identifier", [&] { return list_->SetType("not.an.oid"); }},
        {"a semantics identifier of one arc", [&] { return list_->SetSemantics("1"); }},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.set(), QMK_E_INVALIDARG) << row.shows;
        // Checked after every row, so a change is reported with the call that caused it.
        EXPECT_EQ(Hex(list_), before) << row.shows;
    }
}

TEST_F(QCStatementsTest, LimitValuesThatDoNotReadBack) {
    // The values are written as raw bytes because the point is how unusual encoded numbers are
    // read. The amount 83 is -125 in one signed byte, 0100 is 256, and 0100000000 is 2 to the
    // 32nd, one bit too long.
    const struct {
        const char* shows;
        const char* money;  // content of the MonetaryValue SEQUENCE
        uint32_t rc;
        int32_t amount;  // written before the refusal, else -7
    } rows[] = {
        {"a negative amount", "1303554148020183020100", QMK_E_ENCODING, -125},
        {"a negative exponent", "13035541480202010002 01FF", QMK_E_ENCODING, 256},
        {"an amount past 32 bits", "130355414802050100000000020100", QMK_E_INVALIDARG, -7},
        {"a two-letter currency", "13025541020101020100", QMK_E_ENCODING, -7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        std::string money;
        // Spaces in a row are there for reading. They are removed first because the lengths below
        // are counted from the number of digits.
        for (const char* c = row.money; *c != 0; ++c) {
            if (*c != ' ') money += *c;
        }
        // Lengths are built from the inside out, two digits to a byte, and fit in one byte as all
        // are under 128. The first row has 22 digits, so 0B; the statement is 8 + 2 + 11, or 15 in
        // hex; the list adds 2 and has 17.
        const std::string info =
            "30" + test::ToHex(std::vector<uint8_t>{static_cast<uint8_t>(money.size() / 2)}) +
            money;
        const std::string statement = "060604008E460102" + info;
        const std::string list =
            "30" +
            test::ToHex(std::vector<uint8_t>{static_cast<uint8_t>(statement.size() / 2 + 2)}) +
            "30" + test::ToHex(std::vector<uint8_t>{static_cast<uint8_t>(statement.size() / 2)}) +
            statement;
        // The list itself decodes without error: a statement's value is not examined until its
        // typed getter is called.
        ASSERT_EQ(DecodeAll(list_, test::FromHex(list)), QMK_OK);
        qmk_wchar_t currency[4] = {};
        // -7 occurs in none of the rows, so finding it later means that the getter did not write
        // the amount.
        int32_t amount = -7, exponent = -7;
        EXPECT_EQ(list_->GetLimitValue(currency, &amount, &exponent), row.rc);
        // Outputs are filled while reading goes on, so a failed call can leave a new amount
        // behind: 256 is stored before the negative exponent is refused. A caller must look at the
        // result code before using the outputs.
        EXPECT_EQ(amount, row.amount);
    }
}

TEST_F(QCStatementsTest, ATypeOfTwoIdentifiersDoesNotReadBack) {
    // QcType { 0.4.0.1862.1.6.1, 0.4.0.1862.1.6.2 }
    ASSERT_EQ(
        DecodeAll(list_, test::FromHex(
                             "301E301C060604008E4601063012060704008E46010601060704008E46010602")),
        QMK_OK);
    char oid[2048];
    // The decode accepts a SEQUENCE of two identifiers, but GetType returns one, so it refuses
    // instead of choosing the first.
    EXPECT_EQ(list_->GetType(oid), QMK_E_ENCODING);
}

TEST(QCStatement, InfoIsAbsentUntilSet) {
    test::LiveObjectGuard live;
    auto* statement = New<UAQCStatement, IUAQCStatement>(QMK_IID_IUAQCStatement);
    ASSERT_EQ(statement->SetStatementID("0.4.0.1862.1.6"), QMK_OK);
    // Starts as a non-null pointer, so the null check below shows that a failed call clears it.
    void* out = &out;
    EXPECT_EQ(
        statement->GetInfoAs(asn1::FactoryOf<UAQualifiedType>(), QMK_IID_IUAQualifiedType, &out),
        QMK_E_ABSENT);
    EXPECT_EQ(out, nullptr);
    // Without a value the statement is its identifier alone, with no empty element in the value's
    // place.
    EXPECT_EQ(Hex(statement), "3008060604008E460106");

    auto* type = New<UAQualifiedType, IUAQualifiedType>(QMK_IID_IUAQualifiedType);
    ASSERT_EQ(type->Set("0.4.0.1862.1.6.1"), QMK_OK);
    ASSERT_EQ(statement->SetInfo(type), QMK_OK);
    // The caller's reference is given up straight after SetInfo; the encoding that follows still
    // contains the value, so the statement does not depend on that reference.
    type->Release();
    EXPECT_EQ(Hex(statement), "3013060604008E4601063009060704008E46010601");
    ASSERT_EQ(
        statement->GetInfoAs(asn1::FactoryOf<UAQualifiedType>(), QMK_IID_IUAQualifiedType, &out),
        QMK_OK);
    char oid[2048];
    ASSERT_EQ(static_cast<IUAQualifiedType*>(out)->Get(oid), QMK_OK);
    EXPECT_STREQ(oid, "0.4.0.1862.1.6.1");
    // GetInfoAs gives the caller a reference of its own, which has to be released.
    static_cast<IUAQualifiedType*>(out)->Release();
    // Bytes of another type do not decode whole as a MonetaryValue.
    EXPECT_EQ(
        statement->GetInfoAs(asn1::FactoryOf<UAMonetaryValue>(), QMK_IID_IUAMonetaryValue, &out),
        QMK_E_ENCODING);
    // The statement returns to the same bytes it had before the value was set.
    ASSERT_EQ(statement->RemoveInfo(), QMK_OK);
    EXPECT_EQ(Hex(statement), "3008060604008E460106");
    int32_t size = 0;
    // A null buffer asks for the size alone, and succeeds even with a size of 0. The 16 reported
    // has room for the 14 characters of the identifier and its NUL.
    ASSERT_EQ(statement->GetStatementID(nullptr, &size), QMK_OK);
    EXPECT_EQ(size, 16);
    statement->Release();
}

TEST(QCStatementClasses, AnswerTheirInterfacesAndCountAsTheyShould) {
    test::LiveObjectGuard live;
    auto* list = New<UAQCStatements, IUAQCStatements>(QMK_IID_IUAQCStatements);
    // One list object answers to two list interfaces and to the base one, and does not answer to
    // the interface of a single statement.
    test::ExpectSameInterface(list, QMK_IID_IUAQCStatementsEu);
    test::ExpectSameInterface(list, QMK_IID_IUAQCStatements);
    test::ExpectSameInterface(list, QMK_IID_IQmkInterface);
    test::ExpectNoInterfaces(list, {QMK_IID_IUAQCStatement, 4233}, QMK_E_NOINTERFACE);
    list->Release();
    // The two value classes add nothing of their own to the live total.
    const int32_t before = LiveObjectTotal();
    auto* money = New<UAMonetaryValue, IUAMonetaryValue>(QMK_IID_IUAMonetaryValue);
    auto* type = New<UAQualifiedType, IUAQualifiedType>(QMK_IID_IUAQualifiedType);
    // Must be read while both objects live; after the releases below the difference would no
    // longer show what they hold.
    const int32_t members = LiveObjectTotal() - before;
    test::ExpectSameInterface(money, QMK_IID_IUAMonetaryValue);
    test::ExpectSameInterface(type, QMK_IID_IUAQualifiedType);
    money->Release();
    type->Release();
    // Only their runtime bases and members count: a SEQUENCE and three
    // members, a SEQUENCE and one identifier.
    EXPECT_EQ(members, (1 + 3) + (1 + 1));
}

}  // namespace
}  // namespace qmk::national
