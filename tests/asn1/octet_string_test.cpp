// OCTET STRING values: content, size limits, decoding held bytes as other
// values, external content, agreement with OpenSSL's DER, interface
// answers, identity, cloning and host-style slot calls.
#include "asn1/octet_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/time.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

// A new OCTET STRING; `type` carries the one reference the caller releases.
test::Made<IASN1OctetString> MakeOctets() {
    // The result's type and iface are two views of one object. Only type carries the reference, so
    // iface must not be used after type->Release().
    return test::Make<ASN1OctetString, IASN1OctetString>();
}

// The first GetValue call has no buffer and only asks for the size; the second fills a buffer of
// that size. An empty result does not tell an empty value from none at all, since both calls are
// expected to succeed either way. The checks are EXPECT because gtest's ASSERT macros need a
// function that returns void.
std::string Held(IASN1OctetString* v) {
    uint32_t n = 0;
    EXPECT_EQ(v->GetValue(nullptr, &n), QMK_OK);
    std::vector<uint8_t> out(n);
    EXPECT_EQ(v->GetValue(out.data(), &n), QMK_OK);
    return ToHex(out);
}

// Hands back the code of SetValue unchecked, so that callers can also expect a refusal. The bytes
// die on return, so every later read through Held relies on the object having its own copy.
uint32_t SetHex(IASN1OctetString* v, const std::string& hex) {
    auto bytes = FromHex(hex);
    return v->SetValue(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(OctetString, EncodesAndDecodesContent) {
    test::LiveObjectGuard live;
    // Two hex digits make one octet, hence the doubled counts. The sizes sit on both sides of the
    // points where DER changes its length form: 127 is the single octet 7F, 128 needs 81 80, and
    // 256 needs 82 01 00.
    const std::string k127(127 * 2, 'A');
    const std::string k128(128 * 2, 'B');
    const std::string k256(256 * 2, 'C');
    const struct {
        const char* name;
        std::string content;
        // The tag word: 0 keeps the universal tag, the low byte holds class bits and number, and
        // 0x100 makes the tag explicit. So 0x83 replaces identifier 04 by 83, while 0x181 wraps
        // the whole element 04 01 01 in A1 03, where A1 is 0x81 with the constructed bit 0x20.
        int32_t tag;
        std::string der;
    } cases[] = {
        {"empty", "", 0, "0400"},
        {"two bytes", "AABB", 0, "0402AABB"},
        {"127 bytes short length", k127, 0, "047F" + k127},
        {"128 bytes one length octet", k128, 0, "048180" + k128},
        {"256 bytes two length octets", k256, 0, "04820100" + k256},
        {"implicit [3]", "01", 0x83, "830101"},
        {"explicit [1]", "01", 0x181, "A103040101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeOctets();
        ASSERT_EQ(v.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(SetHex(v.iface, c.content), QMK_OK);
        EXPECT_EQ(EncodeHex(v.type), c.der);
        auto back = MakeOctets();
        ASSERT_EQ(back.type->SetTag(c.tag), QMK_OK);
        // Without an earlier value, the empty case could not tell a decode that stored zero bytes
        // from one that stored nothing.
        ASSERT_EQ(SetHex(back.iface, "99"), QMK_OK);
        uint32_t used = 0;
        // The two FF bytes lie behind the element and must be left alone: for 0402AABB the input
        // is 6 bytes and used must be 4.
        ASSERT_EQ(DecodeHex(back.type, c.der + "FFFF", &used), QMK_OK);
        EXPECT_EQ(used, c.der.size() / 2);
        EXPECT_EQ(Held(back.iface), c.content) << "the earlier value is replaced";
        v.type->Release();
        back.type->Release();
    }
}

TEST(OctetString, DecodeErrors) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        const char* input;
        // Faults in the identifier octet give QMK_E_ENCODING, faults in the length or missing
        // bytes give QMK_E_HEADER. In the row with five length octets the length is 1 and one
        // content byte follows, so the number of length octets is the only ground for refusal.
        uint32_t code;
    } cases[] = {
        {"constructed form", "2400", QMK_E_ENCODING},
        {"other tag", "0300", QMK_E_ENCODING},
        {"high tag number form", "1F0400", QMK_E_ENCODING},
        {"content past input", "0403AABB", QMK_E_HEADER},
        {"indefinite length", "0480AABB0000", QMK_E_HEADER},
        {"five length octets", "04850000000001AA", QMK_E_HEADER},
        {"empty input", "", QMK_E_HEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeOctets();
        EXPECT_EQ(DecodeHex(v.type, c.input), c.code);
        v.type->Release();
    }
    // A non-minimal length is read.
    auto v = MakeOctets();
    // 81 05 spells length 5 in two octets where 05 alone would do. DER demands the shortest form,
    // so decoding is more lenient here than DER.
    EXPECT_EQ(DecodeHex(v.type, "048105AABBCCDDEE"), QMK_OK);
    EXPECT_EQ(Held(v.iface), "AABBCCDDEE");
    v.type->Release();
}

TEST(OctetString, SizeLimits) {
    test::LiveObjectGuard live;
    const std::string b31(31 * 2, '1');
    const std::string b32(32 * 2, '2');
    const std::string b33(33 * 2, '3');
    const struct {
        const char* name;
        // -1 means no limit on that side, while 0 is a real limit: maximum 0 refuses even the
        // single byte 00. Both bounds are inclusive, so 32..32 takes exactly 32 bytes.
        int32_t min;
        int32_t max;
        std::string bytes;
        uint32_t code;
    } cases[] = {
        {"31 below minimum 32", 32, 32, b31, QMK_E_SIZE},
        {"32 within 32..32", 32, 32, b32, QMK_OK},
        {"33 above maximum 32", 32, 32, b33, QMK_E_SIZE},
        {"empty below minimum", 1, -1, "", QMK_E_SIZE},
        {"no limits", -1, -1, b33, QMK_OK},
        {"maximum only", -1, 31, b31, QMK_OK},
        {"maximum 0 refuses a byte", -1, 0, "00", QMK_E_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeOctets();
        // Stored before the limits are set, because these two bytes would themselves fail a
        // minimum of 32. They make it visible that a refused SetValue drops the old value instead
        // of keeping it.
        ASSERT_EQ(SetHex(v.iface, "ABCD"), QMK_OK);
        ASSERT_EQ(v.iface->SetMinSize(c.min), QMK_OK);
        ASSERT_EQ(v.iface->SetMaxSize(c.max), QMK_OK);
        EXPECT_EQ(SetHex(v.iface, c.bytes), c.code);
        EXPECT_EQ(Held(v.iface), c.code == QMK_OK ? c.bytes : "") << "refused: no value left";
        // Decoding applies the same limits.
        ASSERT_EQ(v.iface->ClearMinSize(), QMK_OK);
        ASSERT_EQ(v.iface->ClearMaxSize(), QMK_OK);
        // With the limits lifted, even bytes outside them can be stored and encoded, which yields
        // the input for the decode below. The object still holds them when the limits return, so a
        // refused decode has to clear them.
        ASSERT_EQ(SetHex(v.iface, c.bytes), QMK_OK);
        const std::string der = EncodeHex(v.type);
        ASSERT_EQ(v.iface->SetMinSize(c.min), QMK_OK);
        ASSERT_EQ(v.iface->SetMaxSize(c.max), QMK_OK);
        EXPECT_EQ(DecodeHex(v.type, der), c.code);
        EXPECT_EQ(Held(v.iface), c.code == QMK_OK ? c.bytes : "");
        v.type->Release();
    }

    // Limits are not checked against held bytes or when encoding.
    auto v = MakeOctets();
    int32_t size = 0;
    EXPECT_EQ(v.iface->GetMinSize(&size), QMK_OK);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(v.iface->GetMaxSize(&size), QMK_OK);
    EXPECT_EQ(size, -1);
    ASSERT_EQ(SetHex(v.iface, "AABBCC"), QMK_OK);
    // The 3 held bytes break both limits, and maximum 1 contradicts minimum 5. The setters accept
    // this all the same; a limit takes effect at the next SetValue, SetFrom or decode.
    EXPECT_EQ(v.iface->SetMaxSize(1), QMK_OK);
    EXPECT_EQ(v.iface->SetMinSize(5), QMK_OK);
    EXPECT_EQ(v.iface->GetMinSize(&size), QMK_OK);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(EncodeHex(v.type), "0403AABBCC");
    // SetFrom checks the encoding's length: 05 00 is 2 bytes.
    auto null = static_cast<IASN1Type*>(CreateInstance<ASN1Null>());
    EXPECT_EQ(v.iface->SetFrom(null), QMK_E_SIZE);
    EXPECT_EQ(Held(v.iface), "");
    ASSERT_EQ(v.iface->ClearMinSize(), QMK_OK);
    // Exactly the length of 05 00, so the same value that was refused above now just fits.
    ASSERT_EQ(v.iface->SetMaxSize(2), QMK_OK);
    EXPECT_EQ(v.iface->SetFrom(null), QMK_OK);
    EXPECT_EQ(Held(v.iface), "0500");
    null->Release();
    v.type->Release();
}

TEST(OctetString, SetFromEncodesTheValue) {
    test::LiveObjectGuard live;
    auto v = MakeOctets();
    auto null = static_cast<IASN1Type*>(CreateInstance<ASN1Null>());
    // The source's own tag word goes into the held bytes: a NULL under implicit [2] is 82 00, and
    // encoding the OCTET STRING then puts 04 02 in front.
    ASSERT_EQ(null->SetTag(0x82), QMK_OK);
    EXPECT_EQ(v.iface->SetFrom(null), QMK_OK);
    EXPECT_EQ(Held(v.iface), "8200");
    EXPECT_EQ(EncodeHex(v.type), "04028200");
    null->Release();

    // A value that cannot be encoded leaves the object empty with its code.
    void* made = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<ASN1GeneralizedTime>(), QMK_IID_IASN1Time, &made),
              QMK_OK);
    auto* time = static_cast<IASN1Time*>(made);
    SYSTEMTIME far{};
    // GeneralizedTime writes the year in four digits, so year 10000 has no encoding. SetTime still
    // accepts it, which moves the failure to the encoding step inside SetFrom.
    far.wYear = 10000;
    far.wMonth = 1;
    far.wDay = 1;
    ASSERT_EQ(time->SetTime(&far), QMK_OK);
    void* timeType = nullptr;
    // QueryInterface adds a reference to the same time object, so timeType and time are each
    // released below.
    ASSERT_EQ(time->QueryInterface(QMK_IID_IASN1Type, &timeType), QMK_OK);
    EXPECT_EQ(v.iface->SetFrom(static_cast<IASN1Type*>(timeType)), QMK_E_INVALIDARG);
    EXPECT_EQ(Held(v.iface), "");
    static_cast<IASN1Type*>(timeType)->Release();
    time->Release();

    EXPECT_EQ(v.iface->SetFrom(nullptr), QMK_E_INVALIDARG);
    // An OCTET STRING set from itself holds its own former encoding.
    ASSERT_EQ(SetHex(v.iface, "AA"), QMK_OK);
    // This works only if the encoding is finished before the held bytes are replaced: AA first
    // becomes 04 01 AA, and that then becomes the content.
    EXPECT_EQ(v.iface->SetFrom(v.type), QMK_OK);
    EXPECT_EQ(Held(v.iface), "0401AA");
    v.type->Release();
}

TEST(OctetString, GetValueAsAndDecodeInto) {
    test::LiveObjectGuard live;
    // Marks a row without a DecodeInto step. DecodeInto takes its tag from the target, where
    // SetTag must succeed first, so the row with the refused tag cannot take part.
    constexpr uint32_t kSkip = 0xFFFF;
    const struct {
        const char* name;
        // The held bytes must be exactly one element. A2 03 02 01 07 is an explicit [2] wrapper
        // around INTEGER 7, whereas 02 01 05 00 fails because the element ends before the last 00.
        const char* held;
        int32_t tag;
        int32_t iid;
        uint32_t code;  // GetValueAs
        // The two codes differ when the interface is not offered: GetValueAs has to hand out the
        // requested interface and fails, while DecodeInto takes no interface id and reads the 5.
        uint32_t into;  // DecodeInto an INTEGER with the same tag word
        int32_t value;  // the INTEGER read back on success
    } cases[] = {
        {"INTEGER 5", "020105", 0, QMK_IID_IASN1Integer, QMK_OK, QMK_OK, 5},
        {"implicit [0] INTEGER", "800105", 0x80, QMK_IID_IASN1Integer, QMK_OK, QMK_OK, 5},
        {"explicit [2] INTEGER", "A203020107", 0x182, QMK_IID_IASN1Integer, QMK_OK, QMK_OK, 7},
        {"one byte too many", "02010500", 0, QMK_IID_IASN1Integer, QMK_E_ENCODING, QMK_E_ENCODING,
         0},
        {"wrong tag", "040105", 0, QMK_IID_IASN1Integer, QMK_E_ENCODING, QMK_E_ENCODING, 0},
        {"truncated", "0202", 0, QMK_IID_IASN1Integer, QMK_E_HEADER, QMK_E_HEADER, 0},
        {"nothing held", "", 0, QMK_IID_IASN1Integer, QMK_E_NOVALUE, QMK_E_NOVALUE, 0},
        {"interface not offered", "020105", 0, QMK_IID_IASN1Null, QMK_E_INVALIDARG, QMK_OK, 5},
        {"tag number 31 refused", "020105", 0x9F, QMK_IID_IASN1Integer, QMK_E_INVALIDARG, kSkip, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeOctets();
        ASSERT_EQ(SetHex(v.iface, c.held), QMK_OK);
        // A non-null start value proves that a failing GetValueAs writes null to out and does not
        // just leave it untouched.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(v.iface->GetValueAs(FactoryOf<ASN1Integer>(), c.tag, c.iid, &out), c.code);
        if (c.code == QMK_OK) {
            ASSERT_NE(out, nullptr);
            int32_t value = 0;
            EXPECT_EQ(static_cast<IASN1Integer*>(out)->GetInt(&value), QMK_OK);
            EXPECT_EQ(value, c.value);
            // The OCTET STRING and the new INTEGER. Once out is released, or after a failure, only
            // the OCTET STRING may remain, so GetValueAs must also free an object it made before
            // it failed.
            EXPECT_EQ(live.Delta(), 2);
            static_cast<IQmkInterface*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(live.Delta(), 1) << "nothing else stays alive";
        if (c.into != kSkip) {
            auto target = static_cast<IASN1Type*>(CreateInstance<ASN1Integer>());
            // DecodeInto has no tag parameter, so the expected tag must be on the target
            // beforehand.
            ASSERT_EQ(target->SetTag(c.tag), QMK_OK);
            EXPECT_EQ(v.iface->DecodeInto(target), c.into);
            if (c.into == QMK_OK) {
                int32_t value = 0;
                // GetInt is reached by casting down from IASN1Type by way of IASN1TypeEx. A cast
                // adds no reference, unlike QueryInterface, so the single Release of target is
                // enough.
                EXPECT_EQ(
                    static_cast<ASN1Integer*>(static_cast<IASN1TypeEx*>(target))->GetInt(&value),
                    QMK_OK);
                EXPECT_EQ(value, c.value);
            }
            target->Release();
        }
        v.type->Release();
    }
}

TEST(OctetString, DecodeIntoItself) {
    test::LiveObjectGuard live;
    auto v = MakeOctets();
    ASSERT_EQ(SetHex(v.iface, "0403AABBCC"), QMK_OK);
    // Source and target are the same object: the held 04 03 AA BB CC is read as an element while
    // its content replaces the very bytes being read.
    EXPECT_EQ(v.iface->DecodeInto(v.type), QMK_OK);
    EXPECT_EQ(Held(v.iface), "AABBCC");
    EXPECT_EQ(v.iface->DecodeInto(nullptr), QMK_E_INVALIDARG);
    v.type->Release();
}

TEST(OctetString, ExternalContent) {
    test::LiveObjectGuard live;
    auto v = MakeOctets();
    int32_t flag = -1;
    EXPECT_EQ(v.iface->IsExternal(&flag), QMK_OK);
    EXPECT_EQ(flag, 0);
    // From here on the object knows only the length of its content, not the bytes.
    ASSERT_EQ(v.iface->SetExternalLength(1000000), QMK_OK);
    EXPECT_EQ(v.iface->IsExternal(&flag), QMK_OK);
    EXPECT_EQ(flag, 1);
    uint64_t external = 0;
    EXPECT_EQ(v.iface->GetExternalLength(&external), QMK_OK);
    EXPECT_EQ(external, 1000000u);

    void* ex = nullptr;
    ASSERT_EQ(v.type->QueryInterface(QMK_IID_IASN1TypeEx, &ex), QMK_OK);
    auto* typeEx = static_cast<IASN1TypeEx*>(ex);
    uint32_t n32 = 0;
    uint64_t n64 = 0;
    ASSERT_EQ(typeEx->Encode64(nullptr, &n32, &n64), QMK_OK);
    // 1000000 is 0x0F4240, which takes three length octets, so the header is 04 83 0F 42 40. The
    // 32-bit count covers these 5 bytes to be written; the 64-bit count adds the external content:
    // 5 + 1000000.
    EXPECT_EQ(n32, 5u);
    EXPECT_EQ(n64, 1000005u);
    std::vector<uint8_t> out(n32);
    ASSERT_EQ(typeEx->Encode64(out.data(), &n32, &n64), QMK_OK);
    EXPECT_EQ(ToHex(out), "04830F4240");

    // Decoding in external mode reads the header only.
    auto other = MakeOctets();
    ASSERT_EQ(SetHex(other.iface, "AA"), QMK_OK);
    // Switches the object to external mode; the length 1 is overwritten by the one the decode
    // reads.
    ASSERT_EQ(other.iface->SetExternalLength(1), QMK_OK);
    void* otherEx = nullptr;
    ASSERT_EQ(other.type->QueryInterface(QMK_IID_IASN1TypeEx, &otherEx), QMK_OK);
    int32_t wasExternal = -1;
    uint32_t c32 = 0;
    uint64_t c64 = 0, needed = 7;
    // Only the 5 header bytes are passed although they announce a million more. Outside external
    // mode, content reaching past the input is refused with QMK_E_HEADER. Here c32 counts the
    // bytes read and c64 the size of the whole element.
    EXPECT_EQ(static_cast<IASN1TypeEx*>(otherEx)->Decode64(out.data(), 5, &wasExternal, &c32, &c64,
                                                           &needed),
              QMK_OK);
    EXPECT_EQ(wasExternal, 1);
    EXPECT_EQ(c32, 5u);
    EXPECT_EQ(c64, 1000005u);
    EXPECT_EQ(other.iface->GetExternalLength(&external), QMK_OK);
    EXPECT_EQ(external, 1000000u);
    EXPECT_EQ(Held(other.iface), "") << "no earlier value stays";
    static_cast<IQmkInterface*>(otherEx)->Release();
    other.type->Release();

    // Copies stay external.
    void* copy = nullptr;
    ASSERT_EQ(v.type->Clone(QMK_IID_IASN1OctetString, &copy), QMK_OK);
    EXPECT_EQ(static_cast<IASN1OctetString*>(copy)->IsExternal(&flag), QMK_OK);
    EXPECT_EQ(flag, 1);
    static_cast<IQmkInterface*>(copy)->Release();
    typeEx->Release();
    v.type->Release();
}

TEST(OctetString, AgreesWithOpenSsl) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "openssl command not found";
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("octet_string_openssl");
    const std::string long200(200 * 2, 'E');
    const struct {
        // OpenSSL's generator syntax gives the tag as a number and a class letter, C for
        // context-specific and A for application. So 3C matches tag word 0x83, 5A matches 0x45
        // (0x40 | 5), and EXPLICIT:0C matches 0x180. FORMAT:HEX makes the text after OCTETSTRING
        // hex digits instead of characters.
        std::string genstr;
        int32_t tag;
        std::string content;
    } cases[] = {
        {"FORMAT:HEX,OCTETSTRING:AABBCC", 0, "AABBCC"},
        {"OCTETSTRING:", 0, ""},
        {"FORMAT:HEX,OCTETSTRING:" + long200, 0, long200},
        {"IMPLICIT:3C,FORMAT:HEX,OCTETSTRING:0102", 0x83, "0102"},
        {"EXPLICIT:0C,FORMAT:HEX,OCTETSTRING:0102", 0x180, "0102"},
        {"IMPLICIT:5A,FORMAT:HEX,OCTETSTRING:FF", 0x45, "FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genstr);
        const std::string der = OpenSslDer(dir, c.genstr);
        ASSERT_FALSE(der.empty());
        auto v = MakeOctets();
        // Must come before the decode, which accepts only the identifier that the tag word calls
        // for.
        ASSERT_EQ(v.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(DecodeHex(v.type, der), QMK_OK);
        EXPECT_EQ(Held(v.iface), c.content);
        EXPECT_EQ(EncodeHex(v.type), der);
        v.type->Release();
    }
}

TEST(OctetStringObject, InterfacesIdentityAndClone) {
    test::LiveObjectGuard live;
    void* own = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<ASN1OctetString>(), QMK_IID_IASN1OctetString, &own),
              QMK_OK);
    EXPECT_EQ(live.Delta(), 1);
    for (int32_t id : {QMK_IID_IQmkInterface, QMK_IID_IASN1SizeLimits}) {
        test::ExpectSameInterface(own, id);
    }
    void* type = nullptr;
    // Slot 2 is QueryInterface. The braces fix the id's type as int32_t, because CallSlot deduces
    // its argument types here.
    ASSERT_EQ(test::CallSlot<uint32_t>(own, 2, int32_t{QMK_IID_IASN1Type}, &type), QMK_OK);
    void* typeEx = nullptr;
    ASSERT_EQ(test::CallSlot<uint32_t>(own, 2, int32_t{QMK_IID_IASN1TypeEx}, &typeEx), QMK_OK);
    EXPECT_EQ(type, typeEx);
    EXPECT_NE(type, own);
    // Each successful query added a reference, even though both returned the same pointer. The one
    // behind type is kept until t->Release().
    static_cast<IQmkInterface*>(typeEx)->Release();
    test::ExpectNoInterfaces(
        own, {QMK_IID_IASN1BitString, QMK_IID_IASN1Integer, QMK_IID_IASN1Time, int32_t{0x7777}});
    test::ExpectFactory(type, FactoryOf<ASN1OctetString>());

    // Host-style slot calls: SetValue (6), SetMaxSize (15), GetMaxSize (14),
    // GetValue (3), Encode (5) and Encode64 (10).
    const uint8_t bytes[] = {0x01, 0x02, 0x03};
    // The parameter types are spelled out because a literal 3 or nullptr would be deduced as int
    // or std::nullptr_t, not as the slot's type. The extra parentheses keep the commas of the
    // template list from splitting the macro's arguments.
    EXPECT_EQ((test::CallSlot<uint32_t, const uint8_t*, uint32_t>(own, 6, bytes, 3)), QMK_OK);
    EXPECT_EQ((test::CallSlot<uint32_t, int32_t>(own, 15, 8)), QMK_OK);
    int32_t max = 0;
    EXPECT_EQ((test::CallSlot<uint32_t, int32_t*>(own, 14, &max)), QMK_OK);
    EXPECT_EQ(max, 8);
    uint32_t n = 0;
    EXPECT_EQ((test::CallSlot<uint32_t, uint8_t*, uint32_t*>(own, 3, nullptr, &n)), QMK_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ((test::CallSlot<uint32_t, uint8_t*, uint32_t*>(type, 5, nullptr, &n)), QMK_OK);
    EXPECT_EQ(n, 5u);
    uint32_t n32 = 0;
    uint64_t n64 = 0;
    EXPECT_EQ(
        (test::CallSlot<uint32_t, uint8_t*, uint32_t*, uint64_t*>(type, 10, nullptr, &n32, &n64)),
        QMK_OK);
    EXPECT_EQ(n64, 5u);

    // Clone: an independent copy with the tag word and limits.
    auto* t = static_cast<IASN1Type*>(type);
    // Set before cloning so that the copy must carry it: after its content is changed to FF, the
    // copy encodes as 84 01 FF, while the original still holds 010203.
    ASSERT_EQ(t->SetTag(0x84), QMK_OK);
    void* copy = nullptr;
    ASSERT_EQ(t->Clone(QMK_IID_IASN1OctetString, &copy), QMK_OK);
    EXPECT_EQ(live.Delta(), 2);
    auto* c = static_cast<IASN1OctetString*>(copy);
    EXPECT_EQ(Held(c), "010203");
    EXPECT_EQ(c->GetMaxSize(&max), QMK_OK);
    EXPECT_EQ(max, 8);
    ASSERT_EQ(SetHex(c, "FF"), QMK_OK);
    EXPECT_EQ(Held(static_cast<IASN1OctetString*>(own)), "010203");
    void* copyType = nullptr;
    ASSERT_EQ(c->QueryInterface(QMK_IID_IASN1Type, &copyType), QMK_OK);
    EXPECT_EQ(EncodeHex(static_cast<IASN1Type*>(copyType)), "8401FF");
    static_cast<IQmkInterface*>(copyType)->Release();
    c->Release();
    test::ExpectCloneRefused(t, QMK_IID_IASN1Integer);
    EXPECT_EQ(live.Delta(), 1);
    t->Release();
    // The references behind own and type count on one object, so after t->Release() this is the
    // last one. A result other than 0 would mean that a step above left a reference behind.
    EXPECT_EQ(static_cast<IQmkInterface*>(own)->Release(), 0u);

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateFromFactory(FactoryOf<ASN1OctetString>(), QMK_IID_IASN1Null, &none),
              QMK_E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace qmk::asn1
