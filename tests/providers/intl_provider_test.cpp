// The international test provider against OpenSSL's own command-line tools:
// signatures it makes verify with `openssl pkeyutl`, and the derivations,
// PKCS #12 schemes and ciphers give what `openssl kdf`, `mac` and `enc` give.
#include "providers/intl_provider.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <random>

#include "provider_test_util.h"

namespace qmk::test {
namespace {

using testing::IntlProvider;
using testing::ProviderInterface;
namespace slot = testing::intlcsp_slot;
namespace result = testing::intlcsp_result;

// The curve list test pins this index to OID 1.2.840.10045.3.1.7, so reordering the provider's
// list fails there and also changes which curves the ECDSA suite runs on.
constexpr uint32_t kP256 = 2;  // index of prime256v1 in the provider's curve list

// Turns the provider's digest size in bits into the name that pkeyutl takes after "digest:". 512
// has no case of its own: it falls to the default, as any unlisted size would, so callers must
// pass only sizes the provider supports.
const char* DigestName(uint32_t bits) {
    switch (bits) {
        case 160:
            return "sha1";
        case 224:
            return "sha224";
        case 256:
            return "sha256";
        case 384:
            return "sha384";
        default:
            return "sha512";
    }
}

// A public key in DER SubjectPublicKeyInfo form.
Bytes PublicKeyDer(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself, which is why it is released with
    // OPENSSL_free below. A result of zero or less means the encoding failed, and the caller then
    // gets an empty vector.
    int n = i2d_PUBKEY(key, &der);
    Bytes out;
    if (n > 0) out.assign(der, der + n);
    OPENSSL_free(der);
    // The function consumes the key. Callers pass the fresh result of RSAPublicKey or ECPublicKey
    // straight in and keep no pointer to it.
    EVP_PKEY_free(key);
    return out;
}

// The DER ECDSA-Sig-Value of r and s (76 bytes each, big-endian).
Bytes EcdsaDer(const uint8_t* rs) {
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes over both numbers, so ECDSA_SIG_free releases them as well. Going
    // through BIGNUM also strips the padding of the fixed fields: a 32-byte r has 44 leading zero
    // bytes in its 76, and the DER INTEGER must not carry them.
    ECDSA_SIG_set0(sig, BN_bin2bn(rs, 76, nullptr), BN_bin2bn(rs + 76, 76, nullptr));
    unsigned char* der = nullptr;
    int n = i2d_ECDSA_SIG(sig, &der);
    Bytes out(der, der + n);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    return out;
}

// The hex bytes `openssl kdf` or `openssl mac` printed.
Bytes PrintedBytes(const std::string& output) {
    std::istringstream in(output);
    std::string line, last;
    // Openssl() merges the error stream into the output, so a warning may come before the result;
    // keeping only the last non-empty line skips it. The kdf command separates its bytes with
    // colons and mac does not, so FromHex has to accept both forms.
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return FromHex(last);
}

// Gives each test a fresh provider, a working directory and a random generator with a fixed seed,
// so the random inputs repeat from run to run. Tests share file names such as hash.bin and
// sig.bin, so each must write a file before anything reads it.
class IntlProviderTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = TempDir("providers-intl"); }

    std::string File(const std::string& name) const { return dir_ + "/" + name; }

    // Runs an openssl command; its output (failing the test on a non-zero status).
    std::string Openssl(const std::string& args) {
        std::string output;
        // The error stream is merged in so that a failure shows what openssl complained about.
        // EXPECT is used because ASSERT cannot return from a function with a result; the test
        // therefore runs on after a failed command, and callers still check that the output files
        // exist.
        int status = RunCommand("openssl " + args + " 2>&1", &output);
        EXPECT_EQ(status, 0) << "openssl " << args << "\n" << output;
        return output;
    }

    // Reads an OpenSSL RSA key file into the library's private block.
    bool ReadRSAKey(const std::string& pem, RSAPrivateKeyBlock* block) {
        std::string der = File("key.der");
        Openssl("pkey -in " + pem + " -outform DER -out " + der);
        std::optional<Bytes> bytes = ReadFile(der);
        if (!bytes) return false;
        const unsigned char* p = bytes->data();
        EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(bytes->size()));
        if (key == nullptr) return false;
        // The order must match the field order of RSAPrivateKeyBlock, because the loop writes
        // entry i at byte 600 * i: the modulus at 0, the public exponent at 600, the coefficient
        // at 4200. Reordering either side would silently swap key parts.
        static const char* const names[] = {
            OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
            OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
            OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
            OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
        auto* fields = reinterpret_cast<uint8_t*>(block);
        bool ok = true;
        for (int i = 0; i < 8 && ok; ++i) {
            BIGNUM* bn = nullptr;
            // BN_bn2binpad fills from the left with zeros and returns the width, or -1 when the
            // number does not fit, so a key too large for the block ends the loop. The number is
            // freed on either outcome, since BN_free accepts null.
            ok = EVP_PKEY_get_bn_param(key, names[i], &bn) == 1 &&
                 BN_bn2binpad(bn, fields + 600 * i, 600) == 600;
            BN_free(bn);
        }
        EVP_PKEY_free(key);
        return ok;
    }

