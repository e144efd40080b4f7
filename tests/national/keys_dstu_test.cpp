// DSTU 4145 key and signature values: the setter and getter edge cases, the
// 608-bit and 76-byte bounds on decode, the three signature forms, and the
// keys and signatures of the national sample files, which re-encode byte for
// byte.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/class_table.h"
#include "national/params/private_key.h"
#include "national/params/public_key.h"
#include "national/params/signature.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using national::UAPrivateKey;
using national::UAPublicKey;
using national::UAPublicKeyX;
using national::UASignature;

using Bytes = std::vector<uint8_t>;

// 76 bytes are 608 bits, the largest key that the Set and Decode tables accept; 609 bits need a
// 77th byte.
constexpr uint32_t kKeyBytes = 76;

// Test names from the `what` of a table row.
struct {
    // The call is a template so that one object names the rows of every parameter struct here.
    // GoogleTest requires the names in a suite to be unique and made of letters, digits and
    // underscores, which `what` must therefore follow.
    template <class Info>
    std::string operator()(const Info& row) const {
        return std::string(row.param.what);
    }
} const CaseName;
// These are positions in the interface's method table and must follow its declared order; a wrong
// number would call another method without a compile error.
constexpr int kGetKeySlot = 3, kSetKeySlot = 4;

// The three key classes share one slot layout (GetKey, SetKey); the tests
// call them by slot, as a host does.
struct KeyClass {
    const char* name;
    QmkCreateFunction create;
    // UAPublicKey and UAPublicKeyX answer to the same interface id, so `create` decides which of
    // them a test gets.
    int32_t iid;
    bool bitString;  // GetKey gives the bit count, not 8 x the bytes
};
const KeyClass kPrivate{"UAPrivateKey", asn1::FactoryOf<UAPrivateKey>(), QMK_IID_IUAPrivateKey,
                        true};
const KeyClass kPublic{"UAPublicKey", asn1::FactoryOf<UAPublicKey>(), QMK_IID_IUAPublicKey, true};
// The flag also tells the decode test which element to build: OCTET STRING for this class, BIT
// STRING for the other two.
const KeyClass kPublicX{"UAPublicKeyX", asn1::FactoryOf<UAPublicKeyX>(), QMK_IID_IUAPublicKey,
                        false};

// One object of a key class through its interface, released at scope exit.
class KeyObject {
public:
    // Creation gives one reference and each query adds another. Releasing the first leaves one for
    // each stored pointer, which the destructor gives back. The release must come after the
    // queries, since until then `made` is what keeps the object alive.
    explicit KeyObject(const KeyClass& c) {
        IQmkInterface* made = c.create();
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(made->QueryInterface(c.iid, &key_), 0u);
        EXPECT_EQ(made->QueryInterface(QMK_IID_IASN1Type, reinterpret_cast<void**>(&type_)), 0u);
        made->Release();
    }
    ~KeyObject() {
        static_cast<IQmkInterface*>(key_)->Release();
        type_->Release();
    }
    // The argument types passed to CallSlot must match the real method exactly, because the call
    // goes through an untyped pointer and the compiler cannot check it.
    uint32_t Get(uint8_t* key, int32_t* bits) const {
        return CallSlot<uint32_t>(key_, kGetKeySlot, key, bits);
    }
    uint32_t Set(const uint8_t* key, int32_t bits) const {
        return CallSlot<uint32_t>(key_, kSetKeySlot, key, bits);
    }
    IASN1Type* Type() const { return type_; }

private:
    void* key_ = nullptr;
    IASN1Type* type_ = nullptr;
};

// Bit i moves to bit 7 - i, so 0x01 becomes 0x80 and 0x03 becomes 0xc0.
uint8_t ReverseBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
    return r;
}

// Starting at 1 keeps the first bytes different from the zeros the getters fill with. The values
// wrap after 255, so the 600-byte signature inputs contain some zeros and repeat every 256 bytes.
Bytes Counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
    return b;
}

struct KeySetCase {
    const char* what;
    const KeyClass* cls;
    int32_t bits;
    bool nullKey;
    uint32_t rc;           // of SetKey
    uint32_t storedBytes;  // what GetKey gives back from the first byte
    // For the BIT STRING keys this is the count that was set; for UAPublicKeyX it is eight times
    // the stored bytes. A refused key leaves 0.
    int32_t gotBits;
};

class KeySetTest : public ::testing::TestWithParam<KeySetCase> {};

