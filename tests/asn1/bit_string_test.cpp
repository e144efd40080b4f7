// BIT STRING values: named bits with their in-memory order and unused bits,
// whole-byte strings with OCTET STRING wrapping, agreement with OpenSSL's
// DER, interface answers, identity, cloning and host-style slot calls.
#include "asn1/bit_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/null.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

// In-memory bytes and bit count of a named-bit string.
std::string Bits(IASN1BitString* v, uint32_t* bits) {
    // The first pass has no buffer and only asks for the length, which GetValue reports in bits.
    // The same variable goes into the second pass and ends up with the caller, who checks it apart
    // from the bytes.
    EXPECT_EQ(v->GetValue(nullptr, bits), QMK_OK);
    // Rounds up to whole bytes: 9 bits need (9 + 7) / 8 = 2 bytes, 8 bits need 1 and 0 bits need
    // none.
    std::vector<uint8_t> out((*bits + 7) / 8);
    EXPECT_EQ(v->GetValue(out.data(), bits), QMK_OK);
    return ToHex(out);
}

// Reads an ASN1BitStringX as hex in the same two passes, but here the length counts bytes. A
// nonzero unwrap asks for the content of the OCTET STRING held in the stored bytes. A failing
// first pass returns "" without failing the test, so that error cases can look at the result
// through code. Without code, an error and an empty value look alike to the caller.
std::string Stored(IASN1BitStringX* v, int32_t unwrap, uint32_t* code = nullptr) {
    uint32_t n = 0;
    uint32_t rc = v->GetValue(nullptr, &n, unwrap);
    if (code != nullptr) *code = rc;
    if (rc != QMK_OK) return "";
    std::vector<uint8_t> out(n);
    EXPECT_EQ(v->GetValue(out.data(), &n, unwrap), QMK_OK);
    return ToHex(out);
}

// ---- ASN1BitString ---------------------------------------------------------

TEST(BitString, SetValueEncodesDer) {
    // Stands before the first object is made, so that the guard's count starts without it, and as
    // the first local it is also destroyed last. Objects made through Make are not released by a
    // destructor here, hence the explicit Release calls.
    test::LiveObjectGuard live;
    // Memory holds bit 0 in the lowest bit of the first byte, while DER puts it in the highest, so
    // each byte is reversed on the wire. Example: 6 bits of 0x21 are bits 0 and 5, which reverse
    // to 0x84 with 8 - 6 = 2 unused bits, giving 03 02 02 84. Bits past the length are dropped: 3
    // bits of 0xFF read back as 0x07 and are written as E0 with 5 unused.
    const struct {
        const char* name;
        const char* memory;
        uint32_t bits;
        // The rows show how the tag word is read. 0 keeps the type's own tag, and 0x81 replaces it
        // with [1]. Adding 0x100 wraps the value in an outer tag instead: 0x186 gives A6, which is
        // 0x86 with the constructed bit 0x20 set, around the ordinary 03 encoding.
        int32_t tag;
        const char* der;
        const char* held;  // in-memory bytes read back
    } cases[] = {
        {"bit 0", "01", 1, 0, "03020780", "01"},
        {"digitalSignature and keyCertSign", "21", 6, 0, "03020284", "21"},
        {"bits past the length written as zero", "FF", 1, 0, "03020780", "01"},
        {"three of eight bits", "FF", 3, 0, "030205E0", "07"},
        {"nine bits", "FFFF", 9, 0, "030307FF80", "FF01"},
        {"whole byte reversed", "AA", 8, 0, "03020055", "AA"},
        {"no bits", "", 0, 0, "030100", ""},
        {"implicit [1]", "08", 4, 0x81, "81020410", "08"},
        {"explicit [6]", "01", 1, 0x186, "A60403020780", "01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Make<ASN1BitString, IASN1BitString>();
        ASSERT_EQ(v.type->SetTag(c.tag), QMK_OK);
        auto memory = FromHex(c.memory);
        // An empty case passes a null pointer with zero bits. That still counts as a value that
        // can be encoded: the content is the single unused-bits octet 00.
        ASSERT_EQ(v.iface->SetValue(memory.empty() ? nullptr : memory.data(), c.bits), QMK_OK);
        EXPECT_EQ(EncodeHex(v.type), c.der);
        uint32_t bits = 0;
        EXPECT_EQ(Bits(v.iface, &bits), c.held);
        EXPECT_EQ(bits, c.bits);
        v.type->Release();
    }
}

// Unlike SetValue, decoding does not clear the unused bits. In 03020781 one bit is in use, yet the
// wire byte 0x81 is kept whole, and since 0x81 reversed is again 0x81, memory shows 81 and not 01.
// Clearing it would make the output differ from the input, which matters wherever a signature
// covers the original bytes.
TEST(BitString, DecodeKeepsBitsVerbatim) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        const char* der;
        uint32_t code;
        uint32_t bits;
        const char* memory;
        bool contentRefused;
    } cases[] = {
        {"one bit", "03020780", QMK_OK, 1, "01", false},
        {"key usage bits 0 and 5", "03020284", QMK_OK, 6, "21", false},
        {"empty string", "030100", QMK_OK, 0, "", false},
        {"nine bits", "030307FF80", QMK_OK, 9, "FF01", false},
        {"set unused bit kept", "03020781", QMK_OK, 1, "81", false},
        {"lone unused-bits octet not 0", "030101", QMK_E_ENCODING, 0, "", true},
        {"unused bits above 7", "03020800", QMK_E_ENCODING, 0, "", true},
        {"empty content", "0300", QMK_E_ENCODING, 0, "", true},
        {"constructed form", "2300", QMK_E_ENCODING, 0, "", false},
        {"content past input", "030300FF", QMK_E_HEADER, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Make<ASN1BitString, IASN1BitString>();
        // The starting value, 4 bits of 0x0F, equals none of the results expected from the
        // successful rows, so a decode that stored nothing can't pass for one that worked.
        const uint8_t old[] = {0x0F};
        ASSERT_EQ(v.iface->SetValue(old, 4), QMK_OK);
        EXPECT_EQ(DecodeHex(v.type, c.der), c.code);
        // No row expects 99 bits, so a count that GetValue leaves unwritten shows up.
        uint32_t bits = 99;
        const std::string memory = Bits(v.iface, &bits);
        if (c.code == QMK_OK) {
            EXPECT_EQ(bits, c.bits);
            EXPECT_EQ(memory, c.memory);
            EXPECT_EQ(EncodeHex(v.type), c.der) << "what decodes re-encodes byte for byte";
        } else {
            EXPECT_EQ(bits, 4u) << "a failed decode leaves the old value";
            EXPECT_EQ(memory, "0F");
            (void)c.contentRefused;
        }
        v.type->Release();
    }
}