    IntlProvider provider_;
    // Initialised from provider_, so it must stay declared after it; members are constructed in
    // declaration order.
    IIntlCSP* csp_ = provider_.Csp();
    std::string dir_;
    std::mt19937 rng_{4242};
};

TEST_F(IntlProviderTest, HashesAtOnceAndInStepsAgree) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    uint8_t digest[64];
    // The well-known SHA-256 value of "abc" ties the provider to an outside result. The loop below
    // only compares the provider with itself.
    ASSERT_EQ(csp_->Hash(abc, 3, 256, digest), 0u);
    EXPECT_EQ(ToHex(digest, 32),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    Bytes data = RandomBytes(rng_, 1000);
    for (uint32_t bits : {160u, 224u, 256u, 384u, 512u}) {
        uint8_t once[64], stepped[64];
        ASSERT_EQ(csp_->Hash(data.data(), 1000, bits, once), 0u);
        uint64_t state = 0;
        ASSERT_EQ(csp_->HashInit(bits, &state), 0u);
        // The pieces 333 + 0 + 667 make up the same 1000 bytes as the single call. The empty
        // update in the middle must succeed and leave the running hash unchanged.
        ASSERT_EQ(csp_->HashUpdate(data.data(), 333, &state), 0u);
        ASSERT_EQ(csp_->HashUpdate(data.data() + 333, 0, &state), 0u);
        ASSERT_EQ(csp_->HashUpdate(data.data() + 333, 667, &state), 0u);
        ASSERT_EQ(csp_->HashFinal(stepped, &state), 0u);
        // HashFinal clears the caller's handle as well as closing the state, so a finished handle
        // cannot be mistaken for an open one.
        EXPECT_EQ(state, 0u);
        EXPECT_EQ(ToHex(once, bits / 8), ToHex(stepped, bits / 8)) << bits;
    }
    EXPECT_EQ(csp_->Hash(abc, 3, 200, digest), result::kBadArgument);
    // Every state opened in the loop must have been released by its HashFinal.
    EXPECT_EQ(provider_.OpenStates(), 0u);
}

TEST_F(IntlProviderTest, RsaSignaturesVerifyWithOpensslPkeyutl) {
    RSAPrivateKeyBlock priv;
    RSAPublicKeyBlock pub;
    ASSERT_TRUE(IntlProvider::GenerateRSAKey(2048, &priv, &pub));
    ASSERT_TRUE(WriteFile(File("rsa-pub.der"), PublicKeyDer(IntlProvider::RSAPublicKey(pub))));
    Bytes data = RandomBytes(rng_, 200);
    for (uint32_t bits : {160u, 224u, 256u, 384u, 512u}) {
        SCOPED_TRACE(bits);
        uint8_t hash[64], sig[600];
        ASSERT_EQ(csp_->Hash(data.data(), 200, bits, hash), 0u);
        // The record carries the key size and the hash size in bits; the provider works out the
        // signature length and the digest from it, as the calls take no lengths.
        RSACallRecord rec{2048, static_cast<int32_t>(bits)};
        ASSERT_EQ(csp_->SignRSA(hash, &rec, reinterpret_cast<const uint8_t*>(&priv), sig), 0u);
        // Signatures sit at the end of a 600-byte field. For 2048 bits that is 256 bytes after 600
        // - 256 = 344 zeros, and openssl is given only those last 256.
        EXPECT_TRUE(std::all_of(sig, sig + 344, [](uint8_t b) { return b == 0; }));
        ASSERT_TRUE(WriteFile(File("hash.bin"), Bytes(hash, hash + bits / 8)));
        ASSERT_TRUE(WriteFile(File("sig.bin"), Bytes(sig + 344, sig + 600)));
        // The input file holds the hash, not the data. The digest option makes pkeyutl expect the
        // matching DigestInfo prefix, so a signature made with the wrong algorithm identifier
        // would not verify.
        std::string out = Openssl("pkeyutl -verify -pubin -keyform DER -inkey " +
                                  File("rsa-pub.der") + " -in " + File("hash.bin") + " -sigfile " +
                                  File("sig.bin") + " -pkeyopt digest:" + DigestName(bits));
        EXPECT_NE(out.find("Verified Successfully"), std::string::npos) << out;
        EXPECT_EQ(csp_->VerifyRSA(hash, &rec, reinterpret_cast<const uint8_t*>(&pub), sig), 0u);
        // Flipping the lowest bit keeps the signature well formed and of the same length, so the
        // call has to answer kInvalid and not kBadArgument.
        sig[599] ^= 1;
        EXPECT_EQ(csp_->VerifyRSA(hash, &rec, reinterpret_cast<const uint8_t*>(&pub), sig),
                  result::kInvalid);
    }
}