// Each row works on a new object, so after a refused SetKey the getter must still succeed and
// report an empty key: 0 bits and 76 zero bytes.
TEST_P(KeySetTest, StoresAndGivesBack) {
    const KeySetCase& c = GetParam();
    LiveObjectGuard live;
    KeyObject key(*c.cls);
    // Eight bytes more than the bound, so a request for 609 bits still has 77 real bytes behind it
    // and is judged by its count alone.
    const Bytes input = Counting(kKeyBytes + 8);
    ASSERT_EQ(key.Set(c.nullKey ? nullptr : input.data(), c.bits), c.rc);

    uint8_t out[kKeyBytes];
    // The 0xEE fill and the count of -1 show up if GetKey leaves part of its output unwritten; it
    // is expected to fill the whole array, not only the stored bytes.
    std::memset(out, 0xEE, sizeof out);
    int32_t bits = -1;
    ASSERT_EQ(key.Get(out, &bits), 0u);
    EXPECT_EQ(bits, c.gotBits);
    for (uint32_t i = 0; i < kKeyBytes; ++i) {
        // With 257 bits, 33 bytes are stored and the last input byte is 33 (0x21). 257 % 8 is 1,
        // so the mask is 0x01 and a BIT STRING key gives back 0x01, while UAPublicKeyX gives the
        // whole 0x21.
        uint8_t expected = i < c.storedBytes ? input[i] : 0;
        // A BIT STRING keeps only the bits of its length in the last byte.
        if (c.cls->bitString && i + 1 == c.storedBytes && c.gotBits % 8 != 0)
            expected &= static_cast<uint8_t>((1u << (c.gotBits % 8)) - 1);
        ASSERT_EQ(out[i], expected) << "byte " << i;
    }
}

// The rows stand on both sides of each limit. Too many bits give QMK_E_SIZE, but a negative count
// gives QMK_E_INVALIDARG. A null key is accepted with 0 bits and refused with 8.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySetTest,
    ::testing::Values(
        KeySetCase{"private_zero_bits_reads_no_key", &kPrivate, 0, true, 0, 0, 0},
        KeySetCase{"private_257_bits", &kPrivate, 257, false, 0, 33, 257},
        KeySetCase{"private_608_bits_fits", &kPrivate, 608, false, 0, 76, 608},
        KeySetCase{"private_609_bits_refused", &kPrivate, 609, false, QMK_E_SIZE, 0, 0},
        KeySetCase{"private_negative_bits_refused", &kPrivate, -8, false, QMK_E_INVALIDARG, 0, 0},
        KeySetCase{"private_null_key_refused", &kPrivate, 8, true, QMK_E_INVALIDARG, 0, 0},
        KeySetCase{"public_257_bits_keeps_257", &kPublic, 257, false, 0, 33, 257},
        KeySetCase{"public_609_bits_refused", &kPublic, 609, false, QMK_E_SIZE, 0, 0},
        KeySetCase{"public_negative_bits_refused", &kPublic, -1, false, QMK_E_INVALIDARG, 0, 0},
        KeySetCase{"publicx_257_bits_gives_264", &kPublicX, 257, false, 0, 33, 264},
        KeySetCase{"publicx_76_bytes_fit", &kPublicX, 608, false, 0, 76, 608},
        KeySetCase{"publicx_609_bits_refused", &kPublicX, 609, false, QMK_E_SIZE, 0, 0},
        KeySetCase{"publicx_negative_bits_refused", &kPublicX, -1, false, QMK_E_INVALIDARG, 0, 0}),
    CaseName);

// The BIT STRING keys hand their bytes to the runtime's named-bit string:
// bit k of the caller's bytes is bit k of the string.
TEST(DSTUKeys, BitStringKeysUseTheNamedBitOrder) {
    LiveObjectGuard live;
    for (const KeyClass* c : {&kPrivate, &kPublic}) {
        KeyObject key(*c);
        // DER puts bit 0 into the top bit of the first octet, so each byte is written reversed: 01
        // 80 03 becomes 80 01 c0. 18 bits in three octets leave 24 - 18 = 6 unused, and the length
        // 4 includes the octet holding that number.
        const uint8_t value[] = {0x01, 0x80, 0x03};
        ASSERT_EQ(key.Set(value, 18), 0u);
        EXPECT_EQ(EncodeBytes(key.Type()), FromHex("030406"
                                                   "80"
                                                   "01"
                                                   "c0"))
            << c->name;
    }
    KeyObject x(kPublicX);
    // The OCTET STRING key has no bit order to convert, so its bytes are written just as they were
    // given.
    const uint8_t value[] = {0x01, 0x80};
    ASSERT_EQ(x.Set(value, 16), 0u);
    EXPECT_EQ(EncodeBytes(x.Type()), FromHex("04020180"));
}