// Follows a bit string that carries another value's encoding. The carried bytes are taken in
// memory order and not in wire order, so a value of 02 01 05 holds the INTEGER 5 although its DER
// content reads 40 80 A0. The test moves from no value, through a fitting one, to lengths that
// can't be decoded, and finally fills the string from another object.
TEST(BitString, ValuesCarriedInWholeBytes) {
    test::LiveObjectGuard live;
    auto v = Make<ASN1BitString, IASN1BitString>();
    // Starts as a non-null pointer so that the check below proves a failing GetValueAs resets the
    // output to null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(v.iface->GetValueAs(FactoryOf<ASN1Integer>(), 0, QMK_IID_IASN1Integer, &out),
              QMK_E_NOVALUE);
    EXPECT_EQ(out, nullptr);
    // One target serves all the DecodeInto calls, the failing ones included, and is released once
    // after the last of them.
    auto target = static_cast<IASN1Type*>(CreateInstance<ASN1Integer>());
    EXPECT_EQ(v.iface->DecodeInto(target), QMK_E_NOVALUE);

    // GetValueAs works on the in-memory bytes.
    const uint8_t integer[] = {0x02, 0x01, 0x05};
    // 24 bits are exactly the three bytes. Reversed one by one they become 40, 80 and A0, behind
    // an unused-bits octet of 00.
    ASSERT_EQ(v.iface->SetValue(integer, 24), QMK_OK);
    EXPECT_EQ(EncodeHex(v.type), "0304004080A0") << "each byte bit-reversed on the wire";
    ASSERT_EQ(v.iface->GetValueAs(FactoryOf<ASN1Integer>(), 0, QMK_IID_IASN1Integer, &out), QMK_OK);
    int32_t value = 0;
    EXPECT_EQ(static_cast<IASN1Integer*>(out)->GetInt(&value), QMK_OK);
    EXPECT_EQ(value, 5);
    // GetValueAs handed out a new object with a reference of its own, which has to be given back
    // before out is used again.
    static_cast<IQmkInterface*>(out)->Release();
    EXPECT_EQ(v.iface->DecodeInto(target), QMK_OK);

    // Not a multiple of 8 bits: no value to decode.
    ASSERT_EQ(v.iface->SetValue(integer, 23), QMK_OK);
    EXPECT_EQ(v.iface->GetValueAs(FactoryOf<ASN1Integer>(), 0, QMK_IID_IASN1Integer, &out),
              QMK_E_NOVALUE);
    EXPECT_EQ(v.iface->DecodeInto(target), QMK_E_NOVALUE);
    // A complete INTEGER with one byte left over. The carried encoding has to fill the string
    // exactly, so the trailing 00 makes the decode fail even though the first three bytes are
    // valid.
    const uint8_t extra[] = {0x02, 0x01, 0x05, 0x00};
    ASSERT_EQ(v.iface->SetValue(extra, 32), QMK_OK);
    EXPECT_EQ(v.iface->DecodeInto(target), QMK_E_ENCODING);
    target->Release();

    // SetFrom: the encoding becomes the in-memory bytes.
    auto null = static_cast<IASN1Type*>(CreateInstance<ASN1Null>());
    EXPECT_EQ(v.iface->SetFrom(null), QMK_OK);
    uint32_t bits = 0;
    // NULL encodes as 05 00, which becomes 16 bits in memory. On the wire the 05 is reversed to
    // A0.
    EXPECT_EQ(Bits(v.iface, &bits), "0500");
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(EncodeHex(v.type), "030300A000");
    EXPECT_EQ(v.iface->SetFrom(nullptr), QMK_E_INVALIDARG);
    null->Release();
    v.type->Release();
}

