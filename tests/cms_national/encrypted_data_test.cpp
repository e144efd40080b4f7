// The national password-encrypted data: PBES2 at once and streamed in
// pieces, the PKCS #12 Triple-DES and RC2-40 schemes against OpenSSL both
// ways (the encrypted safes of `openssl pkcs12` files, and OpenSSL opening
// what the library enciphers), refusals before the provider, iteration
// bounds of a file, and streams that are closed on every path.
#include "national/cms/encrypted_data.h"

#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/csp_access.h"
#include "frame/ref.h"
#include "national/params/algorithm_id.h"
#include "national/params/pbe_params.h"
#include "qmk/ids.h"
#include "structures/oids.h"
#include "structures/pkcs/pfx.h"
#include "structures/pkcs/safe_bags.h"
#include "support/asn1_test_util.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using Bytes = std::vector<uint8_t>;
namespace nslot = testing::uacsp_slot;
namespace islot = testing::intlcsp_slot;

// Checks password encryption of a CMS encrypted-data object by round trips and against OpenSSL's
// PKCS #12 code. The object keeps the algorithm with its parameters: encrypting records them, the
// test carries the ciphertext, and decrypting reads them back to choose the scheme. A stream has
// to be opened by an Init slot, fed by updates and ended by its final slot. The fixture supplies a
// national and an international provider, whose call logs, capability switches, injected failures
// and counts of open states show what reached them.
constexpr char kPassword[] = "secret";
// "secret" as UTF-8, the raw form the streamed slots take.
const Bytes kPasswordUtf8(kPassword, kPassword + 6);

// Byte i is i * 31 + 7 modulo 256, so the sequence starts 7, 38, 69 and repeats only after 256
// bytes. The same size gives the same bytes, which lets a test call it again for the expected
// plaintext.
Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}