struct KeyDecodeCase {
    const char* what;
    const KeyClass* cls;
    // The element is built with a single length octet, which DER allows only up to 127. The
    // largest row, 100 bytes in a BIT STRING, writes 101.
    size_t contentBytes;  // value bytes of the element
    uint32_t rc;
};

class KeyDecodeTest : public ::testing::TestWithParam<KeyDecodeCase> {};

// A key that would not fit the caller's 76 bytes is refused on decode and
// not kept, so GetKey can never write past the array.
TEST_P(KeyDecodeTest, BoundsTheDecodedKey) {
    const KeyDecodeCase& c = GetParam();
    LiveObjectGuard live;
    KeyObject key(*c.cls);
    // A BIT STRING's content starts with the number of unused bits, 0 here, so its length is one
    // more than the number of key bytes.
    Bytes der = c.cls->bitString ? Bytes{0x03, static_cast<uint8_t>(c.contentBytes + 1), 0x00}
                                 : Bytes{0x04, static_cast<uint8_t>(c.contentBytes)};
    const Bytes value = Counting(c.contentBytes);
    der.insert(der.end(), value.begin(), value.end());
    ASSERT_EQ(DecodeAll(key.Type(), der), c.rc);

    uint8_t out[kKeyBytes];
    int32_t bits = -1;
    // GetKey succeeds after a refused decode too; the refusal shows only in the count of 0.
    ASSERT_EQ(key.Get(out, &bits), 0u);
    if (c.rc == 0) {
        EXPECT_EQ(bits, static_cast<int32_t>(8 * c.contentBytes));
        // The named-bit string holds each wire octet bit-reversed.
        Bytes held = value;
        if (c.cls->bitString)
            for (uint8_t& b : held) b = ReverseBits(b);
        EXPECT_EQ(Bytes(out, out + c.contentBytes), held);
        // Although the key is held with its bits reversed, encoding has to reverse them back and
        // give the same element.
        EXPECT_EQ(EncodeBytes(key.Type()), der);
    } else {
        EXPECT_EQ(bits, 0);
    }
}

// Each class has a row that just fits and one that does not. The BIT STRING row with 76 bytes has
// a length octet of 77, so the limit must apply to the key and not to the element's content.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecodeTest,
    ::testing::Values(KeyDecodeCase{"private_76_bytes", &kPrivate, 76, 0},
                      KeyDecodeCase{"private_77_bytes", &kPrivate, 77, QMK_E_SIZE},
                      KeyDecodeCase{"public_76_bytes", &kPublic, 76, 0},
                      KeyDecodeCase{"public_100_bytes", &kPublic, 100, QMK_E_SIZE},
                      KeyDecodeCase{"publicx_76_bytes", &kPublicX, 76, 0},
                      KeyDecodeCase{"publicx_77_bytes", &kPublicX, 77, QMK_E_SIZE}),
    CaseName);

// A BIT STRING key one bit over the bound (unused bits in the last octet).
TEST(DSTUKeys, DecodedBitCountIsBoundedNotTheByteCount) {
    LiveObjectGuard live;
    KeyObject key(kPublic);
    // The length 78 counts the 77 value octets and the octet for the unused bits. Only one bit of
    // the last value octet belongs to the key: 77 * 8 - 7 = 609.
    Bytes der = {0x03, 78, 0x07};  // 77 octets, 7 unused: 609 bits
    der.resize(der.size() + 77, 0x55);
    EXPECT_EQ(DecodeAll(key.Type(), der), QMK_E_SIZE);
    // The same object is used again, so this also shows that a refused decode does not keep a
    // later, fitting key from being accepted.
    der = {0x03, 77, 0x00};  // 76 octets: 608 bits
    der.resize(der.size() + 76, 0x55);
    EXPECT_EQ(DecodeAll(key.Type(), der), 0u);
}

