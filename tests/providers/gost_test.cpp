// GOST 34.311 and GOST 28147 of the national test provider against the
// published known answers and against Debian's GOST engine for OpenSSL.
#include "providers/gost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "provider_test_util.h"
#include "providers/national_provider.h"

namespace qmk::test {
namespace {

using testing::NationalProvider;
namespace slot = testing::uacsp_slot;

// Compares the provider's hash, cipher, MAC and key derivations with outside answers: vector files
// first, then the openssl command run on random data. The command gets its input through files or
// hex options, and both results are compared as hex text from ToHex. S-boxes must agree on both
// sides: hashes and derivations use the "engine" or "default" table by name, while the cipher and
// MAC tests use paramset Z. Random generators have fixed seeds, so a failure can be repeated.
constexpr uint8_t kZeroIV[32] = {};

// One line of a hash vector file: "message" hex, or "a" x 1000000 hex.
struct HashVector {
    // The message text itself, already repeated where the line asks for it; only the hash is kept
    // as hex.
    std::string message;
    std::string hash;
};

// Lines without a quoted message are skipped silently, so callers have to check how many vectors
// came back.
std::vector<HashVector> HashVectors(const std::string& file) {
    std::vector<HashVector> out;
    for (const std::string& line : VectorLines(file)) {
        size_t open = line.find('"'), close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        // An empty pair of quotes gives length 0 here and yields the empty message, a vector of
        // its own.
        std::string text = line.substr(open + 1, close - open - 1);
        std::string rest = line.substr(close + 1);
        // For a line such as "a" x 1000000 ABCD, the rest is ' x 1000000 ABCD' and the mark is
        // found at 0. The count is read from position 3 up to the next space, and what follows
        // that space is the hash.
        size_t repeat = rest.find(" x ");
        if (repeat != std::string::npos) {
            size_t count = std::stoul(rest.substr(repeat + 3));
            std::string repeated;
            for (size_t i = 0; i < count; ++i) repeated += text;
            text = repeated;
            // Cuts the rest at the space after the count, so the extraction below reads the hash
            // and not the number.
            rest = rest.substr(rest.find(' ', repeat + 3));
        }
        std::istringstream in(rest);
        std::string hash;
        in >> hash;
        out.push_back({text, hash});
    }
    return out;
}

// The parameter pairs a vector file with the name of the S-box its hashes were made with.
class GostHashVectors : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// Every line of both files, at once and in uneven steps.
TEST_P(GostHashVectors, MatchPublishedValues) {
    const auto [file, sboxName] = GetParam();
    QMK_REQUIRE_SHARED(file);
    QMK_REQUIRE_SHARED("vectors/sboxes.txt");
    std::optional<SBox> sbox = SBoxFromVectors(sboxName);
    ASSERT_TRUE(sbox);
    std::vector<HashVector> vectors = HashVectors(file);
    // Guards against a file that parsed to nothing, for which the loop would pass without a single
    // check.
    ASSERT_GE(vectors.size(), 5u);
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    for (const HashVector& v : vectors) {
        // Cut to 60 characters because a message may be a million letters long.
        SCOPED_TRACE(v.message.substr(0, 60));
        const auto* data = reinterpret_cast<const uint8_t*>(v.message.data());
        const auto length = static_cast<uint32_t>(v.message.size());
        uint8_t hash[32];
        ASSERT_EQ(csp->Hash(data, length, sbox->data(), kZeroIV, hash), 0u);
        // Going through FromHex and back puts the file's digits into the form ToHex prints, so
        // letter case does not matter.
        EXPECT_EQ(ToHex(hash, 32), ToHex(FromHex(v.hash)));

        // The handle starts at 0, is set by HashInit, passed by address to each step and must be
        // back at 0 after HashFinal.
        uint64_t state = 0;
        ASSERT_EQ(csp->HashInit(sbox->data(), kZeroIV, &state), 0u);
        // Steps of 1, 4, 13, 40 and 121 bytes end at offsets 1, 5, 18, 58 and 179, so updates
        // start in the middle of a 32-byte block and also cross several. For the empty message the
        // loop does not run and HashFinal follows HashInit directly.
        for (uint32_t offset = 0, step = 1; offset < length; step = step * 3 + 1) {
            uint32_t n = std::min(step, length - offset);
            ASSERT_EQ(csp->HashUpdate(data + offset, n, &state), 0u);
            offset += n;
        }
        uint8_t stepped[32];
        ASSERT_EQ(csp->HashFinal(stepped, &state), 0u);
        EXPECT_EQ(state, 0u);
        EXPECT_EQ(ToHex(stepped, 32), ToHex(FromHex(v.hash)));
    }
    // Every state opened in the loop must have been released by its HashFinal.
    EXPECT_EQ(provider.OpenStates(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, GostHashVectors,
                         ::testing::Values(std::make_pair("vectors/gost-r-34-11-94.txt", "engine"),
                                           std::make_pair("vectors/gost-34-311-default-sbox.txt",
                                                          "default")));

// Ties three sources together: the table the provider returns, the packed form unpacked by
// DkeToSBox, and the "default" entry of the vector file.
TEST(GostSBox, DefaultSBoxIsTheUnpackedDefaultDke) {
    QMK_REQUIRE_SHARED("vectors/default-dke.txt");
    QMK_REQUIRE_SHARED("vectors/sboxes.txt");
    std::vector<std::string> lines = VectorLines("vectors/default-dke.txt");
    ASSERT_FALSE(lines.empty());
    Bytes dke = FromHex(lines[0]);
    // DkeToSBox sees only a pointer, so the length has to be established here.
    ASSERT_EQ(dke.size(), 64u);
    NationalProvider provider;
    IUACSPParams* params = provider.Params();
    // These three indexes give the same table; 1 and 4 are refused further down, so the accepted
    // indexes are not one continuous range.
    for (uint32_t index : {0u, 2u, 3u}) {
        uint8_t sbox[64] = {};
        ASSERT_NE(params->GetDefaultSBox(index, sbox), 0) << index;
        EXPECT_EQ(ToHex(sbox, 64), ToHex(DkeToSBox(dke.data()).data(), 64));
        EXPECT_EQ(ToHex(sbox, 64), ToHex(SBoxFromVectors("default")->data(), 64));
    }
    uint8_t sbox[64];
    // Here 0 means refusal, as with GetStandardCurve, and not success as in the Csp() calls.
    EXPECT_EQ(params->GetDefaultSBox(1, sbox), 0);
    EXPECT_EQ(params->GetDefaultSBox(4, sbox), 0);
    EXPECT_EQ(params->GetDefaultSBox(0, nullptr), 0);
}

// The S-box of the engine's GOST 28147 ciphers (paramset Z,
// 1.2.643.7.1.2.5.1.1, as published in RFC 7836), rows K1-K8.
constexpr uint8_t kParamsetZRows[8][16] = {
    {12, 4, 6, 2, 10, 5, 11, 9, 14, 8, 13, 7, 0, 3, 15, 1},
    {6, 8, 2, 3, 9, 10, 5, 12, 1, 14, 4, 7, 11, 13, 0, 15},
    {11, 3, 5, 8, 2, 15, 10, 13, 14, 1, 7, 4, 12, 9, 6, 0},
    {12, 8, 2, 1, 13, 4, 15, 6, 7, 0, 10, 5, 3, 14, 9, 11},
    {7, 15, 5, 10, 8, 1, 6, 13, 0, 9, 3, 14, 11, 4, 2, 12},
    {5, 13, 15, 6, 9, 2, 12, 10, 11, 7, 8, 1, 4, 3, 14, 0},
    {8, 14, 2, 5, 6, 9, 1, 12, 15, 4, 11, 0, 13, 10, 3, 7},
    {1, 7, 14, 13, 0, 5, 8, 3, 4, 15, 10, 6, 9, 12, 11, 2},
};

// Runs the GOST engine over `input` and returns the output file.
class GostEngine : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests can count on dir_ and
    // zbox_ being set.
    void SetUp() override {
        if (!GostEngineAvailable())
            GTEST_SKIP() << "Debian's GOST engine for OpenSSL (libengine-gost-openssl) is not "
                            "installed; the engine comparisons are skipped";
        dir_ = TempDir("providers-gost-engine");
        // The rows are written K1 to K8 for reading; SBoxFromRows turns them into the layout the
        // provider's ciphers take.
        testing::SBoxFromRows(kParamsetZRows, zbox_.data());
    }

    // `openssl enc` with the engine; the result, or nothing on failure.
    std::optional<Bytes> Enc(const std::string& cipher, const Bytes& key, const Bytes& iv,
                             const Bytes& input) {
        // The same two names are reused by each call, so the output is read back before the next
        // call overwrites it.
        std::string in = dir_ + "/in.bin", out = dir_ + "/out.bin";
        if (!WriteFile(in, input)) return std::nullopt;
        // CRYPT_PARAMS makes the engine use the S-box that zbox_ holds; a different one would
        // change each result. -nopad keeps the output as long as the input, which the comparisons
        // need.
        std::string cmd = "CRYPT_PARAMS=1.2.643.7.1.2.5.1.1 openssl enc -engine gost -" + cipher +
                          " -nopad -K " + ToHex(key) + " -iv " + ToHex(iv) + " -in " + in +
                          " -out " + out + " >/dev/null 2>&1";
        // The exit status is checked before reading, since an out.bin left by an earlier round
        // could otherwise be taken for this result.
        if (RunCommand(cmd) != 0) return std::nullopt;
        return ReadFile(out);
    }

    // The hex digest `openssl dgst` prints for the input.
    std::string Dgst(const std::string& options, const Bytes& input) {
        // An empty string stands for any failure, and it can never equal a real digest, so callers
        // need no separate error path.
        std::string in = dir_ + "/in.bin";
        if (!WriteFile(in, input)) return "";
        std::string output;
        if (RunCommand("openssl dgst -engine gost " + options + " " + in + " 2>/dev/null",
                       &output) != 0)
            return "";
        // openssl prints the digest after a label and "= ". Searching from the end finds the last
        // such mark, even if the label contains one.
        size_t eq = output.rfind("= ");
        if (eq == std::string::npos) return "";
        return ToHex(FromHex(output.substr(eq + 2)));
    }

    std::string dir_;
    SBox zbox_;
    // Each test gets a new fixture and therefore starts from the same seed, whatever ran before
    // it.
    std::mt19937 rng_{20240611};
};

// Lengths stay below 1024 bytes: the engine re-keys (key meshing) after that.
TEST_F(GostEngine, SimpleReplacementMatches) {
    for (int round = 0; round < 6; ++round) {
        // CBC XORs the first block with the IV; with a zero IV and a single block, what remains is
        // the plain block cipher, so the engine's CBC output can check EncryptBlock.
        Bytes key = RandomBytes(rng_, 32), block = RandomBytes(rng_, 8), iv(8, 0);
        std::optional<Bytes> expected = Enc("gost89-cbc", key, iv, block);
        ASSERT_TRUE(expected);
        testing::Gost28147 cipher(zbox_.data(), key.data());
        uint8_t out[8];
        cipher.EncryptBlock(block.data(), out);
        EXPECT_EQ(ToHex(out, 8), ToHex(*expected));
        // Decrypting the provider's own output shows that the inverse works, without asking the
        // engine again.
        uint8_t back[8];
        cipher.DecryptBlock(out, back);
        EXPECT_EQ(ToHex(back, 8), ToHex(block));
    }
}

// Gamma mode XORs the data with a key stream, so encryption and decryption are the same step. That
// is why the decrypting calls, given plaintext, must produce the engine's ciphertext.
TEST_F(GostEngine, GammaModeMatchesInOneCallAndInPieces) {
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    for (int round = 0; round < 6; ++round) {
        // Gives 1 to 1000 bytes, within the limit named above.
        size_t length = 1 + rng_() % 1000;
        Bytes key = RandomBytes(rng_, 32), iv = RandomBytes(rng_, 8),
              data = RandomBytes(rng_, length);
        std::optional<Bytes> expected = Enc("gost89-cnt-12", key, iv, data);
        ASSERT_TRUE(expected);
        uint64_t cipher = 0;
        ASSERT_EQ(csp->InitDecrypt(zbox_.data(), key.data(), iv.data(), &cipher), 0u);
        Bytes work = data;
        for (size_t offset = 0; offset < work.size();) {
            // Pieces of 1 to 37 bytes rarely end on the 8-byte block, so the unused part of a
            // gamma block must carry over to the next call. A restart at each call would differ
            // from the engine's single pass.
            size_t n = std::min<size_t>(1 + rng_() % 37, work.size() - offset);
            ASSERT_EQ(csp->DecryptUpdate(work.data() + offset, static_cast<uint32_t>(n), &cipher),
                      0u);
            offset += n;
        }
        ASSERT_EQ(csp->CloseDecrypt(&cipher), 0u);
        EXPECT_EQ(ToHex(work), ToHex(*expected));
    }
    // CloseDecrypt has to release the state in each round; one left open would be counted here.
    EXPECT_EQ(provider.OpenStates(), 0u);
}

TEST_F(GostEngine, FeedbackModeMatchesAndDeciphers) {
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    for (int round = 0; round < 6; ++round) {
        size_t length = 1 + rng_() % 1000;
        Bytes key = RandomBytes(rng_, 32), iv = RandomBytes(rng_, 8),
              data = RandomBytes(rng_, length);
        std::optional<Bytes> expected = Enc("gost89", key, iv, data);
        ASSERT_TRUE(expected);
        // Encryption gets its own copy of the IV, so decryption starts from the original bytes
        // whatever happens to that buffer.
        Bytes work = data, ivCopy = iv;
        ASSERT_EQ(csp->Encrypt2(work.data(), static_cast<uint32_t>(work.size()), zbox_.data(),
                                key.data(), ivCopy.data(), 0, 0),
                  0u);
        EXPECT_EQ(ToHex(work), ToHex(*expected));
        // Runs on the output of Encrypt2 in the same buffer. Feedback mode is not its own inverse,
        // so decryption needs a check of its own.
        ASSERT_EQ(csp->Decrypt2(work.data(), static_cast<uint32_t>(work.size()), zbox_.data(),
                                key.data(), iv.data()),
                  0u);
        EXPECT_EQ(ToHex(work), ToHex(data));
    }
}

TEST_F(GostEngine, MacMatchesForShortAndLongData) {
    // Lengths just below, at and above one and two 8-byte blocks, where padding of the last block
    // matters, then longer runs.
    for (size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 255u, 1000u}) {
        Bytes key = RandomBytes(rng_, 32), data = RandomBytes(rng_, length);
        std::string expected = Dgst("-mac gost-mac-12 -macopt hexkey:" + ToHex(key), data);
        ASSERT_FALSE(expected.empty());
        uint8_t mac[4];
        testing::GostMac(zbox_.data(), key.data(), data.data(), data.size(), mac);
        EXPECT_EQ(ToHex(mac, 4), expected) << length;
    }
}

TEST_F(GostEngine, HashAndHmacMatchWithTheEngineSBox) {
    QMK_REQUIRE_SHARED("vectors/sboxes.txt");
    std::optional<SBox> sbox = SBoxFromVectors("engine");
    ASSERT_TRUE(sbox);
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    // No empty message: the engine's md_gost94 answers 3F25BC1F... for it,
    // not the published 981E5F3C... (the national file's "" line covers it).
    for (size_t length : {1u, 31u, 32u, 33u, 64u, 500u, 4097u}) {
        Bytes data = RandomBytes(rng_, length), key = RandomBytes(rng_, 32);
        uint8_t hash[32], mac[32];
        ASSERT_EQ(
            csp->Hash(data.data(), static_cast<uint32_t>(length), sbox->data(), kZeroIV, hash), 0u);
        EXPECT_EQ(ToHex(hash, 32), Dgst("-md_gost94", data)) << length;
        ASSERT_EQ(csp->ComputeHMAC(data.data(), static_cast<uint32_t>(length), sbox->data(),
                                   kZeroIV, key.data(), mac),
                  0u);
        EXPECT_EQ(ToHex(mac, 32), Dgst("-md_gost94 -mac hmac -macopt hexkey:" + ToHex(key), data))
            << length;
        EXPECT_EQ(csp->VerifyHMAC(data.data(), static_cast<uint32_t>(length), sbox->data(), kZeroIV,
                                  key.data(), mac),
                  0u);
        // Flipping the last byte shows that the comparison reaches the end of the 32-byte value.
        mac[31] ^= 1;
        EXPECT_EQ(csp->VerifyHMAC(data.data(), static_cast<uint32_t>(length), sbox->data(), kZeroIV,
                                  key.data(), mac),
                  testing::uacsp_result::kMismatch);
    }
}

// PBKDF2 and the PKCS #12 derivation over GOST R 34.11-94 as OpenSSL's KDFs
// compute them with the GOST provider's md_gost94 (the engine's S-box).
TEST(GostKdf, DerivationsMatchOpensslKdf) {
    // This looks for the provider and not the engine, because openssl kdf finds its digest through
    // a provider. grep -q exits with 0 only when the name is listed.
    if (RunCommand("openssl list -digest-algorithms -provider gostprov 2>/dev/null | grep -q "
                   "md_gost94") != 0)
        GTEST_SKIP() << "the GOST provider for OpenSSL (libengine-gost-openssl) is not installed";
    QMK_REQUIRE_SHARED("vectors/sboxes.txt");
    std::optional<SBox> sbox = SBoxFromVectors("engine");
    ASSERT_TRUE(sbox);
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        // Selects both the openssl derivation and the matching provider method, so the two sides
        // cannot drift apart.
        bool pkcs12;
        size_t passwordLength, saltLength;
        uint32_t iterations;
    };
    // Passwords and salts fall on different sides of the 32-byte hash block. In PBKDF2 a 70-byte
    // password is longer than an HMAC block and is hashed first, while one of 3 bytes is used as
    // it is.
    const Case cases[] = {
        {"pbkdf2 short", false, 3, 4, 1},
        {"pbkdf2 long password", false, 70, 32, 5},
        {"pkcs12 bmp", true, 10, 32, 3},
        {"pkcs12 long password", true, 66, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes password = RandomBytes(rng, c.passwordLength), salt = RandomBytes(rng, c.saltLength);
        // The password goes in as hex because random bytes could not pass through a shell as text.
        // For PKCS #12, id 3 asks for the MAC key, and keylen 32 matches the buffer below.
        std::string cmd =
            "openssl kdf -provider gostprov -provider default -keylen 32 "
            "-kdfopt digest:md_gost94 -kdfopt hexpass:" +
            ToHex(password) + " -kdfopt iter:" + std::to_string(c.iterations) +
            " -kdfopt hexsalt:" + ToHex(salt) + (c.pkcs12 ? " -kdfopt id:3 PKCS12KDF" : " PBKDF2");
        std::string output;
        // Error output is captured with the rest, so a failed command shows its own message in the
        // test log.
        ASSERT_EQ(RunCommand(cmd + " 2>&1", &output), 0) << output;
        uint8_t key[32];
        // Both methods have the same signature, so one member pointer serves and the argument list
        // is written once.
        auto derive = c.pkcs12 ? &IUACSP::DerivePKCS12Key : &IUACSP::DerivePBKDF2Key;
        ASSERT_EQ((csp->*derive)(password.data(), static_cast<uint32_t>(password.size()),
                                 salt.data(), static_cast<uint32_t>(salt.size()), 0, c.iterations,
                                 sbox->data(), kZeroIV, key),
                  0u);
        // openssl prints the key as hex text; decoding and printing it again brings it to the form
        // of the left side.
        EXPECT_EQ(ToHex(key, 32), ToHex(FromHex(output)));
    }
}

}  // namespace
}  // namespace qmk::test
