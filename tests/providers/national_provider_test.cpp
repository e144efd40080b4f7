// The national test provider's cipher states, key protection, capability
// query, context forms, call recording and fault injection.
#include "providers/national_provider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "provider_test_util.h"
#include "providers/gost.h"

namespace qmk::test {
namespace {

using testing::NationalProvider;
using testing::ProviderInterface;
namespace slot = testing::uacsp_slot;
namespace result = testing::uacsp_result;

constexpr uint8_t kZeroIV[32] = {};

// Each test gets its own provider, so open states, bound keys, recorded calls and injected
// failures do not carry over between tests.
class NationalProviderTest : public ::testing::Test {
protected:
    NationalProvider provider_;
    // Initialised from provider_, so it has to stay declared after it: members are initialised in
    // declaration order.
    IUACSP* csp_ = provider_.Csp();
    const uint8_t* sbox_ = NationalProvider::DefaultSBox();
    // The fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 rng_{99};
};

// Both modes: a state opened for encryption, fed in pieces, gives what the
// other direction turns back, and one-call forms agree with the states.
TEST_F(NationalProviderTest, CipherStatesRoundTripInPieces) {
    // 301 bytes in pieces of 13 make 23 full pieces and a last one of 2. As 13 is no multiple of
    // the cipher's 8-byte block, the state must carry its position inside a block from call to
    // call.
    Bytes plain = RandomBytes(rng_, 301);
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "mode 2" : "mode 1");
        uint8_t key[32], iv[8];
        uint64_t enc = 0, dec = 0;
        // The two methods of each pair have the same signature, so one member pointer can hold
        // either and the body is written once for both modes.
        auto open =
            second ? &IUACSP::GenerateKeyAndInitEncrypt2 : &IUACSP::GenerateKeyAndInitEncrypt;
        // The call fills in key and iv. The decryption and the one-call comparison further down
        // depend on these values.
        ASSERT_EQ((csp_->*open)(sbox_, key, iv, 1, &enc), 0u);
        ASSERT_NE(enc, 0u);
        Bytes work = plain;
        auto update = second ? &IUACSP::EncryptUpdate2 : &IUACSP::EncryptUpdate;
        for (size_t off = 0; off < work.size(); off += 13)
            ASSERT_EQ((csp_->*update)(
                          work.data() + off,
                          static_cast<uint32_t>(std::min<size_t>(13, work.size() - off)), &enc),
                      0u);
        EXPECT_NE(work, plain);
        auto close = second ? &IUACSP::CloseEncrypt2 : &IUACSP::CloseEncrypt;
        ASSERT_EQ((csp_->*close)(&enc), 0u);
        // Closing sets the caller's handle to 0, so the second close below passes a handle that
        // names no state.
        EXPECT_EQ(enc, 0u);
        EXPECT_EQ((csp_->*close)(&enc), result::kBadArgument) << "a closed state is gone";

        Bytes oneCall = plain;
        // Mode 2 is compared with the provider's one-call slot, mode 1 with the GostGamma class
        // used directly.
        if (second) {
            ASSERT_EQ(csp_->Encrypt2(oneCall.data(), static_cast<uint32_t>(oneCall.size()), sbox_,
                                     key, iv, 0, 0),
                      0u);
        } else {
            testing::GostGamma gamma(sbox_, key, iv);
            gamma.Process(oneCall.data(), oneCall.size());
        }
        // This comparison has to come before the decryption, which turns work back into plain text
        // in place.
        EXPECT_EQ(oneCall, work);

        auto initDecrypt = second ? &IUACSP::InitDecrypt2 : &IUACSP::InitDecrypt;
        auto decUpdate = second ? &IUACSP::DecryptUpdate2 : &IUACSP::DecryptUpdate;
        ASSERT_EQ((csp_->*initDecrypt)(sbox_, key, iv, &dec), 0u);
        // Decrypting 100 and then 201 bytes cuts the data differently from the encryption, so the
        // result must not depend on where the pieces end.
        ASSERT_EQ((csp_->*decUpdate)(work.data(), 100, &dec), 0u);
        ASSERT_EQ(
            (csp_->*decUpdate)(work.data() + 100, static_cast<uint32_t>(work.size() - 100), &dec),
            0u);
        EXPECT_EQ(work, plain);
        // Any close slot closes any state.
        ASSERT_EQ(csp_->CloseEncrypt(&dec), 0u);
    }
    EXPECT_EQ(provider_.OpenStates(), 0u);
}

