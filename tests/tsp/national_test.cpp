// The national time-stamp classes: typed imprints, serials and names of the
// token info and the request, the request signature record signed and
// verified with DSTU 4145, the response with its token as a national
// ContentInfo, and tokens of openssl and of the library verified through
// the two test providers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "frame/root.h"
#include "national/params/algorithm_id.h"
#include "national/tsp/sign_data.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_signer.h"
#include "qmk/tsp.h"
#include "structures/oids.h"
#include "support/der_walk.h"
#include "support/openssl_keys.h"
#include "support/test_support.h"
#include "tsp/tsp_test_util.h"

namespace qmk::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCurveIndex = 6;  // the polynomial-basis curve of 257 bits
// DER pieces put together by hand: 30 0C opens the algorithm identifier, 06 0A an OID of 10 bytes
// (804 is written as 86 24, since 6 * 128 + 36 = 804), and 04 20 is the header of the 32-byte hash
// that must follow. The identifier has no parameters, as 0C is just the 2 + 10 bytes of the OID.
constexpr char kGostImprint[] = "300C060A2A8624020101010102010420";

// A failed creation is recorded but does not stop the test, because ASSERT macros cannot be used
// in a function that returns a value. The caller then holds an empty Ref.
template <class T>
Ref<T> Create(int32_t classId, int32_t iid) {
    void* made = nullptr;
    EXPECT_EQ(frame::CreateObject(classId, iid, &made), QMK_OK);
    return Ref<T>(static_cast<T*>(made));
}

// Copies the encoding into a vector and frees the library's buffer at once, so callers have
// nothing to release. The buffer starts as length 0 and null, which turns into an empty vector if
// Encode fails without touching it.
template <class T>
std::vector<uint8_t> Encoded(T* object) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(object->Encode(&out), QMK_OK);
    std::vector<uint8_t> der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

// Hands the result code back instead of checking it, so a test can expect either success or a
// certain error. The const_cast is there because ByteBuffer has a mutable data pointer.
template <class T>
uint32_t DecodeBytes(T* object, const std::vector<uint8_t>& der) {
    const ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    return object->Decode(&in);
}

// The search runs over hex digits and not over bytes, so a match may begin in the middle of a
// byte. Patterns therefore carry tags and lengths as well as values, and must use the same
// upper-case digits as ToHex.
bool Contains(const std::string& hex, const std::string& part) {
    return hex.find(part) != std::string::npos;
}

// Both providers registered, and a DSTU 4145 key on the 257-bit curve.
class TspNationalTest : public ::testing::Test {
protected:
    // Registers the providers first, then builds the parameters and a fresh key pair on the same
    // curve. The S-box that GetCurve fills in is kept for GostHash.
    void SetUp() override {
        frame::Module().national = national_.Csp();
        frame::Module().intl = intl_.Csp();
        params_ = Create<IUADSTU4145Params>(QMK_CLSID_UADSTU4145Params, QMK_IID_IUADSTU4145Params);
        ASSERT_EQ(params_->SetNamedCurve(1, kCurveIndex, nullptr), QMK_OK);
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        ASSERT_EQ(params_->GetCurve(&curve, &point, sbox_), QMK_OK);
        ASSERT_EQ(national_.GenerateKeyPair(&curve, &point, privateKey_, publicKey_), 0u);
    }
    // The module holds plain pointers into this fixture's provider members, so they are cleared
    // before those members are destroyed. The parameters object is released while both providers
    // are still registered.
    void TearDown() override {
        params_.Reset();
        frame::Module().national = nullptr;
        frame::Module().intl = nullptr;
    }