// ---- ASN1BitStringX --------------------------------------------------------

TEST(BitStringX, WrapAndUnwrap) {
    test::LiveObjectGuard live;
    // 200 bytes of 0xDD, enough to need long-form lengths at both levels. The inner length is 200
    // = C8, with a 3-byte header 04 81 C8. The outer content is 1 + 3 + 200 = 204 = CC, the 1
    // being the unused-bits octet.
    const std::string k200(200 * 2, 'D');
    const struct {
        const char* name;
        std::string bytes;
        int32_t wrap;
        std::string stored;
        std::string der;
    } cases[] = {
        {"wrapped", "AABB", 1, "0402AABB", "0305000402AABB"},
        {"wrapped empty", "", 1, "0400", "0303000400"},
        {"wrapped long", k200, 1, "0481C8" + k200, "0381CC000481C8" + k200},
        {"plain", "AABB", 0, "AABB", "030300AABB"},
        {"plain empty", "", 0, "", "030100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Make<ASN1BitStringX, IASN1BitStringX>();
        auto bytes = FromHex(c.bytes);
        // An empty vector may return null from data(), and a null buffer means "no value" to
        // SetValue, as the end of this test shows. The dummy address keeps "wrapped, zero bytes"
        // apart from that, so the result is 0400 and not an empty string.
        const uint8_t dummy = 0;
        ASSERT_EQ(v.iface->SetValue(bytes.empty() ? &dummy : bytes.data(),
                                    static_cast<uint32_t>(bytes.size()), c.wrap),
                  QMK_OK);
        EXPECT_EQ(Stored(v.iface, 0), c.stored);
        EXPECT_EQ(EncodeHex(v.type), c.der);
        // Unwrapping is tried for wrapped rows alone. Plain AA BB does not begin with an OCTET
        // STRING tag and would be refused.
        if (c.wrap != 0) {
            EXPECT_EQ(Stored(v.iface, 1), c.bytes);
        }
        auto back = Make<ASN1BitStringX, IASN1BitStringX>();
        ASSERT_EQ(DecodeHex(back.type, c.der), QMK_OK);
        EXPECT_EQ(Stored(back.iface, 0), c.stored);
        EXPECT_EQ(EncodeHex(back.type), c.der);
        back.type->Release();
        v.type->Release();
    }
    auto v = Make<ASN1BitStringX, IASN1BitStringX>();
    const uint8_t one = 0x11;
    ASSERT_EQ(v.iface->SetValue(&one, 1, 0), QMK_OK);
    // Null wins over both the length 5 and the wrap flag: the call succeeds and clears the 0x11
    // stored just before, and no 04 header is left behind.
    EXPECT_EQ(v.iface->SetValue(nullptr, 5, 1), QMK_OK);
    EXPECT_EQ(Stored(v.iface, 0), "") << "a null buffer leaves no value";
    v.type->Release();
}

// Two groups of failures. The first stores malformed wrappers and fails on reading, the second
// fails while decoding DER. In the unwrap rows a length that doesn't match the stored bytes gives
// a header error, while a well-formed header with any tag other than the primitive universal 04
// gives an encoding error.
TEST(BitStringX, UnwrapAndDecodeErrors) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        const char* stored;
        uint32_t code;
    } unwraps[] = {
        {"content shorter than stored", "0401AABB", QMK_E_HEADER},
        {"content past stored", "0403AABB", QMK_E_HEADER},
        {"nothing stored", "", QMK_E_HEADER},
        {"indefinite length", "0480AA0000", QMK_E_HEADER},
        {"other tag", "3002AABB", QMK_E_ENCODING},
        {"constructed OCTET STRING", "2402AABB", QMK_E_ENCODING},
        {"context class", "8402AABB", QMK_E_ENCODING},
    };
    for (const auto& c : unwraps) {
        SCOPED_TRACE(c.name);
        auto v = Make<ASN1BitStringX, IASN1BitStringX>();
        auto bytes = FromHex(c.stored);
        // Storing with wrap 0 performs no check on the bytes, which is what lets a broken wrapper
        // get in. The error appears later, when a read asks for unwrapping.
        ASSERT_EQ(v.iface->SetValue(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), QMK_OK);
        uint32_t code = 0;
        Stored(v.iface, 1, &code);
        EXPECT_EQ(code, c.code);
        v.type->Release();
    }
    const struct {
        const char* name;
        const char* der;
        uint32_t code;
        bool emptied;  // the content was refused, so the old value is gone
    } decodes[] = {
        {"unused bits", "030201FF", QMK_E_ENCODING, true},
        {"empty content", "0300", QMK_E_ENCODING, true},
        {"lone unused-bits octet not 0", "030107", QMK_E_ENCODING, true},
        {"other tag", "040100", QMK_E_ENCODING, false},
    };
    for (const auto& c : decodes) {
        SCOPED_TRACE(c.name);
        auto v = Make<ASN1BitStringX, IASN1BitStringX>();
        const uint8_t old[] = {1, 2};
        ASSERT_EQ(v.iface->SetValue(old, 2, 0), QMK_OK);
        EXPECT_EQ(DecodeHex(v.type, c.der), c.code);
        EXPECT_EQ(Stored(v.iface, 0), "0102") << "a failed decode leaves the old value";
        (void)c.emptied;
        v.type->Release();
    }
}

