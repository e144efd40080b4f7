// OBJECT IDENTIFIER values: text parsing and limits, DER content rules
// (minimal arcs only), agreement with OpenSSL, interface answers and slots.
#include "asn1/object_identifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using test::FromHex;
using test::ToHex;

struct Oid {
    Oid() {
        auto* object = static_cast<ASN1ObjectIdentifier*>(
            static_cast<IASN1TypeEx*>(CreateInstance<ASN1ObjectIdentifier>()));
        type = object;
        iface = object;
    }
    ~Oid() { type->Release(); }
    Oid(const Oid&) = delete;
    Oid& operator=(const Oid&) = delete;

    // The dotted text, or "<code>" when GetValue fails.
    std::string Text() {
        int32_t size = 0;
        uint32_t rc = iface->GetValue(nullptr, &size);
        if (rc != QMK_OK) return "<" + std::to_string(rc) + ">";
        std::string text(static_cast<size_t>(size), '#');
        rc = iface->GetValue(text.data(), &size);
        if (rc != QMK_OK) return "<" + std::to_string(rc) + ">";
        EXPECT_EQ(text[text.size() - 2], '\0');
        EXPECT_EQ(text.back(), '#') << "only the text and its NUL are written";
        return text.substr(0, text.size() - 2);
    }
    // Encoded DER as hex, or "error <code>".
    std::string Der() { return test::EncodeHex(type); }
    uint32_t Decode(const std::string& hex) { return test::DecodeHex(type, hex); }

    IASN1Type* type;
    IASN1ObjectIdentifier* iface;
};