TEST(DSTUKeys, InterfacesAndClassIds) {
    LiveObjectGuard live;
    struct Row {
        const KeyClass* cls;
        int32_t classId;
    };
    // Ties the three descriptions of each class together: its class id, the interface it answers
    // to, and the factory the other tests create it with.
    for (Row row : {Row{&kPrivate, QMK_CLSID_UAPrivateKey}, Row{&kPublic, QMK_CLSID_UAPublicKey},
                    Row{&kPublicX, QMK_CLSID_UAPublicKeyX}}) {
        SCOPED_TRACE(row.cls->name);
        void* out = nullptr;
        ASSERT_EQ(frame::CreateObject(row.classId, row.cls->iid, &out), 0u);
        auto* object = static_cast<IQmkInterface*>(out);
        void* same = nullptr;
        EXPECT_EQ(object->QueryInterface(QMK_IID_IQmkInterface, &same), 0u);
        // Asking for the base interface must give the very pointer that the key interface has, so
        // a host can compare pointers to recognise the object.
        EXPECT_EQ(same, out);
        static_cast<IQmkInterface*>(same)->Release();
        void* type = nullptr;
        ASSERT_EQ(object->QueryInterface(QMK_IID_IASN1Type, &type), 0u);
        QmkCreateFunction factory = nullptr;
        EXPECT_EQ(static_cast<IASN1Type*>(type)->GetFactory(&factory), 0u);
        // An object created by class id must report the same factory that the KeyClass row holds,
        // since a list or holder uses that factory to make further objects.
        EXPECT_EQ(factory, row.cls->create);
        // The variable starts with its own address, a value that is certainly not null, so the
        // check after Clone proves that the refusal wrote null into it.
        void* copy = &copy;
        EXPECT_EQ(static_cast<IASN1Type*>(type)->Clone(QMK_IID_IASN1Type, &copy), 9u);
        EXPECT_EQ(copy, nullptr);
        static_cast<IASN1Type*>(type)->Release();
        void* other = &other;
        // A key is encoded as a BIT STRING or an OCTET STRING but must not offer those interfaces.
        // The first refusal has to clear `other`; the second query starts from null and checks
        // only the code.
        EXPECT_EQ(object->QueryInterface(QMK_IID_IASN1BitString, &other), QMK_E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(object->QueryInterface(QMK_IID_IASN1OctetString, &other), QMK_E_NOINTERFACE);
        object->Release();
    }
    void* signature = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UASignature, QMK_IID_IUASignature, &signature), 0u);
    static_cast<IQmkInterface*>(signature)->Release();
}

// --- UASignature ----------------------------------------------------------------------

constexpr uint32_t kDSTUSig = 152, kRSASig = 600, kECSig = 152;

TEST(Signature, DSTUFormStartsAtTheFirstByte) {
    LiveObjectGuard live;
    Owned<UASignature> sig;
    const Bytes input = Counting(kDSTUSig);
    // 512 bits are 64 bytes. GetDSTU must put them at the front and clear the other 152 - 64 = 88.
    ASSERT_EQ(sig->SetDSTU(input.data(), 512), 0u);
    uint8_t out[kDSTUSig];
    std::memset(out, 0xEE, sizeof out);
    int32_t bits = 0;
    ASSERT_EQ(sig->GetDSTU(out, &bits), 0u);
    EXPECT_EQ(bits, 512);
    EXPECT_EQ(Bytes(out, out + 64), Bytes(input.begin(), input.begin() + 64));
    EXPECT_EQ(Bytes(out + 64, out + kDSTUSig), Bytes(88, 0));
    // The encoding holds only the 64 stored bytes after a two-octet header; the zeros belong to
    // the caller's array and are not part of the value.
    EXPECT_EQ(EncodeBytes(sig->Value()).size(), 2u + 64u);

    // 1216 bits fill the 152 bytes exactly. One bit more gives QMK_E_INVALIDARG, not the
    // QMK_E_SIZE that the key setters return for too many bits.
    EXPECT_EQ(sig->SetDSTU(input.data(), 1216), 0u);
    EXPECT_EQ(sig->SetDSTU(input.data(), 1217), QMK_E_INVALIDARG);
    EXPECT_EQ(sig->SetDSTU(input.data(), -1), QMK_E_INVALIDARG);
}

struct RSACase {
    const char* what;
    int32_t bits;
    uint32_t rc;
    // The bit count rounded up to whole bytes, so 2047 and 2048 bits both give 256; 0 in the
    // refused rows, where it is not used.
    uint32_t stored;
};

