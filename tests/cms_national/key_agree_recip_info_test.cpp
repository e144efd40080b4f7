// The key-agreement recipient info: the exact calls it makes of the
// recording national provider (one agreement per recipient with the
// SharedInfo of the published example), content keys wrapped and unwrapped
// through the real test provider by value and through a key context, the
// private-arc scheme, and the edge cases of originator and recipient
// identifiers.
#include "national/cms/key_agree_recip_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/class_table.h"
#include "national/params/dstu4145_params.h"
#include "national/params/ecdh_params.h"
#include "providers/national_provider.h"
#include "qmk/cms.h"
#include "qmk/ids.h"
#include "qmk/national_recipients.h"
#include "qmk/x509.h"
#include "structures/oids.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using national::UAKeyAgreeRecipInfo;
using testing::NationalProvider;
namespace slot = testing::uacsp_slot;

using Bytes = std::vector<uint8_t>;

// SetUp loads this curve, and the tests pass 257 as the bit length of its keys. Another index
// therefore means changing every 257 below, and also the 264 bits expected when the originator is
// read back.
constexpr uint32_t kCurveIndex = 6;
// The flag picks the last octet of the key agreement OID, 04 when set and 05 when clear. It also
// reaches the provider as the first scalar of the wrap call.
constexpr int32_t kFlagSet = 1, kFlagClear = 0;
const char16_t kIssuer[] = u"CN=Recipient;O=Test";

// {1.2.804.2.1.1.1.1.3.4 or .5, {1.2.804.2.1.1.1.1.1.1.5, NULL}}.
std::string AgreementAlgorithmHex(int32_t flag) {
    // Both OIDs are ten octets long, so the flag changes one octet and no length. The outer 1D is
    // 29 bytes: 12 for the first OID with its header and 17 for the nested wrap algorithm.
    return std::string("301D060A2A8624020101010103") + (flag != 0 ? "04" : "05") +
           "300F060B2A862402010101010101050500";
}

std::string Hex(const Bytes& bytes) {
    return ToHex(bytes);
}

// A failed query records a test failure and yields no bytes. The fatal ASSERT macros are not
// usable here because they need a function that returns void.
Bytes Encoding(IQmkInterface* object) {
    Ref<IASN1Type> type;
    EXPECT_EQ(type.Query(object, QMK_IID_IASN1Type), QMK_OK);
    return type ? EncodeBytes(type.Get()) : Bytes{};
}

// One party: a key pair of the curve made by the provider.
struct Party {
    // The blocks have a fixed 76 bytes whatever the curve. A 257-bit key fills the first 33, and
    // the tests compare whole blocks, so the zeros after the key count as well.
    uint8_t priv[76] = {}, pub[76] = {};
};

