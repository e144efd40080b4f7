// The time-stamp structures field by field: requests, responses and tokens
// written by `openssl ts` decode, read back as openssl prints them and
// re-encode byte for byte; what the structures build is what RFC 3161 and
// openssl expect.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/ref.h"
#include "qmk/tsp.h"
#include "structures/pattern/structure.h"
#include "structures/structures_test_util.h"
#include "structures/tsp/gen_time.h"
#include "structures/tsp/request.h"
#include "structures/tsp/response.h"
#include "structures/tsp/stamp_info.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/extension.h"
#include "support/der_walk.h"
#include "support/test_support.h"
#include "tsp/tsp_test_util.h"

namespace qmk::test {
namespace {

using structures::MakeObject;
using structures::TSPGenTime;
using structures::TSPRequest;
using structures::TSPResponse;
using structures::TSPStampInfo;

// Returns the algorithm's OID as dotted text. `size` passes the buffer's capacity in, and the
// zero-filled buffer makes a failed call come back as an empty string. The check is an EXPECT
// because gtest's ASSERT macros need a function returning void.
std::string OidOf(IX509Algorithm* algorithm) {
    char text[128] = {};
    int32_t size = sizeof text;
    EXPECT_EQ(algorithm->GetAlgorithmOID(text, &size), QMK_OK);
    return text;
}

// A template because both the request and the token info offer GetHashedMessage. The first call,
// with a null buffer, asks for the length; the second fills a vector of that size.
template <class T>
std::string HashedMessageHex(T* value) {
    uint32_t length = 0;
    EXPECT_EQ(value->GetHashedMessage(nullptr, &length), QMK_OK);
    std::vector<uint8_t> bytes(length);
    EXPECT_EQ(value->GetHashedMessage(bytes.data(), &length), QMK_OK);
    return ToHex(bytes);
}

// The INTEGER bytes as openssl prints a nonce or serial ("0x0D7D...").
template <class T>
std::string NonceText(T* value) {
    // Unlike GetHashedMessage, GetNonce takes the capacity as a third argument, so the size query
    // passes null and 0.
    uint32_t length = 0;
    EXPECT_EQ(value->GetNonce(nullptr, &length, 0), QMK_OK);
    std::vector<uint8_t> bytes(length);
    EXPECT_EQ(value->GetNonce(bytes.data(), &length, length), QMK_OK);
    // The bytes may start with a zero that keeps the INTEGER positive, which openssl leaves out of
    // its text: 00 FF becomes "0xFF". The loop stops before the last byte, so a value of zero
    // still yields "0x00".
    size_t first = 0;
    while (first + 1 < bytes.size() && bytes[first] == 0) ++first;
    return "0x" + ToHex(bytes.data() + first, bytes.size() - first);
}

// The OID of a hash name that openssl prints.
std::string HashOid(const std::string& name) {
    if (name == "sha1") return "1.3.14.3.2.26";
    if (name == "sha256") return "2.16.840.1.101.3.4.2.1";
    if (name == "sha512") return "2.16.840.1.101.3.4.2.3";
    // No OID reads "?", so a hash name missing from this list fails the caller's comparison.
    return "?";
}

// The TSTInfo inside a token (ContentInfo { oid, [0] SignedData {
// version, digestAlgorithms, encapContentInfo { oid, [0] OCTET STRING }}}).
std::vector<uint8_t> TstInfoOfToken(const std::vector<uint8_t>& token) {
    // Child indexes count from 0: 1 is the token's [0], 0 the SignedData, 2 its encapContentInfo,
    // 1 the inner [0] and 0 the OCTET STRING. Content drops that string's header and leaves the
    // bare TSTInfo.
    auto octets = ElementAtPath(token, {1, 0, 2, 1, 0});
    EXPECT_TRUE(octets.has_value());
    return octets ? octets->Content(token) : std::vector<uint8_t>{};
}

// Fixture for the tests that need the openssl command. One pair of authorities is made for the
// whole suite and shared, so files from different tests land in the same folders: give a new test
// its own file names, and expect serial numbers to depend on which replies came before.
class TspOpensslTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tsas_ = OpensslTsaPair::Make("tsp-structures"); }
    static void TearDownTestSuite() {
        delete tsas_;
        tsas_ = nullptr;
    }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, and the bodies use tsas_ without a
        // null check.
        if (tsas_ == nullptr)
            GTEST_SKIP() << "openssl could not set up the time-stamping authority";
    }

    // Static because gtest builds a new fixture object for every test while the authorities must
    // outlive them all.
    static OpensslTsaPair* tsas_;
};

OpensslTsaPair* TspOpensslTest::tsas_ = nullptr;