TEST_F(NationalProviderTest, CipherStatesRefuseTheOtherModeAndBadHandles) {
    uint8_t key[32], iv[8], data[16] = {};
    uint64_t gamma = 0, cfb = 0, hash = 0;
    // This call must come first: it generates the key and iv that InitEncrypt2 uses next.
    ASSERT_EQ(csp_->GenerateKeyAndInitEncrypt(sbox_, key, iv, 1, &gamma), 0u);
    ASSERT_EQ(csp_->InitEncrypt2(sbox_, key, iv, 0, 1, &cfb), 0u);
    ASSERT_EQ(csp_->HashInit(sbox_, kZeroIV, &hash), 0u);
    // The handles refused here are live but of the wrong mode, direction or kind. The provider
    // therefore has to check what a state was opened for, not just that it exists.
    EXPECT_EQ(csp_->EncryptUpdate2(data, 16, &gamma), result::kBadArgument);
    EXPECT_EQ(csp_->EncryptUpdate(data, 16, &cfb), result::kBadArgument);
    EXPECT_EQ(csp_->DecryptUpdate2(data, 16, &cfb), result::kBadArgument) << "wrong direction";
    EXPECT_EQ(csp_->EncryptUpdate(data, 16, &hash), result::kBadArgument);
    EXPECT_EQ(csp_->CloseEncrypt(&hash), result::kBadArgument) << "a hash is not a cipher";
    // A number that no call in this test returned as a handle.
    uint64_t unknown = 12345;
    EXPECT_EQ(csp_->EncryptUpdate(data, 16, &unknown), result::kBadArgument);
    EXPECT_EQ(csp_->EncryptUpdate(data, 16, nullptr), result::kBadArgument);
    // The earlier refusals must leave the states open, or these closes would fail. Both were
    // opened for encryption and are closed through the decrypt slots.
    EXPECT_EQ(csp_->CloseDecrypt(&gamma), 0u);
    EXPECT_EQ(csp_->CloseDecrypt2(&cfb), 0u);
    uint8_t digest[32];
    // The hash state has survived the refused CloseEncrypt and ends through its own final call.
    EXPECT_EQ(csp_->HashFinal(digest, &hash), 0u);
    EXPECT_EQ(provider_.OpenStates(), 0u);
}

TEST_F(NationalProviderTest, KeyProtectionWithKeyOrProviderKey) {
    Bytes plain = RandomBytes(rng_, 77), work = plain;
    uint8_t k[32], value[4], data[8], other[32];
    // k holds 0 to 31 and other 1 to 32, so the two keys differ in every byte.
    for (int i = 0; i < 32; ++i) {
        k[i] = static_cast<uint8_t>(i);
        other[i] = static_cast<uint8_t>(i + 1);
    }
    uint32_t dataLength = 0;
    // Encrypts work in place and fills value, data and dataLength, which must be kept with the
    // data because DecryptKDP needs them again. The handle 0 goes with a key passed by pointer.
    ASSERT_EQ(csp_->EncryptKDP(work.data(), static_cast<uint32_t>(work.size()), sbox_, kZeroIV,
                               value, data, &dataLength, 0, k),
              0u);
    EXPECT_EQ(dataLength, 7u);
    EXPECT_NE(work, plain);
    Bytes copy = work;
    // Works on a copy, so that the failed attempt can be compared with the encrypted bytes and
    // work is still there for the real decryption.
    EXPECT_EQ(csp_->DecryptKDP(copy.data(), static_cast<uint32_t>(copy.size()), sbox_, kZeroIV,
                               value, data, dataLength, 0, other),
              result::kMismatch);
    EXPECT_EQ(copy, work) << "a failed check leaves the data";
    // The same 32 bytes are now reached through a handle with a null key pointer, so data
    // protected with a key by value opens with the provider's stored key.
    uint64_t handle = provider_.AddProviderKey(k);
    ASSERT_EQ(csp_->DecryptKDP(work.data(), static_cast<uint32_t>(work.size()), sbox_, kZeroIV,
                               value, data, dataLength, handle, nullptr),
              0u);
    EXPECT_EQ(work, plain);
    // An unknown handle is a bad argument, unlike a wrong key, which gives a mismatch.
    EXPECT_EQ(csp_->DecryptKDP(work.data(), static_cast<uint32_t>(work.size()), sbox_, kZeroIV,
                               value, data, dataLength, handle + 100, nullptr),
              result::kBadArgument);
}