TEST_F(IntlProviderTest, OpensslRsaSignatureAndEncryptionWorkThroughTheProvider) {
    // The opposite direction, with a key that OpenSSL made. At 1024 bits it also covers a second
    // size: signatures and encrypted keys are 128 bytes here.
    Openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + File("key.pem"));
    RSAPrivateKeyBlock priv{};
    ASSERT_TRUE(ReadRSAKey(File("key.pem"), &priv));
    RSAPublicKeyBlock pub{};
    std::memcpy(pub.modulus, priv.modulus, 600);
    std::memcpy(pub.publicExponent, priv.publicExponent, 600);

    Bytes hash = RandomBytes(rng_, 32);
    ASSERT_TRUE(WriteFile(File("hash.bin"), hash));
    Openssl("pkeyutl -sign -inkey " + File("key.pem") + " -in " + File("hash.bin") +
            " -pkeyopt digest:sha256 -out " + File("sig.bin"));
    std::optional<Bytes> sig = ReadFile(File("sig.bin"));
    ASSERT_TRUE(sig && sig->size() == 128);
    uint8_t field[600] = {};
    // Moves the 128 signature bytes to offset 472, the right-aligned place where VerifyRSA looks
    // for them; the zeroed field supplies the padding.
    std::memcpy(field + 600 - 128, sig->data(), 128);
    RSACallRecord rec{1024, 256};
    EXPECT_EQ(csp_->VerifyRSA(hash.data(), &rec, reinterpret_cast<const uint8_t*>(&pub), field),
              0u);

    // Key transport both ways.
    Bytes contentKey = RandomBytes(rng_, 24);
    ASSERT_TRUE(WriteFile(File("ck.bin"), contentKey));
    Openssl("pkeyutl -encrypt -inkey " + File("key.pem") + " -in " + File("ck.bin") + " -out " +
            File("ek.bin"));
    std::optional<Bytes> ek = ReadFile(File("ek.bin"));
    ASSERT_TRUE(ek && ek->size() == 128);
    // The length goes in as the size of the encrypted key, 128, and comes back as the size of the
    // content key, 24. Decryption happens in place, so the ciphertext in ek is gone afterwards.
    uint32_t length = 128;
    ASSERT_EQ(
        csp_->DecryptRSAKey(ek->data(), &length, &rec, reinterpret_cast<const uint8_t*>(&priv), 1),
        0u);
    EXPECT_EQ(Bytes(ek->data(), ek->data() + length), contentKey);

    uint8_t out[128];
    // Unlike a signature, the encrypted key fills just 128 bytes with no padding in front. PKCS #1
    // v1.5 encryption is randomised, so the result is checked by letting openssl decrypt it, not
    // by comparing ciphertexts.
    ASSERT_EQ(csp_->EncryptRSAKey(contentKey.data(), 24, &rec,
                                  reinterpret_cast<const uint8_t*>(&pub), out),
              0u);
    ASSERT_TRUE(WriteFile(File("ek2.bin"), Bytes(out, out + 128)));
    Openssl("pkeyutl -decrypt -inkey " + File("key.pem") + " -in " + File("ek2.bin") + " -out " +
            File("ck2.bin"));
    EXPECT_EQ(ReadFile(File("ck2.bin")), contentKey);
    // The record claims 2048 bits while the modulus has 1024, and the provider must reject the
    // mismatch.
    RSACallRecord wrongSize{2048, 256};
    EXPECT_EQ(csp_->EncryptRSAKey(contentKey.data(), 24, &wrongSize,
                                  reinterpret_cast<const uint8_t*>(&pub), out),
              result::kBadArgument);

    // The own key serves a null key, and gives the modulus.
    uint8_t modulus[600];
    // Has to run before SetOwnRSAKey: with neither a key argument nor an own key there is nothing
    // to serve, and the call reports kBadArgument.
    EXPECT_EQ(csp_->GetRSAModulus(nullptr, nullptr, modulus), result::kBadArgument);
    provider_.SetOwnRSAKey(priv);
    ASSERT_EQ(csp_->GetRSAModulus(nullptr, nullptr, modulus), 0u);
    EXPECT_EQ(ToHex(modulus, 600), ToHex(priv.modulus, 600));
    uint8_t own[600];
    ASSERT_EQ(csp_->SignRSA(hash.data(), &rec, nullptr, own), 0u);
    EXPECT_EQ(ToHex(own, 600), ToHex(field, 600)) << "PKCS #1 v1.5 signatures are deterministic";
    length = 128;
    // Reuses field, so it must come after the signature comparison above. The ciphertext is still
    // the one from the good EncryptRSAKey call, which relies on the rejected wrongSize call having
    // left out untouched.
    std::memcpy(field, out, 128);
    ASSERT_EQ(csp_->DecryptRSAKey(field, &length, &rec, nullptr, 0), 0u);
    EXPECT_EQ(Bytes(field, field + length), contentKey);
}