// The Bits methods of this class work in whole bytes. SetBits with 9 bits takes (9 + 7) / 8 = 2
// bytes, so 0x77 is left out, and GetBits answers 16 because the count of 9 is not kept. The DER
// therefore says 0 unused bits. A caller that needs an exact bit count has to use ASN1BitString.
TEST(BitStringX, BitsAndUnsupportedSlots) {
    test::LiveObjectGuard live;
    auto v = Make<ASN1BitStringX, IASN1BitStringX>();
    const uint8_t bits9[] = {0xFF, 0x80, 0x77};
    ASSERT_EQ(v.iface->SetBits(bits9, 9), QMK_OK);
    uint32_t bits = 0;
    EXPECT_EQ(v.iface->GetBits(nullptr, &bits), QMK_OK);
    EXPECT_EQ(bits, 16u);
    uint8_t out[2] = {};
    EXPECT_EQ(v.iface->GetBits(out, &bits), QMK_OK);
    EXPECT_EQ(ToHex(out, 2), "FF80");
    EXPECT_EQ(EncodeHex(v.type), "030300FF80");
    ASSERT_EQ(v.iface->SetBits(nullptr, 8), QMK_OK);
    EXPECT_EQ(v.iface->GetBits(nullptr, &bits), QMK_OK);
    EXPECT_EQ(bits, 0u);
    // These positions in the table are filled but answer "not supported", so a caller going by
    // slot number gets an error code back.
    for (int slot : {6, 7, 9})
        EXPECT_EQ(test::CallSlot<uint32_t>(v.iface, slot), QMK_E_NOTSUPPORTED) << slot;
    v.type->Release();
}