// One `openssl ts -query` run and what must be read from it. `name` is the trace label and the
// stem of the file name, `options` goes on the command line as it stands, and `hash` is the digest
// name as openssl prints it.
struct QueryCase {
    const char* name;
    const char* options;
    const char* hash;
    bool nonce;
    bool policy;
    bool certReq;
};

// The rows cover no optional field, all three together, and the nonce alone. openssl adds a nonce
// unless told -no_nonce, which is why the last row expects one without asking for it.
const QueryCase kQueries[] = {
    {"sha1_plain", "-sha1 -no_nonce", "sha1", false, false, false},
    {"sha256_nonce_policy_cert", "-sha256 -cert -tspolicy 1.2.3.99.2", "sha256", true, true, true},
    {"sha512_nonce", "-sha512", "sha512", true, false, false},
};

// For each query the same bytes are read twice, once by openssl into text and once by the decoder,
// and the fields are compared. The object is then encoded and must give back the input.
TEST_F(TspOpensslTest, RequestsReadAsOpensslPrintsThemAndReencodeByteForByte) {
    for (const QueryCase& c : kQueries) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".tsq";
        const std::vector<uint8_t> der = tsas_->rsa.Query(file, c.options);
        const std::string text = tsas_->rsa.Text("query", file);
        // Declared before the Refs so that it is destroyed after them, once they have let go of
        // their objects.
        LiveObjectGuard guard;
        Ref<TSPRequest> request;
        ASSERT_EQ(MakeObject(&request), QMK_OK);
        ASSERT_EQ(DecodeAll(request->Value(), der), QMK_OK);

        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(request->GetHashAlgorithm(algorithm.Out()), QMK_OK);
        EXPECT_EQ(TextField(text, "Hash Algorithm"), c.hash);
        EXPECT_EQ(OidOf(algorithm.Get()), HashOid(c.hash));
        EXPECT_EQ(HashedMessageHex(request.Get()), TextDump(text, "Message data"));

        // Starting at -1, which counts as true below, a call that returned QMK_OK without writing
        // the flag would fail a row that expects the policy to be absent.
        int32_t present = -1;
        ASSERT_EQ(request->HasReqPolicy(&present), QMK_OK);
        EXPECT_EQ(present != 0, c.policy);
        if (c.policy) {
            char policy[64] = {};
            int32_t size = sizeof policy;
            ASSERT_EQ(request->GetReqPolicy(policy, &size), QMK_OK);
            EXPECT_EQ(TextField(text, "Policy OID"), policy);
        }
        ASSERT_EQ(request->HasNonce(&present), QMK_OK);
        EXPECT_EQ(present != 0, c.nonce);
        if (c.nonce) {
            EXPECT_EQ(NonceText(request.Get()), TextField(text, "Nonce"));
        }
        int32_t certReq = -1;
        ASSERT_EQ(request->GetCertReq(&certReq), QMK_OK);
        EXPECT_EQ(certReq != 0, c.certReq);
        EXPECT_EQ(TextField(text, "Certificate required"), c.certReq ? "yes" : "no");

        // Equality here also shows that absent fields stay absent: a certReq of false is the
        // default and must not appear in DER.
        EXPECT_EQ(EncodeOf(request->Value()), der);
    }
}

// "Dec 26 19:48:50.836 2026 GMT" as fields.
SYSTEMTIME OpensslTime(const std::string& text) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME t{};
    // Three characters and a terminator, matching the %3s in the scans below.
    char month[4] = {};
    // Holds the 15 digits the scan admits plus a terminator. For a whole second the first scan
    // stops at the missing dot and leaves this empty, while the second scan overwrites the fields
    // already read.
    char fraction[16] = {};
    unsigned day = 0, hour = 0, minute = 0, second = 0, year = 0;
    // A whole second is printed without a fraction.
    if (std::sscanf(text.c_str(), "%3s %u %u:%u:%u.%15[0-9] %u", month, &day, &hour, &minute,
                    &second, fraction, &year) != 7 &&
        std::sscanf(text.c_str(), "%3s %u %u:%u:%u %u", month, &day, &hour, &minute, &second,
                    &year) != 6) {
        ADD_FAILURE() << "time text " << text;
        return t;
    }
    // "Dec" is at index 11 and gives month 12. A name not in the table leaves wMonth at 0, which
    // no real date matches.
    for (uint16_t m = 0; m < 12; ++m)
        if (std::string(month) == kMonths[m]) t.wMonth = static_cast<uint16_t>(m + 1);
    t.wYear = static_cast<uint16_t>(year);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    // ".19" is 190 milliseconds.
    const std::string digits = (std::string(fraction) + "000").substr(0, 3);
    // The padding guarantees three digits, so stoi has a number even without a fraction: "" gives
    // 000, "19" gives 190 and "836" stays 836. Digits past the third are cut, not rounded.
    t.wMilliseconds = static_cast<uint16_t>(std::stoi(digits));
    return t;
}