TEST(ObjectIdentifier, SetValueTextRules) {
    test::LiveObjectGuard live;
    const std::string arcs16 = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16";
    const std::string max32 = "2.39.4294967295";
    const struct {
        std::string text;
        uint32_t code;
        std::string after;  // text held afterwards ("<257>": emptied)
        std::string der;
    } cases[] = {
        {"1.2.840.113549", QMK_OK, "1.2.840.113549", "06062A864886F70D"},
        {"OID.2.5.4.3", QMK_OK, "2.5.4.3", "0603550403"},
        {"oid.2.5.4.3", QMK_OK, "2.5.4.3", "0603550403"},
        {"Oid.2.5.4.3", QMK_E_INVALIDARG, "1.3.6", ""},
        {"OID2.5.4.3", QMK_E_INVALIDARG, "1.3.6", ""},
        {"1.2.a", QMK_E_INVALIDARG, "1.3.6", ""},
        {"1.2 ", QMK_E_INVALIDARG, "1.3.6", ""},
        {"-1.2", QMK_E_INVALIDARG, "1.3.6", ""},
        {"2.39", QMK_OK, "2.39", "060177"},
        {"0.0", QMK_OK, "0.0", "060100"},
        {"2.40", QMK_E_INVALIDARG, "<257>", ""},
        {"3.1", QMK_E_INVALIDARG, "<257>", ""},
        {"1", QMK_E_INVALIDARG, "<257>", ""},
        {"", QMK_E_INVALIDARG, "<257>", ""},
        {"1..2", QMK_OK, "1.0.2", "06022802"},
        {"1.2.", QMK_OK, "1.2.0", "06022A00"},
        {arcs16, QMK_OK, arcs16, "060F2A030405060708090A0B0C0D0E0F10"},
        {arcs16 + ".17", QMK_E_INVALIDARG, "<257>", ""},
        {max32, QMK_OK, max32, "0606778FFFFFFF7F"},
        {"2.39.4294967296", QMK_E_INVALIDARG, "1.3.6", ""},
        {"1.2.99999999999999999999", QMK_E_INVALIDARG, "1.3.6", ""},
        {"1.2.000000000000000000007", QMK_OK, "1.2.7", "06022A07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Oid oid;
        ASSERT_EQ(oid.iface->SetValue("1.3.6"), QMK_OK);
        EXPECT_EQ(oid.iface->SetValue(c.text.c_str()), c.code);
        EXPECT_EQ(oid.Text(), c.after);
        if (!c.der.empty()) {
            EXPECT_EQ(oid.Der(), c.der);
        }
        if (c.after == "<257>") {
            EXPECT_EQ(oid.Der(), "error 257");
        }
    }
}

TEST(ObjectIdentifier, GetValueSizeAndCapacity) {
    test::LiveObjectGuard live;
    Oid oid;
    int32_t size = 0;
    EXPECT_EQ(oid.iface->GetValue(nullptr, &size), QMK_E_NOVALUE) << "a new object has no value";
    ASSERT_EQ(oid.Decode("06062A864886F70D"), QMK_OK);
    EXPECT_EQ(oid.iface->GetValue(nullptr, &size), QMK_OK);
    EXPECT_EQ(size, 16);
    char text[20];
    std::fill(std::begin(text), std::end(text), '#');
    size = 14;  // one short of the text and its NUL
    EXPECT_EQ(oid.iface->GetValue(text, &size), QMK_E_SIZE);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(text[0], '#') << "nothing written into a short buffer";
    size = 15;
    EXPECT_EQ(oid.iface->GetValue(text, &size), QMK_OK);
    EXPECT_STREQ(text, "1.2.840.113549");
    EXPECT_EQ(size, 16);
}

TEST(ObjectIdentifier, DecodeContentRules) {
    test::LiveObjectGuard live;
    const std::string arcs16 = "060F2A030405060708090A0B0C0D0E0F10";
    const struct {
        const char* name;
        std::string input;
        uint32_t code;
        std::string text;  // on success
    } cases[] = {
        {"rsadsi", "06062A864886F70D", QMK_OK, "1.2.840.113549"},
        {"national arc", "06072A862402010101", QMK_OK, "1.2.804.2.1.1.1"},
        {"2.39", "060177", QMK_OK, "2.39"},
        {"first octet 120", "060178", QMK_E_ENCODING, ""},
        {"first octet multi-byte", "06028100", QMK_E_ENCODING, ""},
        {"empty content", "0600", QMK_E_ENCODING, ""},
        {"leading 0x80 refused", "06032B8001", QMK_E_ENCODING, ""},
        {"leading 0x80 later arc", "06042B018001", QMK_E_ENCODING, ""},
        {"zero arc", "06022B00", QMK_OK, "1.3.0"},
        {"two-octet arc in three octets", "06032B8101", QMK_OK, "1.3.129"},
        {"truncated last arc", "06032B0186", QMK_E_ENCODING, ""},
        {"truncated only arc", "06022B86", QMK_E_ENCODING, ""},
        {"largest 32-bit arc", "06062B8FFFFFFF7F", QMK_OK, "1.3.4294967295"},
        {"arc of 2^32", "06062B9080808000", QMK_E_ENCODING, ""},
        {"arc of 35 bits", "06062BFFFFFFFF7F", QMK_E_ENCODING, ""},
        {"arc of six octets", "06072B818080808000", QMK_E_ENCODING, ""},
        {"five-octet arc after a five-octet arc", "060B2B8FFFFFFF7F8FFFFFFF7F", QMK_OK,
         "1.3.4294967295.4294967295"},
        {"sixteen arcs", arcs16, QMK_OK, "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16"},
        {"seventeen arcs", "06102A030405060708090A0B0C0D0E0F1011", QMK_E_ENCODING, ""},
        {"sixteen arcs, the last of two octets", "06102A030405060708090A0B0C0D0E0F8100", QMK_OK,
         "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.128"},
        {"seventeen arcs, the last of two octets", "06112A030405060708090A0B0C0D0E0F108100",
         QMK_E_ENCODING, ""},
        {"one-octet arcs, then a two-octet arc, then one-octet arcs", "06072B0601860D0102", QMK_OK,
         "1.3.6.1.781.1.2"},
        // Identifiers of up to fifteen octets are checked eight octets at a
        // time: each rule at the front, inside and across the words.
        {"national identifier of eleven octets", "060B2A86240201010101030101", QMK_OK,
         "1.2.804.2.1.1.1.1.3.1.1"},
        {"0x80 inside an arc", "06042B818001", QMK_OK, "1.3.16385"},
        {"leading 0x80 in the last word", "060C2A0101010101010101018001", QMK_E_ENCODING,
         ""},
        {"leading 0x80 right after the first word", "060E2A01010101010101018001010101",
         QMK_E_ENCODING, ""},
        {"leading 0x80 after a two-octet arc", "060C2A0101010101FF7F80010101", QMK_E_ENCODING,
         ""},
        {"four-octet arc across the words", "060C2A010101010101FFFFFF7F01", QMK_OK,
         "1.2.1.1.1.1.1.1.268435455.1"},
        {"five-octet arc across the words", "060D2A0101010101018FFFFFFF7F01", QMK_OK,
         "1.2.1.1.1.1.1.1.4294967295.1"},
        {"five-octet arc past 32 bits across the words", "060D2A010101010101908080800001",
         QMK_E_ENCODING, ""},
        {"five-octet arc inside the middle word only", "060F2A01010101018FFFFFFF7F01010101",
         QMK_OK, "1.2.1.1.1.1.1.4294967295.1.1.1.1"},
        {"five-octet arc past 32 bits inside the middle word only",
         "060F2A0101010101908080800001010101", QMK_E_ENCODING, ""},
        {"six-octet arc", "060F2A0101010181808080800001010101", QMK_E_ENCODING, ""},
        {"arc past 64 bits", "060C2B8180808080808080808000", QMK_E_ENCODING, ""},
        {"unfinished last arc of a long identifier", "060C2A0101010101010101010181",
         QMK_E_ENCODING, ""},
        {"implicit tag expected", "8003550403", QMK_E_ENCODING, ""},
        {"constructed", "2603550403", QMK_E_ENCODING, ""},
        {"content past input", "060555", QMK_E_HEADER, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Oid oid;
        ASSERT_EQ(oid.iface->SetValue("2.5.4.10"), QMK_OK);
        EXPECT_EQ(oid.Decode(c.input), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(oid.Text(), c.text);
            EXPECT_EQ(oid.Der(), c.input) << "what decodes re-encodes to the same bytes";
        } else {
            EXPECT_EQ(oid.Text(), "2.5.4.10") << "a refused input leaves the value";
        }
    }
}

// The content rules read arc by arc, as the decoded arcs would be written:
// 259 for no octets, a first octet of 120 or more, an arc padded with a
// leading 0x80, an unfinished last arc, an arc past 32 bits or a 17th arc.
uint32_t ArcByArcCode(const std::vector<uint8_t>& content) {
    if (content.empty() || content[0] >= 120) return QMK_E_ENCODING;
    int arcs = 2;
    size_t i = 1;
    while (i < content.size()) {
        if (content[i] == 0x80) return QMK_E_ENCODING;
        uint64_t arc = 0;
        for (;;) {
            if (i == content.size()) return QMK_E_ENCODING;
            arc = arc << 7 | (content[i] & 0x7F);
            if (arc > UINT32_MAX) return QMK_E_ENCODING;
            if ((content[i++] & 0x80) == 0) break;
        }
        if (++arcs > ASN1ObjectIdentifier::kMaxArcs) return QMK_E_ENCODING;
    }
    return QMK_OK;
}

// Every length from 0 to 20 octets (the short forms, one word, two and
// three overlapping words, and past them), with each bad form at every
// place: a leading 0x80 opening an arc, 0x80 inside an arc, an unfinished
// last arc, arcs of four to six octets around 32 bits, and random octets
// mixed from the values at those edges. The rule must give the code the
// arcs read one by one give.
TEST(ObjectIdentifier, ContentRuleAgreesWithArcByArcReadingAtEveryLength) {
    const std::vector<std::vector<uint8_t>> arcs = {
        {0x80},                          // pads the arc it opens
        {0x80, 0x01},                    // the same, finished
        {0x81, 0x80, 0x01},              // 0x80 inside an arc
        {0x86},                          // unfinished
        {0xFF, 0xFF, 0xFF, 0x7F},        // four octets, 28 bits
        {0x8F, 0xFF, 0xFF, 0xFF, 0x7F},  // five octets, 32 bits
        {0x90, 0x80, 0x80, 0x80, 0x00},  // five octets, 2^32
        {0x81, 0x80, 0x80, 0x80, 0x80, 0x00},  // six octets
        {0x90, 0x81, 0x81, 0x81, 0x01},        // five octets past 32 bits, no 0x80
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // six octets, no 0x80
    };
    std::vector<std::vector<uint8_t>> contents;
    for (size_t length = 0; length <= 20; ++length) {
        std::vector<uint8_t> ones(length, 0x01);
        if (length > 0) ones[0] = 0x2A;
        contents.push_back(ones);
        if (length > 0) {
            std::vector<uint8_t> first = ones;
            first[0] = 120;
            contents.push_back(first);
        }
        // Each arc form at each place, the octets around it arcs of one
        // octet, cut to the length.
        for (const std::vector<uint8_t>& arc : arcs) {
            for (size_t at = 1; at < length; ++at) {
                std::vector<uint8_t> c = ones;
                for (size_t k = 0; k < arc.size() && at + k < length; ++k) c[at + k] = arc[k];
                contents.push_back(c);
                // After a two-octet arc that ends right before it.
                if (at >= 3) {
                    c[at - 2] = 0x86;
                    c[at - 1] = 0x48;
                    contents.push_back(c);
                }
            }
        }
    }
    // Random octets from the edge values, a fixed sequence.
    const uint8_t edges[] = {0x00, 0x01, 0x2A, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0xFF};
    uint32_t seed = 12345;
    for (int n = 0; n < 20000; ++n) {
        seed = seed * 1103515245u + 12345u;
        std::vector<uint8_t> c((seed >> 16) % 21);
        for (uint8_t& octet : c) {
            seed = seed * 1103515245u + 12345u;
            octet = edges[(seed >> 16) % sizeof edges];
        }
        if (!c.empty()) c[0] = 0x2A;
        contents.push_back(c);
    }
    size_t refused = 0;
    for (const std::vector<uint8_t>& c : contents) {
        const uint32_t expected = ArcByArcCode(c);
        refused += expected != QMK_OK;
        // Each content in a block of its own size: the address checker
        // build catches a read past it.
        ASSERT_EQ(ASN1ObjectIdentifier::CheckOctets(c.data(), static_cast<uint32_t>(c.size())),
                  expected)
            << ToHex(c);
    }
    // Both answers are reached many times.
    EXPECT_GT(refused, 1000u);
    EXPECT_GT(contents.size() - refused, 1000u);
}

TEST(ObjectIdentifier, OpenSslDerRoundTrips) {
    if (test::RunCommand("openssl version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl command not found";
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("oid_openssl");
    const struct {
        const char* genstr;
        int32_t tag;
        const char* text;
    } cases[] = {
        {"OID:1.2.840.113549", 0, "1.2.840.113549"},
        {"OID:1.2.840.113549.1.1.11", 0, "1.2.840.113549.1.1.11"},
        {"OID:2.5.4.3", 0, "2.5.4.3"},
        {"OID:1.2.804.2.1.1.1.1.3.1.1", 0, "1.2.804.2.1.1.1.1.3.1.1"},
        {"OID:1.3.6.1.4.1.19398.1.1.2.3", 0, "1.3.6.1.4.1.19398.1.1.2.3"},
        {"OID:0.9.2342.19200300.100.1.25", 0, "0.9.2342.19200300.100.1.25"},
        {"OID:2.39.127.128.16383.16384", 0, "2.39.127.128.16383.16384"},
        {"OID:1.2.4294967295", 0, "1.2.4294967295"},
        {"EXPLICIT:0,OID:2.5.29.19", 0x180, "2.5.29.19"},
        {"IMPLICIT:2,OID:1.3.14.3.2.26", 0x82, "1.3.14.3.2.26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genstr);
        const std::string file = dir + "/oid.der";
        std::string output;
        ASSERT_EQ(test::RunCommand(std::string("openssl asn1parse -genstr '") + c.genstr +
                                       "' -out '" + file + "' -noout 2>&1",
                                   &output),
                  0)
            << output;
        auto der = test::ReadFile(file);
        ASSERT_TRUE(der.has_value());
        Oid decoded;
        ASSERT_EQ(decoded.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(decoded.Decode(ToHex(*der)), QMK_OK);
        EXPECT_EQ(decoded.Text(), c.text);
        EXPECT_EQ(decoded.Der(), ToHex(*der));
        // The text form set by a caller gives OpenSSL's bytes too.
        Oid set;
        ASSERT_EQ(set.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(set.iface->SetValue(c.text), QMK_OK);
        EXPECT_EQ(set.Der(), ToHex(*der));
    }
}

TEST(ObjectIdentifier, ObjectAnswersAndClone) {
    test::LiveObjectGuard live;
    void* own = nullptr;
    ASSERT_EQ(
        CreateFromFactory(FactoryOf<ASN1ObjectIdentifier>(), QMK_IID_IASN1ObjectIdentifier, &own),
        QMK_OK);
    EXPECT_EQ(live.Delta(), 1);
    // Host-style slot calls: 4 SetValue, 3 GetValue, 2 QueryInterface.
    EXPECT_EQ((test::CallSlot<uint32_t, const char*>(own, 4, "1.2.804.2.1.1.1")), QMK_OK);
    int32_t size = 0;
    EXPECT_EQ((test::CallSlot<uint32_t, char*, int32_t*>(own, 3, nullptr, &size)), QMK_OK);
    EXPECT_EQ(size, 17);
    test::ExpectSameInterface(own, QMK_IID_IQmkInterface);
    test::ExpectNoInterfaces(own, {QMK_IID_IASN1TypeEx, QMK_IID_IASN1Integer, int32_t{0x7777}});
    void* type = nullptr;
    ASSERT_EQ(test::CallSlot<uint32_t>(own, 2, int32_t{QMK_IID_IASN1Type}, &type), QMK_OK);
    auto* t = static_cast<IASN1Type*>(type);
    test::ExpectFactory(t, FactoryOf<ASN1ObjectIdentifier>());
    ASSERT_EQ(t->SetTag(0x181), QMK_OK);

    void* copy = nullptr;
    ASSERT_EQ(t->Clone(QMK_IID_IASN1ObjectIdentifier, &copy), QMK_OK);
    EXPECT_EQ(live.Delta(), 2);
    auto* c = static_cast<IASN1ObjectIdentifier*>(copy);
    ASSERT_EQ(static_cast<IASN1ObjectIdentifier*>(own)->SetValue("2.5.4.3"), QMK_OK);
    char text[32] = {};
    size = sizeof text;
    EXPECT_EQ(c->GetValue(text, &size), QMK_OK);
    EXPECT_STREQ(text, "1.2.804.2.1.1.1") << "the clone shares arcs with the original";
    void* ct = nullptr;
    ASSERT_EQ(c->QueryInterface(QMK_IID_IASN1Type, &ct), QMK_OK);
    uint32_t n = 0;
    EXPECT_EQ(static_cast<IASN1Type*>(ct)->Encode(nullptr, &n), QMK_OK);
    EXPECT_EQ(n, 11u) << "the tag word is copied (A1 09 06 07 ...)";
    static_cast<IQmkInterface*>(ct)->Release();
    EXPECT_EQ(c->Release(), 0u);

    test::ExpectCloneRefused(t, QMK_IID_IASN1Integer);
    EXPECT_EQ(live.Delta(), 1);
    t->Release();
    EXPECT_EQ(static_cast<IQmkInterface*>(own)->Release(), 0u);
}

}  // namespace
}  // namespace qmk::asn1