// Runs the fixture once for each curve index given to the instantiation below.
class IntlEcdsa : public IntlProviderTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(IntlEcdsa, SignaturesVerifyWithOpensslPkeyutl) {
    ECDSACallRecord ec{};
    // The curve interface returns non-zero for success, the reverse of the csp_ calls, where zero
    // means success. Hence ASSERT_NE here and ASSERT_EQ against 0u further down.
    ASSERT_NE(provider_.Curves()->GetCurve(GetParam(), &ec.curve), 0);
    ec.hashBits = 256;
    uint8_t priv[76], pub[152];
    ASSERT_TRUE(IntlProvider::GenerateECKey(ec.curve, priv, pub));
    ASSERT_TRUE(
        WriteFile(File("ec-pub.der"), PublicKeyDer(IntlProvider::ECPublicKey(ec.curve, pub))));
    Bytes hash = RandomBytes(rng_, 32);
    uint8_t rs[152];
    ASSERT_EQ(csp_->SignECDSA(256, hash.data(), &ec, priv, rs), 0u);
    ASSERT_TRUE(WriteFile(File("hash.bin"), hash));
    ASSERT_TRUE(WriteFile(File("sig.der"), EcdsaDer(rs)));
    // No digest option is given: an ECDSA signature does not encode the hash algorithm, so pkeyutl
    // verifies the 32 bytes as they are.
    std::string out = Openssl("pkeyutl -verify -pubin -keyform DER -inkey " + File("ec-pub.der") +
                              " -in " + File("hash.bin") + " -sigfile " + File("sig.der"));
    EXPECT_NE(out.find("Verified Successfully"), std::string::npos) << out;
    EXPECT_EQ(csp_->VerifyECDSA(256, hash.data(), &ec, pub, rs), 0u);
    // Changes the last byte of s, the second 76-byte half of the signature.
    rs[151] ^= 1;
    EXPECT_EQ(csp_->VerifyECDSA(256, hash.data(), &ec, pub, rs), result::kInvalid);
    provider_.SetOwnECKey(priv);
    // A null key selects the own key. The new signature is checked by verifying it with the same
    // public key, since ECDSA normally uses a fresh random number and two signatures of one hash
    // then differ.
    ASSERT_EQ(csp_->SignECDSA(256, hash.data(), &ec, nullptr, rs), 0u);
    EXPECT_EQ(csp_->VerifyECDSA(256, hash.data(), &ec, pub, rs), 0u);
}

// prime192v1, prime256v1, secp384r1, secp521r1, brainpoolP512r1.
INSTANTIATE_TEST_SUITE_P(Curves, IntlEcdsa, ::testing::Values(0u, kP256, 3u, 4u, 8u));

TEST_F(IntlProviderTest, OpensslEcdsaSignatureVerifiesThroughTheProvider) {
    Openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out " + File("ec.pem"));
    Openssl("pkey -in " + File("ec.pem") + " -pubout -outform DER -out " + File("ec-pub.der"));
    Bytes hash = RandomBytes(rng_, 48);
    ASSERT_TRUE(WriteFile(File("hash.bin"), hash));
    Openssl("pkeyutl -sign -inkey " + File("ec.pem") + " -in " + File("hash.bin") + " -out " +
            File("sig.der"));
    std::optional<Bytes> spki = ReadFile(File("ec-pub.der"));
    std::optional<Bytes> sigDer = ReadFile(File("sig.der"));
    ASSERT_TRUE(spki && sigDer);
    // The point is the content of the BIT STRING at the end of the SPKI.
    Der top;
    ASSERT_TRUE(ReadDer(spki->data(), spki->size(), &top));
    Der bits = Children(top).back();
    uint8_t pub[152] = {};
    // The first content byte of a BIT STRING counts its unused bits and is skipped. What remains
    // for P-384 is the uncompressed point, 1 + 48 + 48 = 97 bytes, which lands at offset 152 - 97
    // = 55 of the right-aligned field.
    std::memcpy(pub + 152 - (bits.length - 1), bits.content + 1, bits.length - 1);
    // d2i_ECDSA_SIG advances the pointer it is given, so it works on a copy.
    const unsigned char* p = sigDer->data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(sigDer->size()));
    ASSERT_NE(sig, nullptr);
    uint8_t rs[152];
    // The get0 calls lend numbers that still belong to sig, so both must be written out before it
    // is freed. Each 48-byte value is padded to 76 with leading zeros.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), rs, 76);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), rs + 76, 76);
    ECDSA_SIG_free(sig);
    // Starting from 99 and not 0 keeps a lookup that succeeds without setting the index from
    // passing as curve 0.
    uint32_t index = 99;
    ASSERT_NE(provider_.Curves()->FindCurve("1.3.132.0.34", &index), 0);
    ECDSACallRecord ec{};
    ASSERT_NE(provider_.Curves()->GetCurve(index, &ec.curve), 0);
    ec.hashBits = 384;
    EXPECT_EQ(csp_->VerifyECDSA(384, hash.data(), &ec, pub, rs), 0u);
}