    // Asks the provider directly, with a start vector of 32 zero bytes and the S-box of the
    // fixture's parameters, so the expected hash does not come from the time-stamp classes under
    // test.
    std::vector<uint8_t> GostHash(const std::vector<uint8_t>& data) {
        std::vector<uint8_t> hash(32);
        const uint8_t start[32] = {};
        EXPECT_EQ(national_.Csp()->Hash(data.data(), static_cast<uint32_t>(data.size()), sbox_,
                                        start, hash.data()),
                  0u);
        return hash;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    LiveObjectGuard live_;
    testing::NationalProvider national_;
    testing::IntlProvider intl_;
    Ref<IUADSTU4145Params> params_;
    uint8_t sbox_[QMK_GOST_SBOX_BYTES] = {};
    uint8_t privateKey_[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t publicKey_[QMK_DSTU_FIELD_BYTES] = {};
};

// ---- Imprints, serials, names --------------------------------------------------

TEST_F(TspNationalTest, ImprintsOfTokenInfoAndRequestFollowTheHashTable) {
    auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
    auto request = Create<IUATSPRequest>(QMK_CLSID_UATSPRequest, QMK_IID_IUATSPRequest);
    uint8_t hash[64];
    // The bytes run from 1 to 64, so each position differs and a shortened or shifted copy shows
    // up in the comparisons below. One array serves all sizes: a 160-bit hash is its first 20
    // bytes.
    for (uint8_t i = 0; i < 64; ++i) hash[i] = static_cast<uint8_t>(i + 1);

    // GOST 34.311: kind 1 and SEQUENCE { SEQUENCE { 1.2.804.2.1.1.1.1.2.1 }, OCTET STRING }.
    ASSERT_EQ(stamp->SetImprintHashNational(hash), QMK_OK);
    ASSERT_EQ(request->SetImprintHashNational(hash), QMK_OK);
    int32_t kind = 0;
    ASSERT_EQ(stamp->GetImprintHashKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_TSP_HASH_GOST34311);
    // The outer length 0x30 is 48: 14 bytes of algorithm identifier plus 34 bytes of OCTET STRING,
    // which is a 2-byte header and the 32 hash bytes.
    const std::string imprint = "3030" + std::string(kGostImprint) + ToHex(hash, 32);
    EXPECT_TRUE(Contains(ToHex(Encoded(request.Get())), imprint));
    uint8_t back[32] = {};
    ASSERT_EQ(stamp->GetImprintHashNational(back), QMK_OK);
    EXPECT_EQ(std::memcmp(back, hash, 32), 0);

    struct Case {
        int32_t bits;
        uint32_t rc;
        const char* oid;
    };
    // The SHA size in bits selects the identifier. 384 is refused even though SHA-384 exists,
    // because the setter takes just the four sizes marked QMK_OK here.
    const Case cases[] = {
        {160, QMK_OK, kOidSha1},          {224, QMK_OK, kOidSha224},
        {256, QMK_OK, kOidSha256},        {512, QMK_OK, kOidSha512},
        {384, QMK_E_INVALIDARG, nullptr}, {128, QMK_E_INVALIDARG, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ASSERT_EQ(stamp->SetImprintHash(hash, c.bits), c.rc);
        ASSERT_EQ(request->SetImprintHash(hash, c.bits), c.rc);
        // A refused size has nothing to read back.
        if (c.rc != QMK_OK) continue;
        ASSERT_EQ(request->GetImprintHashKind(&kind), QMK_OK);
        EXPECT_EQ(kind, QMK_TSP_HASH_SHA);
        uint8_t got[64] = {};
        int32_t bits = 0;
        ASSERT_EQ(stamp->GetImprintHash(got, &bits), QMK_OK);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(std::memcmp(got, hash, static_cast<size_t>(c.bits / 8)), 0);
        // The token info checks the identifier, the request only the length.
        EXPECT_EQ(stamp->GetImprintHashNational(back), QMK_E_ENCODING);
        // A SHA-256 hash has the 32 bytes of a GOST 34.311 hash, so the request hands it out,
        // while 160 bits give 20 bytes and fail. Callers that need to know the algorithm must ask
        // GetImprintHashKind.
        EXPECT_EQ(request->GetImprintHashNational(back), c.bits == 256 ? QMK_OK : QMK_E_ENCODING);
    }

    // An identifier outside the table (SHA-384) and a hash beyond 64 bytes.
    Ref<ITSPRequest> view;
    // SetImprintHash cannot produce these states, as it refuses 384 bits, so the test goes through
    // the untyped ITSPRequest view of the same object. The typed getters then have to cope with
    // values that their own setters never write.
    ASSERT_EQ(view.Query(request.Get(), QMK_IID_ITSPRequest), QMK_OK);
    Ref<IX509Algorithm> sha384;
    ASSERT_EQ(national::MakeAlgorithm(kOidSha384, false, &sha384), QMK_OK);
    ASSERT_EQ(view->SetHashAlgorithm(sha384.Get()), QMK_OK);
    EXPECT_EQ(request->GetImprintHashKind(&kind), QMK_E_ENCODING);
    // One byte more than the 64-byte buffer that GetImprintHash is given below, so the call must
    // fail instead of writing past its end.
    const std::vector<uint8_t> longHash(65, 0x11);
    ASSERT_EQ(view->SetHashedMessage(longHash.data(), 65), QMK_OK);
    uint8_t got[64] = {};
    int32_t bits = 0;
    EXPECT_EQ(request->GetImprintHash(got, &bits), QMK_E_ENCODING);
}

TEST_F(TspNationalTest, SerialAndTsaNameOfTokenInfo) {
    // This test creates QMK_CLSID_UATimeStamp2, while the others use QMK_CLSID_UATimeStamp; both
    // classes answer the same IUATimeStamp interface.
    auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp2, QMK_IID_IUATimeStamp);
    ASSERT_EQ(stamp->SetPolicy("1.2.804.2.1.1.1.2.3.1"), QMK_OK);
    uint8_t hash[32] = {};
    ASSERT_EQ(stamp->SetImprintHashNational(hash), QMK_OK);

    uint8_t serial[20] = {};
    // The serial is a 20-byte big-endian field aligned to the right, so this is the number 5.
    serial[19] = 0x05;
    ASSERT_EQ(stamp->SetSerialNumber(serial), QMK_OK);
    // Leading zeros are dropped on encoding: 20 bytes become 02 01 05. The imprint's hash is put
    // in front of the pattern because the serial number comes directly after the imprint in
    // TSTInfo.
    EXPECT_TRUE(Contains(ToHex(Encoded(stamp.Get())), ToHex(hash, 32) + "020105"));
    // The first byte starts as EE, so the comparison also proves that the getter writes the
    // leading zeros and not just the significant bytes.
    uint8_t back[20] = {0xEE};
    ASSERT_EQ(stamp->GetSerialNumber(back), QMK_OK);
    EXPECT_EQ(std::memcmp(back, serial, 20), 0);
    // A serial with its top bit set is written as a positive INTEGER.
    serial[0] = 0x80;
    ASSERT_EQ(stamp->SetSerialNumber(serial), QMK_OK);
    // The length 0x15 is 21: one 00 byte in front of the 20 serial bytes, without which the
    // leading 80 would make the INTEGER negative.
    EXPECT_TRUE(Contains(ToHex(Encoded(stamp.Get())), "02150080"));
    // The added 00 is removed again on reading, so the value still fits the caller's 20 bytes.
    ASSERT_EQ(stamp->GetSerialNumber(back), QMK_OK);
    EXPECT_EQ(std::memcmp(back, serial, 20), 0);

    int32_t type = 0, length = 0;
    char text[2048] = {};
    // A name that was never set is reported as absent, not as an empty text.
    EXPECT_EQ(stamp->GetTSAName(&type, text, &length), QMK_E_ABSENT);
    // "O=Тест;CN=TSA" in code page 1251.
    const char name[] = "O=\xD2\xE5\xF1\xF2;CN=TSA";
    ASSERT_EQ(stamp->SetTSAName(QMK_GENERAL_NAME_DIRECTORY, name), QMK_OK);
    // A null text asks for the type and length alone. The length leaves out the terminating zero:
    // 13 here, from 2 + 4 + 7 characters.
    ASSERT_EQ(stamp->GetTSAName(&type, nullptr, &length), QMK_OK);
    EXPECT_EQ(type, QMK_GENERAL_NAME_DIRECTORY);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(name)));
    ASSERT_EQ(stamp->GetTSAName(&type, text, &length), QMK_OK);
    EXPECT_STREQ(text, name);
    ASSERT_EQ(stamp->SetTSAName(QMK_GENERAL_NAME_URI, "http://tsa.example/"), QMK_OK);
    // The length still holds 13 from the call before, yet the full 19 characters of the URI come
    // back. It is an output and does not limit the copy, so the text buffer itself must be large
    // enough.
    ASSERT_EQ(stamp->GetTSAName(&type, text, &length), QMK_OK);
    EXPECT_EQ(type, QMK_GENERAL_NAME_URI);
    EXPECT_STREQ(text, "http://tsa.example/");

    // Type 8 takes a name object, which a text is not; texts beyond the
    // 2,048-character buffers are refused.
    EXPECT_EQ(stamp->SetTSAName(QMK_GENERAL_NAME_DIRECTORY_OBJECT, name), QMK_E_INVALIDARG);
    // 2,048 characters plus the terminating zero need 2,049 places, the first size that no longer
    // fits.
    const std::string longName(2048, 'a');
    EXPECT_EQ(stamp->SetTSAName(QMK_GENERAL_NAME_DNS, longName.c_str()), QMK_E_SIZE);
    // Both refused calls leave the earlier name in place; a setter that cleared the old value
    // before checking the new one would fail here.
    ASSERT_EQ(stamp->GetTSAName(&type, text, &length), QMK_OK);
    EXPECT_STREQ(text, "http://tsa.example/");
}