// The token info of an openssl token against what openssl prints of it.
void ExpectTokenInfo(const std::vector<uint8_t>& tstInfo, const std::string& text) {
    // A failed ASSERT in here leaves this helper and not the calling test, which goes on to its
    // next token.
    Ref<TSPStampInfo> info;
    ASSERT_EQ(MakeObject(&info), QMK_OK);
    // Gives the extension list its element type before decoding. The ordering test decodes an
    // openssl token info without this step, but AddExtension refuses to work until it is done.
    info->SetExtensionFactory(asn1::FactoryOf<structures::X509Extension>());
    ASSERT_EQ(DecodeAll(info->Value(), tstInfo), QMK_OK);

    char policy[64] = {};
    int32_t size = sizeof policy;
    ASSERT_EQ(info->GetPolicy(policy, &size), QMK_OK);
    EXPECT_EQ(TextField(text, "Policy OID"), policy);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(info->GetHashAlgorithm(algorithm.Out()), QMK_OK);
    // openssl prints a digest name while the structure holds an OID, so the name goes through
    // HashOid first.
    EXPECT_EQ(OidOf(algorithm.Get()), HashOid(TextField(text, "Hash Algorithm")));
    EXPECT_EQ(HashedMessageHex(info.Get()), TextDump(text, "Message data"));

    uint8_t serial[20] = {};
    uint32_t length = 0;
    // The number is expected right-aligned in the 20 bytes, with zeros in front.
    ASSERT_EQ(info->GetSerialNumber(serial, &length, sizeof serial), QMK_OK);
    const std::string serialText = TextField(text, "Serial number");
    // Compares the low two bytes, enough for serials up to 65535: 0x0102 would be serial[18] = 1
    // and serial[19] = 2, or 258. The base-16 stoul accepts the "0x" prefix but throws on empty
    // text, which is what TextField returns when the label is not found.
    EXPECT_EQ(std::stoul(serialText, nullptr, 16), serial[19] + 256u * serial[18]);

    // genTime with its milliseconds, as openssl prints them.
    SYSTEMTIME genTime{};
    ASSERT_EQ(info->GetGenTime(&genTime), QMK_OK);
    const SYSTEMTIME printed = OpensslTime(TextField(text, "Time stamp"));
    EXPECT_EQ(genTime.wYear, printed.wYear);
    EXPECT_EQ(genTime.wMonth, printed.wMonth);
    EXPECT_EQ(genTime.wDay, printed.wDay);
    EXPECT_EQ(genTime.wHour, printed.wHour);
    EXPECT_EQ(genTime.wMinute, printed.wMinute);
    EXPECT_EQ(genTime.wSecond, printed.wSecond);
    EXPECT_EQ(genTime.wMilliseconds, printed.wMilliseconds);

    int32_t seconds = 0, millis = 0, micros = 0;
    ASSERT_EQ(info->GetAccuracy(&seconds, &millis, &micros), QMK_OK);
    // These are the values from the authority's configuration in hexadecimal: 1 second, 500
    // milliseconds (0x01F4) and 100 microseconds (0x64). Changing the accuracy line there means
    // changing these four checks.
    EXPECT_EQ(TextField(text, "Accuracy"), "0x01 seconds, 0x01F4 millis, 0x64 micros");
    EXPECT_EQ(seconds, 1);
    EXPECT_EQ(millis, 500);
    EXPECT_EQ(micros, 100);
    // The authority copies the query's nonce into the token, so the query passed to it must not be
    // made with -no_nonce.
    EXPECT_EQ(NonceText(info.Get()), TextField(text, "Nonce"));

    int32_t type = 0;
    qmk_wchar_t name[2048] = {};
    ASSERT_EQ(info->GetTSAName(&type, name), QMK_OK);
    EXPECT_EQ(type, QMK_GENERAL_NAME_DIRECTORY);
    std::string narrow;
    // The subject of the test certificate is plain ASCII, so narrowing each unit to a char loses
    // nothing.
    for (const qmk_wchar_t* p = name; *p != 0; ++p) narrow += static_cast<char>(*p);
    // A substring search leaves open how the name's other parts are ordered and separated in the
    // text.
    EXPECT_NE(narrow.find("CN=openssl tsa"), std::string::npos) << narrow;
    EXPECT_EQ(TextField(text, "TSA"), "DirName:/O=Test TSA/CN=openssl tsa");

    EXPECT_EQ(EncodeOf(info->Value()), tstInfo);
}