class KeyAgreeRecipInfo : public ::testing::Test {
protected:
    // The order matters: the curve must be named before GetCurve can fill curve_, point_ and
    // sbox_, and key generation takes the first two. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_EQ(params_.Create(asn1::FactoryOf<national::UADSTU4145Params>(),
                                 QMK_IID_IUADSTU4145Params),
                  QMK_OK);
        ASSERT_EQ(params_->SetNamedCurve(1, kCurveIndex, nullptr), QMK_OK);
        ASSERT_EQ(params_->GetCurve(&curve_, &point_, sbox_), QMK_OK);
        // All three pairs share one curve and base point, without which the two sides could not
        // agree on a key. The provider is called directly here, so success is its own 0.
        for (Party* p : {&originator_, &alice_, &bob_})
            ASSERT_EQ(provider_->Csp()->GenerateKeyPair(&curve_, &point_, p->priv, p->pub), 0u);
        // The bytes run from A0 to BF and are all different, so a shifted, reordered or truncated
        // content key cannot compare equal.
        for (int i = 0; i < 32; ++i) cek_[i] = static_cast<uint8_t>(0xA0 + i);
    }

    // The object is created by class id through the class table, so the tests also depend on the
    // class being registered there.
    Ref<IUAKeyAgreeRecipInfo> NewInfo() {
        Ref<IUAKeyAgreeRecipInfo> info;
        EXPECT_EQ(frame::CreateObject(QMK_CLSID_UAKeyAgreeRecipInfo, QMK_IID_IUAKeyAgreeRecipInfo,
                                      info.Out()),
                  QMK_OK);
        return info;
    }
    // A new info whose originator is the originator's public key.
    Ref<IUAKeyAgreeRecipInfo> NewInfoWithOriginator() {
        Ref<IUAKeyAgreeRecipInfo> info = NewInfo();
        EXPECT_EQ(info->SetOriginator(QMK_RID_ORIGINATOR_KEY, nullptr, nullptr, nullptr,
                                      originator_.pub, 257, params_.Get()),
                  QMK_OK);
        return info;
    }
    // Wraps the content key for `to`.
    uint32_t Add(IUAKeyAgreeRecipInfo* info, const Party& to, int32_t flag, int32_t keyBits = 257,
                 int32_t ridKind = QMK_RID_ISSUER_TEXT) {
        // The serial is right-aligned: the number 010203 sits in the last three of the 20 bytes,
        // and the getter is expected to return it in the same layout.
        const uint8_t serial[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
        uint8_t keyId[32];
        std::memset(keyId, 0x5A, sizeof keyId);
        return info->AddRecipient(cek_, keyBits != 0 ? originator_.priv : nullptr, keyBits, to.pub,
                                  0, params_.Get(), flag, ridKind, kIssuer, serial, keyId);
    }
    // The originator's public key is an argument here and is not taken from the info. That is why
    // tests can decrypt when the info names its originator by key identifier or has none set.
    uint32_t Decrypt(IUAKeyAgreeRecipInfo* info, int32_t index, const Party& me, uint8_t* out,
                     int32_t keyBits = 257) {
        return info->DecryptKey(index, keyBits != 0 ? me.priv : nullptr, keyBits, originator_.pub,
                                0, params_.Get(), out);
    }

    // Members are destroyed in reverse order, so params_ lets go of its object before live_ ends,
    // and provider_ outlasts both. Keep new object references below these two.
    RegisteredNationalProvider provider_;
    LiveObjectGuard live_;
    Ref<IUADSTU4145Params> params_;
    DSTUCurveRecord curve_;
    DSTUPointRecord point_;
    uint8_t sbox_[64];
    Party originator_, alice_, bob_;
    uint8_t cek_[32];
};