TEST_F(TspNationalTest, InterfacesAnswerTheirIdsAndTheBaseViews) {
    auto request = Create<IUATSPRequest>(QMK_CLSID_UATSPRequest, QMK_IID_IUATSPRequest);
    auto response = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
    auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
    // Starts as a non-null value, so the check after the failed query proves that the pointer was
    // set to null and not just left alone.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(stamp->QueryInterface(QMK_IID_ITSPStampInfo, &out), QMK_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(request->QueryInterface(QMK_IID_IUATimeStamp, &out), QMK_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(request->QueryInterface(QMK_IID_IUATSPRequestEx, &out), QMK_OK);
    EXPECT_EQ(out, static_cast<void*>(request.Get()));
    // Gives back the reference from the successful query, which sits in a raw pointer. The two
    // views queried below go into a Ref instead.
    request->Release();

    // Slot 3 of the ITSPRequest view is GetHashAlgorithm, of the
    // ITSPResponse view GetStatus.
    ASSERT_EQ(request->QueryInterface(QMK_IID_ITSPRequest, &out), QMK_OK);
    Ref<IQmkInterface> requestView(static_cast<IQmkInterface*>(out));
    // The temporary vector lives until the end of the call, which is as long as its data is
    // needed.
    ASSERT_EQ(request->SetImprintHash(std::vector<uint8_t>(20, 1).data(), 160), QMK_OK);
    IX509Algorithm* algorithm = nullptr;
    // Calls through the slot number and not through a C++ method, so the test fails if the order
    // of the interface's virtual methods changes, even when everything still compiles.
    ASSERT_EQ(CallSlot<uint32_t>(out, 3, &algorithm), QMK_OK);
    Ref<IX509Algorithm> held(algorithm);
    char oid[64] = {};
    int32_t size = sizeof oid;
    ASSERT_EQ(held->GetAlgorithmOID(oid, &size), QMK_OK);
    EXPECT_STREQ(oid, kOidSha1);

    // Set through the national interface and read through the base view below, which shows that
    // both work on the same state.
    ASSERT_EQ(response->SetStatus(QMK_TSP_WAITING, 0), QMK_OK);
    ASSERT_EQ(response->QueryInterface(QMK_IID_ITSPResponse, &out), QMK_OK);
    Ref<IQmkInterface> responseView(static_cast<IQmkInterface*>(out));
    int32_t status = -1;
    ASSERT_EQ(CallSlot<uint32_t>(out, 3, &status), QMK_OK);
    EXPECT_EQ(status, QMK_TSP_WAITING);
}