TEST_F(TspOpensslTest, ResponsesAndTokensOfRsaAndEcSignersReadAndReencodeByteForByte) {
    // Loops over pointers, so the authorities are not copied. The trace shows the folder, which
    // tells the RSA run from the EC run.
    for (OpensslTsa* tsa : {&tsas_->rsa, &tsas_->ec}) {
        SCOPED_TRACE(tsa->Dir());
        tsa->Query("q.tsq", "-sha256 -cert -tspolicy 1.2.3.99.2");
        const std::vector<uint8_t> der = tsa->Reply("q.tsq", "r.tsr");
        // This second reply is a new stamp for the same query, with its own serial and time. It
        // can't be compared with the token inside `der`, so each token is checked against its own
        // text.
        const std::vector<uint8_t> token = tsa->Reply("q.tsq", "t.tst", true);
        const std::string text = tsa->Text("reply", "r.tsr");
        LiveObjectGuard guard;
        Ref<TSPResponse> response;
        ASSERT_EQ(MakeObject(&response), QMK_OK);
        ASSERT_EQ(DecodeAll(response->Value(), der), QMK_OK);
        int32_t status = -1, present = -1, count = -1;
        ASSERT_EQ(response->GetStatus(&status), QMK_OK);
        EXPECT_EQ(status, QMK_TSP_GRANTED);
        EXPECT_EQ(TextField(text, "Status"), "Granted.");
        ASSERT_EQ(response->HasFailInfo(&present), QMK_OK);
        EXPECT_EQ(present, 0);
        ASSERT_EQ(response->GetStatusStringCount(&count), QMK_OK);
        EXPECT_EQ(count, 0);
        ASSERT_EQ(response->HasTimeStampToken(&present), QMK_OK);
        EXPECT_EQ(present, 1);
        Ref<ICMSContentInfo> held;
        ASSERT_EQ(response->GetTimeStampToken(held.Out()), QMK_OK);
        char type[64] = {};
        int32_t size = sizeof type;
        ASSERT_EQ(held->GetContentType(type, &size), QMK_OK);
        // The OID of CMS signed-data, the content type a time-stamp token must have.
        EXPECT_STREQ(type, "1.2.840.113549.1.7.2");
        EXPECT_EQ(EncodeOf(response->Value()), der);

        // Element 0 of the response is the status and element 1 the token. Whole keeps the header,
        // which TstInfoOfToken needs because its path starts at the ContentInfo.
        const auto tokenElement = ElementAtPath(der, {1});
        ASSERT_TRUE(tokenElement.has_value());
        ExpectTokenInfo(TstInfoOfToken(tokenElement->Whole(der)), text);
        ExpectTokenInfo(TstInfoOfToken(token), tsa->Text("reply", "t.tst", true));
    }
}