TEST_F(NationalProviderTest, CapabilityQueryHasBothAnswers) {
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    // The query reads the capability number from point.L; both records are otherwise zero.
    point.L = QMK_UACSP_CAP_KEY_CONTEXT;
    EXPECT_EQ(csp_->QueryCapability(&curve, &point, nullptr, nullptr), 0u);
    point.L = QMK_UACSP_CAP_PASSWORD;
    EXPECT_EQ(csp_->QueryCapability(&curve, &point, nullptr, nullptr), 0u);
    point.L = 7;
    EXPECT_EQ(csp_->QueryCapability(&curve, &point, nullptr, nullptr), result::kNotOffered);
    // Switching off a capability that was offered above shows that the answer follows the
    // provider's setting, so tests can produce either answer for the same number.
    provider_.SetCapability(QMK_UACSP_CAP_KEY_CONTEXT, false);
    point.L = QMK_UACSP_CAP_KEY_CONTEXT;
    EXPECT_EQ(csp_->QueryCapability(&curve, &point, nullptr, nullptr), result::kNotOffered);
}

// A context form records its context; with a null key it signs with the key
// bound to that context, and falls back to the own key for another one.
TEST_F(NationalProviderTest, ContextFormsUseTheBoundKey) {
    DSTUCurveRecord curve;
    DSTUPointRecord point;
    ASSERT_NE(provider_.Params()->GetStandardCurve(1, 0, &curve, &point), 0);
    uint8_t privA[76], pubA[76], privB[76], pubB[76];
    ASSERT_EQ(csp_->GenerateKeyPair(&curve, &point, privA, pubA), 0u);
    ASSERT_EQ(csp_->GenerateKeyPair(&curve, &point, privB, pubB), 0u);
    const CSPContext bound{{0, 0x55, 0}}, other{{0, 0, 0x77}};
    provider_.BindContextKey(bound, privA);
    provider_.SetOwnKey(privB);
    // Switched on after the key pairs are made, so that their generation does not appear in the
    // expected sequence.
    provider_.Log().SetRecording(true);
    uint8_t hash[32] = {9}, sig[152];
    ASSERT_EQ(csp_->SignWithContext(&bound, hash, &curve, &point, nullptr, sig), 0u);
    // Verification uses the public key it is given, so a signature made under bound is accepted
    // under the unrelated context other.
    EXPECT_EQ(csp_->VerifyWithContext(&other, hash, &curve, &point, pubA, sig), 0u);
    // Nothing is bound to other, so the own key privB signs, and the result verifies under pubB.
    ASSERT_EQ(csp_->SignWithContext(&other, hash, &curve, &point, nullptr, sig), 0u);
    EXPECT_EQ(csp_->Verify(hash, &curve, &point, pubB, sig), 0u);
    // With a null private key the check takes privA from the binding and matches it with pubA.
    EXPECT_EQ(csp_->CheckKeyPairWithContext(&bound, &curve, &point, nullptr, pubA), 0u);

    const auto& log = provider_.Log();
    EXPECT_EQ(
        log.SlotSequence(),
        (std::vector<int>{slot::kSignWithContext, slot::kVerifyWithContext, slot::kSignWithContext,
                          slot::kVerify, slot::kCheckKeyPairWithContext}));
    const testing::ProviderCall* first = log.CallsOf(slot::kSignWithContext)[0];
    // The null key still takes its place in the list, so a buffer's index does not depend on which
    // arguments were null.
    ASSERT_EQ(first->buffers.size(), 5u);  // ctx, hash, curve, point, key
    EXPECT_EQ(ToHex(first->buffers[0]), ToHex(reinterpret_cast<const uint8_t*>(&bound), 24));
    EXPECT_TRUE(first->buffers[4].empty()) << "the null key is recorded as an empty buffer";
}

TEST_F(NationalProviderTest, RecordingKeepsArgumentsAsGiven) {
    uint8_t data[5] = {1, 2, 3, 4, 5}, hash[32];
    // Made before recording starts, so it must be missing from the three calls counted below.
    ASSERT_EQ(csp_->Hash(data, 5, sbox_, kZeroIV, hash), 0u);
    EXPECT_TRUE(provider_.Log().Calls().empty()) << "recording is off by default";
    provider_.Log().SetRecording(true);
    ASSERT_EQ(csp_->Hash(data, 5, sbox_, kZeroIV, hash), 0u);
    uint8_t salt[32];
    uint8_t key[32];
    const uint8_t password[] = {'p', 'w'};
    ASSERT_EQ(
        csp_->DerivePBKDF2KeyWithContext(nullptr, password, 2, salt, 32, 1, 3, sbox_, kZeroIV, key),
        0u);
    uint8_t sboxOut[64];
    ASSERT_NE(provider_.Params()->GetDefaultSBox(0, sboxOut), 0);

    const auto& calls = provider_.Log().Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].slot, slot::kHash);
    // Numbers and input buffers are kept in separate lists, each in argument order. The length 5
    // goes to scalars; data, S-box and IV go to buffers, and the output hash is not recorded.
    EXPECT_EQ(calls[0].scalars, (std::vector<uint64_t>{5}));
    ASSERT_EQ(calls[0].buffers.size(), 3u);
    EXPECT_EQ(calls[0].buffers[0], Bytes(data, data + 5));
    EXPECT_EQ(calls[0].buffers[1], Bytes(sbox_, sbox_ + 64));
    EXPECT_EQ(calls[0].buffers[2], Bytes(32, 0));
    EXPECT_EQ(calls[1].slot, slot::kDerivePBKDF2KeyWithContext);
    // Password length 2, salt length 32, the flag 1 that asks for a generated salt, and 3
    // iterations.
    EXPECT_EQ(calls[1].scalars, (std::vector<uint64_t>{2, 32, 1, 3}));
    EXPECT_TRUE(calls[1].buffers[0].empty()) << "null context";
    EXPECT_TRUE(calls[1].buffers[2].empty()) << "a salt to be generated is not an input";
    // The interface is recorded with the slot because both interfaces number their slots
    // separately, so a number alone does not identify an operation.
    EXPECT_EQ(calls[2].iface, ProviderInterface::kSecond);
    EXPECT_EQ(calls[2].slot, slot::kGetDefaultSBox);
    EXPECT_EQ(calls[2].result, 1u);
    provider_.Log().Clear();
    EXPECT_TRUE(provider_.Log().Calls().empty());
}