// Extensions of the national token info are UAExtension elements, found by
// their text or their registry code, written under [1] IMPLICIT.
TEST_F(TspNationalTest, TokenInfoExtensionsByTextAndCode) {
    auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
    ASSERT_EQ(stamp->SetPolicy("1.2.3"), QMK_OK);
    uint8_t hash[32] = {};
    ASSERT_EQ(stamp->SetImprintHashNational(hash), QMK_OK);
    uint8_t serial[20] = {1};
    ASSERT_EQ(stamp->SetSerialNumber(serial), QMK_OK);
    auto extension = Create<IUAExtension>(QMK_CLSID_UAExtension, QMK_IID_IUAExtension);
    Ref<IX509Extension> view;
    ASSERT_EQ(view.Query(extension.Get(), QMK_IID_IX509Extension), QMK_OK);
    ASSERT_EQ(view->SetExtnID("2.5.29.14"), QMK_OK);  // subjectKeyIdentifier
    // The value is itself DER, an OCTET STRING holding the single byte 2A. SetValueBytes takes
    // these inner bytes, and the encoding adds the outer OCTET STRING of the extension.
    const uint8_t value[] = {0x04, 0x01, 0x2A};
    const ByteBuffer bytes{sizeof value, const_cast<uint8_t*>(value)};
    ASSERT_EQ(extension->SetValueBytes(&bytes), QMK_OK);
    ASSERT_EQ(stamp->AddExtension(extension.Get()), QMK_OK);
    // Anything but an extension is refused.
    EXPECT_EQ(stamp->AddExtension(stamp.Get()), QMK_E_NOINTERFACE);

    int32_t index = -1, count = 0;
    ASSERT_EQ(stamp->GetExtensionCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(stamp->FindExtensionByCode(QMK_EXT_SUBJECT_KEY_ID, &index), QMK_OK);
    EXPECT_EQ(index, 0);
    // The lookup by text tells an identifier that is not in the list from a bad argument: it
    // reports absence.
    EXPECT_EQ(stamp->FindExtensionByOID("2.5.29.15", &index), QMK_E_ABSENT);
    const std::vector<uint8_t> der = Encoded(stamp.Get());
    EXPECT_TRUE(Contains(ToHex(der),
                         "A10C300A0603551D0E0403"
                         "04012A"))
        << ToHex(der);

    auto decoded = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
    ASSERT_EQ(DecodeBytes(decoded.Get(), der), QMK_OK);
    Ref<IUAExtension> found;
    // The code is not part of the encoding, so the decoded object has to derive it from the OID
    // again.
    ASSERT_EQ(decoded->GetExtensionByCode(QMK_EXT_SUBJECT_KEY_ID, found.Out()), QMK_OK);
    int32_t code = 0;
    ASSERT_EQ(found->GetCode(&code), QMK_OK);
    EXPECT_EQ(code, QMK_EXT_SUBJECT_KEY_ID);
    ASSERT_EQ(decoded->RemoveExtensionByCode(QMK_EXT_SUBJECT_KEY_ID), QMK_OK);
    EXPECT_EQ(decoded->RemoveExtensionByCode(QMK_EXT_SUBJECT_KEY_ID), QMK_E_ABSENT);
    // With the last extension gone the whole [1] field is left out; the OPTIONAL list is not
    // written as an empty one.
    EXPECT_FALSE(Contains(ToHex(Encoded(decoded.Get())), "A10C"));
}

// ---- The request signature -----------------------------------------------------

// Code 0x1214 has no registry row: the five slots act as for any such code.
TEST_F(TspNationalTest, RequestSignatureSlotsWithoutARegistryRow) {
    auto request = Create<IUATSPRequest>(QMK_CLSID_UATSPRequest, QMK_IID_IUATSPRequest);
    uint8_t hash[32] = {1, 2, 3};
    ASSERT_EQ(request->SetImprintHashNational(hash), QMK_OK);
    // Taken before the slots are called, to show afterwards that the refused calls changed no byte
    // of the request.
    const std::vector<uint8_t> before = Encoded(request.Get());
    national_.Log().SetRecording(true);
    uint8_t serial[20] = {};
    qmk_wchar_t issuer[64] = {};
    uint32_t issuerSize = 64;
    // Starts at -1, so the later check for 0 proves that HasRequestSignature wrote its answer.
    int32_t present = -1;
    struct Row {
        const char* slot;
        uint32_t rc;
        uint32_t expected;
    };
    // The calls run while this array is being initialized, in the order of the rows, so all five
    // are done before the loop compares a result. Asking whether a signature is present succeeds
    // with 0, while the other four refuse the code.
    const Row rows[] = {
        {"HasRequestSignature", request->HasRequestSignature(&present), QMK_OK},
        {"RemoveRequestSignature", request->RemoveRequestSignature(), QMK_E_INVALIDARG},
        {"SignRequest",
         request->SignRequest(privateKey_, 1, params_.Get(), u"CN=Requester", serial),
         QMK_E_INVALIDARG},
        {"VerifyRequestSignature", request->VerifyRequestSignature(publicKey_, 0, params_.Get()),
         QMK_E_INVALIDARG},
        {"GetRequestSigner", request->GetRequestSigner(issuer, &issuerSize, serial),
         QMK_E_INVALIDARG},
    };
    for (const Row& row : rows) EXPECT_EQ(row.rc, row.expected) << row.slot;
    EXPECT_EQ(present, 0);
    int32_t index = 0;
    // A code without a registry row is an invalid argument, unlike a known code whose extension is
    // not in the list, which gives QMK_E_ABSENT.
    EXPECT_EQ(request->FindExtensionByCode(QMK_EXT_TSP_REQUEST_SIGNATURE, &index),
              QMK_E_INVALIDARG);
    // Nothing was added, and nothing was signed.
    EXPECT_EQ(Encoded(request.Get()), before);
    // The arguments passed to SignRequest and VerifyRequestSignature included real keys, so an
    // empty log shows that the calls were refused before any cryptography.
    EXPECT_TRUE(national_.Log().Calls().empty()) << "the provider was asked";
}

TEST_F(TspNationalTest, SignDataSignsAndVerifiesTheBytesItIsGiven) {
    Ref<IUATSPSignData> record;
    // The record is made from its class factory directly, not through CreateObject and a class id
    // as the other objects of these tests are.
    ASSERT_EQ(record.Create(asn1::FactoryOf<national::UATSPSignData>(), QMK_IID_IUATSPSignData),
              QMK_OK);
    uint8_t serial[20] = {};
    serial[0] = 0x80;  // top bit set: stored with a leading 00
    serial[19] = 0x07;
    ASSERT_EQ(record->SetSigner(u"O=Test;CN=Requester", serial), QMK_OK);
    const std::vector<uint8_t> data = {0x30, 0x03, 0x04, 0x01, 0x55};
    ASSERT_EQ(record->Sign(data.data(), static_cast<uint32_t>(data.size()), privateKey_, 1,
                           params_.Get()),
              QMK_OK);
    EXPECT_EQ(record->Verify(data.data(), static_cast<uint32_t>(data.size()), publicKey_, 0,
                             params_.Get()),
              QMK_OK);
    std::vector<uint8_t> other = data;
    // Changes the last byte from 55 to 54. The record and key stay the same, so the failure can
    // come from the signed data alone.
    other[4] ^= 1;
    EXPECT_EQ(record->Verify(other.data(), static_cast<uint32_t>(other.size()), publicKey_, 0,
                             params_.Get()),
              QMK_E_PROVIDER);

    const std::vector<uint8_t> der = Encoded(record.Get());
    const std::string hex = ToHex(der);
    // The serial stays positive; the polynomial-basis identifier without
    // parameters; the signature BIT STRING holds an OCTET STRING of
    // 2 x ceil(L / 8) bytes.
    EXPECT_TRUE(Contains(hex, "0215008000000000000000000000000000000000000007")) << hex;
    // The OID 1.2.804.2.1.1.1.1.3.1.1 takes 11 bytes, and 0D is 13, its 2 + 11 bytes, which leaves
    // no room for parameters.
    EXPECT_TRUE(Contains(hex, "300D060B2A86240201010101030101")) << hex;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    ASSERT_EQ(params_->GetCurve(&curve, &point, nullptr), QMK_OK);
    // Rounds a length in bits up to whole bytes: 256 gives 32, and 257 gives 33. The signature is
    // two numbers of this size, one after the other.
    const uint32_t half = (point.L + 7) / 8;
    // Children are counted from 0: the issuer is 0, the serial 1, the algorithm identifier 2 and
    // the signature 3.
    auto signature = ElementAtPath(der, {3});
    ASSERT_TRUE(signature.has_value());
    // The 3 extra bytes are the BIT STRING's count of unused bits and the tag and length of the
    // inner OCTET STRING. With half = 32 the content is 67 bytes long and the inner length byte is
    // 64.
    ASSERT_EQ(signature->length, 3 + 2 * half);
    // The offset + 1 skips the count of unused bits, so this is the inner tag, and the next byte
    // is its one-byte length.
    EXPECT_EQ(der[signature->offset + signature->header + 1], 0x04);
    EXPECT_EQ(der[signature->offset + signature->header + 2], 2 * half);

    qmk_wchar_t issuer[64] = {};
    uint32_t size = 0;
    uint8_t back[20] = {};
    // The first call passes no buffers and gets the needed size; the second uses that size as the
    // capacity of the issuer buffer.
    ASSERT_EQ(record->GetSigner(nullptr, &size, nullptr), QMK_OK);
    ASSERT_EQ(record->GetSigner(issuer, &size, back), QMK_OK);
    EXPECT_EQ(std::u16string(issuer), u"O=Test;CN=Requester");
    EXPECT_EQ(std::memcmp(back, serial, 20), 0);

    // Decoded again (no provider state), it verifies; a longer identifier
    // is refused before anything is hashed.
    Ref<IUATSPSignData> again;
    ASSERT_EQ(again.Create(asn1::FactoryOf<national::UATSPSignData>(), QMK_IID_IUATSPSignData),
              QMK_OK);
    ASSERT_EQ(DecodeBytes(again.Get(), der), QMK_OK);
    EXPECT_EQ(again->Verify(data.data(), static_cast<uint32_t>(data.size()), publicKey_, 0,
                            params_.Get()),
              QMK_OK);
    // The same OID with one more arc, 12 bytes instead of 11. A comparison that looked at the
    // beginning only would accept it.
    const std::vector<uint8_t> longer = FromHex("300E060C2A8624020101010103010101");
    const std::vector<uint8_t> replaced = ReplaceElement(der, {2}, longer);
    ASSERT_EQ(DecodeBytes(again.Get(), replaced), QMK_OK);
    // The data, key and signature are those that verified a moment ago, so QMK_E_ENCODING instead
    // of QMK_E_PROVIDER shows that the identifier was the reason.
    EXPECT_EQ(again->Verify(data.data(), static_cast<uint32_t>(data.size()), publicKey_, 0,
                            params_.Get()),
              QMK_E_ENCODING);
}

// GetSigner reports what its reads give: a serial that does not fit the
// 20-byte field is an error, not 0 with other bytes.
TEST_F(TspNationalTest, SignDataGetSignerReportsASerialBeyondTwentyBytes) {
    Ref<IUATSPSignData> record;
    ASSERT_EQ(record.Create(asn1::FactoryOf<national::UATSPSignData>(), QMK_IID_IUATSPSignData),
              QMK_OK);
    uint8_t serial[20] = {};
    ASSERT_EQ(record->SetSigner(u"CN=R", serial), QMK_OK);
    // Any data would do here, and the 20 zero bytes of the serial are at hand; the test is about
    // reading the signer, and the signature just completes the record.
    ASSERT_EQ(record->Sign(serial, 20, privateKey_, 1, params_.Get()), QMK_OK);
    const std::vector<uint8_t> der = Encoded(record.Get());
    // Builds an INTEGER of 21 content bytes, one 01 and twenty 02. The leading 01 is part of the
    // number and not sign padding, so it cannot be dropped to make the value fit.
    std::vector<uint8_t> wide = FromHex("0215");
    wide.push_back(0x01);
    wide.insert(wide.end(), 20, 0x02);
    wide[1] = 21;
    const std::vector<uint8_t> longSerial = ReplaceElement(der, {1}, wide);
    ASSERT_EQ(DecodeBytes(record.Get(), longSerial), QMK_OK);
    qmk_wchar_t issuer[16] = {};
    // Ample room for the four characters of CN=R, so the expected error comes from the serial and
    // not from the issuer.
    uint32_t size = 16;
    uint8_t back[20] = {};
    EXPECT_EQ(record->GetSigner(issuer, &size, back), QMK_E_INVALIDARG);
    EXPECT_EQ(record->SetSigner(nullptr, serial), QMK_E_INVALIDARG);
}

// ---- Responses -----------------------------------------------------------------

TEST_F(TspNationalTest, ResponseStatusCarriesFailureBitsOnlyWhenNotGranted) {
    struct Case {
        int32_t status, failInfo;
        const char* statusInfo;
        int32_t readFailInfo;
    };
    // Bit n of failInfo is read as 1 << n. In 03 02 05 20 five bits are unused and 20 sets bit 2,
    // so 4 comes back. No bits at all are written as 03 02 07 00, a single zero bit. For a granted
    // status failInfo is neither written nor read, and the caller's -7 stays.
    const Case cases[] = {
        {QMK_TSP_REJECTION, QMK_TSP_FAIL_BAD_REQUEST,
         "3007020102"
         "03020520",
         4},
        {QMK_TSP_GRANTED, QMK_TSP_FAIL_BAD_REQUEST, "3003020100", -7},
        {QMK_TSP_GRANTED_WITH_MODS, 0,
         "3007020101"
         "03020700",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusInfo);
        auto response = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
        // Begins with a rejection that carries a failure bit, so the second call has to replace or
        // remove it. Otherwise the old bit would appear in the granted case.
        ASSERT_EQ(response->SetStatus(QMK_TSP_REJECTION, 1), QMK_OK);
        ASSERT_EQ(response->SetStatus(c.status, c.failInfo), QMK_OK);
        const std::vector<uint8_t> der = Encoded(response.Get());
        // Skips four hex digits, the tag and length of the response. What is left is the status
        // alone, as the response has no token.
        EXPECT_EQ(ToHex(der).substr(4), c.statusInfo);
        auto decoded = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
        ASSERT_EQ(DecodeBytes(decoded.Get(), der), QMK_OK);
        int32_t status = -1, failInfo = -7;
        ASSERT_EQ(decoded->GetStatus(&status, &failInfo), QMK_OK);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(failInfo, c.readFailInfo);
    }
    // Status 1 without failInfo, as a TSA writes it.
    auto decoded = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
    // The missing field reads as 0 and overwrites the -1, while a granted status leaves the
    // caller's variable as it was.
    ASSERT_EQ(DecodeBytes(decoded.Get(), FromHex("30053003020101")), QMK_OK);
    int32_t status = -1, failInfo = -1;
    ASSERT_EQ(decoded->GetStatus(&status, &failInfo), QMK_OK);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(failInfo, 0);
    // A token must be a ContentInfo.
    auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
    EXPECT_EQ(decoded->SetTimeStampToken(stamp.Get()), QMK_E_NOINTERFACE);
    int32_t present = -1;
    // The object refused above must not be kept, not even in part: the response still reports no
    // token.
    ASSERT_EQ(decoded->HasTimeStampToken(&present), QMK_OK);
    EXPECT_EQ(present, 0);
}

// A token built and signed by the library with DSTU 4145: TSTInfo in a
// national SignedData in a ContentInfo, in a response; decoded again it
// verifies through the national provider, tampered it gives 10.
TEST_F(TspNationalTest, LibraryTokenSignedWithDstuVerifiesAndTamperedFails) {
    const std::vector<uint8_t> document = {'d', 'o', 'c'};
    const std::vector<uint8_t> imprint = GostHash(document);
    auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
    ASSERT_EQ(stamp->SetPolicy("1.2.804.2.1.1.1.2.3.1"), QMK_OK);
    ASSERT_EQ(stamp->SetImprintHashNational(imprint.data()), QMK_OK);
    uint8_t serial[20] = {};
    serial[19] = 0x2A;
    ASSERT_EQ(stamp->SetSerialNumber(serial), QMK_OK);
    // The third field is the day of the week (6, Saturday) and the fourth the day of the month, as
    // SYSTEMTIME orders them.
    const SYSTEMTIME at{2026, 12, 6, 26, 20, 15, 30, 0};
    ASSERT_EQ(stamp->SetGenTime(&at), QMK_OK);
    ASSERT_EQ(stamp->SetAccuracy(1, 0, 0), QMK_OK);
    const uint8_t nonce[] = {0x01, 0x02, 0x03};
    ASSERT_EQ(stamp->SetNonce(nonce, sizeof nonce), QMK_OK);
    ASSERT_EQ(stamp->SetTSAName(QMK_GENERAL_NAME_DIRECTORY, "O=Test;CN=National TSA"), QMK_OK);
    // These exact bytes are both signed and stored as the content below. Encoding the stamp anew
    // for one of the two would tie the signature to a second encoding.
    const std::vector<uint8_t> tstInfo = Encoded(stamp.Get());

    auto signer = Create<IUASignerInfo>(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo);
    // Names the signer by issuer text and serial. The token carries no certificate, so the checks
    // below pass the public key in directly.
    ASSERT_EQ(
        signer->SetSignerID(QMK_SIGNER_ID_ISSUER_TEXT, u"O=Test;CN=National TSA", serial, nullptr),
        QMK_OK);
    // The content type is one of the signed attributes of CMS, so it has to be set before the
    // signature is made, and it must match the type given to the SignedData below.
    ASSERT_EQ(signer->SetContentType(QMK_TSP_TSTINFO_TYPE), QMK_OK);
    const ByteBuffer content{static_cast<uint32_t>(tstInfo.size()),
                             const_cast<uint8_t*>(tstInfo.data())};
    ASSERT_EQ(signer->HashAndSignNational(&content, privateKey_, 1, params_.Get()), QMK_OK);
    auto data = Create<IUASignedData>(QMK_CLSID_UASignedData, QMK_IID_IUASignedData);
    ASSERT_EQ(data->SetContentType(QMK_TSP_TSTINFO_TYPE), QMK_OK);
    ASSERT_EQ(data->SetContent(&content), QMK_OK);
    ASSERT_EQ(data->AddDigestAlgorithm(kOidGost34311), QMK_OK);
    ASSERT_EQ(data->AddSignerInfo(signer.Get()), QMK_OK);
    auto token = Create<IUAContentInfo>(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo);
    ASSERT_EQ(token->SetContentType(kOidCmsSignedData), QMK_OK);
    // The token is put together from the inside out, each layer filled before the next one takes
    // it: signer, SignedData, ContentInfo, response.
    ASSERT_EQ(token->SetContentFromType(data.Get()), QMK_OK);
    auto response = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
    ASSERT_EQ(response->SetStatus(QMK_TSP_GRANTED, 0), QMK_OK);
    ASSERT_EQ(response->SetTimeStampToken(token.Get()), QMK_OK);
    const std::vector<uint8_t> der = Encoded(response.Get());

    // Verifies the response's token over its TSTInfo; the TSTInfo's imprint
    // is the document's.
    auto verify = [&](const std::vector<uint8_t>& bytes) {
        auto decoded = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
        uint32_t rc = DecodeBytes(decoded.Get(), bytes);
        if (rc != QMK_OK) return rc;
        Ref<IUAContentInfo> held;
        rc = decoded->GetTimeStampToken(held.Out());
        Ref<IUASignedData> signedData;
        if (rc == QMK_OK)
            rc =
                held->GetContentAs(QMK_CLSID_UASignedData, QMK_IID_IUASignedData, signedData.Out());
        ByteBuffer inner{0, nullptr};
        if (rc == QMK_OK) rc = signedData->GetContent(&inner);
        // The copy keeps the content as it stands in the token; the signature is later checked
        // over these bytes and not over a new encoding of the decoded stamp.
        const std::vector<uint8_t> info(inner.data, inner.data + inner.length);
        frame::FreeBuffer(&inner);
        Ref<IUATimeStamp> readStamp;
        if (rc == QMK_OK) {
            readStamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
            rc = DecodeBytes(readStamp.Get(), info);
        }
        uint8_t hash[32] = {};
        if (rc == QMK_OK) rc = readStamp->GetImprintHashNational(hash);
        EXPECT_EQ(std::vector<uint8_t>(hash, hash + 32), imprint);
        Ref<IUASignerInfo> readSigner;
        if (rc == QMK_OK) rc = signedData->GetSignerInfo(0, readSigner.Out());
        const ByteBuffer whole{static_cast<uint32_t>(info.size()),
                               const_cast<uint8_t*>(info.data())};
        if (rc == QMK_OK)
            rc = readSigner->HashAndVerifyNational(&whole, publicKey_, 0, params_.Get());
        return rc;
    };
    EXPECT_EQ(verify(der), QMK_OK);
    std::vector<uint8_t> tampered = der;
    const std::vector<uint8_t> name = {'N', 'a', 't', 'i', 'o', 'n', 'a', 'l'};
    // The name occurs again in the signer's issuer, but SignedData stores the content before the
    // signer infos, so the first match lies in the TSTInfo. Changing N to n keeps all lengths, so
    // the DER still decodes and the imprint still matches.
    auto at2 = std::search(tampered.begin(), tampered.end(), name.begin(), name.end());
    ASSERT_NE(at2, tampered.end());
    *at2 = 'n';  // inside the signed TSTInfo
    EXPECT_EQ(verify(tampered), QMK_E_PROVIDER);
}

// ---- Tokens of openssl ---------------------------------------------------------

class TspOpensslTokenTest : public TspNationalTest {
protected:
    // The two authorities are made once and shared by all tests of the suite, so files written
    // into their directories need names that do not collide, such as q.tsq, ours.tsq and lib.tsq.
    static void SetUpTestSuite() { tsas_ = OpensslTsaPair::Make("tsp-national"); }
    static void TearDownTestSuite() {
        delete tsas_;
        tsas_ = nullptr;
    }
    // Skipping returns before the base SetUp, so no provider is registered. TearDown still runs
    // after a skip and then just resets an empty Ref and null pointers.
    void SetUp() override {
        if (tsas_ == nullptr)
            GTEST_SKIP() << "openssl could not set up the time-stamping authority";
        TspNationalTest::SetUp();
    }

    static OpensslTsaPair* tsas_;
};

OpensslTsaPair* TspOpensslTokenTest::tsas_ = nullptr;

// The token's SignedData, its signer and the TSA certificate it carries,
// verified over the TSTInfo with the certificate's key (RSA or ECDSA).
uint32_t VerifyOpensslToken(IUAContentInfo* token, std::vector<uint8_t>* tstInfo) {
    Ref<IUASignedData> data;
    uint32_t rc = token->GetContentAs(QMK_CLSID_UASignedData, QMK_IID_IUASignedData, data.Out());
    char type[64] = {};
    int32_t size = sizeof type;
    if (rc == QMK_OK) rc = data->GetContentType(type, &size);
    EXPECT_STREQ(type, QMK_TSP_TSTINFO_TYPE);
    ByteBuffer inner{0, nullptr};
    if (rc == QMK_OK) rc = data->GetContent(&inner);
    // Filled before any verification, so the caller gets the content even when the signature turns
    // out wrong. If an earlier step failed, it becomes empty.
    tstInfo->assign(inner.data, inner.data + inner.length);
    frame::FreeBuffer(&inner);
    Ref<IUASignerInfo> signer;
    Ref<IUACertificate> certificate;
    if (rc == QMK_OK) rc = data->GetSignerInfo(0, signer.Out());
    // Needs a token that carries its certificate, so requests to the authority must ask for it,
    // with -cert or SetCertReq(1).
    if (rc == QMK_OK) rc = data->GetCertificate(0, certificate.Out());
    int32_t kind = 0;
    if (rc == QMK_OK) rc = certificate->GetPublicKeyAlgorithmKind(&kind);
    if (rc != QMK_OK) return rc;
    const ByteBuffer whole{static_cast<uint32_t>(tstInfo->size()), tstInfo->data()};
    // Every other kind is treated as an elliptic-curve key; a certificate that has none ends with
    // the error of the query or of the key read below.
    if (kind == QMK_KIND_RSA) {
        RSAPublicKeyBlock key{};
        RSACallRecord record{};
        rc = certificate->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&key), &record);
        return rc != QMK_OK ? rc
                            : signer->HashAndVerifyRSA(
                                  &whole, reinterpret_cast<const uint8_t*>(&key), 0, &record);
    }
    Ref<IUACertificateEC> ec;
    rc = ec.Query(certificate.Get(), QMK_IID_IUACertificateEC);
    uint8_t key[QMK_EC_POINT_BYTES] = {};
    ECDSACallRecord record{};
    // The certificate supplies the curve along with the point, and both go to the verification
    // together. The rest of the record stays zero.
    if (rc == QMK_OK) rc = ec->GetECPublicKey(key, &record.curve);
    return rc != QMK_OK ? rc : signer->HashAndVerifyECDSA(&whole, key, 0, &record);
}

