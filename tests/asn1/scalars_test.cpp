// BOOLEAN, INTEGER (two's complement and magnitude) and ENUMERATED values:
// setters and getters, content rules, tags, agreement with OpenSSL's DER,
// interface answers, identity, cloning and host-style slot calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asn1/boolean.h"
#include "asn1/enumerated.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

// The stored bytes of an integer as hex (GetValue with an exact buffer).
std::string Stored(IASN1Integer* v) {
    // The first call passes no buffer and a size of 0, which succeeds and only reports the stored
    // length; the second reads into a buffer of just that length, so no fill bytes can appear in
    // the result. An empty value gives n = 0 and therefore an empty string.
    uint32_t n = 0;
    EXPECT_EQ(v->GetValue(nullptr, &n, 0), QMK_OK);
    std::vector<uint8_t> out(n);
    EXPECT_EQ(v->GetValue(out.data(), &n, n), QMK_OK);
    return ToHex(out);
}

// ---- INTEGER -------------------------------------------------------------

TEST(Integer, SetIntStoresShortestForm) {
    test::LiveObjectGuard live;
    // The rows sit on either side of the points where two's complement needs another byte. 127
    // fits in 7F, but 128 is 80 with the top bit set and would read as -128, so a zero goes in
    // front: 0080. Likewise -128 is 80 and -129 needs FF7F. The last row, -8388609, is one below
    // what three bytes can hold and so takes all four.
    const struct {
        int32_t value;
        const char* stored;
        const char* der;
    } cases[] = {
        {0, "00", "020100"},
        {127, "7F", "02017F"},
        {128, "0080", "02020080"},
        {-1, "FF", "0201FF"},
        {-128, "80", "020180"},
        {-129, "FF7F", "0202FF7F"},
        {256, "0100", "02020100"},
        {0x7FFFFFFF, "7FFFFFFF", "02047FFFFFFF"},
        {INT32_MIN, "80000000", "020480000000"},
        {-8388609, "FF7FFFFF", "0204FF7FFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto v = Make<ASN1Integer, IASN1Integer>();
        ASSERT_EQ(v.iface->SetInt(c.value), QMK_OK);
        EXPECT_EQ(Stored(v.iface), c.stored);
        // Reading the number back checks the sign extension of short forms: the single stored byte
        // FF has to come out as -1, not 255.
        int32_t back = 0;
        EXPECT_EQ(v.iface->GetInt(&back), QMK_OK);
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(EncodeHex(v.type), c.der);
        v.type->Release();
    }
}

TEST(Integer, SettersNormaliseLeadingBytes) {
    test::LiveObjectGuard live;
    enum Setter { kSetValue, kSetUnsigned };
    // A leading byte may go only while the next byte still carries the same sign. From 000080 one
    // zero is dropped, but the second stays because 80 alone would be -128. From FFFF80 both FF
    // bytes go, since 80 is already negative. SetUnsigned strips zeros only, so FFFF80 stays
    // whole, and it adds no zero of its own: 8001 is stored as given, while 00008001 keeps one
    // zero.
    const struct {
        const char* name;
        Setter setter;
        const char* input;
        const char* stored;
    } cases[] = {
        {"zeros before clear top bit dropped", kSetValue, "000080", "0080"},
        {"FF before set top bit dropped", kSetValue, "FFFF80", "80"},
        {"minimal kept", kSetValue, "FF7F", "FF7F"},
        {"all zeros keep one", kSetValue, "000000", "00"},
        {"all FF keep one", kSetValue, "FFFF", "FF"},
        {"empty stays empty", kSetValue, "", ""},
        {"unsigned keeps sign zero", kSetUnsigned, "00008001", "008001"},
        {"unsigned top bit stored as is", kSetUnsigned, "8001", "8001"},
        {"unsigned zero keeps one", kSetUnsigned, "0000", "00"},
        {"unsigned FF not dropped", kSetUnsigned, "FFFF80", "FFFF80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Make<ASN1Integer, IASN1Integer>();
        auto x = Make<ASN1IntegerX, IASN1Integer>();
        // For the empty row data() of the empty vector may be null, so SetValue has to accept a
        // length of 0 whatever the pointer is.
        auto bytes = FromHex(c.input);
        // Both classes have to store the same bytes for the same setter call. What sets them apart
        // is how they read and decode those bytes, which the tests below cover.
        for (IASN1Integer* i : {v.iface, x.iface}) {
            const uint32_t rc =
                c.setter == kSetValue
                    ? i->SetValue(bytes.data(), static_cast<uint32_t>(bytes.size()))
                    : i->SetUnsigned(bytes.data(), static_cast<uint32_t>(bytes.size()));
            ASSERT_EQ(rc, QMK_OK);
            EXPECT_EQ(Stored(i), c.stored);
        }
        v.type->Release();
        x.type->Release();
    }
}

TEST(Integer, GettersRightAlignWithSign) {
    test::LiveObjectGuard live;
    // The value goes to the end of the buffer and the room before it is filled. GetValue fills
    // with the sign for ASN1Integer, so FF7F in four bytes gives FFFFFF7F, and with zeros for
    // ASN1IntegerX, so 80 in three bytes gives 000080. GetUnsigned fills with zeros in both
    // classes and does not count a leading sign zero: 0080 has length 1. The length reported is
    // that of the value, not of the buffer.
    const struct {
        const char* name;
        bool magnitude;
        const char* stored;
        uint32_t bufSize;
        const char* value;  // GetValue into bufSize bytes
        uint32_t unsignedLength;
        const char* unsignedValue;  // GetUnsigned into bufSize bytes
    } cases[] = {
        {"negative sign-filled", false, "FF7F", 4, "FFFFFF7F", 2, "0000FF7F"},
        {"sign byte dropped by GetUnsigned", false, "0080", 4, "00000080", 1, "00000080"},
        {"exact size", false, "0102", 2, "0102", 2, "0102"},
        {"magnitude zero-filled", true, "80", 3, "000080", 1, "000080"},
        {"empty value", false, "", 2, "0000", 0, "0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v =
            c.magnitude ? Make<ASN1IntegerX, IASN1Integer>() : Make<ASN1Integer, IASN1Integer>();
        auto bytes = FromHex(c.stored);
        ASSERT_EQ(v.iface->SetValue(bytes.data(), static_cast<uint32_t>(bytes.size())), QMK_OK);
        // The AA pattern serves two checks: fill bytes have to be really written, since AA is
        // neither of the two fill values, and the extra byte at the end shows a write past
        // bufSize.
        std::vector<uint8_t> buf(c.bufSize + 1, 0xAA);
        // Starting at 99 shows that the length is written even when it is 0, as in the empty row.
        uint32_t n = 99;
        // One byte past bufSize must stay untouched.
        ASSERT_EQ(v.iface->GetValue(buf.data(), &n, c.bufSize), QMK_OK);
        EXPECT_EQ(n, bytes.size());
        EXPECT_EQ(ToHex(buf.data(), c.bufSize + 1), std::string(c.value) + "AA") << "GetValue";
        // The pattern is put back because both getters can give the same bytes, as for the
        // magnitude 80; without it, what GetValue left behind could pass for the output of
        // GetUnsigned.
        std::fill(buf.begin(), buf.end(), 0xAA);
        ASSERT_EQ(v.iface->GetUnsigned(buf.data(), &n, c.bufSize), QMK_OK);
        EXPECT_EQ(n, c.unsignedLength);
        EXPECT_EQ(ToHex(buf.data(), c.bufSize + 1), std::string(c.unsignedValue) + "AA")
            << "GetUnsigned";
        v.type->Release();
    }
}

TEST(Integer, SmallBuffersAndWideValues) {
    test::LiveObjectGuard live;
    auto v = Make<ASN1Integer, IASN1Integer>();
    auto bytes = FromHex("0102030405");
    ASSERT_EQ(v.iface->SetValue(bytes.data(), 5), QMK_OK);
    uint8_t buf[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    uint32_t n = 0;
    // The refusal still reports the length needed, 5, so a caller can make a larger buffer and ask
    // again. The value is not cut down to the four bytes that would fit.
    EXPECT_EQ(v.iface->GetValue(buf, &n, 4), QMK_E_INVALIDARG);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(v.iface->GetUnsigned(buf, &n, 4), QMK_E_INVALIDARG);
    EXPECT_EQ(ToHex(buf, 8), "AAAAAAAAAAAAAAAA") << "nothing written into a short buffer";
    int32_t i = 7;
    EXPECT_EQ(v.iface->GetInt(&i), QMK_E_INVALIDARG) << "five bytes do not fit an int32";

    // A value that was never set has no content bytes, yet GetInt reads it as 0. Its encoding,
    // 0200, is an element the decoder refuses, so it does not make the round trip that a value set
    // to 0, encoded as 020100, does.
    auto empty = Make<ASN1Integer, IASN1Integer>();
    EXPECT_EQ(empty.iface->GetInt(&i), QMK_OK);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(EncodeHex(empty.type), "0200") << "a new integer has empty content";
    v.type->Release();
    empty.type->Release();
}

struct IntegerDecodeCase {
    const char* name;
    bool magnitude;
    // The low octet is the identifier to use, class bits and number together, and 0x100 asks for
    // an explicit wrapper around the element. So 0x83 replaces the identifier by 83, while 0x181
    // puts an A1 wrapper, which is 81 with the constructed bit, around a plain 02 element. A tag
    // of 0 leaves the type's own identifier.
    int32_t tag;
    const char* input;
    uint32_t code;
    const char* stored;     // on success
    const char* reencoded;  // on success
};

TEST(Integer, DecodeContentRules) {
    test::LiveObjectGuard live;
    // QMK_E_HEADER answers a length that cannot be used: five content octets with one present, the
    // indefinite form 80, or a length written in five octets. QMK_E_ENCODING answers a readable
    // header with the wrong identifier or content. In A10402010500 the wrapper holds four octets
    // but the inner element takes three, which leaves one over. In BF the five low bits are all
    // set, which announces a tag number in further octets.
    const IntegerDecodeCase cases[] = {
        {"empty content refused", false, 0, "0200", QMK_E_ENCODING, "", ""},
        {"empty content refused (X)", true, 0, "0200", QMK_E_ENCODING, "", ""},
        {"non-minimal kept verbatim", false, 0, "02020001", QMK_OK, "0001", "02020001"},
        {"X refuses zero before clear bit", true, 0, "02020001", QMK_E_ENCODING, "", ""},
        {"X drops sign byte, writes it back", true, 0, "02020080", QMK_OK, "80", "02020080"},
        {"X zero stays zero", true, 0, "020100", QMK_OK, "00", "020100"},
        {"X keeps a negative verbatim", true, 0, "020180", QMK_OK, "80", "020180"},
        {"negative", false, 0, "0202FF7F", QMK_OK, "FF7F", "0202FF7F"},
        {"long form length written back", false, 0, "02810105", QMK_OK, "05", "02810105"},
        {"content past input", false, 0, "020501", QMK_E_HEADER, "", ""},
        {"indefinite length", false, 0, "028001", QMK_E_HEADER, "", ""},
        {"five length octets", false, 0, "02850000000001", QMK_E_HEADER, "", ""},
        {"wrong tag", false, 0, "0A0105", QMK_E_ENCODING, "", ""},
        {"constructed", false, 0, "2203020105", QMK_E_ENCODING, "", ""},
        {"explicit [1]", false, 0x181, "A103020105", QMK_OK, "05", "A103020105"},
        {"explicit inner short of wrapper", false, 0x181, "A10402010500", QMK_E_ENCODING, "", ""},
        {"implicit [3]", true, 0x83, "8302008F", QMK_OK, "8F", "8302008F"},
        {"high tag number refused", false, 0x181, "BF03020105", QMK_E_ENCODING, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v =
            c.magnitude ? Make<ASN1IntegerX, IASN1Integer>() : Make<ASN1Integer, IASN1Integer>();
        // The tag has to be set before the decode, because the decode compares the input's
        // identifier with it.
        ASSERT_EQ(v.type->SetTag(c.tag), QMK_OK);
        // 42 is stored as 2A, a value that no row decodes to, so the check after a refused input
        // can tell an untouched value from one that was cleared or partly written.
        ASSERT_EQ(v.iface->SetInt(42), QMK_OK);
        uint32_t used = 0;
        EXPECT_EQ(DecodeHex(v.type, c.input, &used), c.code);
        if (c.code == QMK_OK) {
            // The octets reported as used have to cover the whole input, wrapper and long form
            // length included; a caller decoding several elements in a row would otherwise go on
            // from the wrong place.
            EXPECT_EQ(used, FromHex(c.input).size());
            EXPECT_EQ(Stored(v.iface), c.stored);
            EXPECT_EQ(EncodeHex(v.type), c.reencoded);
        } else if (c.tag == 0) {
            // (An explicit wrapper is checked after the inner element has decoded.)
            EXPECT_EQ(Stored(v.iface), "2A") << "a refused input leaves the value";
        }
        v.type->Release();
    }
}

TEST(Integer, MagnitudeReadsDecodedValueAsPositive) {
    test::LiveObjectGuard live;
    auto x = Make<ASN1IntegerX, IASN1Integer>();
    int32_t i = 0;
    // The same content would be +128 in ASN1Integer too, but there the zero is part of the stored
    // bytes. Here only 80 is stored, and GetInt has to give 128 rather than the -128 that the lone
    // byte means in two's complement.
    ASSERT_EQ(DecodeHex(x.type, "02020080"), QMK_OK);
    EXPECT_EQ(x.iface->GetInt(&i), QMK_OK);
    EXPECT_EQ(i, 128);
    ASSERT_EQ(DecodeHex(x.type, "02050080000000"), QMK_OK);
    EXPECT_EQ(x.iface->GetInt(&i), QMK_E_INVALIDARG) << "2^31 does not fit an int32";
    // A setter replaces the decoded value and its sign byte.
    ASSERT_EQ(x.iface->SetInt(5), QMK_OK);
    // Had the sign byte of the decoded input been kept past SetInt, this would come out as
    // 02020005.
    EXPECT_EQ(EncodeHex(x.type), "020105");
    x.type->Release();
}

TEST(Integer, ShorterValueWipesTheOldBytes) {
    test::LiveObjectGuard live;
    // The value is held by its concrete class so that Bytes() can show the buffer itself,
    // including what lies past the current length. Stored would return the current value's bytes
    // and nothing of the old ones.
    auto* v = static_cast<ASN1Integer*>(static_cast<IASN1TypeEx*>(CreateInstance<ASN1Integer>()));
    auto secret = FromHex("7A1B2C3D4E5F");
    ASSERT_EQ(v->SetValue(secret.data(), 6), QMK_OK);
    const uint8_t* buffer = v->Bytes();
    ASSERT_EQ(v->SetInt(1), QMK_OK);
    // This has to hold before the next line may read through the old pointer: if the value had
    // moved to another buffer, the old one might already be freed.
    ASSERT_EQ(v->Bytes(), buffer) << "the buffer is reused";
    // Six bytes are read although the value is now one byte long. The first is the new value and
    // the other five belonged to the old one, so they have to be zero.
    EXPECT_EQ(ToHex(buffer, 6), "010000000000") << "bytes of the old value left behind";
    v->Release();
}

TEST(Integer, DestroyedValueLeavesItsBytesWiped) {
    // Values up to the inline room and one past it: the bytes of one held
    // inline are zero once the value is gone. The value lives in storage of
    // the test's own, so its bytes can be read after its destructor ran; a
    // buffer of its own is freed with it and is not read.
    test::LiveObjectGuard live;
    // The strings are 1, 7, 24 and 25 bytes long, so the inline room is expected to be exactly 24
    // bytes. A change of that size in the class has to be followed by the last two rows.
    const struct {
        const char* hex;
        bool inside;
    } cases[] = {
        {"7A", true},
        {"7A1B2C3D4E5F60", true},
        {"7A1B2C3D4E5F60718293A4B5C6D7E8F90112233445566778", true},
        {"7A1B2C3D4E5F60718293A4B5C6D7E8F9011223344556677889", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const std::vector<uint8_t> secret = FromHex(c.hex);
        alignas(ASN1Integer) unsigned char storage[sizeof(ASN1Integer)];
        // The object is built in a local array, so its life is ended by a direct destructor call
        // and not by Release: memory that did not come from the heap must not be deleted.
        auto* v = ::new (storage) ASN1Integer();
        ASSERT_EQ(v->SetValue(secret.data(), static_cast<uint32_t>(secret.size())), QMK_OK);
        const uint8_t* bytes = v->Bytes();
        ASSERT_EQ(ToHex(bytes, secret.size()), ToHex(secret));
        const bool inside = bytes >= storage && bytes < storage + sizeof(storage);
        EXPECT_EQ(inside, c.inside);
        v->~ASN1Integer();
        if (inside) {
            // The array outlives the object, which is what makes this read possible after the
            // destructor. ToHex gives two digits a byte, so the 24-byte row expects 48 zeros.
            EXPECT_EQ(ToHex(bytes, secret.size()), std::string(2 * secret.size(), '0'));
        }
    }
}

// ---- ENUMERATED and BOOLEAN -----------------------------------------------

TEST(Enumerated, ContentRules) {
    test::LiveObjectGuard live;
    // Unlike ASN1Integer, which keeps a non-minimal input as it came, ENUMERATED refuses one. 007F
    // and FF80 are refused because 7F and 80 alone mean the same, while 0080 and FF7F need both
    // bytes. The value has to fit an int32, so 80000000 is the lowest one accepted and five
    // content octets are refused.
    const struct {
        const char* input;
        uint32_t code;
        int32_t value;
    } cases[] = {
        {"0A01FF", QMK_OK, -1},          {"0A020080", QMK_OK, 128},
        {"0A02FF7F", QMK_OK, -129},      {"0A0480000000", QMK_OK, INT32_MIN},
        {"0A02007F", QMK_E_ENCODING, 0}, {"0A02FF80", QMK_E_ENCODING, 0},
        {"0A00", QMK_E_ENCODING, 0},     {"0A050000000001", QMK_E_ENCODING, 0},
        {"0201FF", QMK_E_ENCODING, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto v = Make<ASN1Enumerated, IASN1Enumerated>();
        // No row decodes to 9, so finding it after a refused input shows that the value was left
        // alone.
        ASSERT_EQ(v.iface->SetValue(9), QMK_OK);
        EXPECT_EQ(DecodeHex(v.type, c.input), c.code);
        int32_t value = 0;
        EXPECT_EQ(v.iface->GetValue(&value), QMK_OK);
        EXPECT_EQ(value, c.code == QMK_OK ? c.value : 9);
        if (c.code == QMK_OK) {
            // With only the shortest form accepted, encoding the number again has to give the
            // input back, and no original bytes need to be remembered for that.
            EXPECT_EQ(EncodeHex(v.type), c.input);
        }
        v.type->Release();
    }
    auto v = Make<ASN1Enumerated, IASN1Enumerated>();
    // A new ENUMERATED encodes as the number 0 with one content octet, where a new INTEGER has
    // none.
    EXPECT_EQ(EncodeHex(v.type), "0A0100");
    ASSERT_EQ(v.iface->SetValue(128), QMK_OK);
    EXPECT_EQ(EncodeHex(v.type), "0A020080");
    v.type->Release();
}

TEST(Boolean, ContentRules) {
    test::LiveObjectGuard live;
    // DER allows a single content octet of 00 or FF. BER would take 01 as true as well, but here
    // it is refused, as are an empty content and a second octet.
    const struct {
        const char* input;
        uint32_t code;
        int32_t value;
    } cases[] = {
        {"010100", QMK_OK, 0},       {"0101FF", QMK_OK, 1},           {"010101", QMK_E_ENCODING, 0},
        {"0100", QMK_E_ENCODING, 0}, {"0102FFFF", QMK_E_ENCODING, 0}, {"0201FF", QMK_E_ENCODING, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto v = Make<ASN1Boolean, IASN1Boolean>();
        // -3 is neither of the two values a decode can give, so it shows both that an accepted
        // input overwrites the value and that a refused one does not.
        ASSERT_EQ(v.iface->SetValue(-3), QMK_OK);
        EXPECT_EQ(DecodeHex(v.type, c.input), c.code);
        int32_t value = 0;
        EXPECT_EQ(v.iface->GetValue(&value), QMK_OK);
        EXPECT_EQ(value, c.code == QMK_OK ? c.value : -3);
        v.type->Release();
    }
    auto v = Make<ASN1Boolean, IASN1Boolean>();
    EXPECT_EQ(EncodeHex(v.type), "010100");
    // The number set is kept as it is, and only its being non-zero counts for the encoding: 5 is
    // written as FF. Since FF says nothing of the 5, decoding it below gives 1.
    ASSERT_EQ(v.iface->SetValue(5), QMK_OK);
    EXPECT_EQ(EncodeHex(v.type), "0101FF");
    int32_t value = 0;
    EXPECT_EQ(v.iface->GetValue(&value), QMK_OK);
    EXPECT_EQ(value, 5) << "the set value reads back until decoded again";
    ASSERT_EQ(DecodeHex(v.type, "0101FF"), QMK_OK);
    EXPECT_EQ(v.iface->GetValue(&value), QMK_OK);
    EXPECT_EQ(value, 1);
    v.type->Release();
}

// ---- Agreement with OpenSSL -------------------------------------------------

TEST(ScalarsOpenSsl, DecodeAndReencodeOpenSslDer) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "openssl command not found";
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("scalars_openssl");
    enum Kind { kInteger, kIntegerX, kEnumerated, kBoolean };
    // In these strings a tag number without a letter is context-specific, A is application and P
    // is private, so 2A becomes 0x42 and 4P becomes 0xC4. The 128-bit INTEGER appears twice with
    // the same DER: ASN1Integer stores its leading zero, and ASN1IntegerX stores the magnitude
    // without it.
    const struct {
        const char* genstr;
        Kind kind;
        int32_t tag;
        const char* value;  // integers: stored bytes; others: decimal value
    } cases[] = {
        {"INTEGER:0", kInteger, 0, "00"},
        {"INTEGER:-1", kInteger, 0, "FF"},
        {"INTEGER:128", kInteger, 0, "0080"},
        {"INTEGER:-129", kInteger, 0, "FF7F"},
        {"INTEGER:2147483647", kInteger, 0, "7FFFFFFF"},
        {"INTEGER:0x80000000000000000000000000000001", kInteger, 0,
         "0080000000000000000000000000000001"},
        {"INTEGER:0x80000000000000000000000000000001", kIntegerX, 0,
         "80000000000000000000000000000001"},
        {"INTEGER:0xC3A5", kIntegerX, 0, "C3A5"},
        {"INTEGER:65537", kIntegerX, 0, "010001"},
        {"EXPLICIT:1,INTEGER:5", kInteger, 0x181, "05"},
        {"IMPLICIT:3,INTEGER:0xFF", kIntegerX, 0x83, "FF"},
        {"IMPLICIT:2A,INTEGER:-5", kInteger, 0x42, "FB"},
        {"ENUMERATED:128", kEnumerated, 0, "128"},
        {"ENUMERATED:-129", kEnumerated, 0, "-129"},
        {"EXPLICIT:0,ENUMERATED:3", kEnumerated, 0x180, "3"},
        {"BOOLEAN:TRUE", kBoolean, 0, "1"},
        {"BOOLEAN:FALSE", kBoolean, 0, "0"},
        {"IMPLICIT:4P,BOOLEAN:TRUE", kBoolean, 0xC4, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genstr);
        const std::string der = OpenSslDer(dir, c.genstr);
        ASSERT_FALSE(der.empty());
        // The checks after the switch need the value only as an IASN1Type and as text, so each
        // branch leaves those two behind. What Make returns does not release the value at the end
        // of its block; the Release at the end of the loop does.
        IASN1Type* type = nullptr;
        std::string value;
        switch (c.kind) {
            // Both integer classes share this branch because both are read through IASN1Integer;
            // only the class created differs.
            case kInteger:
            case kIntegerX: {
                auto v = c.kind == kInteger ? Make<ASN1Integer, IASN1Integer>()
                                            : Make<ASN1IntegerX, IASN1Integer>();
                type = v.type;
                ASSERT_EQ(type->SetTag(c.tag), QMK_OK);
                ASSERT_EQ(DecodeHex(type, der), QMK_OK);
                value = Stored(v.iface);
                break;
            }
            case kEnumerated: {
                auto v = Make<ASN1Enumerated, IASN1Enumerated>();
                type = v.type;
                ASSERT_EQ(type->SetTag(c.tag), QMK_OK);
                ASSERT_EQ(DecodeHex(type, der), QMK_OK);
                int32_t i = 0;
                EXPECT_EQ(v.iface->GetValue(&i), QMK_OK);
                value = std::to_string(i);
                break;
            }
            case kBoolean: {
                auto v = Make<ASN1Boolean, IASN1Boolean>();
                type = v.type;
                ASSERT_EQ(type->SetTag(c.tag), QMK_OK);
                ASSERT_EQ(DecodeHex(type, der), QMK_OK);
                int32_t i = 0;
                EXPECT_EQ(v.iface->GetValue(&i), QMK_OK);
                value = std::to_string(i);
                break;
            }
        }
        EXPECT_EQ(value, c.value);
        // Writing the value back has to give OpenSSL's own octets, for ASN1IntegerX too, where the
        // sign zero is not among the stored bytes and has to be added again.
        EXPECT_EQ(EncodeHex(type), der);
        type->Release();
    }
}

// ---- Interfaces, identity, cloning, host slots ------------------------------

TEST(ScalarsObjects, QueryInterfaceAnswers) {
    test::LiveObjectGuard live;
    // The answer to an id a class does not know is part of what is checked: ASN1Boolean gives
    // QMK_E_NOINTERFACE, the other three QMK_E_INVALIDARG.
    const struct {
        const char* name;
        QmkCreateFunction create;
        int32_t own;
        uint32_t unknown;
    } cases[] = {
        {"ASN1Boolean", FactoryOf<ASN1Boolean>(), QMK_IID_IASN1Boolean, QMK_E_NOINTERFACE},
        {"ASN1Integer", FactoryOf<ASN1Integer>(), QMK_IID_IASN1Integer, QMK_E_INVALIDARG},
        {"ASN1IntegerX", FactoryOf<ASN1IntegerX>(), QMK_IID_IASN1Integer, QMK_E_INVALIDARG},
        {"ASN1Enumerated", FactoryOf<ASN1Enumerated>(), QMK_IID_IASN1Enumerated, QMK_E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* own = nullptr;
        ASSERT_EQ(CreateFromFactory(c.create, c.own, &own), QMK_OK);
        EXPECT_EQ(live.Delta(), 1);
        test::ExpectSameInterface(own, QMK_IID_IQmkInterface);
        void* type = nullptr;
        // Slot 2 is QueryInterface. The id is passed as an int32_t because the argument types
        // given here decide the signature the slot is called with.
        ASSERT_EQ(test::CallSlot<uint32_t>(own, 2, int32_t{QMK_IID_IASN1Type}, &type), QMK_OK);
        // The object has separate pointers for its own interface and for IASN1Type, so one must
        // not be cast to the other through void*; QueryInterface is the way across.
        EXPECT_NE(type, own);
        test::ExpectFactory(type, c.create);
        // IASN1TypeEx is among the refused ids although ASN1Integer derives from it:
        // QueryInterface does not hand it out.
        test::ExpectNoInterfaces(
            own,
            {QMK_IID_IASN1TypeEx, QMK_IID_IASN1OctetString, QMK_IID_IASN1Null, int32_t{0x7777}},
            c.unknown);
        // The unknown-id answer also comes back from Clone, with nothing left alive.
        test::ExpectCloneRefused(static_cast<IASN1Type*>(type), QMK_IID_IASN1OctetString,
                                 c.unknown);
        EXPECT_EQ(live.Delta(), 1);
        static_cast<IQmkInterface*>(type)->Release();
        // Creation gave one reference and QueryInterface another, on the same object. With the one
        // taken through type gone, this release is the last and returns 0.
        EXPECT_EQ(static_cast<IQmkInterface*>(own)->Release(), 0u);
    }
    // The pointer starts as a non-null dummy, so the check below proves that a failed creation
    // sets it to null and does not just leave it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateFromFactory(FactoryOf<ASN1Integer>(), QMK_IID_IASN1Null, &out),
              QMK_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
}

TEST(ScalarsObjects, IntegerIdentityAndIndependentClone) {
    test::LiveObjectGuard live;
    auto a = Make<ASN1Integer, IASN1Integer>();
    auto b = Make<ASN1Integer, IASN1Integer>();
    auto x = Make<ASN1IntegerX, IASN1Integer>();
    QmkCreateFunction fa = nullptr, fb = nullptr, fx = nullptr;
    EXPECT_EQ(a.type->GetFactory(&fa), QMK_OK);
    EXPECT_EQ(b.type->GetFactory(&fb), QMK_OK);
    EXPECT_EQ(x.type->GetFactory(&fx), QMK_OK);
    // The factory pointer stands for the class: two values of one class give the same pointer, and
    // ASN1IntegerX gives another even though it shares its interface with ASN1Integer.
    EXPECT_EQ(fa, fb);
    EXPECT_NE(fa, fx);

    auto bytes = FromHex("0100");
    ASSERT_EQ(a.iface->SetValue(bytes.data(), 2), QMK_OK);
    ASSERT_EQ(a.type->SetTag(0x85), QMK_OK);
    void* copy = nullptr;
    ASSERT_EQ(a.type->Clone(QMK_IID_IASN1Integer, &copy), QMK_OK);
    // The four objects are a, b, x and the copy.
    EXPECT_EQ(live.Delta(), 4);
    auto* c = static_cast<IASN1Integer*>(copy);
    EXPECT_EQ(Stored(c), "0100");
    void* ct = nullptr;
    // This adds a second reference to the copy, so ct is released first below, and the release
    // through c is the one that returns 0.
    ASSERT_EQ(c->QueryInterface(QMK_IID_IASN1Type, &ct), QMK_OK);
    int32_t tag = 0;
    EXPECT_EQ(static_cast<IASN1Type*>(ct)->GetTag(&tag), QMK_OK);
    EXPECT_EQ(tag, 0x85);
    EXPECT_EQ(EncodeHex(static_cast<IASN1Type*>(ct)), "85020100");
    // The two are changed in turn, first the copy and then the original, so that bytes shared in
    // either direction would show.
    ASSERT_EQ(c->SetInt(-1), QMK_OK);
    EXPECT_EQ(Stored(a.iface), "0100") << "clone shares its bytes with the original";
    ASSERT_EQ(a.iface->SetInt(7), QMK_OK);
    EXPECT_EQ(Stored(c), "FF");
    static_cast<IQmkInterface*>(ct)->Release();
    EXPECT_EQ(c->Release(), 0u);

    // A clone of a decoded magnitude keeps writing its sign byte back.
    ASSERT_EQ(DecodeHex(x.type, "020200C0"), QMK_OK);
    void* xcopy = nullptr;
    ASSERT_EQ(x.type->Clone(QMK_IID_IASN1Type, &xcopy), QMK_OK);
    // The stored magnitude is C0 alone. A clone that copied only those bytes, and not the fact
    // that a sign zero was decoded, could not give the input back.
    EXPECT_EQ(EncodeHex(static_cast<IASN1Type*>(xcopy)), "020200C0");
    static_cast<IQmkInterface*>(xcopy)->Release();

    a.type->Release();
    b.type->Release();
    x.type->Release();
}

TEST(ScalarsObjects, CloneAndFactoryPerClass) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        QmkCreateFunction create;
        const char* der;  // decoded into the original
    } cases[] = {
        {"ASN1Boolean", FactoryOf<ASN1Boolean>(), "0101FF"},
        {"ASN1Enumerated", FactoryOf<ASN1Enumerated>(), "0A020080"},
        {"ASN1IntegerX", FactoryOf<ASN1IntegerX>(), "020200FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = nullptr;
        ASSERT_EQ(CreateFromFactory(c.create, QMK_IID_IASN1Type, &out), QMK_OK);
        auto* t = static_cast<IASN1Type*>(out);
        ASSERT_EQ(DecodeHex(t, c.der), QMK_OK);
        void* copy = nullptr;
        ASSERT_EQ(t->Clone(QMK_IID_IASN1Type, &copy), QMK_OK);
        auto* ct = static_cast<IASN1Type*>(copy);
        QmkCreateFunction f = nullptr;
        EXPECT_EQ(ct->GetFactory(&f), QMK_OK);
        EXPECT_EQ(f, c.create);
        EXPECT_EQ(EncodeHex(ct), c.der);
        // Changing the original leaves the copy's value.
        ASSERT_EQ(t->SetTag(0x81), QMK_OK);
        // A single zero octet is valid content for all three classes, being false, 0 and 0, so one
        // input serves each of them. The retagged original no longer accepts its universal
        // identifier, while the copy has to go on writing its own.
        ASSERT_EQ(DecodeHex(t, "810100"), QMK_OK);
        EXPECT_EQ(EncodeHex(ct), c.der);
        EXPECT_EQ(ct->Release(), 0u);
        EXPECT_EQ(t->Release(), 0u);
    }
}

TEST(ScalarsObjects, HostSlotCalls) {
    test::LiveObjectGuard live;
    void* i = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<ASN1Integer>(), QMK_IID_IASN1Integer, &i), QMK_OK);
    // The numbers are positions in the interface's method table, as a host calls it without this
    // header. Moving or inserting a virtual method in IASN1Integer shifts them and breaks such
    // callers, even though code built with the header would still compile.
    EXPECT_EQ(test::CallSlot<uint32_t>(i, 6, int32_t{-129}), QMK_OK);  // SetInt
    uint8_t buf[4] = {};
    uint32_t n = 0;
    // The extra parentheses keep the commas between the template arguments from being taken as
    // separators of the macro's arguments.
    EXPECT_EQ((test::CallSlot<uint32_t, uint8_t*, uint32_t*, uint32_t>(i, 3, buf, &n, 4)),
              QMK_OK);  // GetValue
    EXPECT_EQ(ToHex(buf, 4), "FFFFFF7F");
    EXPECT_EQ(n, 2u);
    int32_t v = 0;
    EXPECT_EQ((test::CallSlot<uint32_t, int32_t*>(i, 5, &v)), QMK_OK);  // GetInt
    EXPECT_EQ(v, -129);
    const uint8_t u[] = {0x00, 0x00, 0x80, 0x01};
    EXPECT_EQ((test::CallSlot<uint32_t, const uint8_t*, uint32_t>(i, 8, u, 4)),
              QMK_OK);  // SetUnsigned
    // SetUnsigned has stored 008001, with one zero kept. GetUnsigned leaves that zero out of the
    // length, hence 2, and fills the front of the four-byte buffer with zeros.
    EXPECT_EQ((test::CallSlot<uint32_t, uint8_t*, uint32_t*, uint32_t>(i, 7, buf, &n, 4)),
              QMK_OK);  // GetUnsigned
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(ToHex(buf, 4), "00008001");
    const uint8_t s[] = {0xFF, 0xFF, 0x80};
    EXPECT_EQ((test::CallSlot<uint32_t, const uint8_t*, uint32_t>(i, 4, s, 3)),
              QMK_OK);  // SetValue
    // FFFF80 was cut to 80, and the call without a buffer reports that length of 1.
    EXPECT_EQ((test::CallSlot<uint32_t, uint8_t*, uint32_t*, uint32_t>(i, 3, nullptr, &n, 0)),
              QMK_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(test::CallSlot<uint32_t>(i, 1), 0u);

    // Both interfaces place GetValue in slot 3 and SetValue in slot 4, so one loop serves them.
    // Asking for IQmkInterface is enough, as it gives the pointer of the class's own interface.
    // The boolean also returns -7, because a number that was set is not reduced to 0 or 1.
    for (QmkCreateFunction create : {FactoryOf<ASN1Boolean>(), FactoryOf<ASN1Enumerated>()}) {
        void* t = nullptr;
        ASSERT_EQ(CreateFromFactory(create, QMK_IID_IQmkInterface, &t), QMK_OK);
        EXPECT_EQ(test::CallSlot<uint32_t>(t, 4, int32_t{-7}), QMK_OK);  // SetValue
        int32_t got = 0;
        EXPECT_EQ((test::CallSlot<uint32_t, int32_t*>(t, 3, &got)), QMK_OK);  // GetValue
        EXPECT_EQ(got, -7);
        EXPECT_EQ(test::CallSlot<uint32_t>(t, 1), 0u);
    }
}

}  // namespace
}  // namespace qmk::asn1