class SignatureRSATest : public ::testing::TestWithParam<RSACase> {};

// SetRSA is always given the full 600-byte array and takes the value from its end: for 2048 bits
// it skips 600 - 256 = 344 bytes and stores the rest.
TEST_P(SignatureRSATest, StoresTheLastBytes) {
    const RSACase& c = GetParam();
    LiveObjectGuard live;
    Owned<UASignature> sig;
    const Bytes input = Counting(kRSASig);
    ASSERT_EQ(sig->SetRSA(input.data(), c.bits), c.rc);
    if (c.rc != 0) return;
    const Bytes der = EncodeBytes(sig->Value());
    // Guards the iterator arithmetic below, which would step before the start of an encoding
    // shorter than the value.
    ASSERT_GE(der.size(), c.stored);
    EXPECT_EQ(Bytes(der.end() - c.stored, der.end()), Bytes(input.end() - c.stored, input.end()));
    uint8_t out[kRSASig];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(sig->GetRSA(out), 0u);
    // GetRSA aligns the value to the end of the array and must overwrite the 0xEE in front of it
    // with zeros, the opposite of GetDSTU, which fills behind the value.
    EXPECT_EQ(Bytes(out, out + kRSASig - c.stored), Bytes(kRSASig - c.stored, 0));
    EXPECT_EQ(Bytes(out + kRSASig - c.stored, out + kRSASig),
              Bytes(input.end() - c.stored, input.end()));
}

INSTANTIATE_TEST_SUITE_P(Signature, SignatureRSATest,
                         ::testing::Values(RSACase{"bits_2048", 2048, 0, 256},
                                           RSACase{"bits_2047", 2047, 0, 256},
                                           RSACase{"bits_4800", 4800, 0, 600},
                                           RSACase{"bits_4801", 4801, QMK_E_INVALIDARG, 0},
                                           RSACase{"bits_negative", -8, QMK_E_INVALIDARG, 0}),
                         CaseName);

TEST(Signature, ValuesLongerThanTheArrayGive259) {
    LiveObjectGuard live;
    Owned<UASignature> sig;
    const Bytes input = Counting(kRSASig);
    // The signature forms share one stored value, so bytes set as RSA can be asked for as DSTU.
    // 600 bytes do not fit the 152-byte array, and the getter returns an error.
    ASSERT_EQ(sig->SetRSA(input.data(), 4800), 0u);
    uint8_t dstu[kDSTUSig];
    int32_t bits = 0;
    EXPECT_EQ(sig->GetDSTU(dstu, &bits), QMK_E_ENCODING);

    // 0x0259 is 601, one byte more than GetRSA's array holds; 0x82 announces the two length
    // octets.
    Bytes der = {0x04, 0x82, 0x02, 0x59};  // 601 bytes
    der.resize(der.size() + 601, 0x11);
    // Unlike the key classes, a signature accepts a value of this size on decode and writes it
    // back unchanged; the limit is applied only when a getter has to fill a fixed array.
    ASSERT_EQ(DecodeAll(sig->Value(), der), 0u);
    EXPECT_EQ(EncodeBytes(sig->Value()), der);
    uint8_t rsa[kRSASig];
    EXPECT_EQ(sig->GetRSA(rsa), QMK_E_ENCODING);
}

TEST(Signature, ECDSAFormIsTheDerOfRAndS) {
    LiveObjectGuard live;
    Owned<UASignature> sig;
    uint8_t rs[kECSig] = {};
    // r takes bytes 0 to 75 and s bytes 76 to 151, both big-endian and aligned to the end of their
    // half, so these two are the lowest bytes.
    rs[75] = 0x01;   // r = 1
    rs[151] = 0x80;  // s = 0x80
    // A DER INTEGER is signed, so 0x80 needs a leading zero octet and s becomes 02 02 00 80. With
    // the three octets of r that makes 7 in the SEQUENCE and 9 in the OCTET STRING.
    ASSERT_EQ(sig->SetECDSA(rs), 0u);
    EXPECT_EQ(EncodeBytes(sig->Value()), FromHex("0409"
                                                 "3007"
                                                 "020101"
                                                 "02020080"));
    uint8_t out[kECSig];
    std::memset(out, 0xEE, sizeof out);
    // The getter drops that leading octet and pads both numbers with zeros to 76 bytes, so the
    // array must come back exactly as it was set.
    ASSERT_EQ(sig->GetECDSA(out), 0u);
    EXPECT_EQ(Bytes(out, out + kECSig), Bytes(rs, rs + kECSig));
}