TEST_F(TspOpensslTokenTest, OpensslTokensVerifyAsSignedDataThroughTheIntlProvider) {
    for (OpensslTsa* tsa : {&tsas_->rsa, &tsas_->ec}) {
        SCOPED_TRACE(tsa->Dir());
        // The -cert option asks the authority to put its certificate into the token, where
        // VerifyOpensslToken looks for it.
        tsa->Query("q.tsq", "-sha256 -cert");
        const std::vector<uint8_t> der = tsa->Reply("q.tsq", "r.tsr");
        auto response = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
        ASSERT_EQ(DecodeBytes(response.Get(), der), QMK_OK);
        // The encoding has to give back openssl's reply byte for byte, which proves that decoding
        // loses nothing and changes no length form.
        EXPECT_EQ(Encoded(response.Get()), der);
        Ref<IUAContentInfo> token;
        ASSERT_EQ(response->GetTimeStampToken(token.Out()), QMK_OK);
        std::vector<uint8_t> tstInfo;
        EXPECT_EQ(VerifyOpensslToken(token.Get(), &tstInfo), QMK_OK);
        auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
        ASSERT_EQ(DecodeBytes(stamp.Get(), tstInfo), QMK_OK);
        EXPECT_EQ(Encoded(stamp.Get()), tstInfo);
        int32_t kind = 0;
        ASSERT_EQ(stamp->GetImprintHashKind(&kind), QMK_OK);
        EXPECT_EQ(kind, QMK_TSP_HASH_SHA);
        int32_t type = 0, length = 0;
        char name[2048] = {};
        ASSERT_EQ(stamp->GetTSAName(&type, name, &length), QMK_OK);
        EXPECT_NE(std::string(name).find("openssl tsa"), std::string::npos) << name;

        // A changed TSTInfo no longer verifies.
        std::vector<uint8_t> tampered = der;
        const std::string text = "openssl tsa";
        // The first match is the authority's name in the TSTInfo, as the certificates and signer
        // infos come later in SignedData. A change of case keeps the length.
        auto at = std::search(tampered.begin(), tampered.end(), text.begin(), text.end());
        ASSERT_NE(at, tampered.end());
        *at = 'O';
        auto changed = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
        // The tampered reply must still decode, so that the error expected below comes from the
        // signature check and not from the parser.
        ASSERT_EQ(DecodeBytes(changed.Get(), tampered), QMK_OK);
        Ref<IUAContentInfo> changedToken;
        ASSERT_EQ(changed->GetTimeStampToken(changedToken.Out()), QMK_OK);
        EXPECT_EQ(VerifyOpensslToken(changedToken.Get(), &tstInfo), QMK_E_PROVIDER);
    }
}