TEST_F(IntlProviderTest, Pbkdf2MatchesOpensslKdf) {
    // The sizes reach different paths of the derivation. A 70-byte password is longer than the
    // 64-byte HMAC-SHA1 block and is hashed first, and a 24-byte key needs two 20-byte output
    // blocks, the second cut to 4 bytes.
    const struct {
        size_t passwordLength, saltLength;
        uint32_t iterations;
    } cases[] = {{8, 8, 1}, {20, 8, 2048}, {70, 16, 3}};
    for (const auto& c : cases) {
        Bytes password = RandomBytes(rng_, c.passwordLength),
              salt = RandomBytes(rng_, c.saltLength);
        Bytes expected = PrintedBytes(
            Openssl("kdf -keylen 24 -kdfopt digest:SHA1 -kdfopt hexpass:" + ToHex(password) +
                    " -kdfopt hexsalt:" + ToHex(salt) +
                    " -kdfopt iter:" + std::to_string(c.iterations) + " PBKDF2"));
        uint8_t key[24];
        ASSERT_EQ(csp_->DerivePBKDF2Key(password.data(), static_cast<uint32_t>(password.size()),
                                        salt.data(), static_cast<uint32_t>(salt.size()), 0,
                                        c.iterations, key),
                  0u);
        EXPECT_EQ(ToHex(key, 24), ToHex(expected));
    }
    uint8_t salt[8] = {}, key[24];
    // With the flag before the iteration count set to 1, the provider makes a salt and writes it
    // into the caller's buffer; the calls above pass 0 and use the salt given. A null password of
    // length zero is accepted.
    ASSERT_EQ(csp_->DerivePBKDF2Key(nullptr, 0, salt, 8, 1, 10, key), 0u);
    EXPECT_FALSE(std::all_of(salt, salt + 8, [](uint8_t b) { return b == 0; })) << "a new salt";
}

// The BMP form of "password" with its terminating zero, as the library passes it.
const Bytes kBmpPassword = FromHex("00700061007300730077006f007200640000");

TEST_F(IntlProviderTest, Pkcs12SchemesMatchOpensslKdfAndEnc) {
    Bytes salt = FromHex("0102030405060708");
    const uint32_t iterations = 2048;
    // The id chooses what PKCS #12 derives from the same password and salt: 1 gives the cipher
    // key, 2 the initialisation vector and 3 the MAC key.
    auto kdf = [&](int id, int length) {
        return PrintedBytes(Openssl("kdf -keylen " + std::to_string(length) +
                                    " -kdfopt digest:SHA1 -kdfopt hexpass:" + ToHex(kBmpPassword) +
                                    " -kdfopt hexsalt:" + ToHex(salt) +
                                    " -kdfopt iter:" + std::to_string(iterations) +
                                    " -kdfopt id:" + std::to_string(id) + " PKCS12KDF"));
    };
    for (bool rc2 : {false, true}) {
        SCOPED_TRACE(rc2 ? "RC2-40" : "Triple-DES");
        for (size_t length : {13u, 16u, 0u}) {
            Bytes plain = RandomBytes(rng_, length);
            ASSERT_TRUE(WriteFile(File("plain.bin"), plain));
            // RC2 lives in OpenSSL's legacy provider. Naming a provider turns off the automatic
            // loading of the default one, so both are listed.
            std::string cipher =
                rc2 ? "-rc2-40-cbc -provider legacy -provider default" : "-des-ede3-cbc";
            Openssl("enc " + cipher + " -K " + ToHex(kdf(1, rc2 ? 5 : 24)) + " -iv " +
                    ToHex(kdf(2, 8)) + " -in " + File("plain.bin") + " -out " + File("enc.bin"));
            std::optional<Bytes> expected = ReadFile(File("enc.bin"));
            ASSERT_TRUE(expected);

            // Padding always adds 1 to 8 bytes: 13 grows to 16, a full 16 grows to 24 and an empty
            // input becomes one block of 8.
            const uint32_t capacity = static_cast<uint32_t>(length / 8 * 8 + 8);
            Bytes buffer(capacity, 0);
            std::copy(plain.begin(), plain.end(), buffer.begin());
            uint32_t n = static_cast<uint32_t>(length);
            // The encrypting calls can write a new salt into this argument, so they get a copy.
            // Decryption uses the original, which also shows that flag 0 kept it.
            Bytes s = salt;
            uint32_t r =
                rc2 ? csp_->EncryptPKCS12RC2(buffer.data(), &n, capacity, 5, kBmpPassword.data(),
                                             18, s.data(), 8, 0, iterations)
                    : csp_->EncryptPKCS12TDES(buffer.data(), &n, capacity, kBmpPassword.data(), 18,
                                              s.data(), 8, 0, iterations);
            ASSERT_EQ(r, 0u);
            EXPECT_EQ(n, capacity);
            EXPECT_EQ(ToHex(buffer), ToHex(*expected));

            // Now n goes in as the ciphertext length and must come back as the plaintext length,
            // with the padding removed.
            r = rc2 ? csp_->DecryptPKCS12RC2(buffer.data(), &n, 5, kBmpPassword.data(), 18,
                                             salt.data(), 8, iterations)
                    : csp_->DecryptPKCS12TDES(buffer.data(), &n, kBmpPassword.data(), 18,
                                              salt.data(), 8, iterations);
            ASSERT_EQ(r, 0u);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), plain);
        }
    }
    uint8_t data[16] = {};
    uint32_t n = 9;
    // Nine bytes pad to 16, one more than the stated capacity of 15.
    EXPECT_EQ(csp_->EncryptPKCS12TDES(data, &n, 15, kBmpPassword.data(), 18, data, 8, 1, 1),
              result::kBadArgument)
        << "no room for the padding";
    // Here the capacity of 16 is enough, so only the key length of 16 bytes can cause the refusal.
    EXPECT_EQ(csp_->EncryptPKCS12RC2(data, &n, 16, 16, kBmpPassword.data(), 18, data, 8, 1, 1),
              result::kBadArgument)
        << "only 40-bit RC2";
}