// The published example's UKM and SharedInfo.
bool ExampleValues(Bytes* ukm, Bytes* sharedInfo) {
    // The file holds lines of a name and a hex value. A missing file gives no lines at all, so
    // both outputs stay empty and the result is false, which the caller turns into a skipped test.
    std::ifstream in(SharedPath("vectors/national-key-agreement.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, value;
        // Blank lines and lines with a single word have no second field and are passed over.
        if (!(fields >> name >> value)) continue;
        if (name == "ukm") *ukm = FromHex(value);
        if (name == "SharedInfo") *sharedInfo = FromHex(value);
    }
    return !ukm->empty() && !sharedInfo->empty();
}

TEST_F(KeyAgreeRecipInfo, OneAgreementPerRecipientWithTheSharedInfoOfTheExample) {
    Bytes ukm, sharedInfo;
    if (!ExampleValues(&ukm, &sharedInfo)) GTEST_SKIP() << "vectors not found";
    Ref<IUAKeyAgreeRecipInfo> info = NewInfo();
    Ref<ICMSKeyAgreeRecipInfo> cms;
    ASSERT_EQ(cms.Query(info.Get(), QMK_IID_ICMSKeyAgreeRecipInfo), QMK_OK);
    // The UKM is set before the first Add because the SharedInfo passed to the provider has to
    // match the example, whose UKM this is.
    ASSERT_EQ(cms->SetUKM(ukm.data(), static_cast<uint32_t>(ukm.size())), QMK_OK);
    ASSERT_EQ(info->SetOriginator(QMK_RID_ORIGINATOR_KEY, nullptr, nullptr, nullptr,
                                  originator_.pub, 257, params_.Get()),
              QMK_OK);
    // Recording starts after the setup, so the log holds just the calls made by the two Adds and
    // the later Decrypt.
    provider_->Log().SetRecording(true);
    ASSERT_EQ(Add(info.Get(), alice_, kFlagSet), QMK_OK);
    ASSERT_EQ(Add(info.Get(), bob_, kFlagSet), QMK_OK);

    auto calls = provider_->Log().CallsOf(slot::kAgreeAndWrapKey);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(provider_->Log().CallsOf(slot::kAgreeAndWrapKeyWithContext).empty())
        << "no context on the object: the plain form";
    // Same order as the Adds above, so call i belongs to recipient i.
    const Party* recipients[] = {&alice_, &bob_};
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const testing::ProviderCall& call = *calls[i];
        // Scalars: standard flag, SharedInfo length; buffers: curve, point,
        // private key, public key, SharedInfo, hash S-box, IV, cipher S-box,
        // content key.
        ASSERT_EQ(call.scalars.size(), 2u);
        EXPECT_EQ(call.scalars[0], 1u);
        EXPECT_EQ(call.scalars[1], sharedInfo.size());
        ASSERT_EQ(call.buffers.size(), 9u);
        EXPECT_EQ(Hex(call.buffers[0]), ToHex(reinterpret_cast<uint8_t*>(&curve_), 100));
        EXPECT_EQ(Hex(call.buffers[2]), ToHex(originator_.priv, 76));
        // The public key is the one buffer expected to differ between the two calls; the sender's
        // key, the SharedInfo and the content key are the same for both recipients.
        EXPECT_EQ(Hex(call.buffers[3]), ToHex(recipients[i]->pub, 76));
        EXPECT_EQ(Hex(call.buffers[4]), Hex(sharedInfo)) << "the SharedInfo DER of the example";
        EXPECT_EQ(Hex(call.buffers[5]), ToHex(NationalProvider::DefaultSBox(), 64));
        // 64 hex digits make a 32-byte IV of zeros.
        EXPECT_EQ(Hex(call.buffers[6]), std::string(64, '0'));
        EXPECT_EQ(Hex(call.buffers[7]), ToHex(NationalProvider::DefaultSBox(), 64));
        EXPECT_EQ(Hex(call.buffers[8]), ToHex(cek_, 32));
    }

    // keyEncryptionAlgorithm and two 44-byte keys; the ukm as set.
    Bytes der = Encoding(info.Get());
    // With a UKM present the children are version 0, originator 1, UKM 2, algorithm 3 and
    // encrypted keys 4. Without one the last two move down to 2 and 3, which is why the paths
    // differ in tests that set no UKM.
    auto algorithm = ElementAtPath(der, {3});
    ASSERT_TRUE(algorithm);
    EXPECT_EQ(Hex(algorithm->Whole(der)), AgreementAlgorithmHex(kFlagSet));
    int32_t count = 0;
    ASSERT_EQ(info->GetRecipientEncryptedKeyCount(&count), QMK_OK);
    EXPECT_EQ(count, 2);
    for (int index : {0, 1}) {
        // The path goes to the list of encrypted keys, then to one entry, then to its second
        // child. Child 0 of an entry is the recipient identifier and child 1 the wrapped key.
        auto key = ElementAtPath(der, {4, index, 1});
        ASSERT_TRUE(key);
        // Wrapping adds 12 bytes to the 32-byte content key.
        EXPECT_EQ(key->length, 44u);
    }

    // Unwrap reverses it: the recipient's call carries its key, the
    // originator's public key and the same SharedInfo.
    uint8_t back[32] = {};
    // Bob was added second, so his entry is index 1.
    ASSERT_EQ(Decrypt(info.Get(), 1, bob_, back), QMK_OK);
    EXPECT_EQ(ToHex(back, 32), ToHex(cek_, 32));
    const testing::ProviderCall* unwrap = provider_->Log().LastCallOf(slot::kAgreeAndUnwrapKey);
    ASSERT_NE(unwrap, nullptr);
    // The unwrap call lays out its buffers like the wrap call: private key at 2, public key at 3,
    // SharedInfo at 4. The roles are swapped, with the private key now the recipient's and the
    // public key the originator's.
    EXPECT_EQ(Hex(unwrap->buffers[2]), ToHex(bob_.priv, 76));
    EXPECT_EQ(Hex(unwrap->buffers[3]), ToHex(originator_.pub, 76));
    EXPECT_EQ(Hex(unwrap->buffers[4]), Hex(sharedInfo));
}