TEST_F(TspOpensslTest, RejectionCarriesItsStatusTextAndFailureBits) {
    // sha224 is not in the `digests` list of the authority's configuration, so the query is well
    // formed but gets refused.
    tsas_->rsa.Query("sha224.tsq", "-sha224");
    const std::vector<uint8_t> der = tsas_->rsa.Reply("sha224.tsq", "rejected.tsr");
    const std::string text = tsas_->rsa.Text("reply", "rejected.tsr");
    LiveObjectGuard guard;
    Ref<TSPResponse> response;
    ASSERT_EQ(MakeObject(&response), QMK_OK);
    ASSERT_EQ(DecodeAll(response->Value(), der), QMK_OK);
    int32_t status = -1, failInfo = -1, present = -1, count = 0;
    ASSERT_EQ(response->GetStatus(&status), QMK_OK);
    EXPECT_EQ(status, QMK_TSP_REJECTION);
    ASSERT_EQ(response->HasFailInfo(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(response->GetFailInfo(&failInfo), QMK_OK);
    EXPECT_EQ(failInfo, QMK_TSP_FAIL_BAD_ALG);
    EXPECT_EQ(TextField(text, "Failure info"), "unrecognized or unsupported algorithm identifier");
    ASSERT_EQ(response->GetStatusStringCount(&count), QMK_OK);
    // An ASSERT, since the reads below rely on there being a string at index 0.
    ASSERT_EQ(count, 1);
    int32_t units = 0;
    // With a null buffer the call reports the size in units, terminator included, which is why the
    // comparison below drops the last element.
    ASSERT_EQ(response->GetStatusString(0, nullptr, &units), QMK_OK);
    std::vector<qmk_wchar_t> buf(static_cast<size_t>(units));
    // One unit too few must be refused with QMK_E_SIZE. A separate variable keeps `units` intact
    // for the full read that follows.
    int32_t small = units - 1;
    EXPECT_EQ(response->GetStatusString(0, buf.data(), &small), QMK_E_SIZE);
    ASSERT_EQ(response->GetStatusString(0, buf.data(), &units), QMK_OK);
    EXPECT_EQ(std::string(buf.begin(), buf.end() - 1), TextField(text, "Status description"));
    // With one string, index 1 is the first one out of range.
    EXPECT_EQ(response->GetStatusString(1, buf.data(), &units), QMK_E_INVALIDARG);
    ASSERT_EQ(response->HasTimeStampToken(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(EncodeOf(response->Value()), der);
}

// Builds a request step by step, checking the exact bytes while it is small. It then adds the
// optional fields and has openssl read, answer and verify it.
TEST_F(TspOpensslTest, BuiltRequestIsWhatOpensslReadsAndAnswers) {
    LiveObjectGuard guard;
    Ref<TSPRequest> request;
    ASSERT_EQ(MakeObject(&request), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(
        algorithm.Create(asn1::FactoryOf<structures::X509Algorithm>(), QMK_IID_IX509Algorithm),
        QMK_OK);
    ASSERT_EQ(algorithm->SetAlgorithmOID("2.16.840.1.101.3.4.2.1"), QMK_OK);
    ASSERT_EQ(request->SetHashAlgorithm(algorithm.Get()), QMK_OK);
    std::vector<uint8_t> hash(32);
    // Bytes A0 to BF, all different, so a shifted or shortened copy would show.
    for (size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(request->SetHashedMessage(hash.data(), 32), QMK_OK);

    // SEQUENCE { 1, { { sha256 }, OCTET STRING } } and nothing else.
    const std::vector<uint8_t> plain = EncodeOf(request->Value());
    // The inner lengths add up as 0x2F = 47: 13 bytes of algorithm, which carries no parameters,
    // and 34 of OCTET STRING. With the 3-byte version in front, the outer length is 52, or 0x34.
    const std::string imprint =
        "302F300B0609608648016503040201"
        "0420" +
        ToHex(hash);
    EXPECT_EQ(ToHex(plain), "3034020101" + imprint);
    ASSERT_EQ(request->SetCertReq(1), QMK_OK);
    // The BOOLEAN adds three bytes, so the outer length goes from 0x34 to 0x37.
    EXPECT_EQ(ToHex(EncodeOf(request->Value())), "3037020101" + imprint + "0101FF");
    // Setting the default value must remove the element again, not write a FALSE.
    ASSERT_EQ(request->SetCertReq(0), QMK_OK);
    EXPECT_EQ(EncodeOf(request->Value()), plain);

    // Without the leading zero, FF would be a negative INTEGER. It is kept in the encoding as 02
    // 02 00 FF, though openssl prints 0xFF.
    const uint8_t nonce[] = {0x00, 0xFF};
    ASSERT_EQ(request->SetNonce(nonce, sizeof nonce), QMK_OK);
    // This has to be a policy listed in the authority's configuration, or the reply would be a
    // rejection and the verification below would fail.
    ASSERT_EQ(request->SetReqPolicy(kTsaOtherPolicy), QMK_OK);
    // Asks for the signer's certificate inside the token, for the verify command to find there.
    ASSERT_EQ(request->SetCertReq(1), QMK_OK);
    const std::vector<uint8_t> der = EncodeOf(request->Value());
    EXPECT_NE(ToHex(der).find("020200FF"), std::string::npos);
    ASSERT_TRUE(WriteFile(tsas_->rsa.Path("built.tsq"), der));
    const std::string text = tsas_->rsa.Text("query", "built.tsq");
    EXPECT_EQ(TextField(text, "Nonce"), "0xFF");
    EXPECT_EQ(TextField(text, "Policy OID"), kTsaOtherPolicy);
    EXPECT_EQ(TextField(text, "Certificate required"), "yes");
    EXPECT_EQ(TextDump(text, "Message data"), ToHex(hash));
    tsas_->rsa.Reply("built.tsq", "built.tsr");
    std::string out;
    // Verifies against the query file, not against data, because the hash was made up and belongs
    // to no document. The self-signed certificate serves as its own trust anchor.
    EXPECT_EQ(RunCommand("openssl ts -verify -in " + tsas_->rsa.Path("built.tsr") + " -queryfile " +
                             tsas_->rsa.Path("built.tsq") + " -CAfile " +
                             tsas_->rsa.Path("tsa.pem") + " 2>&1",
                         &out),
              0)
        << out;
}

// ---- Built without openssl ----------------------------------------------------

// A token info with its required fields set: policy, a SHA-1 imprint, serial 5.
void FillRequired(TSPStampInfo* info) {
    // genTime is not set here; the accuracy test shows that one is still encoded. As in other
    // helpers, a failed ASSERT returns to the caller, which carries on.
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(
        algorithm.Create(asn1::FactoryOf<structures::X509Algorithm>(), QMK_IID_IX509Algorithm),
        QMK_OK);
    ASSERT_EQ(algorithm->SetAlgorithmOID("1.3.14.3.2.26"), QMK_OK);
    ASSERT_EQ(info->SetHashAlgorithm(algorithm.Get()), QMK_OK);
    // Twenty bytes is the length of a SHA-1 digest; the content does not matter to these tests.
    const uint8_t hash[20] = {};
    ASSERT_EQ(info->SetHashedMessage(hash, sizeof hash), QMK_OK);
    ASSERT_EQ(info->SetPolicy("1.2.3"), QMK_OK);
    const uint8_t serial[] = {5};
    ASSERT_EQ(info->SetSerialNumber(serial, 1), QMK_OK);
}

TEST(TspResponseTest, FailureBitsTakeTheShortestBitString) {
    struct Case {
        int32_t bits;
        const char* der;  // the failInfo element
    };
    // After the tag and length comes the count of unused bits, then the bits from the top down.
    // Bit 25 needs 26 bits, so four bytes with 6 unused and the last one 0x40. Bits 0 and 14
    // together need 15, giving 80 02 with 1 unused.
    const Case cases[] = {
        {QMK_TSP_FAIL_BAD_REQUEST, "03020520"},
        {QMK_TSP_FAIL_BAD_ALG, "03020780"},
        {QMK_TSP_FAIL_SYSTEM_FAILURE, "03050600000040"},
        {QMK_TSP_FAIL_BAD_ALG | QMK_TSP_FAIL_TIME_NOT_AVAILABLE, "0303018002"},
        {0, "03020700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.der);
        Ref<TSPResponse> response;
        ASSERT_EQ(MakeObject(&response), QMK_OK);
        int32_t read = -1;
        // A missing failInfo reads as 0 with QMK_OK, so HasFailInfo is what tells it from a value
        // that was set.
        ASSERT_EQ(response->GetFailInfo(&read), QMK_OK);
        EXPECT_EQ(read, 0);
        ASSERT_EQ(response->SetStatus(QMK_TSP_REJECTION), QMK_OK);
        ASSERT_EQ(response->SetFailInfo(c.bits), QMK_OK);
        const std::string der = ToHex(EncodeOf(response->Value()));
        // 02 01 02 is the rejection status. With no status strings between them, failInfo must
        // follow it directly.
        EXPECT_NE(der.find("020102" + std::string(c.der)), std::string::npos) << der;
        ASSERT_EQ(response->GetFailInfo(&read), QMK_OK);
        EXPECT_EQ(read, c.bits);
    }
}

TEST(TspResponseTest, StatusStringsAreUtf8AndTheTokenIsOptional) {
    LiveObjectGuard guard;
    Ref<TSPResponse> response;
    ASSERT_EQ(MakeObject(&response), QMK_OK);
    ASSERT_EQ(response->SetStatus(QMK_TSP_REJECTION), QMK_OK);
    ASSERT_EQ(response->AddStatusString(u"no"), QMK_OK);
    ASSERT_EQ(response->AddStatusString(u"\u0457"), QMK_OK);  // two UTF-8 bytes
    // Both strings take two content bytes: "no" is 6E 6F, and U+0457 is D1 97. The list is
    // therefore 8 bytes long inside a 13-byte status, and the response ends there because no token
    // was set.
    EXPECT_EQ(ToHex(EncodeOf(response->Value())), "300F300D02010230080C026E6F0C02D197");
    ASSERT_EQ(response->RemoveStatusStrings(), QMK_OK);
    int32_t count = -1;
    ASSERT_EQ(response->GetStatusStringCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    // Removing the strings drops the whole list; an empty SEQUENCE (30 00) would make the lengths
    // longer.
    EXPECT_EQ(ToHex(EncodeOf(response->Value())), "30053003020102");
}

TEST(TspStampInfoTest, AccuracyWritesOnlyItsNonZeroComponents) {
    struct Case {
        int32_t seconds, millis, micros;
        const char* accuracy;  // the element, empty when absent
    };
    // Seconds is a plain INTEGER, millis is tagged [0] (80) and micros [1] (81). So 500 micros is
    // 81 02 01F4 and 20 millis is 80 01 14.
    const Case cases[] = {
        {1, 0, 500,
         "30070201018102"
         "01F4"},
        {0, 20, 0, "3003800114"},
        {0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accuracy);
        Ref<TSPStampInfo> info;
        ASSERT_EQ(MakeObject(&info), QMK_OK);
        // Sets all three parts first, so a zero in the next call has to clear an old value and not
        // merely leave a fresh one alone.
        ASSERT_EQ(info->SetAccuracy(7, 7, 7), QMK_OK);
        ASSERT_EQ(info->SetAccuracy(c.seconds, c.millis, c.micros), QMK_OK);
        int32_t present = -1, s = -1, ms = -1, us = -1;
        ASSERT_EQ(info->HasAccuracy(&present), QMK_OK);
        EXPECT_EQ(present != 0, c.accuracy[0] != 0);
        ASSERT_EQ(info->GetAccuracy(&s, &ms, &us), QMK_OK);
        EXPECT_EQ(s, c.seconds);
        EXPECT_EQ(ms, c.millis);
        EXPECT_EQ(us, c.micros);
        FillRequired(info.Get());
        const std::string der = ToHex(EncodeOf(info->Value()));
        // genTime (15 characters) is followed directly by accuracy or the end.
        const size_t genTime = der.find("180F");
        // Without a match, the offset computed below would be meaningless.
        ASSERT_NE(genTime, std::string::npos);
        // Skips 4 hex digits of tag and length and 30 for the 15 characters. No later optional
        // field is set, so what remains is the accuracy or nothing.
        EXPECT_EQ(der.substr(genTime + 4 + 30), c.accuracy);
    }
}

TEST(TspStampInfoTest, TsaNameAndSerialAndExtensionsFollowTheirTags) {
    LiveObjectGuard guard;
    Ref<TSPStampInfo> info;
    ASSERT_EQ(MakeObject(&info), QMK_OK);
    int32_t type = 0;
    qmk_wchar_t name[2048] = {};
    // Unlike an absent failInfo or accuracy, an absent name is reported as an error code.
    EXPECT_EQ(info->GetTSAName(&type, name), QMK_E_ABSENT);
    FillRequired(info.Get());
    // A serial with its top bit set stays positive.
    const uint8_t serial[] = {0x00, 0x80, 0x01};
    ASSERT_EQ(info->SetSerialNumber(serial, sizeof serial), QMK_OK);
    // The lengths expected below nest from the inside: OID and string make 10 bytes (0A), then 0C,
    // 0E, 10 for [4] and 12 for [0], each wrapper adding its two-byte header.
    ASSERT_EQ(info->SetTSAName(QMK_GENERAL_NAME_DIRECTORY, u"CN=TSA"), QMK_OK);
    const std::string der = ToHex(EncodeOf(info->Value()));
    EXPECT_NE(der.find("0203008001"), std::string::npos) << der;
    // tsa [0] EXPLICIT GeneralName, the directoryName [4] around the Name.
    EXPECT_NE(der.find("A012A410300E310C300A06035504030C03545341"), std::string::npos) << der;
    ASSERT_EQ(info->GetTSAName(&type, name), QMK_OK);
    EXPECT_EQ(type, QMK_GENERAL_NAME_DIRECTORY);

    // A refused name on a fresh object leaves tsa present without a
    // choice: no encoding until it is removed.
    Ref<TSPStampInfo> fresh;
    ASSERT_EQ(MakeObject(&fresh), QMK_OK);
    // Filled first, so that the encoding can fail for no reason other than the name.
    FillRequired(fresh.Get());
    EXPECT_EQ(fresh->SetTSAName(9, u"x"), QMK_E_INVALIDARG);
    EXPECT_NE(EncodeCode(fresh->Value()), QMK_OK);
    ASSERT_EQ(fresh->RemoveTSAName(), QMK_OK);
    EXPECT_EQ(EncodeCode(fresh->Value()), QMK_OK);

    // Without an element type no extension can be added.
    Ref<IX509Extension> extension;
    ASSERT_EQ(
        extension.Create(asn1::FactoryOf<structures::X509Extension>(), QMK_IID_IX509Extension),
        QMK_OK);
    ASSERT_EQ(extension->SetExtnID("1.2.3.4"), QMK_OK);
    EXPECT_EQ(info->AddExtension(extension.Get()), QMK_E_INVALIDARG);
    info->SetExtensionFactory(asn1::FactoryOf<structures::X509Extension>());
    ASSERT_EQ(info->AddExtension(extension.Get()), QMK_OK);
    int32_t index = -1;
    ASSERT_EQ(info->FindExtension("1.2.3.4", &index), QMK_OK);
    EXPECT_EQ(index, 0);
    EXPECT_NE(ToHex(EncodeOf(info->Value())).find("A1"), std::string::npos);
}

// Splices an ordering field into a genuine token info and checks that the decoder refuses it. The
// query has no nonce, and the authority is configured with `ordering = no`, so the original holds
// no such field.
TEST_F(TspOpensslTest, TokenInfoWithOrderingDoesNotDecode) {
    tsas_->rsa.Query("o.tsq", "-sha256 -no_nonce");
    const std::vector<uint8_t> token = tsas_->rsa.Reply("o.tsq", "o.tst", true);
    const std::vector<uint8_t> tstInfo = TstInfoOfToken(token);
    // Accuracy is element 5; ordering TRUE goes right after it.
    auto accuracy = ElementAtPath(tstInfo, {5});
    ASSERT_TRUE(accuracy.has_value());
    // The replacement for element 5 is accuracy and ordering together, which amounts to inserting
    // a new element after it.
    std::vector<uint8_t> withOrdering = accuracy->Whole(tstInfo);
    withOrdering.insert(withOrdering.end(), {0x01, 0x01, 0xFF});
    const std::vector<uint8_t> ordered = ReplaceElement(tstInfo, {5}, withOrdering);
    ASSERT_FALSE(ordered.empty());
    Ref<TSPStampInfo> info;
    ASSERT_EQ(MakeObject(&info), QMK_OK);
    // The untouched original must decode first: this shows that the added field alone causes the
    // refusal, and gives the object a state to keep.
    EXPECT_EQ(DecodeAll(info->Value(), tstInfo), QMK_OK);
    EXPECT_EQ(DecodeAll(info->Value(), ordered), QMK_E_ENCODING);
    // The failed decode left the earlier one in place.
    EXPECT_EQ(EncodeOf(info->Value()), tstInfo);
}

// genTime reads the fraction every time-stamping authority may write and
// writes it back whole; what is not a GeneralizedTime is refused.
TEST(TspGenTimeTest, FractionIsReadAndKeptWhole) {
    // `millis` is looked at only when `rc` is QMK_OK.
    struct Case {
        const char* content;
        uint32_t rc;
        uint16_t millis;
    };
    // Digits past the third are cut when read as milliseconds, so .123456789 gives 123. The
    // refused rows have a dot without digits, a comma, no Z, no seconds, and a zone offset.
    const Case cases[] = {
        {"20240229120000Z", QMK_OK, 0},
        {"20240229120000.5Z", QMK_OK, 500},
        {"20240229120000.836Z", QMK_OK, 836},
        {"20240229120000.123456789Z", QMK_OK, 123},
        {"20240229120000.Z", QMK_E_ENCODING, 0},
        {"20240229120000,5Z", QMK_E_ENCODING, 0},
        {"20240229120000.5", QMK_E_ENCODING, 0},
        {"202402291200Z", QMK_E_ENCODING, 0},
        {"20240229120000.5+0100", QMK_E_ENCODING, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string content = c.content;
        // One length byte is enough, as the longest content here has 25 characters and the short
        // form reaches 127.
        std::vector<uint8_t> der = {0x18, static_cast<uint8_t>(content.size())};
        der.insert(der.end(), content.begin(), content.end());
        Ref<TSPGenTime> time;
        ASSERT_EQ(MakeObject(&time), QMK_OK);
        ASSERT_EQ(DecodeAll(time.Get(), der), c.rc);
        if (c.rc != QMK_OK) continue;
        SYSTEMTIME t{};
        ASSERT_EQ(time->GetTime(&t), QMK_OK);
        EXPECT_EQ(t.wYear, 2024);
        EXPECT_EQ(t.wMonth, 2);
        EXPECT_EQ(t.wDay, 29);
        EXPECT_EQ(t.wHour, 12);
        EXPECT_EQ(t.wMilliseconds, c.millis);
        // Written afresh, not from the decoded bytes.
        uint32_t length = 0;
        // EncodeContent gives the characters without tag and length, so its result can be compared
        // with the input text as it is.
        ASSERT_EQ(time->EncodeContent(nullptr, &length), QMK_OK);
        std::string again(length, '\0');
        ASSERT_EQ(time->EncodeContent(reinterpret_cast<uint8_t*>(again.data()), &length), QMK_OK);
        // All nine digits must come back, although GetTime can report no more than three of them.
        EXPECT_EQ(again, content);
        // A time set replaces the fraction.
        ASSERT_EQ(time->SetTime(&t), QMK_OK);
        // `t` still holds the milliseconds read above, such as 836, yet the time is written in
        // whole seconds: 15 characters, hence length 0F.
        EXPECT_EQ(ToHex(EncodeOf(time.Get())),
                  "180F" + ToHex(reinterpret_cast<const uint8_t*>("20240229120000Z"), 15));
    }
}

}  // namespace
}  // namespace qmk::test