TEST_F(IntlProviderTest, Pkcs12MacMatchesOpensslKdfAndMac) {
    Bytes data = RandomBytes(rng_, 300), salt = RandomBytes(rng_, 20);
    const uint32_t iterations = 1000;
    Bytes key = PrintedBytes(
        Openssl("kdf -keylen 20 -kdfopt digest:SHA1 -kdfopt hexpass:" + ToHex(kBmpPassword) +
                " -kdfopt hexsalt:" + ToHex(salt) + " -kdfopt iter:1000 -kdfopt id:3 PKCS12KDF"));
    ASSERT_TRUE(WriteFile(File("data.bin"), data));
    Bytes expected = PrintedBytes(Openssl("mac -digest SHA1 -macopt hexkey:" + ToHex(key) +
                                          " -in " + File("data.bin") + " HMAC"));
    uint8_t mac[20];
    Bytes s = salt;
    // The password length of 18 covers nine two-byte characters: the eight of "password" and the
    // terminating zero, which is part of the derivation.
    ASSERT_EQ(csp_->ComputePKCS12Mac(data.data(), 300, kBmpPassword.data(), 18, s.data(), 20, 0,
                                     iterations, mac),
              0u);
    EXPECT_EQ(ToHex(mac, 20), ToHex(expected));
    EXPECT_EQ(csp_->VerifyPKCS12Mac(data.data(), 300, kBmpPassword.data(), 18, salt.data(), 20,
                                    iterations, mac),
              0u);
    // Leaving out the two bytes of the terminating zero derives another MAC key, so the check
    // fails as a wrong password would, with kInvalid.
    EXPECT_EQ(csp_->VerifyPKCS12Mac(data.data(), 300, kBmpPassword.data(), 16, salt.data(), 20,
                                    iterations, mac),
              result::kInvalid);
}