// Wrapped for two recipients under both flags, written, read back into a
// new object and opened by each recipient; a key that does not match and a
// changed wrapped key give 10 and leave the output alone.
TEST_F(KeyAgreeRecipInfo, RecipientsOpenWhatTheOriginatorWrapped) {
    for (int32_t flag : {kFlagSet, kFlagClear}) {
        SCOPED_TRACE(flag);
        Ref<IUAKeyAgreeRecipInfo> info = NewInfo();
        ASSERT_EQ(info->GenerateUKM(), QMK_OK);
        ASSERT_EQ(info->SetOriginator(QMK_RID_ORIGINATOR_KEY, nullptr, nullptr, nullptr,
                                      originator_.pub, 257, params_.Get()),
                  QMK_OK);
        ASSERT_EQ(Add(info.Get(), alice_, flag), QMK_OK);
        // Bob is named by key identifier and Alice by issuer and serial, so one list mixes both
        // identifier forms.
        ASSERT_EQ(Add(info.Get(), bob_, flag, 257, QMK_RID_KEY_ID), QMK_OK);
        Bytes der = Encoding(info.Get());
        EXPECT_EQ(Hex(ElementAtPath(der, {3})->Whole(der)), AgreementAlgorithmHex(flag));
        // Child 2 is the explicit [0] wrapper, and its child 0 is the octet string whose length is
        // checked.
        EXPECT_EQ(ElementAtPath(der, {2, 0})->length, 64u) << "a 64-byte UKM";

        // The second object knows nothing but the DER, so whatever the recipients need must have
        // survived the encoding. `type` and `read` are two interfaces of this one object, and
        // decoding through the first refills the second.
        Ref<IUAKeyAgreeRecipInfo> read = NewInfo();
        Ref<IASN1Type> type;
        ASSERT_EQ(type.Query(read.Get(), QMK_IID_IASN1Type), QMK_OK);
        ASSERT_EQ(DecodeAll(type.Get(), der), QMK_OK);
        EXPECT_EQ(Hex(EncodeBytes(type.Get())), Hex(der));
        int32_t kind = 0;
        uint8_t pub[76];
        uint32_t bits = 0;
        ASSERT_EQ(read->GetOriginator(&kind, nullptr, nullptr, nullptr, nullptr, pub, &bits),
                  QMK_OK);
        EXPECT_EQ(kind, QMK_RID_ORIGINATOR_KEY);
        // The encoding keeps whole bytes and not the exact bit count: 257 bits take 33 bytes, and
        // 33 * 8 = 264.
        EXPECT_EQ(bits, 264u) << "33 whole bytes";
        // `pub` starts uninitialised and all 76 bytes are compared, so GetOriginator must also
        // write the zeros behind the 33 key bytes.
        EXPECT_EQ(ToHex(pub, 76), ToHex(originator_.pub, 76));

        const Party* parties[] = {&alice_, &bob_};
        for (int index : {0, 1}) {
            uint8_t back[32] = {};
            ASSERT_EQ(Decrypt(read.Get(), index, *parties[index], back), QMK_OK);
            EXPECT_EQ(ToHex(back, 32), ToHex(cek_, 32));
        }
        uint8_t untouched[32];
        std::memset(untouched, 0xEE, sizeof untouched);
        EXPECT_EQ(Decrypt(read.Get(), 0, bob_, untouched), QMK_E_PROVIDER) << "bob's key at 0";
        Bytes changed = ReplaceElement(der, {4, 0, 1}, [&] {
            Bytes key = ElementAtPath(der, {4, 0, 1})->Whole(der);
            // The copied element starts with two header octets, tag 04 and length 2C, so index 10
            // is byte 8 of the wrapped key. Flipping one bit leaves the lengths intact: the
            // message still decodes and the failure comes from the unwrap.
            key[10] ^= 1;
            return key;
        }());
        ASSERT_EQ(DecodeAll(type.Get(), changed), QMK_OK);
        EXPECT_EQ(Decrypt(read.Get(), 0, alice_, untouched), QMK_E_PROVIDER);
        // One check covers both failed calls above, as either of them would have overwritten the
        // EE fill.
        EXPECT_EQ(ToHex(untouched, 32), std::string(64, 'E'));
    }
}