struct StoredECCase {
    const char* what;
    std::string stored;  // hex of the OCTET STRING content
    // The result expected from GetECDSA; storing the bytes succeeds in each row, malformed or not.
    uint32_t rc;
};

class SignatureECDSADecodeTest : public ::testing::TestWithParam<StoredECCase> {};

TEST_P(SignatureECDSADecodeTest, PassesTheDecoderCode) {
    LiveObjectGuard live;
    Owned<UASignature> sig;
    const Bytes stored = FromHex(GetParam().stored);
    // SetDSTU stores bytes without looking at their structure, which makes it the way to place
    // malformed content under GetECDSA. For the empty row it gets a null pointer with 0 bits,
    // which it accepts.
    ASSERT_EQ(sig->SetDSTU(stored.empty() ? nullptr : stored.data(),
                           static_cast<int32_t>(8 * stored.size())),
              0u);
    uint8_t out[kECSig];
    EXPECT_EQ(sig->GetECDSA(out), GetParam().rc);
}

// The truncated row announces 6 content bytes but has 4, and gets QMK_E_HEADER; complete elements
// of the wrong shape get QMK_E_ENCODING. In the last row r has 0x4d = 77 bytes starting with 01,
// so no leading zero can be dropped to make it fit 76.
INSTANTIATE_TEST_SUITE_P(
    Signature, SignatureECDSADecodeTest,
    ::testing::Values(StoredECCase{"nothing_stored", "", QMK_E_NOVALUE},
                      StoredECCase{"one_integer_only", "3003020101", QMK_E_ENCODING},
                      StoredECCase{"octets_not_integers", "30060401010401 02", QMK_E_ENCODING},
                      StoredECCase{"truncated", "300602010102", QMK_E_HEADER},
                      StoredECCase{"bytes_after_the_sequence", "3006020101020101 00",
                                   QMK_E_ENCODING},
                      StoredECCase{"r_longer_than_76_bytes",
                                   "3052"
                                   "024d01" +
                                       std::string(2 * 76, 'a') + "020101",
                                   QMK_E_SIZE}),
    CaseName);

// --- National samples -----------------------------------------------------------------

// Decodes `der` into a new object of `create`, checks that it re-encodes byte
// for byte and returns the object's key (GetKey by slot) or nothing.
template <class T>
void ExpectRoundTrip(const Bytes& der, const char* what) {
    // ASSERT leaves only this helper, so after a failed decode the calling test still runs on to
    // its next check.
    Owned<T> value;
    ASSERT_EQ(DecodeAll(value->Value(), der), 0u) << what;
    EXPECT_EQ(EncodeBytes(value->Value()), der) << what;
}