TEST_F(NationalProviderTest, FaultInjectionFailsTheChosenCall) {
    provider_.Log().SetRecording(true);
    // Calls are counted from 1 for each slot: the second Hash call returns 77, the first and third
    // run normally.
    provider_.Log().FailCall(slot::kHash, 2, 77);
    // For this interface 0 is the failing result, since its methods return nonzero on success.
    provider_.Log().FailCall(slot::kGetDefaultSBox, 1, 0, ProviderInterface::kSecond);
    uint8_t data[3] = {}, hash[32], expected[32], sbox[64];
    EXPECT_EQ(csp_->Hash(data, 3, sbox_, kZeroIV, expected), 0u);
    // The marker makes it visible whether the injected failure wrote to the output.
    std::memset(hash, 0xEE, sizeof hash);
    EXPECT_EQ(csp_->Hash(data, 3, sbox_, kZeroIV, hash), 77u);
    EXPECT_EQ(hash[0], 0xEE) << "a failed call does nothing";
    EXPECT_EQ(csp_->Hash(data, 3, sbox_, kZeroIV, hash), 0u);
    EXPECT_EQ(ToHex(hash, 32), ToHex(expected, 32));
    EXPECT_EQ(provider_.Params()->GetDefaultSBox(0, sbox), 0);
    EXPECT_NE(provider_.Params()->GetDefaultSBox(0, sbox), 0);
    // The injected call is recorded too, and marked. The list index starts at 0, so [1] is the
    // call that FailCall counted as 2.
    EXPECT_TRUE(provider_.Log().CallsOf(slot::kHash)[1]->injected);

    // Unlike FailCall, this fails each call of the slot until ClearFailures.
    provider_.Log().FailAlways(slot::kGenerateRandom, 5);
    uint8_t random[4];
    EXPECT_EQ(csp_->GenerateRandom(random, 4), 5u);
    EXPECT_EQ(csp_->GenerateRandom(random, 4), 5u);
    EXPECT_EQ(csp_->GenerateRandomWithContext(nullptr, random, 4), 0u) << "its own slot";
    provider_.Log().ClearFailures();
    EXPECT_EQ(csp_->GenerateRandom(random, 4), 0u);
}

TEST_F(NationalProviderTest, NullAndOversizedArgumentsAreRefused) {
    uint8_t out[32];
    // The data pointer is null while the length is 1, so there would be a byte to read.
    EXPECT_EQ(csp_->Hash(nullptr, 1, sbox_, kZeroIV, out), result::kBadArgument);
    EXPECT_EQ(csp_->Hash(out, 1, nullptr, kZeroIV, out), result::kBadArgument);
    EXPECT_EQ(csp_->GenerateRandom(nullptr, 4), result::kBadArgument);
    EXPECT_EQ(csp_->DerivePBKDF2Key(out, 4, out, 4, 0, 0, sbox_, kZeroIV, out),
              result::kBadArgument)
        << "zero iterations";
    EXPECT_EQ(csp_->DecryptKDP(out, 8, sbox_, kZeroIV, out, out, 8, 0, out), result::kBadArgument)
        << "the data string is 7 bytes";
    uint64_t state = 0;
    // The refused HashInit opens no state, so finishing through the same variable has to be
    // refused as well.
    EXPECT_EQ(csp_->HashInit(nullptr, kZeroIV, &state), result::kBadArgument);
    EXPECT_EQ(csp_->HashFinal(out, &state), result::kBadArgument);
}

}  // namespace
}  // namespace qmk::test