// The context of the object reaches the provider: the context forms with
// a null key open with the key the provider binds to that context.
TEST_F(KeyAgreeRecipInfo, ContextOfTheObjectGoesToTheProvider) {
    // The contexts differ in their values, so the provider can tell which bound key is meant, and
    // the comparisons below can tell which context arrived.
    const CSPContext originatorCtx{{0, 7, 0}}, aliceCtx{{0, 0, 9}};
    provider_->BindContextKey(originatorCtx, originator_.priv);
    provider_->BindContextKey(aliceCtx, alice_.priv);
    provider_->Log().SetRecording(true);

    Ref<IUAKeyAgreeRecipInfo> info = NewInfo();
    Ref<IUACSPCtxHolder> holder;
    ASSERT_EQ(holder.Query(info.Get(), QMK_IID_IUACSPCtxHolder), QMK_OK);
    ASSERT_EQ(holder->SetContext(&originatorCtx, 7), QMK_OK);
    ASSERT_EQ(info->GenerateUKM(), QMK_OK);
    ASSERT_EQ(Add(info.Get(), alice_, kFlagSet, 0), QMK_OK);
    const testing::ProviderCall* wrap =
        provider_->Log().LastCallOf(slot::kAgreeAndWrapKeyWithContext);
    ASSERT_NE(wrap, nullptr);
    // The context takes buffer 0 in this form and moves the others up by one. The private key is
    // therefore buffer 3 here, where the plain form has it at 2.
    EXPECT_EQ(Hex(wrap->buffers[0]), ToHex(reinterpret_cast<const uint8_t*>(&originatorCtx), 24));
    EXPECT_TRUE(wrap->buffers[3].empty()) << "keyBits 0: a null private key";

    // The same object now gets the recipient's context. The one in force at the time of the call
    // counts, not the one used when the recipient was added.
    ASSERT_EQ(holder->SetContext(&aliceCtx, 7), QMK_OK);
    uint8_t back[32] = {};
    // With keyBits 0 the helper passes null instead of Alice's private key, so success proves that
    // the key came from her context.
    ASSERT_EQ(Decrypt(info.Get(), 0, alice_, back, 0), QMK_OK);
    EXPECT_EQ(ToHex(back, 32), ToHex(cek_, 32));
    const testing::ProviderCall* unwrap =
        provider_->Log().LastCallOf(slot::kAgreeAndUnwrapKeyWithContext);
    ASSERT_NE(unwrap, nullptr);
    EXPECT_EQ(Hex(unwrap->buffers[0]), ToHex(reinterpret_cast<const uint8_t*>(&aliceCtx), 24));
}

TEST_F(KeyAgreeRecipInfo, SecondAttemptOnlyWithTheProvidersKey) {
    struct Row {
        const char* name;
        int32_t keyBits;
        uint32_t result;
        size_t calls;
        const char* recorded;  // the flag of the algorithm written, or null
    } rows[] = {
        {"keyBits 0: the other flag is tried and recorded", 0, QMK_OK, 2, "05"},
        {"keyBits given: one call, then 10", 257, QMK_E_PROVIDER, 1, nullptr},
    };
    // This is the key the provider falls back on when it gets a null private key and no context,
    // as in the first row.
    provider_->SetOwnKey(originator_.priv);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IUAKeyAgreeRecipInfo> info = NewInfoWithOriginator();
        // The provider is shared by the rows, so its log is emptied first; otherwise calls.size()
        // would include the wraps of the row before.
        provider_->Log().Clear();
        provider_->Log().SetRecording(true);
        // The first wrap is made to fail. In the keyBits 0 row a second call with the inverted
        // flag follows and succeeds, while a key given by the caller ends in the error at once.
        provider_->Log().FailCall(slot::kAgreeAndWrapKey, 1, 7);
        EXPECT_EQ(Add(info.Get(), alice_, kFlagSet, row.keyBits), row.result);
        auto calls = provider_->Log().CallsOf(slot::kAgreeAndWrapKey);
        ASSERT_EQ(calls.size(), row.calls);
        int32_t count = -1;
        ASSERT_EQ(info->GetRecipientEncryptedKeyCount(&count), QMK_OK);
        if (row.recorded == nullptr) {
            EXPECT_EQ(count, 0) << "no recipient added";
            continue;
        }
        EXPECT_EQ(calls[1]->scalars[0], 0u) << "the inverted flag";
        EXPECT_EQ(count, 1);
        Bytes der = Encoding(info.Get());
        // No UKM was set, so the algorithm is child 2. It must name the flag that worked, 0, and
        // not the one asked for, or a recipient would unwrap with the wrong scheme.
        EXPECT_EQ(Hex(ElementAtPath(der, {2})->Whole(der)), AgreementAlgorithmHex(0));
    }
}