// A national request built by the library is answered by openssl, and the
// answer passes openssl's and the library's checks.
TEST_F(TspOpensslTokenTest, LibraryRequestAnsweredByOpensslPassesBothChecks) {
    auto request = Create<IUATSPRequest>(QMK_CLSID_UATSPRequest, QMK_IID_IUATSPRequest);
    std::vector<uint8_t> hash(32);
    const std::string document = "data to stamp\n";
    ASSERT_EQ(intl_.Csp()->Hash(reinterpret_cast<const uint8_t*>(document.data()),
                                static_cast<uint32_t>(document.size()), 256, hash.data()),
              0u);
    ASSERT_EQ(request->SetImprintHash(hash.data(), 256), QMK_OK);
    const uint8_t nonce[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    ASSERT_EQ(request->SetNonce(nonce, sizeof nonce), QMK_OK);
    ASSERT_EQ(request->SetPolicy(kTsaOtherPolicy), QMK_OK);
    // Without this the reply could come without a certificate, and VerifyOpensslToken would have
    // no key to check it with.
    ASSERT_EQ(request->SetCertReq(1), QMK_OK);
    ASSERT_TRUE(WriteFile(tsas_->rsa.Path("ours.tsq"), Encoded(request.Get())));
    // Binary mode keeps the newline as the one byte that was hashed. The stream is a temporary, so
    // the file is flushed and closed at the end of this statement, before openssl reads it.
    std::ofstream(tsas_->rsa.Path("data.txt"), std::ios::binary) << document;
    const std::vector<uint8_t> der = tsas_->rsa.Reply("ours.tsq", "ours.tsr");
    std::string out;
    // This run compares the reply with the request, including its nonce, while the next one hashes
    // the document itself. Error output is merged into the text so that a failure shows openssl's
    // reason.
    EXPECT_EQ(RunCommand("openssl ts -verify -in " + tsas_->rsa.Path("ours.tsr") + " -queryfile " +
                             tsas_->rsa.Path("ours.tsq") + " -CAfile " +
                             tsas_->rsa.Path("tsa.pem") + " 2>&1",
                         &out),
              0)
        << out;
    EXPECT_EQ(RunCommand("openssl ts -verify -in " + tsas_->rsa.Path("ours.tsr") + " -data " +
                             tsas_->rsa.Path("data.txt") + " -CAfile " +
                             tsas_->rsa.Path("tsa.pem") + " 2>&1",
                         &out),
              0)
        << out;

    auto response = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
    ASSERT_EQ(DecodeBytes(response.Get(), der), QMK_OK);
    Ref<IUAContentInfo> token;
    ASSERT_EQ(response->GetTimeStampToken(token.Out()), QMK_OK);
    std::vector<uint8_t> tstInfo;
    ASSERT_EQ(VerifyOpensslToken(token.Get(), &tstInfo), QMK_OK);
    auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
    ASSERT_EQ(DecodeBytes(stamp.Get(), tstInfo), QMK_OK);
    uint8_t got[64] = {};
    int32_t bits = 0;
    ASSERT_EQ(stamp->GetImprintHash(got, &bits), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(got, got + bits / 8), hash);
    uint8_t back[8] = {};
    uint32_t length = 0;
    // The last argument is the size of the field to fill. It equals the nonce's 5 bytes here, so
    // the value starts at back[0].
    ASSERT_EQ(stamp->GetNonce(back, &length, sizeof nonce), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(back, back + length),
              std::vector<uint8_t>(nonce, nonce + sizeof nonce));
    char policy[64] = {};
    int32_t size = sizeof policy;
    ASSERT_EQ(stamp->GetPolicy(policy, &size), QMK_OK);
    EXPECT_STREQ(policy, kTsaOtherPolicy);
}

// A token the library builds and signs with the openssl TSA's RSA key, with
// the ESS signing certificate openssl asks for, passes `openssl ts -verify`
// against openssl's own request.
TEST_F(TspOpensslTokenTest, LibraryRsaTokenPassesOpensslVerify) {
    OpensslTsa& tsa = tsas_->rsa;
    OpensslKey key;
    ASSERT_TRUE(LoadOpensslKey(tsa.Path("tsa.key"), &key));
    auto certificate = Create<IUACertificate>(QMK_CLSID_UACertificate, QMK_IID_IUACertificate);
    ASSERT_EQ(DecodeBytes(certificate.Get(), ReadFile(tsa.Path("tsa.der")).value_or(Bytes{})),
              QMK_OK);
    tsa.Query("lib.tsq", "-sha256 -cert -tspolicy 1.2.3.99.2");
    auto request = Create<IUATSPRequest>(QMK_CLSID_UATSPRequest, QMK_IID_IUATSPRequest);
    // The request is read back from openssl's file, so the policy, imprint and nonce copied into
    // the stamp below are the ones openssl will compare.
    ASSERT_EQ(DecodeBytes(request.Get(), ReadFile(tsa.Path("lib.tsq")).value_or(Bytes{})), QMK_OK);

    auto stamp = Create<IUATimeStamp>(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp);
    char policy[64] = {};
    int32_t size = sizeof policy;
    ASSERT_EQ(request->GetPolicy(policy, &size), QMK_OK);
    ASSERT_EQ(stamp->SetPolicy(policy), QMK_OK);
    uint8_t hash[64] = {};
    int32_t bits = 0;
    ASSERT_EQ(request->GetImprintHash(hash, &bits), QMK_OK);
    ASSERT_EQ(stamp->SetImprintHash(hash, bits), QMK_OK);
    uint8_t serial[20] = {};
    serial[19] = 0x77;
    ASSERT_EQ(stamp->SetSerialNumber(serial), QMK_OK);
    uint8_t nonce[16] = {};
    uint32_t length = 0;
    ASSERT_EQ(request->GetNonce(nonce, &length, sizeof nonce), QMK_OK);
    // GetNonce aligns the value to the right in the 16-byte field, so its first byte is at 16 -
    // length: a nonce of 8 bytes starts at nonce + 8.
    ASSERT_EQ(stamp->SetNonce(nonce + sizeof nonce - length, length), QMK_OK);
    ASSERT_EQ(stamp->SetAccuracy(0, 250, 0), QMK_OK);
    const std::vector<uint8_t> tstInfo = Encoded(stamp.Get());

    auto signer = Create<IUASignerInfo>(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo);
    Ref<IQmkInterface> issuer;
    // The issuer is taken as an object from the certificate and not written as text, so that the
    // signer id matches the name by which openssl looks up the signer's certificate.
    ASSERT_EQ(certificate->GetIssuerName(issuer.Out()), QMK_OK);
    uint8_t certSerial[20] = {};
    // This is the certificate's serial, which identifies the signer, and not the 0x77 given to the
    // token itself.
    ASSERT_EQ(certificate->GetSerialNumber(certSerial), QMK_OK);
    ASSERT_EQ(signer->SetSignerID(QMK_SIGNER_ID_ISSUER_OBJECT, issuer.Get(), certSerial, nullptr),
              QMK_OK);
    ASSERT_EQ(signer->SetContentType(QMK_TSP_TSTINFO_TYPE), QMK_OK);
    auto essCert = Create<IUASigningCertV2>(QMK_CLSID_UASigningCertV2, QMK_IID_IUASigningCertV2);
    uint8_t certHash[32] = {};
    ASSERT_EQ(essCert->HashCertificate(certificate.Get(), 256, certHash), QMK_OK);
    ASSERT_EQ(essCert->AddCertIDEx(certHash, 256, 1, issuer.Get(), certSerial), QMK_OK);
    // The attribute ties the signature to one certificate through its SHA-256 hash, issuer and
    // serial. It is a signed attribute and so has to be in place before HashAndSignRSA.
    ASSERT_EQ(signer->SetSigningCertificateV2(essCert.Get()), QMK_OK);
    const ByteBuffer content{static_cast<uint32_t>(tstInfo.size()),
                             const_cast<uint8_t*>(tstInfo.data())};
    // Holds the key size and the hash size in bits. The 256 has to agree with the SHA-256 listed
    // as digest algorithm in the SignedData below.
    const RSACallRecord record{key.rsaBits, 256};
    ASSERT_EQ(signer->HashAndSignRSA(&content, reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1,
                                     &record),
              QMK_OK);
    auto data = Create<IUASignedData>(QMK_CLSID_UASignedData, QMK_IID_IUASignedData);
    ASSERT_EQ(data->SetContentType(QMK_TSP_TSTINFO_TYPE), QMK_OK);
    ASSERT_EQ(data->SetContent(&content), QMK_OK);
    ASSERT_EQ(data->AddDigestAlgorithm(kOidSha256), QMK_OK);
    // openssl gets just the CA file on its command line, so it finds the signer's certificate
    // inside the token.
    ASSERT_EQ(data->AddCertificate(certificate.Get()), QMK_OK);
    ASSERT_EQ(data->AddSignerInfo(signer.Get()), QMK_OK);
    auto token = Create<IUAContentInfo>(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo);
    ASSERT_EQ(token->SetContentType(kOidCmsSignedData), QMK_OK);
    ASSERT_EQ(token->SetContentFromType(data.Get()), QMK_OK);
    auto response = Create<IUATSPResponse>(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse);
    ASSERT_EQ(response->SetStatus(QMK_TSP_GRANTED, 0), QMK_OK);
    ASSERT_EQ(response->SetTimeStampToken(token.Get()), QMK_OK);
    ASSERT_TRUE(WriteFile(tsa.Path("lib.tsr"), Encoded(response.Get())));

    std::string out;
    EXPECT_EQ(RunCommand("openssl ts -verify -in " + tsa.Path("lib.tsr") + " -queryfile " +
                             tsa.Path("lib.tsq") + " -CAfile " + tsa.Path("tsa.pem") + " 2>&1",
                         &out),
              0)
        << out;
    const std::string text = tsa.Text("reply", "lib.tsr");
    EXPECT_EQ(TextField(text, "Status"), "Granted.");
    // Confirms the units of SetAccuracy(0, 250, 0): 250 is FA in hex and stands for milliseconds.
    // The two zeros are left out of the encoding, which openssl prints as unspecified.
    EXPECT_EQ(TextField(text, "Accuracy"), "unspecified seconds, 0xFA millis, unspecified micros");
    // The library's own check of what it wrote.
    std::vector<uint8_t> readBack;
    EXPECT_EQ(VerifyOpensslToken(token.Get(), &readBack), QMK_OK);
    // The content that was verified is the TSTInfo that was signed, unchanged by the wrapping in
    // SignedData and ContentInfo.
    EXPECT_EQ(readBack, tstInfo);
}

}  // namespace
}  // namespace qmk::test