// Compares with bytes produced by the openssl command, so that the expected DER doesn't come from
// the code under test. BITLIST names the bits to set: 0,5 gives 6 bits with memory 21. HEX gives
// the wire bytes, so AABB is 55DD in ASN1BitString's memory and AABB in ASN1BitStringX.
TEST(BitString, AgreesWithOpenSsl) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "openssl command not found";
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("bit_string_openssl");
    const struct {
        const char* genstr;
        int32_t tag;
        uint32_t bits;
        const char* memory;  // ASN1BitString's in-memory bytes
        // Null for the rows whose bit count is not a multiple of 8, since ASN1BitStringX refuses a
        // nonzero unused-bits octet.
        const char* wire;    // ASN1BitStringX's stored bytes, or null
    } cases[] = {
        {"FORMAT:BITLIST,BITSTRING:0,5", 0, 6, "21", nullptr},
        {"FORMAT:BITLIST,BITSTRING:1", 0, 2, "02", nullptr},
        {"FORMAT:BITLIST,BITSTRING:7", 0, 8, "80", "01"},
        {"FORMAT:BITLIST,BITSTRING:15", 0, 16, "0080", "0001"},
        {"FORMAT:BITLIST,BITSTRING:0,1,2,3,4,5,6,7,8", 0, 9, "FF01", nullptr},
        {"IMPLICIT:1C,FORMAT:BITLIST,BITSTRING:3", 0x81, 4, "08", nullptr},
        {"FORMAT:HEX,BITSTRING:AABB", 0, 16, "55DD", "AABB"},
        {"EXPLICIT:2A,FORMAT:HEX,BITSTRING:0400", 0x142, 16, "2000", "0400"},
        {"BITSTRING:", 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genstr);
        const std::string der = OpenSslDer(dir, c.genstr);
        ASSERT_FALSE(der.empty());
        auto v = Make<ASN1BitString, IASN1BitString>();
        // The tag has to be set before decoding, because an implicit tag replaces the one that
        // identifies the type. 0x81 stands for OpenSSL's IMPLICIT:1C and 0x142 for EXPLICIT:2A.
        ASSERT_EQ(v.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(DecodeHex(v.type, der), QMK_OK);
        uint32_t bits = 0;
        EXPECT_EQ(Bits(v.iface, &bits), c.memory);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(EncodeHex(v.type), der);
        // The same bits set from scratch give OpenSSL's bytes too.
        auto fresh = Make<ASN1BitString, IASN1BitString>();
        ASSERT_EQ(fresh.type->SetTag(c.tag), QMK_OK);
        auto memory = FromHex(c.memory);
        ASSERT_EQ(fresh.iface->SetValue(memory.empty() ? nullptr : memory.data(), c.bits), QMK_OK);
        EXPECT_EQ(EncodeHex(fresh.type), der);
        fresh.type->Release();
        v.type->Release();
        if (c.wire != nullptr) {
            auto x = Make<ASN1BitStringX, IASN1BitStringX>();
            ASSERT_EQ(x.type->SetTag(c.tag), QMK_OK);
            ASSERT_EQ(DecodeHex(x.type, der), QMK_OK);
            EXPECT_EQ(Stored(x.iface, 0), c.wire);
            EXPECT_EQ(EncodeHex(x.type), der);
            x.type->Release();
        }
    }
}