TEST_F(KeyAgreeRecipInfo, RecipientIdentifierForms) {
    struct Row {
        const char* name;
        int32_t ridKind;
        uint8_t tag;  // identifier octet of the rid
        // The kind read back comes from another set of constants than the one passed in, and both
        // key identifier encodings report the same value.
        int32_t reported;
    } rows[] = {
        {"issuer text", QMK_RID_ISSUER_TEXT, 0x30, QMK_CMS_ID_ISSUER_AND_SERIAL},
        {"key id, constructed [0]", QMK_RID_KEY_ID, 0xA0, QMK_CMS_ID_KEY_ID},
        {"key id, primitive [0]", QMK_RID_KEY_ID_PRIMITIVE, 0x80, QMK_CMS_ID_KEY_ID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IUAKeyAgreeRecipInfo> info = NewInfoWithOriginator();
        ASSERT_EQ(Add(info.Get(), alice_, kFlagSet, 257, row.ridKind), QMK_OK);
        Bytes der = Encoding(info.Get());
        // Without a UKM the encrypted keys are child 3; the path then takes the first entry and
        // its identifier.
        auto rid = ElementAtPath(der, {3, 0, 0});
        ASSERT_TRUE(rid);
        EXPECT_EQ(rid->tag, row.tag);
        int32_t kind = 0;
        qmk_wchar_t text[64] = {};
        uint32_t size = 64;
        uint8_t serial[20], keyId[32];
        ASSERT_EQ(info->GetRecipientEncryptedKeyRID(0, &kind, text, &size, serial, keyId), QMK_OK);
        EXPECT_EQ(kind, row.reported);
        // Only the output that belongs to the reported kind is compared; serial and keyId start
        // uninitialised, and the other one may never be written.
        if (kind == QMK_CMS_ID_KEY_ID) {
            std::string expected;
            for (int i = 0; i < 32; ++i) expected += "5A";
            EXPECT_EQ(ToHex(keyId, 32), expected);
        } else {
            // The text went in as CN then O and comes back as O then CN, so callers cannot compare
            // it with the string they supplied.
            EXPECT_EQ(std::u16string(text), u"O=Test;CN=Recipient")
                << "in the order of the type texts";
            EXPECT_EQ(ToHex(serial, 20), "0000000000000000000000000000000000010203");
        }
    }
    Ref<IUAKeyAgreeRecipInfo> info = NewInfo();
    provider_->Log().SetRecording(true);
    // An unknown identifier kind must be refused before the provider does any work. Recording
    // begins just above, so the wraps made by the rows are not in the log.
    EXPECT_EQ(Add(info.Get(), alice_, kFlagSet, 257, 5), QMK_E_INVALIDARG);
    EXPECT_TRUE(provider_->Log().CallsOf(slot::kAgreeAndWrapKey).empty());
}

TEST_F(KeyAgreeRecipInfo, OriginatorKeyAlgorithms) {
    uint8_t key[76] = {};
    // A 163-bit key takes 21 bytes. The values 1 to 21 rise steadily, so a reversed copy is easy
    // to tell from a straight one.
    for (int i = 0; i < 21; ++i) key[i] = static_cast<uint8_t>(i + 1);
    struct Row {
        const char* oid;
        uint32_t result;
        bool reversed;
    } rows[] = {
        {kDSTUSignPolynomial, QMK_OK, false},     {kDSTUSignNormal, QMK_OK, false},
        {kDSTUSignPolynomialLong, QMK_OK, true},  {kDSTUSignNormalLong, QMK_OK, true},
        {kOidEcPublicKey, QMK_E_ENCODING, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.oid);
        Ref<IUAKeyAgreeRecipInfo> info = NewInfo();
        ASSERT_EQ(info->SetOriginator(QMK_RID_ORIGINATOR_KEY, nullptr, nullptr, nullptr, key, 163,
                                      params_.Get()),
                  QMK_OK);
        Ref<ICMSKeyAgreeRecipInfo> cms;
        Ref<ICMSOrigIDOrKey> originator;
        Ref<ICMSOrigPublicKey> publicKey;
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(cms.Query(info.Get(), QMK_IID_ICMSKeyAgreeRecipInfo), QMK_OK);
        ASSERT_EQ(cms->GetOriginator(originator.Out()), QMK_OK);
        ASSERT_EQ(originator->GetOriginatorKey(publicKey.Out()), QMK_OK);
        ASSERT_EQ(publicKey->GetAlgorithm(algorithm.Out()), QMK_OK);
        // The OID is replaced on the algorithm object that the info itself holds. The getters must
        // hand out that object and not a copy, or GetOriginator below would not see the change.
        ASSERT_EQ(algorithm->SetAlgorithmOID(row.oid), QMK_OK);
        int32_t kind = 0;
        uint8_t got[76];
        uint32_t bits = 0;
        ASSERT_EQ(info->GetOriginator(&kind, nullptr, nullptr, nullptr, nullptr, got, &bits),
                  row.result);
        if (row.result != QMK_OK) continue;
        EXPECT_EQ(bits, 168u);
        Bytes expected(key, key + 21);
        // Under the two long OIDs the stored key is read in the opposite byte order, so the first
        // byte expected is 21 and the last is 1.
        if (row.reversed) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(ToHex(got, 21), Hex(expected));
        // 76 - 21 = 55 bytes remain, which is 110 hex digits, and they must be zeroed because
        // `got` was not initialised.
        EXPECT_EQ(ToHex(got + 21, 55), std::string(110, '0'));
    }
}

TEST_F(KeyAgreeRecipInfo, PrivateArcScheme) {
    Ref<IUAECDHParams> ecdh;
    ASSERT_EQ(ecdh.Create(asn1::FactoryOf<national::UAECDHParams>(), QMK_IID_IUAECDHParams),
              QMK_OK);
    uint8_t sbox2[64];
    // The default table back to front stands in as the second S-box, which lets the check on the
    // wrap call show which of the two tables was passed.
    for (int i = 0; i < 64; ++i) sbox2[i] = NationalProvider::DefaultSBox()[63 - i];
    ASSERT_EQ(ecdh->SetParams(&curve_, &point_, sbox_, sbox2), QMK_OK);
    const uint8_t serial[20] = {1};
    Ref<IUAKeyAgreeRecipInfo> info = NewInfoWithOriginator();
    // This puts a 64-byte UKM in place first, so the 8-byte length checked later shows that
    // AddRecipientPrivate replaced it with the provider's.
    ASSERT_EQ(info->GenerateUKM(), QMK_OK);
    provider_->Log().SetRecording(true);
    ASSERT_EQ(info->AddRecipientPrivate(cek_, originator_.priv, 257, alice_.pub, 0, ecdh.Get(),
                                        kIssuer, serial),
              QMK_OK);
    const testing::ProviderCall* wrap = provider_->Log().LastCallOf(slot::kWrapKeyKDP);
    ASSERT_NE(wrap, nullptr);
    // Buffers: curve, point, private key, public key, UKM (out), S-box, IV, key.
    EXPECT_EQ(Hex(wrap->buffers[5]), ToHex(sbox2, 64)) << "the second S-box";
    EXPECT_EQ(Hex(wrap->buffers[7]), ToHex(cek_, 32));
    int32_t isPrivate = 0;
    ASSERT_EQ(info->IsPrivateScheme(&isPrivate), QMK_OK);
    EXPECT_EQ(isPrivate, 1);
    Bytes der = Encoding(info.Get());
    EXPECT_EQ(ElementAtPath(der, {2, 0})->length, 8u) << "the provider's 8-byte UKM";
    // The parameters: {4-byte value, empty data}.
    auto parameters = ElementAtPath(der, {3, 1});
    ASSERT_TRUE(parameters);
    const std::string kdp = Hex(parameters->Whole(der));
    // 30 08 is a sequence of 8 bytes: six for the 4-byte octet string with its header and two for
    // the empty one. The four value bytes are left out of the comparison.
    EXPECT_EQ(kdp.substr(0, 8), "30080404");
    EXPECT_EQ(kdp.substr(kdp.size() - 4), "0400") << "empty data";
    // The wrapped key is as long as the content key here, against 44 bytes in the standard scheme.
    EXPECT_EQ(ElementAtPath(der, {4, 0, 1})->length, 32u);

    uint8_t back[32] = {};
    ASSERT_EQ(info->DecryptKeyPrivate(alice_.priv, 257, ecdh.Get(), originator_.pub, back), QMK_OK);
    EXPECT_EQ(ToHex(back, 32), ToHex(cek_, 32));
    uint8_t untouched[32] = {};
    EXPECT_EQ(info->DecryptKeyPrivate(bob_.priv, 257, ecdh.Get(), originator_.pub, untouched),
              QMK_E_PROVIDER);
    EXPECT_EQ(ToHex(untouched, 32), std::string(64, '0'));

    // The standard scheme's 64-byte UKM is refused.
    ASSERT_EQ(info->GenerateUKM(), QMK_OK);
    // Alice's key opened this entry a moment ago; only the UKM has changed since. The result is an
    // encoding error and not a provider error, as the UKM length is what is wrong.
    EXPECT_EQ(info->DecryptKeyPrivate(alice_.priv, 257, ecdh.Get(), originator_.pub, back),
              QMK_E_ENCODING);
    EXPECT_EQ(Decrypt(info.Get(), 0, alice_, back), QMK_E_ENCODING)
        << "the standard scheme refuses the private-arc algorithm";
}

TEST_F(KeyAgreeRecipInfo, RemovingOneRecipientKeepsTheRest) {
    Ref<IUAKeyAgreeRecipInfo> info = NewInfo();
    ASSERT_EQ(info->GenerateUKM(), QMK_OK);
    // The content key merely serves as a handy 32-byte key identifier; the getter is checked
    // against it at the end.
    ASSERT_EQ(info->SetOriginator(QMK_RID_KEY_ID, nullptr, nullptr, cek_, nullptr, 0, nullptr),
              QMK_OK);
    ASSERT_EQ(Add(info.Get(), alice_, kFlagSet), QMK_OK);
    ASSERT_EQ(Add(info.Get(), bob_, kFlagSet, 257, QMK_RID_KEY_ID), QMK_OK);
    Bytes before = Encoding(info.Get());
    ASSERT_EQ(info->RemoveRecipientEncryptedKey(0), QMK_OK);
    // One entry is left after the removal, so index 0 is the only valid one.
    EXPECT_EQ(info->RemoveRecipientEncryptedKey(1), QMK_E_INVALIDARG);
    Bytes after = Encoding(info.Get());
    // Children 0 to 3 are version, originator, UKM and algorithm. They must stay identical byte
    // for byte, since the remaining wrapped key depends on values carried there.
    for (std::initializer_list<int> path :
         {std::initializer_list<int>{0}, std::initializer_list<int>{1},
          std::initializer_list<int>{2}, std::initializer_list<int>{3}})
        EXPECT_EQ(Hex(ElementAtPath(after, path)->Whole(after)),
                  Hex(ElementAtPath(before, path)->Whole(before)));
    // Bob's entry moves from index 1 to 0 with its bytes unchanged, so indexes held from before a
    // removal are no longer valid.
    EXPECT_EQ(Hex(ElementAtPath(after, {4, 0})->Whole(after)),
              Hex(ElementAtPath(before, {4, 1})->Whole(before)));
    int32_t kind = 0;
    uint8_t keyId[32];
    ASSERT_EQ(info->GetOriginator(&kind, nullptr, nullptr, nullptr, keyId, nullptr, nullptr),
              QMK_OK);
    EXPECT_EQ(kind, QMK_RID_KEY_ID);
    EXPECT_EQ(ToHex(keyId, 32), ToHex(cek_, 32));
    uint8_t back[32];
    ASSERT_EQ(Decrypt(info.Get(), 0, bob_, back), QMK_OK);
    EXPECT_EQ(ToHex(back, 32), ToHex(cek_, 32));
}

TEST_F(KeyAgreeRecipInfo, Interfaces) {
    Ref<IUAKeyAgreeRecipInfo> info = NewInfo();
    ExpectSameInterface(info.Get(), QMK_IID_IUAKeyAgreeRecipInfo);
    ExpectSameInterface(info.Get(), QMK_IID_IQmkInterface);
    for (int32_t iid :
         {QMK_IID_ICMSKeyAgreeRecipInfo, QMK_IID_IUACSPCtxHolder, QMK_IID_IASN1Type}) {
        Ref<IQmkInterface> other;
        EXPECT_EQ(info->QueryInterface(iid, other.Out()), QMK_OK) << iid;
    }
    ExpectNoInterfaces(info.Get(), {QMK_IID_ICMSKeyTransRecipInfo, QMK_IID_IUAECDHParams});
    Ref<IASN1Type> type;
    ASSERT_EQ(type.Query(info.Get(), QMK_IID_IASN1Type), QMK_OK);
    ExpectFactory(type.Get(), asn1::FactoryOf<UAKeyAgreeRecipInfo>());
    // Cloning must fail with this very code, so callers who need a second object have to encode
    // and decode as the round-trip test does.
    ExpectCloneRefused(type.Get(), QMK_IID_IASN1Type, QMK_E_NOTSUPPORTED);
}

}  // namespace
}  // namespace qmk::test