TEST_F(IntlProviderTest, BlockCiphersMatchOpensslEncInPieces) {
    struct Case {
        const char* name;
        uint32_t keyBits;  // 0: Triple-DES
        const char* opensslName;
    };
    const Case cases[] = {{"tdes", 0, "des-ede3-cbc"},
                          {"aes128", 128, "aes-128-cbc"},
                          {"aes192", 192, "aes-192-cbc"},
                          {"aes256", 256, "aes-256-cbc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tdes = c.keyBits == 0;
        const size_t block = tdes ? 8 : 16;
        // Nine blocks are encrypted in place as 2 + 7, so the CBC chain has to carry over from one
        // update to the next. The copy in plain stays as the reference.
        Bytes plain = RandomBytes(rng_, block * 9), work = plain;
        uint8_t key[32], iv[16];
        uint64_t state = 0;
        // The provider generates the key and vector and writes them to these buffers; openssl is
        // given the same values later to reproduce the ciphertext.
        ASSERT_EQ(tdes ? csp_->GenerateKeyAndInitEncryptTDES(key, iv, 1, &state)
                       : csp_->GenerateKeyAndInitEncryptAES(key, c.keyBits, iv, 1, &state),
                  0u);
        // The Triple-DES and AES updates share one signature, so a member pointer lets the same
        // body test both.
        auto update = tdes ? &IIntlCSP::EncryptUpdateTDES : &IIntlCSP::EncryptUpdateAES;
        ASSERT_EQ((csp_->*update)(work.data(), static_cast<uint32_t>(block * 2), &state), 0u);
        ASSERT_EQ(
            (csp_->*update)(work.data() + block * 2, static_cast<uint32_t>(block * 7), &state), 0u);
        // The refused call must not touch work, which is compared with openssl's result below, and
        // must leave the state fit to be closed.
        EXPECT_EQ((csp_->*update)(work.data(), static_cast<uint32_t>(block - 1), &state),
                  result::kBadArgument)
            << "whole blocks only";
        ASSERT_EQ(tdes ? csp_->CloseEncryptTDES(&state) : csp_->CloseEncryptAES(&state), 0u);
        EXPECT_EQ(state, 0u);

        const size_t keyBytes = tdes ? 24 : c.keyBits / 8;
        ASSERT_TRUE(WriteFile(File("plain.bin"), plain));
        // The provider adds no padding in these calls. Without -nopad, openssl would append a
        // tenth block and the files would differ.
        Openssl(std::string("enc -") + c.opensslName + " -nopad -K " + ToHex(key, keyBytes) +
                " -iv " + ToHex(iv, block) + " -in " + File("plain.bin") + " -out " +
                File("enc.bin"));
        EXPECT_EQ(ReadFile(File("enc.bin")), work);

        ASSERT_EQ(tdes ? csp_->InitDecryptTDES(key, iv, &state)
                       : csp_->InitDecryptAES(key, c.keyBits, iv, &state),
                  0u);
        auto decrypt = tdes ? &IIntlCSP::DecryptUpdateTDES : &IIntlCSP::DecryptUpdateAES;
        // A state remembers its direction. The refusal must also leave the buffer and the chain as
        // they were, or the decryption that follows would not give back plain.
        EXPECT_EQ((csp_->*update)(work.data(), static_cast<uint32_t>(block), &state),
                  result::kBadArgument)
            << "a decryption state";
        ASSERT_EQ((csp_->*decrypt)(work.data(), static_cast<uint32_t>(work.size()), &state), 0u);
        EXPECT_EQ(work, plain);
        ASSERT_EQ(tdes ? csp_->CloseDecryptTDES(&state) : csp_->CloseDecryptAES(&state), 0u);

        if (tdes) {
            Bytes once = plain;
            uint32_t length = 0;
            // The one-call form must give the same ciphertext as the stepped form, with key and
            // vector unchanged by the earlier calls. The reported length equals the input, as
            // nothing is padded.
            ASSERT_EQ(csp_->EncryptTDES(once.data(), static_cast<uint32_t>(once.size()), key, iv,
                                        nullptr, nullptr, &length),
                      0u);
            EXPECT_EQ(length, once.size());
            EXPECT_EQ(ReadFile(File("enc.bin")), once);
            ASSERT_EQ(csp_->DecryptTDES(once.data(), static_cast<uint32_t>(once.size()), key, iv,
                                        nullptr, nullptr),
                      0u);
            EXPECT_EQ(once, plain);
            EXPECT_EQ(csp_->EncryptTDES(once.data(), 13, key, iv, nullptr, nullptr, &length),
                      result::kBadArgument);
        }
    }
    uint8_t key[32], iv[16];
    uint64_t state = 0;
    EXPECT_EQ(csp_->GenerateKeyAndInitEncryptAES(key, 100, iv, 1, &state), result::kBadArgument);
    // Covers both sides: each close released its state, and the initialisation refused for a
    // 100-bit key opened none.
    EXPECT_EQ(provider_.OpenStates(), 0u);
}

TEST_F(IntlProviderTest, CurveAndParameterSetListsAreConsistent) {
    IIntlCSPCurves* curves = provider_.Curves();
    uint32_t count = 0;
    ECCurveRecord rec;
    // The list is walked until GetCurve returns zero, which leaves count one past the last entry;
    // the checks after the loop use it as the first invalid index.
    for (; curves->GetCurve(count, &rec) != 0; ++count) {
        char oid[QMK_INTLCSP_OID_CHARS];
        ASSERT_NE(curves->GetCurveOID(count, nullptr, nullptr, nullptr, oid), 0);
        uint32_t found = 99;
        // Going from index to OID and back must return the same index, so two entries with one OID
        // would fail here.
        ASSERT_NE(curves->FindCurve(oid, &found), 0) << oid;
        EXPECT_EQ(found, count);
        uint8_t priv[76], pub[152];
        EXPECT_TRUE(IntlProvider::GenerateECKey(rec, priv, pub)) << oid;
    }
    EXPECT_GE(count, 5u);
    char oid[QMK_INTLCSP_OID_CHARS];
    EXPECT_EQ(curves->GetCurveOID(count, nullptr, nullptr, nullptr, oid), 0);
    uint32_t index = 0;
    EXPECT_EQ(curves->FindCurve("1.2.3.4", &index), 0);

    ASSERT_NE(curves->GetCurve(kP256, &rec), 0);
    ASSERT_NE(curves->GetCurveOID(kP256, nullptr, nullptr, nullptr, oid), 0);
    EXPECT_STREQ(oid, "1.2.840.10045.3.1.7");
    EXPECT_EQ(rec.bits, 256);
    EXPECT_EQ(rec.cofactor, 1);
    // Record fields are right-aligned too: the 32-byte prime starts at 76 - 32 = 44 and the
    // 20-byte seed at 56. The base point takes 1 + 32 + 32 = 65 bytes at the end of its 152, so
    // its 04 marker is at offset 87.
    EXPECT_EQ(ToHex(rec.p + 44, 32),
              "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
    EXPECT_EQ(ToHex(rec.seed + 56, 20), "C49D360886E704936A6678E1139D26B7819F7E90");
    EXPECT_EQ(rec.base[152 - 65], 0x04);

    int32_t bits = 0, id = 0, last = 0;
    uint32_t sets = 0;
    for (; curves->GetRSAParamSet(sets, &bits, &id, nullptr, nullptr) != 0; ++sets) {
        // Starting from last = 0, this demands positive sizes in strictly rising order, which also
        // rules out duplicates.
        EXPECT_GT(bits, last);
        last = bits;
    }
    EXPECT_EQ(sets, 4u);
}

TEST_F(IntlProviderTest, CapabilityRecordingAndFaults) {
    uint64_t code = QMK_INTLCSP_CAP_CIPHER;
    EXPECT_EQ(csp_->QueryCapability(&code, nullptr, nullptr), 0u);
    code = QMK_INTLCSP_CAP_PASSWORD;
    EXPECT_EQ(csp_->QueryCapability(&code, nullptr, nullptr), 0u);
    code = 2;
    EXPECT_EQ(csp_->QueryCapability(&code, nullptr, nullptr), result::kNotOffered);
    provider_.SetCapability(QMK_INTLCSP_CAP_CIPHER, false);
    code = QMK_INTLCSP_CAP_CIPHER;
    EXPECT_EQ(csp_->QueryCapability(&code, nullptr, nullptr), result::kNotOffered);

    // Recording starts only after the capability queries, so the sequences checked below contain
    // none of them.
    provider_.Log().SetRecording(true);
    // Each fault hits only the first call. The injected value follows the interface's own
    // convention: 0 is failure for GetCurve, while Hash fails with a non-zero code, here 44.
    provider_.Log().FailCall(slot::kGetCurve, 1, 0, ProviderInterface::kSecond);
    provider_.Log().FailCall(slot::kHash, 1, 44);
    ECCurveRecord rec;
    EXPECT_EQ(provider_.Curves()->GetCurve(0, &rec), 0);
    EXPECT_NE(provider_.Curves()->GetCurve(0, &rec), 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t hash[20];
    EXPECT_EQ(csp_->Hash(data, 4, 160, hash), 44u);
    ASSERT_EQ(csp_->Hash(data, 4, 160, hash), 0u);
    RSACallRecord rsa{2048, 256};
    uint8_t serial[20] = {7};
    EXPECT_EQ(csp_->CheckRSAPublicKey(&rsa, nullptr, serial), 0u);
    rsa.keyBits = 512;
    EXPECT_EQ(csp_->CheckRSAPublicKey(&rsa, nullptr, serial), result::kBadArgument);

    const auto& log = provider_.Log();
    // Calls are logged separately for each interface, so the curve calls do not appear in the main
    // sequence. Calls that failed, by injection or by a bad argument, are recorded like the
    // others.
    EXPECT_EQ(log.SlotSequence(ProviderInterface::kSecond),
              (std::vector<int>{slot::kGetCurve, slot::kGetCurve}));
    EXPECT_EQ(log.SlotSequence(),
              (std::vector<int>{slot::kHash, slot::kHash, slot::kCheckRSAPublicKey,
                                slot::kCheckRSAPublicKey}));
    // The last Hash call is the second one, which really ran, so it must not be marked as
    // injected. Its scalars are the data length and the digest size, in argument order.
    const testing::ProviderCall* last = log.LastCallOf(slot::kHash);
    EXPECT_EQ(last->scalars, (std::vector<uint64_t>{4, 160}));
    EXPECT_EQ(last->buffers[0], Bytes(data, data + 4));
    EXPECT_FALSE(last->injected);
    EXPECT_EQ(log.LastCallOf(slot::kCheckRSAPublicKey)->buffers[0], Bytes(serial, serial + 20));
}

}  // namespace
}  // namespace qmk::test