// Runs both classes through creation, interface queries, slot calls and cloning. Both answer to
// the same id, QMK_IID_IASN1BitString, but with different method tables, so the id does not tell a
// caller which table it got. The test decides by comparing factories, and every SetValue call or
// cast below depends on that.
TEST(BitStringObjects, InterfacesIdentityAndClone) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        QmkCreateFunction create;
    } cases[] = {{"ASN1BitString", FactoryOf<ASN1BitString>()},
                 {"ASN1BitStringX", FactoryOf<ASN1BitStringX>()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* own = nullptr;
        ASSERT_EQ(CreateFromFactory(c.create, QMK_IID_IASN1BitString, &own), QMK_OK);
        EXPECT_EQ(live.Delta(), 1);
        test::ExpectSameInterface(own, QMK_IID_IQmkInterface);
        void* type = nullptr;
        // The id is passed as int32_t explicitly because CallSlot takes the parameter types of the
        // call from its arguments.
        ASSERT_EQ(test::CallSlot<uint32_t>(own, 2, int32_t{QMK_IID_IASN1Type}, &type), QMK_OK);
        EXPECT_NE(type, own);
        test::ExpectNoInterfaces(own, {QMK_IID_IASN1TypeEx, QMK_IID_IASN1OctetString,
                                       QMK_IID_IASN1SizeLimits, int32_t{0x7777}});
        test::ExpectFactory(type, c.create);

        // Slot 6 is SetValue in IASN1BitString and reserved (9) in
        // IASN1BitStringX; slot 3 reads back through either table.
        const uint8_t byte = 0x01;
        const bool isX = c.create == FactoryOf<ASN1BitStringX>();
        if (isX) {
            // The extra parentheses keep the commas between the template arguments from being read
            // as macro argument separators. The types are spelled out since the literals 1 and 0
            // alone would be plain int.
            EXPECT_EQ(
                (test::CallSlot<uint32_t, const uint8_t*, uint32_t, int32_t>(own, 4, &byte, 1, 0)),
                QMK_OK);
            EXPECT_EQ(test::CallSlot<uint32_t>(own, 6), QMK_E_NOTSUPPORTED);
        } else {
            EXPECT_EQ((test::CallSlot<uint32_t, const uint8_t*, uint32_t>(own, 6, &byte, 8)),
                      QMK_OK);
        }
        ASSERT_EQ(static_cast<IASN1Type*>(type)->SetTag(0x83), QMK_OK);
        const std::string der = EncodeHex(static_cast<IASN1Type*>(type));
        // The same byte 01 under the same tag gives 01 for the class in wire order and 80 for the
        // one that reverses bits.
        EXPECT_EQ(der, isX ? "83020001" : "83020080");

        void* copy = nullptr;
        ASSERT_EQ(static_cast<IASN1Type*>(type)->Clone(QMK_IID_IASN1Type, &copy), QMK_OK);
        EXPECT_EQ(live.Delta(), 2);
        auto* copyType = static_cast<IASN1Type*>(copy);
        EXPECT_EQ(EncodeHex(copyType), der) << "same value and tag word";
        // A second reference on the clone, through its other interface. Both it and copyType must
        // be released before the live count can fall back to 1.
        void* copyOwn = nullptr;
        ASSERT_EQ(copyType->QueryInterface(QMK_IID_IASN1BitString, &copyOwn), QMK_OK);
        const uint8_t other = 0x0F;
        if (isX) {
            EXPECT_EQ(static_cast<IASN1BitStringX*>(copyOwn)->SetValue(&other, 1, 0), QMK_OK);
        } else {
            EXPECT_EQ(static_cast<IASN1BitString*>(copyOwn)->SetValue(&other, 8), QMK_OK);
        }
        EXPECT_EQ(EncodeHex(copyType), isX ? "8302000F" : "830200F0");
        EXPECT_EQ(EncodeHex(static_cast<IASN1Type*>(type)), der) << "the original is unchanged";
        static_cast<IQmkInterface*>(copyOwn)->Release();
        copyType->Release();
        test::ExpectCloneRefused(static_cast<IASN1Type*>(type), QMK_IID_IASN1Time);
        EXPECT_EQ(live.Delta(), 1);
        static_cast<IQmkInterface*>(type)->Release();
        // The type reference went first, so this is the last one, and a result of 0 shows that no
        // query or clone above left a reference behind.
        EXPECT_EQ(static_cast<IQmkInterface*>(own)->Release(), 0u);
    }
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<ASN1BitString>(), QMK_IID_IASN1Type, &a), QMK_OK);
    ASSERT_EQ(CreateFromFactory(FactoryOf<ASN1BitStringX>(), QMK_IID_IASN1Type, &b), QMK_OK);
    // GetFactory serves as the type identity: equal pointers mean the same class. The interface id
    // can't play that part, since both classes share it.
    QmkCreateFunction fa = nullptr, fb = nullptr;
    EXPECT_EQ(static_cast<IASN1Type*>(a)->GetFactory(&fa), QMK_OK);
    EXPECT_EQ(static_cast<IASN1Type*>(b)->GetFactory(&fb), QMK_OK);
    EXPECT_NE(fa, fb) << "the two classes are different type identities";
    static_cast<IQmkInterface*>(a)->Release();
    static_cast<IQmkInterface*>(b)->Release();
}

}  // namespace
}  // namespace qmk::asn1