// The buffer points into the vector, which must stay alive and unresized. Calls that encipher in
// place write through this view, so for those the vector itself must not be const.
ByteBuffer View(const Bytes& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// Takes a library buffer's bytes and frees it.
Bytes Take(ByteBuffer* buffer) {
    // The bytes must be copied before the buffer is freed.
    Bytes bytes(buffer->data, buffer->data + buffer->length);
    frame::FreeBuffer(buffer);
    return bytes;
}

Bytes DerOf(IUAType* object) {
    ByteBuffer out{};
    EXPECT_EQ(object->Encode(&out), QMK_OK);
    return Take(&out);
}

// A failure is recorded but does not stop the test, as this function returns a value and cannot
// use ASSERT.
Ref<UAEncryptedData> NewData() {
    Ref<UAEncryptedData> data;
    EXPECT_EQ(structures::MakeObject(&data), QMK_OK);
    return data;
}

std::string AlgorithmOID(UAEncryptedData& data) {
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(data.GetContentEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    char oid[kIdentifierTextSize] = {};
    // Without an algorithm the zeroed buffer is returned as an empty string, so the caller's
    // comparison fails instead of a null reference being used.
    if (algorithm) {
        EXPECT_EQ(ReadAlgorithmOID(algorithm.Get(), oid), QMK_OK);
    }
    return oid;
}

// The DER of the stored contentEncryptionAlgorithm.
Bytes AlgorithmDer(UAEncryptedData& data) {
    // The encoding is taken from the object's ASN.1 interface, so OpenSSL receives exactly the
    // identifier, salt and count that the library stored.
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(data.GetContentEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    Ref<IASN1Type> type;
    EXPECT_EQ(type.Query(algorithm.Get(), QMK_IID_IASN1Type), QMK_OK);
    return test::EncodeBytes(type.Get());
}

// ASSERT works here because the function returns void, but it leaves only this helper: the calling
// test goes on after a failure.
void SetAlgorithm(UAEncryptedData& data, const char* oid) {
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(MakeAlgorithm(oid, true, &algorithm), QMK_OK);
    ASSERT_EQ(data.SetContentEncryptionAlgorithm(algorithm.Get()), QMK_OK);
}

// The PKCS #12 salt and count of the stored algorithm.
void PKCS12Params(UAEncryptedData& data, Bytes* salt, int32_t* iterations) {
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(data.GetContentEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    Ref<IPKCS12PBEParams> params;
    ASSERT_EQ(algorithm->GetParametersAs(asn1::FactoryOf<structures::PKCS12PBEParams>(), 0,
                                         QMK_IID_IPKCS12PBEParams, params.Out()),
              QMK_OK);
    uint32_t length = 0;
    // The first call, with a null buffer, reports the salt's length; the second fills the vector
    // resized to it.
    ASSERT_EQ(params->GetSalt(nullptr, &length), QMK_OK);
    salt->resize(length);
    ASSERT_EQ(params->GetSalt(salt->data(), &length), QMK_OK);
    ASSERT_EQ(params->GetIterations(iterations), QMK_OK);
}

// OpenSSL's PKCS #12 cipher over `algorithmDer` (decrypt or encrypt), with
// the legacy provider for RC2.
Bytes OpensslPbeCrypt(const Bytes& algorithmDer, const Bytes& in, bool encrypt) {
    // A separate library context keeps the legacy provider out of the process-wide one. The
    // default provider is loaded by hand because OpenSSL no longer loads it automatically once
    // another provider has been loaded into a context.
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* def = OSSL_PROVIDER_load(ctx, "default");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(ctx, "legacy");
    // d2i_X509_ALGOR moves the pointer it is given past the bytes it has read, so it gets a copy.
    const unsigned char* p = algorithmDer.data();
    X509_ALGOR* algor = d2i_X509_ALGOR(nullptr, &p, static_cast<long>(algorithmDer.size()));
    Bytes out;
    unsigned char* data = nullptr;
    int length = 0;
    // If the algorithm does not parse or the cipher fails, out stays empty and the caller's
    // comparison fails. The password length -1 tells OpenSSL to take the string up to its
    // terminating zero.
    if (algor != nullptr &&
        PKCS12_pbe_crypt_ex(algor, kPassword, -1, in.data(), static_cast<int>(in.size()), &data,
                            &length, encrypt ? 1 : 0, ctx, nullptr) != nullptr)
        out.assign(data, data + length);
    // Both free calls accept null, so the failure path needs no branch. The providers are unloaded
    // before the context they belong to is freed.
    OPENSSL_free(data);
    X509_ALGOR_free(algor);
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    if (def != nullptr) OSSL_PROVIDER_unload(def);
    OSSL_LIB_CTX_free(ctx);
    return out;
}

// Googletest builds a new fixture object for each test, so switched-off capabilities, logs and
// injected failures do not carry over to the next one.
class EncryptedDataTest : public ::testing::Test {
protected:
    // Reads the provider's table at index 0 into a buffer of the fixed size QMK_GOST_SBOX_BYTES.
    // The PBES2 tests pass it in and can compare it with the one recorded in the parameters.
    Bytes DefaultSBox() {
        Bytes sbox(QMK_GOST_SBOX_BYTES);
        EXPECT_TRUE(UACSPParamsOf(national_->Csp())->GetDefaultSBox(0, sbox.data()));
        return sbox;
    }

    // These members outlive the local variables of a test body, so an object that still has a
    // stream open when it is released can close it while the provider exists.
    test::RegisteredNationalProvider national_;
    test::RegisteredIntlProvider intl_;
};

TEST_F(EncryptedDataTest, ClassRowAndInterfaces) {
    void* out = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAEncryptedData, QMK_IID_IUAEncryptedData, &out),
              QMK_OK);
    auto* data = static_cast<IUAEncryptedData*>(out);
    test::ExpectSameInterface(data, QMK_IID_IUAEncryptedData);
    void* cms = nullptr;
    // Each successful query is paired with a Release. That balance is what lets the last line of
    // the test expect a count of 0.
    EXPECT_EQ(data->QueryInterface(QMK_IID_ICMSEncryptedData, &cms), QMK_OK);
    static_cast<IQmkInterface*>(cms)->Release();
    void* asn = nullptr;
    EXPECT_EQ(data->QueryInterface(QMK_IID_IASN1Type, &asn), QMK_OK);
    test::ExpectFactory(asn, asn1::FactoryOf<UAEncryptedData>());
    test::ExpectCloneRefused(static_cast<IASN1Type*>(asn), QMK_IID_IASN1Type, QMK_E_NOTSUPPORTED);
    static_cast<IQmkInterface*>(asn)->Release();
    test::ExpectNoInterfaces(data, {QMK_IID_ICMSEnvelopedData, QMK_IID_IPKCS12PFX});
    EXPECT_EQ(data->Release(), 0u);
}

// The one-call PBES2 scheme: the algorithm it records and the plaintext
// back after an encoding and a decoding.
TEST_F(EncryptedDataTest, PBES2RecordsItsParametersAndRoundTripsThroughDer) {
    const Bytes sbox = DefaultSBox();
    const Bytes plain = Pattern(1000);
    // Encryption overwrites its buffer, so it works on a copy, and plain stays available for the
    // comparisons.
    Bytes cipher = plain;
    ByteBuffer inPlace = View(cipher);
    Ref<UAEncryptedData> data = NewData();
    ASSERT_EQ(data->SetContentType(kOidCmsData), QMK_OK);
    ASSERT_EQ(data->EncryptPBES2(sbox.data(), kPassword, &inPlace), QMK_OK);
    // The scheme adds no padding: 1000 bytes of plaintext stay 1000 bytes, which is what makes
    // enciphering in place possible.
    EXPECT_EQ(inPlace.length, plain.size());
    EXPECT_NE(cipher, plain);
    // The enciphered bytes are handed to the object in a step of their own, so that they become
    // part of the encoding below.
    ASSERT_EQ(data->SetEncryptedContent(&inPlace), QMK_OK);

    const Bytes der = DerOf(data.Get());
    // prf {HMAC-GOST 34.311, NULL} inside the key derivation.
    EXPECT_NE(test::ToHex(der).find("300E060A2A8624020101010101020500"), std::string::npos);
    // Decoding into a new object means that whatever decryption needs, apart from the password,
    // must have travelled in the DER.
    Ref<UAEncryptedData> read = NewData();
    ByteBuffer in = View(der);
    ASSERT_EQ(read->Decode(&in), QMK_OK);
    EXPECT_EQ(AlgorithmOID(*read.Get()), kOidPbes2);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(read->GetContentEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    Ref<IUAPBES2Params> params;
    ASSERT_EQ(algorithm->GetParametersAs(asn1::FactoryOf<UAPBES2Params>(), 0,
                                         QMK_IID_IUAPBES2Params, params.Out()),
              QMK_OK);
    // GetGOSTParams takes no capacity for the salt, so the buffer has to have the maximum size;
    // the length really used comes back in saltLength.
    uint8_t salt[QMK_PBE_SALT_MAX_BYTES] = {};
    int32_t saltLength = 0, iterations = 0;
    uint8_t iv[QMK_GOST_IV_BYTES] = {};
    Bytes recorded(QMK_GOST_SBOX_BYTES);
    ASSERT_EQ(params->GetGOSTParams(salt, &saltLength, &iterations, iv, recorded.data()), QMK_OK);
    EXPECT_EQ(saltLength, 32);
    EXPECT_EQ(iterations, 10000);
    EXPECT_EQ(recorded, sbox);

    ByteBuffer content{};
    ASSERT_EQ(read->GetEncryptedContent(&content), QMK_OK);
    // The same stored bytes are decrypted twice, with the right and the wrong password, so they
    // are held in a vector of their own while the plaintext arrives in a separate buffer.
    const Bytes stored = Take(&content);
    ByteBuffer storedView = View(stored);
    ByteBuffer out{};
    ASSERT_EQ(read->DecryptWithPassword(kPassword, &storedView, &out), QMK_OK);
    EXPECT_EQ(Take(&out), plain);
    // Nothing checks the deciphered bytes: another password gives others.
    ASSERT_EQ(read->DecryptWithPassword("wrong", &storedView, &out), QMK_OK);
    EXPECT_NE(Take(&out), plain);
    EXPECT_EQ(national_->OpenStates(), 0u);
}

// Streamed in pieces of 1, 7 and 4096 bytes both ways: the pieces join to
// what the one-call decryption reads, and a streamed decryption in pieces
// gives the plaintext back.
TEST_F(EncryptedDataTest, PBES2StreamedInPiecesRoundTrips) {
    const Bytes sbox = DefaultSBox();
    // The size is no multiple of 7 or 4096, so those runs end with a short piece: 1429 pieces of 7
    // leave 4 bytes, and two of 4096 leave 1815.
    const Bytes plain = Pattern(10007);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE(piece);
        Ref<UAEncryptedData> data = NewData();
        ASSERT_EQ(data->InitEncryptPBES2(sbox.data(), kPasswordUtf8.data(),
                                         static_cast<uint32_t>(kPasswordUtf8.size())),
                  QMK_OK);
        Bytes cipher;
        for (size_t at = 0; at < plain.size(); at += piece) {
            // The end is clamped, since the last step would otherwise run past the vector: for
            // pieces of 4096 the third begins at 8192 and would reach 12288.
            Bytes part(plain.begin() + at, plain.begin() + std::min(plain.size(), at + piece));
            ByteBuffer view = View(part);
            // The update enciphers in place through the view, so afterwards part itself holds the
            // ciphertext that is appended next.
            ASSERT_EQ(data->EncryptUpdate(&view), QMK_OK);
            cipher.insert(cipher.end(), part.begin(), part.end());
        }
        // The final slot returns no bytes, so the pieces collected so far must already be the
        // whole ciphertext, as long as the plaintext.
        ASSERT_EQ(data->EncryptFinal(), QMK_OK);
        ASSERT_EQ(cipher.size(), plain.size());

        ByteBuffer whole = View(cipher);
        ByteBuffer out{};
        // The one-call slot takes the password as a string and the streamed slots as raw UTF-8
        // bytes with a length. Getting the plaintext back shows that both forms lead to the same
        // key.
        ASSERT_EQ(data->DecryptWithPassword(kPassword, &whole, &out), QMK_OK);
        EXPECT_EQ(Take(&out), plain);

        // Decryption is given only the password: salt, count, initial vector and substitution
        // table come from the algorithm that the encrypting Init recorded in this object.
        ASSERT_EQ(data->InitDecryptPBES2(kPasswordUtf8.data(),
                                         static_cast<uint32_t>(kPasswordUtf8.size())),
                  QMK_OK);
        Bytes back;
        for (size_t at = 0; at < cipher.size(); at += piece) {
            Bytes part(cipher.begin() + at, cipher.begin() + std::min(cipher.size(), at + piece));
            ByteBuffer view = View(part);
            ASSERT_EQ(data->DecryptUpdate(&view), QMK_OK);
            back.insert(back.end(), part.begin(), part.end());
        }
        ASSERT_EQ(data->DecryptFinal(), QMK_OK);
        EXPECT_EQ(back, plain);
        EXPECT_EQ(national_->OpenStates(), 0u);
    }
}

struct PKCS12Row {
    const char* name;
    const char* oid;
    // Both slots take the password, an input that is left alone and an output buffer allocated by
    // the library, unlike the PBES2 encryption, which works in place.
    uint32_t (IUAEncryptedData::*encrypt)(const char*, const ByteBuffer*, ByteBuffer*);
    uint32_t (IUAEncryptedData::*decrypt)(const char*, const ByteBuffer*, ByteBuffer*);
};

const PKCS12Row kPKCS12Rows[] = {
    {"TripleDES", kOidPbeSha1TripleDes, &IUAEncryptedData::EncryptPKCS12TripleDES,
     &IUAEncryptedData::DecryptPKCS12TripleDES},
    {"RC2_40", kOidPbeSha1Rc2_40, &IUAEncryptedData::EncryptPKCS12RC2_40,
     &IUAEncryptedData::DecryptPKCS12RC2_40},
};

// What the library enciphers OpenSSL deciphers with the recorded
// algorithm, and what OpenSSL enciphers under it the library deciphers;
// 13 bytes become one padded 16-byte buffer.
TEST_F(EncryptedDataTest, PKCS12SchemesAgreeWithOpensslBothWays) {
    // Both ciphers have 8-byte blocks and always pad: 13 bytes grow by 3 to 16, and the 100 bytes
    // used further down grow by 4 to 104.
    const Bytes plain = Pattern(13);
    for (const PKCS12Row& row : kPKCS12Rows) {
        SCOPED_TRACE(row.name);
        Ref<UAEncryptedData> data = NewData();
        // The rows hold pointers to members of the interface, so they are called through an
        // interface pointer.
        IUAEncryptedData* slots = data.Get();
        ByteBuffer in = View(plain);
        ByteBuffer out{};
        ASSERT_EQ((slots->*row.encrypt)(kPassword, &in, &out), QMK_OK);
        const Bytes cipher = Take(&out);
        EXPECT_EQ(cipher.size(), 16u);
        EXPECT_EQ(AlgorithmOID(*data.Get()), row.oid);
        Bytes salt;
        int32_t iterations = 0;
        PKCS12Params(*data.Get(), &salt, &iterations);
        EXPECT_EQ(salt.size(), 8u);
        EXPECT_EQ(iterations, 10000);

        // OpenSSL is told nothing but the password and this encoding, so the salt and the count
        // must be recorded just as they were used.
        const Bytes algorithm = AlgorithmDer(*data.Get());
        EXPECT_EQ(OpensslPbeCrypt(algorithm, cipher, false), plain);

        const Bytes foreign = OpensslPbeCrypt(algorithm, Pattern(100), true);
        ASSERT_EQ(foreign.size(), 104u);
        ByteBuffer foreignView = View(foreign);
        // The slot named after the scheme and DecryptWithPassword, which finds the scheme from the
        // stored algorithm, must give the same plaintext from one unchanged input.
        ASSERT_EQ((slots->*row.decrypt)(kPassword, &foreignView, &out), QMK_OK);
        EXPECT_EQ(Take(&out), Pattern(100));
        ASSERT_EQ(data->DecryptWithPassword(kPassword, &foreignView, &out), QMK_OK);
        EXPECT_EQ(Take(&out), Pattern(100));
        EXPECT_EQ(foreignView.length, foreign.size()) << "the input is not changed";
    }
}

// The encrypted safes of files `openssl pkcs12 -export` writes (Triple-DES,
// and RC2-40 with -legacy) decipher to SafeContents holding the
// certificate.
TEST_F(EncryptedDataTest, OpensslPkcs12EncryptedSafesDecipher) {
    if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl command not available";
    const std::string dir = test::TempDir("encrypted-data-openssl");
    // The order matters, because later commands read files written by earlier ones: the key, the
    // certificate, its DER form, and then the two PKCS #12 files.
    const char* setup[] = {
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem",
        "openssl req -x509 -new -key ec.pem -subj /CN=encrypted -days 30 -out ec.crt",
        "openssl x509 -in ec.crt -outform DER -out ec.der",
        "openssl pkcs12 -export -in ec.crt -inkey ec.pem -passout pass:secret -keypbe "
        "PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out des3.p12",
        "openssl pkcs12 -export -legacy -in ec.crt -inkey ec.pem -passout pass:secret -out "
        "rc2.p12",
    };
    // Each command gets a shell of its own, so the change of directory has to be repeated. A
    // failing command ends the test, because the files read below would be missing.
    for (const char* command : setup)
        ASSERT_EQ(test::RunCommand("cd " + dir + " && " + command + " 2>/dev/null"), 0) << command;
    const Bytes cert = *test::ReadFile(dir + "/ec.der");
    for (const auto& [file, oid] : {std::pair{"des3.p12", kOidPbeSha1TripleDes},
                                    std::pair{"rc2.p12", kOidPbeSha1Rc2_40}}) {
        SCOPED_TRACE(file);
        test::Owned<structures::PKCS12PFX> pfx;
        ASSERT_EQ(test::DecodeAll(pfx->Value(), *test::ReadFile(dir + "/" + file)), QMK_OK);
        Ref<ICMSContentInfo> info;
        // The identifier is that of CMS encrypted data, and index 0 asks for the first part of
        // that type, which is where OpenSSL puts the enciphered certificate.
        ASSERT_EQ(pfx->GetContentInfoByType("1.2.840.113549.1.7.6", 0, info.Out()), QMK_OK);
        Ref<UAEncryptedData> data = NewData();
        ASSERT_EQ(info->DecodeContentInto(data->Value()), QMK_OK);
        EXPECT_EQ(AlgorithmOID(*data.Get()), oid);
        ByteBuffer content{};
        ASSERT_EQ(data->GetEncryptedContent(&content), QMK_OK);
        const Bytes cipher = Take(&content);
        ByteBuffer view = View(cipher);
        ByteBuffer out{};
        ASSERT_EQ(data->DecryptWithPassword(kPassword, &view, &out), QMK_OK);
        const Bytes plain = Take(&out);
        test::Owned<structures::PKCS12SafeContents> safe;
        ASSERT_EQ(test::DecodeAll(safe->Value(), plain), QMK_OK);
        // A certificate bag carries the certificate's DER unchanged inside an OCTET STRING, so a
        // plain search for those bytes finds it without unpacking the bag.
        EXPECT_NE(std::search(plain.begin(), plain.end(), cert.begin(), cert.end()), plain.end());
    }
}

// Refusals: the wrong stored algorithm gives 259 before any provider call,
// an empty password 2, and a provider without the capability 9.
TEST_F(EncryptedDataTest, RefusalsComeBeforeTheProvider) {
    const Bytes sbox = DefaultSBox();
    const Bytes bytes = Pattern(16);
    ByteBuffer in = View(bytes);
    ByteBuffer out{};
    Ref<UAEncryptedData> data = NewData();
    SetAlgorithm(*data.Get(), kOidPbeSha1TripleDes);
    // Recording begins after the substitution table has been fetched, so the empty logs checked
    // below speak for the refused calls alone.
    intl_->Log().SetRecording(true);
    national_->Log().SetRecording(true);
    EXPECT_EQ(data->DecryptPKCS12RC2_40(kPassword, &in, &out), QMK_E_ENCODING);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(data->InitDecryptPBES2(kPasswordUtf8.data(), 6), QMK_E_ENCODING);
    // PBKDF2 is a key derivation function and not an encryption scheme, so even the slot that
    // chooses by identifier has nothing to run.
    SetAlgorithm(*data.Get(), kOidPbkdf2);
    EXPECT_EQ(data->DecryptWithPassword(kPassword, &in, &out), QMK_E_ENCODING);
    EXPECT_EQ(data->DecryptPKCS12TripleDES(kPassword, &in, &out), QMK_E_ENCODING);
    EXPECT_TRUE(intl_->Log().Calls().empty());
    EXPECT_TRUE(national_->Log().Calls().empty());

    // The in-place slots get a copy of their own, which is compared with the constant original to
    // show that a refused call changes nothing.
    Bytes copy = bytes;
    ByteBuffer inPlace = View(copy);
    EXPECT_EQ(data->EncryptPBES2(sbox.data(), "", &inPlace), QMK_E_INVALIDARG);
    EXPECT_EQ(copy, bytes);

    national_->SetCapability(QMK_UACSP_CAP_PASSWORD, false);
    EXPECT_EQ(data->InitEncryptPBES2(sbox.data(), kPasswordUtf8.data(), 6), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(data->EncryptPBES2(sbox.data(), kPassword, &inPlace), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(copy, bytes);
    // The stored algorithm has to be PBES2 first; with the PBKDF2 identifier still in place the
    // calls would stop at QMK_E_ENCODING and never show the missing capability.
    SetAlgorithm(*data.Get(), kOidPbes2);
    EXPECT_EQ(data->InitDecryptPBES2(kPasswordUtf8.data(), 6), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(data->DecryptWithPassword(kPassword, &in, &out), QMK_E_NOTSUPPORTED);
    // The PKCS #12 schemes run on the international provider, so they have a capability switch
    // separate from the national one turned off above.
    intl_->SetCapability(QMK_INTLCSP_CAP_PASSWORD, false);
    EXPECT_EQ(data->EncryptPKCS12TripleDES(kPassword, &in, &out), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(data->EncryptUpdate(&inPlace), QMK_E_INVALIDARG) << "no stream is open";
    EXPECT_EQ(data->DecryptFinal(), QMK_E_INVALIDARG);
}

// Iteration counts read from a file are bounded before anything derives:
// a stored PKCS #12 count of 10,000,001 gives 259 with no provider call.
TEST_F(EncryptedDataTest, FileIterationCountsAreBounded) {
    const Bytes bytes = Pattern(16);
    ByteBuffer in = View(bytes);
    // One count is too high and the other, 0, too low, so both ends of the accepted range are
    // covered.
    for (int32_t iterations : {10000001, 0}) {
        SCOPED_TRACE(iterations);
        Ref<UAEncryptedData> data = NewData();
        Ref<structures::PKCS12PBEParams> params;
        ASSERT_EQ(structures::MakeObject(&params), QMK_OK);
        ASSERT_EQ(params->SetSalt(bytes.data(), 8), QMK_OK);
        // The parameter object itself accepts both counts, so the bound under test is the one
        // applied when decrypting.
        ASSERT_EQ(params->SetIterations(iterations), QMK_OK);
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(MakeAlgorithmWith(kOidPbeSha1TripleDes, params->Value(), &algorithm), QMK_OK);
        ASSERT_EQ(data->SetContentEncryptionAlgorithm(algorithm.Get()), QMK_OK);
        // The provider and its log are shared by both turns of the loop, so what the first one
        // left is cleared.
        intl_->Log().Clear();
        intl_->Log().SetRecording(true);
        ByteBuffer out{};
        EXPECT_EQ(data->DecryptWithPassword(kPassword, &in, &out), QMK_E_ENCODING);
        EXPECT_EQ(out.data, nullptr);
        EXPECT_TRUE(intl_->Log().CallsOf(islot::kDecryptPKCS12TDES).empty());
    }
}

// A stream is closed whatever way it ends: by its final slot, by a new
// opening, by the object's release, and after a failing update in the
// one-call slots.
TEST_F(EncryptedDataTest, StreamsAreClosedOnEveryPath) {
    const Bytes sbox = DefaultSBox();
    {
        Ref<UAEncryptedData> data = NewData();
        ASSERT_EQ(data->InitEncryptPBES2(sbox.data(), kPasswordUtf8.data(), 6), QMK_OK);
        ASSERT_EQ(national_->OpenStates(), 1u);
        // An object holds one stream at a time. Opening another closes the first, so the count
        // stays at 1 instead of reaching 2, and the same holds when the new stream is for
        // decryption.
        ASSERT_EQ(data->InitEncryptPBES2(sbox.data(), kPasswordUtf8.data(), 6), QMK_OK);
        EXPECT_EQ(national_->OpenStates(), 1u) << "the first stream is closed";
        ASSERT_EQ(data->InitDecryptPBES2(kPasswordUtf8.data(), 6), QMK_OK);
        EXPECT_EQ(national_->OpenStates(), 1u);
    }
    EXPECT_EQ(national_->OpenStates(), 0u) << "released with a stream open";

    Ref<UAEncryptedData> data = NewData();
    Bytes bytes = Pattern(32);
    ByteBuffer inPlace = View(bytes);
    // The failure strikes at the update, when the stream is already open, so the one-call slot has
    // to close it before it returns the error. It strikes once: the same call succeeds right
    // after.
    national_->Log().FailCall(nslot::kEncryptUpdate2, 1, 1);
    EXPECT_EQ(data->EncryptPBES2(sbox.data(), kPassword, &inPlace), QMK_E_PROVIDER);
    EXPECT_EQ(national_->OpenStates(), 0u);
    ASSERT_EQ(data->EncryptPBES2(sbox.data(), kPassword, &inPlace), QMK_OK);
    national_->Log().FailCall(nslot::kDecryptUpdate2, 1, 1);
    ByteBuffer out{};
    // A failure in the middle of decryption must neither leave a state open nor hand the caller a
    // buffer with part of the plaintext.
    EXPECT_EQ(data->DecryptWithPassword(kPassword, &inPlace, &out), QMK_E_PROVIDER);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(national_->OpenStates(), 0u);
    // Here the opening itself fails, so the object must not believe it has a stream: the final
    // slot is refused and no state remains.
    national_->Log().FailCall(nslot::kInitEncrypt2, 1, 1);
    EXPECT_EQ(data->InitEncryptPBES2(sbox.data(), kPasswordUtf8.data(), 6), QMK_E_PROVIDER);
    EXPECT_EQ(data->EncryptFinal(), QMK_E_INVALIDARG) << "nothing was opened";
    EXPECT_EQ(national_->OpenStates(), 0u);
}

}  // namespace
}  // namespace qmk::national