TEST(DSTUSamples, CertificateKeysAndSignaturesReencode) {
    for (const char* name : {"samples/SELF_SIGNED1.cer", "samples/SELF_SIGNED_ENC1.cer"}) {
        SCOPED_TRACE(name);
        QMK_REQUIRE_SHARED(name);
        LiveObjectGuard live;
        const Bytes cert = *ReadFile(SharedPath(name));
        // Certificate { tbs { [0] version, serial, signature, issuer, validity,
        // subject, subjectPublicKeyInfo { algorithm, subjectPublicKey } } ... }
        std::optional<Element> spk = ElementAtPath(cert, {0, 6, 1});
        // Child 6 is the subjectPublicKeyInfo only when the version is written, as it counts as
        // child 0. The check for tag 0x03 catches a path that ended on something else.
        ASSERT_TRUE(spk && spk->tag == 0x03);
        const Bytes bitString = spk->Whole(cert);
        ExpectRoundTrip<UAPublicKey>(bitString, "subjectPublicKey as UAPublicKey");

        // The key is the OCTET STRING inside the BIT STRING.
        const Bytes inner(bitString.begin() + static_cast<long>(spk->header) + 1, bitString.end());
        // `inner` starts after the header and one more octet, the number of unused bits; what
        // remains is a complete OCTET STRING element.
        ExpectRoundTrip<UAPublicKeyX>(inner, "inner OCTET STRING as UAPublicKeyX");
        Owned<UAPublicKeyX> x;
        ASSERT_EQ(DecodeAll(x->Value(), inner), 0u);
        uint8_t key[kKeyBytes];
        int32_t bits = 0;
        ASSERT_EQ(x->GetKey(key, &bits), 0u);
        // Skipping two octets assumes a one-octet length. That holds for a key of at most 76
        // bytes, since the one-octet form reaches 127.
        const Bytes keyBytes(inner.begin() + 2, inner.end());
        EXPECT_EQ(bits, static_cast<int32_t>(8 * keyBytes.size()));
        EXPECT_EQ(Bytes(key, key + keyBytes.size()), keyBytes);

        // signatureValue BIT STRING { OCTET STRING { s || r } }
        std::optional<Element> sv = ElementAtPath(cert, {2});
        ASSERT_TRUE(sv && sv->tag == 0x03);
        const Bytes sigBits = sv->Whole(cert);
        // Cut in the same way as the key: the header and the unused-bits octet are dropped,
        // leaving the OCTET STRING that UASignature decodes.
        const Bytes sigOctets(sigBits.begin() + static_cast<long>(sv->header) + 1, sigBits.end());
        ExpectRoundTrip<UASignature>(sigOctets, "signature OCTET STRING as UASignature");
        Owned<UASignature> sig;
        ASSERT_EQ(DecodeAll(sig->Value(), sigOctets), 0u);
        uint8_t dstu[kDSTUSig];
        int32_t dstuBits = 0;
        ASSERT_EQ(sig->GetDSTU(dstu, &dstuBits), 0u);
        // Taking off 2 for the header again relies on a one-octet length, so it fits only
        // signatures of at most 127 bytes.
        EXPECT_EQ(dstuBits, static_cast<int32_t>(8 * (sigOctets.size() - 2)));
        EXPECT_EQ(Bytes(dstu, dstu + sigOctets.size() - 2),
                  Bytes(sigOctets.begin() + 2, sigOctets.end()));

        // A key set from its bytes writes the same element again.
        Owned<UAPublicKeyX> rebuilt;
        // The count comes from GetKey, so this also shows that the getter's bytes and bits can be
        // passed straight back to the setter.
        ASSERT_EQ(rebuilt->SetKey(key, bits), 0u);
        EXPECT_EQ(EncodeBytes(rebuilt->Value()), inner);
    }
}

TEST(DSTUSamples, PrivateKeyOfTheContainerReencodes) {
    QMK_REQUIRE_SHARED("samples/PRIV1.cer");
    LiveObjectGuard live;
    const Bytes info = *ReadFile(SharedPath("samples/PRIV1.cer"));
    // PrivateKeyInfo { version, privateKeyAlgorithm, privateKey OCTET STRING, [0] }
    std::optional<Element> pk = ElementAtPath(info, {2});
    ASSERT_TRUE(pk && pk->tag == 0x04);
    const Bytes octets = pk->Whole(info);
    const Bytes key = pk->Content(info);
    // Both SetKey and the `out` array below are limited to 76 bytes, so a longer sample key has to
    // stop the test here.
    ASSERT_LE(key.size(), kKeyBytes);

    // The key octets as a DSTU private-key value (BIT STRING) and back.
    Owned<UAPrivateKey> priv;
    ASSERT_EQ(priv->SetKey(key.data(), static_cast<int32_t>(8 * key.size())), 0u);
    const Bytes der = EncodeBytes(priv->Value());
    // The 3 extra octets are the tag, one length octet and the number of unused bits. One length
    // octet is enough because the content is at most 76 + 1 bytes.
    ASSERT_EQ(der.size(), key.size() + 3);
    Owned<UAPrivateKey> decoded;
    ASSERT_EQ(DecodeAll(decoded->Value(), der), 0u);
    EXPECT_EQ(EncodeBytes(decoded->Value()), der);
    uint8_t out[kKeyBytes];
    int32_t bits = 0;
    ASSERT_EQ(decoded->GetKey(out, &bits), 0u);
    EXPECT_EQ(bits, static_cast<int32_t>(8 * key.size()));
    // The bits are reversed on encoding and again on decoding, so the key must come back in its
    // original byte form.
    EXPECT_EQ(Bytes(out, out + key.size()), key);
    EXPECT_EQ(Bytes(out + key.size(), out + kKeyBytes), Bytes(kKeyBytes - key.size(), 0));

    // The container's own OCTET STRING form decodes and re-encodes unchanged.
    ExpectRoundTrip<UAPublicKeyX>(octets, "privateKey OCTET STRING");
}

}  // namespace
}  // namespace qmk::test
