// The enveloped-message road through the exports and the interfaces only:
// GOST 28147 content enciphered for DSTU 4145 recipients by key agreement
// (two on the originator's curve sharing one recipient info, one on another
// curve with an ephemeral key), written, read back whole and in a stream,
// and opened by each recipient; a wrong key opens nothing. Then what the
// recipient infos must keep right when recipients come and go: the shared
// recipient info followed through removals and decodes, its key-encryption
// algorithm kept, no recipient without a content key, ephemeral keys on
// request and the private-arc recipients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "examples/host_util.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/cms.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_envelope.h"
#include "qmk/national_params.h"
#include "qmk/national_recipients.h"
#include "qmk/x509.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

namespace slot = testing::uacsp_slot;

constexpr char kOidData[] = "1.2.840.113549.1.7.1";
// The last argument of the AddKeyAgreeRecipient calls chooses between these two: 1 writes the
// cofactor one, 0 the other. The tests read them back from the encoded recipient infos.
constexpr char kOidAgreementCofactor[] = "1.2.804.2.1.1.1.1.3.4";
constexpr char kOidAgreement[] = "1.2.804.2.1.1.1.1.3.5";
// The two must stay different. Several expected layouts rest on Carol's curve not being the
// originator's, which is what forces an ephemeral key for her.
constexpr uint32_t kOriginatorCurve = 6, kOtherCurve = 4;

using Bytes = std::vector<uint8_t>;

using examples::Held;

// The result borrows the vector's storage: the vector must outlive it and must not be resized
// meanwhile. Cipher calls given such a view write their result straight into the vector.
ByteBuffer View(Bytes& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), bytes.data()};
}

// `step` over `data` in pieces of `piece` bytes (the last one shorter);
// the first failing code, else 0.
template <class Step>
uint32_t InPieces(Bytes& data, size_t piece, Step step) {
    // The 1000-byte content in pieces of 96 makes ten full pieces and a last one of 40; in pieces
    // of 104 it makes nine and a last one of 64. Empty data never calls `step` and gives QMK_OK.
    for (size_t at = 0; at < data.size(); at += piece) {
        ByteBuffer part{static_cast<uint32_t>(std::min(piece, data.size() - at)), data.data() + at};
        if (uint32_t rc = step(&part); rc != QMK_OK) return rc;
    }
    return QMK_OK;
}

// Copies first and frees second, since the buffer belongs to the library and must go back through
// the root's FreeBuffer. After this the caller's buffer must not be read again.
Bytes Taken(IQmkFormats* root, ByteBuffer* buffer) {
    Bytes bytes(buffer->data, buffer->data + buffer->length);
    root->FreeBuffer(buffer);
    return bytes;
}

// A DSTU 4145 party: its curve, key pair and certificate identity; the
// private key may sit in the provider behind a context on the parameters.
struct Party {
    // A counted library object, so a party has to be destroyed before TearDown compares the object
    // counts.
    Held<IUADSTU4145Params> params;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[64] = {};
    uint8_t privateKey[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t publicKey[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    uint8_t keyId[QMK_KEY_ID_BYTES] = {};
    std::u16string name;
    // When set, Key() and KeyBits() give null and 0, and the key is reached through the context
    // that MakeParty put on `params`.
    bool throughContext = false;
    bool byKeyId = false;  // named by key identifier, else by certificate

    // The key and its bit count as an opening takes them.
    const uint8_t* Key() const { return throughContext ? nullptr : privateKey; }
    // Goes together with Key(): a null key with 0 bits, or the stored key with the curve's field
    // degree as its bit count. Changing one without the other would hand an opening a mismatched
    // pair.
    int32_t KeyBits() const { return throughContext ? 0 : curve.m; }
};

class EnvelopedDataRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QmkInitialize(), QMK_OK);
        void* out = nullptr;
        ASSERT_EQ(QmkGetInterface(&out), QMK_OK);
        root_ = static_cast<IQmkFormats*>(out);
        ASSERT_EQ(root_->SetUACSP(national_.Csp()), QMK_OK);
        // The baseline is taken once the root and the provider are in place and before a test
        // creates anything, so the difference seen in TearDown comes from the test itself.
        ASSERT_EQ(root_->GetObjectCount(&start_), QMK_OK);
        content_.resize(1000);
        // Gives 7, 38, 69 and so on modulo 256: index 8 gives 255 and index 9 wraps to 30. As 31
        // is odd, the values repeat only after 256 bytes, so a lost, doubled or swapped piece
        // shows up in the comparison.
        for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    void TearDown() override {
        // The parties hold parameter objects, so they go before the count. Handles local to the
        // test body are already released, because the body has ended when TearDown runs.
        parties_.clear();
        int32_t live = 0;
        EXPECT_EQ(root_->GetObjectCount(&live), QMK_OK);
        EXPECT_EQ(live, start_) << "every object is released";
        // The provider is detached while the root still exists; `national_` itself is destroyed
        // only after TearDown. The root is released before QmkFinalize.
        root_->SetUACSP(nullptr);
        root_->Release();
        QmkFinalize();
    }

    // Failures are recorded with EXPECT because gtest's ASSERT macros return without a value and
    // cannot be used in a function that returns one. The same holds for the other helpers here
    // that return something.
    template <class T>
    Held<T> Create(int32_t classId, int32_t iid) {
        Held<T> object;
        EXPECT_EQ(root_->CreateObject(classId, iid, object.out()), QMK_OK);
        return object;
    }

    // The reference stays good while further parties are made, since a deque does not move its
    // elements on emplace_back. `serialByte` must be unique within a test: the serial, the key
    // identifier and the provider context are all built from it.
    Party& MakeParty(uint32_t curveIndex, const char16_t* name, uint8_t serialByte,
                     bool throughContext = false) {
        parties_.emplace_back();
        Party& party = parties_.back();
        party.params =
            Create<IUADSTU4145Params>(QMK_CLSID_UADSTU4145Params, QMK_IID_IUADSTU4145Params);
        EXPECT_EQ(party.params->SetNamedCurve(1, curveIndex, nullptr), QMK_OK);
        EXPECT_EQ(party.params->GetCurve(&party.curve, &party.point, party.sbox), QMK_OK);
        // The pair comes straight from the provider's table, not through an envelope. Tests that
        // count key pairs switch recording on after making their parties, so their counts cover
        // only the ephemeral pairs.
        EXPECT_EQ(national_.Csp()->GenerateKeyPair(&party.curve, &party.point, party.privateKey,
                                                   party.publicKey),
                  0u);
        // The other serial bytes stay zero, so party 1 ends in 5E 01 and party 4 in 5E 04.
        party.serial[QMK_SERIAL_BYTES - 2] = 0x5E;
        party.serial[QMK_SERIAL_BYTES - 1] = serialByte;
        // Each byte of the identifier is `serialByte`, so parties differ in all positions.
        std::memset(party.keyId, serialByte, sizeof party.keyId);
        party.name = name;
        if (throughContext) {
            const CSPContext context{{0, serialByte, 0}};
            // Two halves that must name the same context: the provider learns which key stands
            // behind it, and the parameters object carries it. Whoever later passes these
            // parameters with a null key reaches the key that way.
            national_.BindContextKey(context, party.privateKey);
            Held<IUACSPCtxHolder> holder;
            EXPECT_EQ(party.params->QueryInterface(QMK_IID_IUACSPCtxHolder, holder.out()), QMK_OK);
            EXPECT_EQ(holder->SetContext(&context, QMK_CSP_CONTEXT_MASK_ALL), QMK_OK);
            party.throughContext = true;
        }
        return party;
    }

    // A new envelope with GOST 28147 (mode 1) content opened for encryption
    // and `originator` set as the static key-agreement originator.
    Held<IUAEnvelopedData> NewEnvelope(const Party& originator) {
        Held<IUAEnvelopedData> envelope =
            Create<IUAEnvelopedData>(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData);
        EXPECT_EQ(envelope->SetContentType(kOidData), QMK_OK);
        // The content key has to exist before the first recipient is added, because adding wraps
        // it at once. NoRecipientWithoutANationalContentKey shows the refusal otherwise.
        EXPECT_EQ(envelope->InitEncryptGOST(QMK_ENVELOPE_GOST28147, originator.sbox, nullptr),
                  QMK_OK);
        // The private key is given outright here, so the originator does not depend on a context
        // even if its party has one.
        EXPECT_EQ(envelope->SetOriginatorByText(originator.privateKey, originator.curve.m,
                                                originator.name.c_str(), originator.serial,
                                                originator.params.get()),
                  QMK_OK);
        return envelope;
    }

    // Hands back the code unchecked, so a test can expect a refusal as well as a success. `flag`
    // selects the key-encryption algorithm and with it whether the recipient can join the shared
    // recipient info.
    uint32_t AddByName(IUAEnvelopedData* envelope, const Party& to, int32_t flag = 1) {
        return envelope->AddKeyAgreeRecipientByText(to.name.c_str(), to.serial, to.publicKey, 0,
                                                    to.params.get(), flag);
    }

    // Enciphers the content in pieces and stores it; the whole message.
    Bytes Seal(IUAEnvelopedData* envelope) {
        // EncryptUpdate enciphers in place, so it works on a copy; `content_` stays plain for the
        // later comparisons.
        Bytes data = content_;
        EXPECT_EQ(
            InPieces(data, 96, [&](ByteBuffer* piece) { return envelope->EncryptUpdate(piece); }),
            QMK_OK);
        EXPECT_EQ(envelope->EncryptFinal(), QMK_OK);
        // Without this check a cipher that left the data alone would still pass each round trip.
        EXPECT_NE(data, content_);
        // The envelope does not collect what EncryptUpdate produced: the caller gathers the
        // enciphered bytes and hands them over before Encode.
        ByteBuffer stored = View(data);
        EXPECT_EQ(envelope->SetEncryptedContent(&stored), QMK_OK);
        ByteBuffer out{};
        EXPECT_EQ(envelope->Encode(&out), QMK_OK);
        return Taken(root_, &out);
    }

    // Each call makes a fresh object holding only what the message says, with no key opened, so
    // one recipient's opening cannot help the next. The message is taken by non-const reference
    // only because ByteBuffer points to mutable bytes.
    Held<IUAEnvelopedData> Read(Bytes& message) {
        Held<IUAEnvelopedData> envelope =
            Create<IUAEnvelopedData>(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData);
        ByteBuffer in = View(message);
        EXPECT_EQ(envelope->Decode(&in), QMK_OK);
        return envelope;
    }

    // Opens the message for `me` by key agreement (with the originator's
    // public key when given) and deciphers its stored content in one piece.
    uint32_t OpenWhole(Bytes& message, const Party& me, const Party* originator, Bytes* plain) {
        Held<IUAEnvelopedData> envelope = Read(message);
        uint32_t rc = Open(envelope.get(), me, originator);
        // A refusal returns before the content is fetched, and `plain` keeps what it held.
        if (rc != QMK_OK) return rc;
        ByteBuffer stored{};
        EXPECT_EQ(envelope->GetEncryptedContent(&stored), QMK_OK);
        *plain = Taken(root_, &stored);
        // `plain` holds the enciphered bytes at this point; DecryptUpdate turns them into plain
        // text where they lie.
        ByteBuffer whole = View(*plain);
        EXPECT_EQ(envelope->DecryptUpdate(&whole), QMK_OK);
        EXPECT_EQ(envelope->DecryptFinal(), QMK_OK);
        return QMK_OK;
    }

    // The recipient is named either by issuer text and serial or by key identifier, and the unused
    // arguments are null. A null `originator` is enough for a recipient info that carries an
    // ephemeral public key; one naming the originator by certificate needs the caller to supply
    // the key.
    uint32_t Open(IUAEnvelopedData* envelope, const Party& me, const Party* originator) {
        return envelope->OpenKeyAgree(
            me.byKeyId ? nullptr : me.name.c_str(), me.byKeyId ? nullptr : me.serial,
            me.byKeyId ? me.keyId : nullptr, me.Key(), me.KeyBits(), me.params.get(),
            originator != nullptr ? originator->publicKey : nullptr,
            originator != nullptr ? originator->curve.m : 0);
    }

    // Per recipient info: its originator kind and its recipients' count.
    std::vector<std::pair<int32_t, int32_t>> Layout(IUAEnvelopedData* envelope) {
        // The pairs come out in the order of the recipient infos, so a comparison with an expected
        // list checks positions as well as kinds and counts.
        std::vector<std::pair<int32_t, int32_t>> layout;
        int32_t count = 0;
        EXPECT_EQ(envelope->GetRecipientInfoCount(&count), QMK_OK);
        for (int32_t i = 0; i < count; ++i) {
            Held<IUAKeyAgreeRecipInfo> info;
            EXPECT_EQ(envelope->GetKeyAgreeRecipientInfo(i, info.out()), QMK_OK);
            int32_t kind = 0, keys = 0;
            uint8_t keyId[32], publicKey[76];
            uint32_t bits = 0;
            // The issuer text, its size and the serial are not wanted and may be null for either
            // kind of originator. The key identifier and public key are received but not looked
            // at.
            EXPECT_EQ(
                info->GetOriginator(&kind, nullptr, nullptr, nullptr, keyId, publicKey, &bits),
                QMK_OK);
            EXPECT_EQ(info->GetRecipientEncryptedKeyCount(&keys), QMK_OK);
            layout.emplace_back(kind, keys);
        }
        return layout;
    }

    testing::NationalProvider national_;
    // Held as a plain pointer and released by hand, because the release has to come between
    // detaching the provider and QmkFinalize.
    IQmkFormats* root_ = nullptr;
    int32_t start_ = 0;
    // A deque and not a vector: tests keep references to earlier parties while adding more.
    std::deque<Party> parties_;
    Bytes content_;
};

using Layouts = std::vector<std::pair<int32_t, int32_t>>;
// In a layout, this kind marks a recipient info on the originator's static key, the only kind that
// several recipients can share here. kByKey marks one that carries an ephemeral public key and
// serves one recipient.
constexpr int32_t kByCertificate = QMK_CMS_ID_ISSUER_AND_SERIAL;
constexpr int32_t kByKey = QMK_CMS_ID_ORIGINATOR_KEY;

// One message serves all the phases: the provider calls made while building it, its decoded
// structure, opening whole, opening from a stream, and the refusals. Nothing may write into
// `message` on the way, so each phase deciphers a copy.
TEST_F(EnvelopedDataRoad, RecipientsOnTwoCurvesEachOpenTheMessageWholeAndStreamed) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    Party& bob = MakeParty(kOriginatorCurve, u"O=Road;CN=Bob;C=UA", 3, true);
    Party& carol = MakeParty(kOtherCurve, u"O=Road;CN=Carol;C=UA", 4, true);
    Held<IUAEnvelopedData> envelope = NewEnvelope(originator);
    // Recording starts after the parties and the envelope exist, leaving only the calls made for
    // recipients and content.
    national_.Log().SetRecording(true);
    ASSERT_EQ(AddByName(envelope.get(), alice), QMK_OK);
    ASSERT_EQ(AddByName(envelope.get(), bob), QMK_OK);
    // Named by key identifier, so the issuer and serial are null. The next recipient lookup for
    // her must use the same naming.
    ASSERT_EQ(envelope->AddKeyAgreeRecipient(QMK_RID_KEY_ID, nullptr, nullptr, carol.keyId,
                                             carol.publicKey, 0, carol.params.get(), 1),
              QMK_OK);
    // Open() reads this to pass her identifier. Left false, it would search by a name and serial
    // that the message does not contain.
    carol.byKeyId = true;
    Bytes message = Seal(envelope.get());
    // The originator's key agrees with Alice and Bob; one fresh key pair on
    // Carol's curve agrees with Carol.
    const auto agreements = national_.Log().CallsOf(slot::kAgreeAndWrapKey);
    const auto pairs = national_.Log().CallsOf(slot::kGenerateKeyPair);
    ASSERT_EQ(agreements.size(), 3u);
    ASSERT_EQ(pairs.size(), 1u);
    const std::string originatorKey = ToHex(originator.privateKey, 76);
    // The call's buffers run curve, point, private key, public key, so index 2 is the private key
    // used and index 3 the recipient's public key. The calls stand in the order the recipients
    // were added: Alice, Bob, Carol.
    EXPECT_EQ(ToHex(agreements[0]->buffers.at(2)), originatorKey);
    EXPECT_EQ(ToHex(agreements[1]->buffers.at(2)), originatorKey);
    EXPECT_NE(ToHex(agreements[2]->buffers.at(2)), originatorKey);
    EXPECT_EQ(ToHex(agreements[2]->buffers.at(3)), ToHex(carol.publicKey, 76));
    // Buffer 0 of the key generation is the curve record. It must be Carol's, because an agreement
    // needs both keys on the same curve.
    EXPECT_EQ(ToHex(pairs[0]->buffers.at(0)),
              ToHex(reinterpret_cast<const uint8_t*>(&carol.curve), 100));

    // One recipient info on the originator's certificate for Alice and Bob,
    // one on an ephemeral key of Carol's curve for Carol.
    Held<IUAEnvelopedData> read = Read(message);
    // Alice's addition made the first recipient info, Bob joined it, and Carol, on another curve,
    // started the second.
    EXPECT_EQ(Layout(read.get()), (Layouts{{kByCertificate, 2}, {kByKey, 1}}));
    Held<IUAKeyAgreeRecipInfo> shared, own;
    ASSERT_EQ(read->GetKeyAgreeRecipientInfo(0, shared.out()), QMK_OK);
    ASSERT_EQ(read->GetKeyAgreeRecipientInfo(1, own.out()), QMK_OK);
    int32_t kind = 0;
    qmk_wchar_t text[64] = {};
    uint32_t size = 64, bits = 0;
    uint8_t serial[20] = {}, keyId[32], publicKey[76];
    ASSERT_EQ(shared->GetOriginator(&kind, text, &size, serial, keyId, publicKey, &bits), QMK_OK);
    EXPECT_EQ(std::u16string(text), originator.name);
    EXPECT_EQ(ToHex(serial, 20), ToHex(originator.serial, 20));
    ASSERT_EQ(own->GetOriginator(&kind, nullptr, nullptr, nullptr, keyId, publicKey, &bits),
              QMK_OK);
    // Both sides round bits up to whole bytes, so only the byte length is compared: 257 and 264
    // bits, for instance, both give 33. The cast covers the sum, and the division is then
    // unsigned.
    EXPECT_EQ((bits + 7) / 8, static_cast<uint32_t>(carol.curve.m + 7) / 8) << "Carol's curve";
    EXPECT_NE(ToHex(publicKey, 76), ToHex(originator.publicKey, 76)) << "an ephemeral key";
    for (IUAKeyAgreeRecipInfo* info : {shared.get(), own.get()}) {
        Held<ICMSKeyAgreeRecipInfo> cms;
        ASSERT_EQ(info->QueryInterface(QMK_IID_ICMSKeyAgreeRecipInfo, cms.out()), QMK_OK);
        uint32_t ukm = 0;
        // The null buffer asks for the length only; both kinds of recipient info must carry user
        // keying material of 64 bytes.
        ASSERT_EQ(cms->GetUKM(nullptr, &ukm), QMK_OK);
        EXPECT_EQ(ukm, 64u);
    }
    // Index 1 is Bob, the second to join. `size` is not set back to 64 first; even if the earlier
    // call left the length of the originator's text there, Bob's 18 characters fit where 25 did.
    ASSERT_EQ(shared->GetRecipientEncryptedKeyRID(1, &kind, text, &size, serial, keyId), QMK_OK);
    EXPECT_EQ(std::u16string(text), bob.name);
    ASSERT_EQ(own->GetRecipientEncryptedKeyRID(0, &kind, nullptr, nullptr, nullptr, keyId), QMK_OK);
    EXPECT_EQ(kind, QMK_CMS_ID_KEY_ID);

    // Each opens the message in one piece.
    for (Party* me : {&alice, &bob, &carol}) {
        SCOPED_TRACE(std::string(me->name.begin(), me->name.end()));
        Bytes plain;
        // Carol passes no originator, since the public key she needs is the ephemeral one inside
        // her recipient info.
        ASSERT_EQ(OpenWhole(message, *me, me == &carol ? nullptr : &originator, &plain), QMK_OK);
        EXPECT_EQ(plain, content_);
    }
    // Alice's key was given outright, so only the other two count. This has to stand before the
    // streamed part, where Carol opens again and would make it three.
    EXPECT_EQ(national_.Log().CallsOf(slot::kAgreeAndUnwrapKeyWithContext).size(), 2u)
        << "Bob's and Carol's keys are reached through their contexts";
    // The shared recipient info names the originator by certificate: it is
    // searched only with the originator's public key from the caller.
    Bytes none;
    EXPECT_EQ(OpenWhole(message, alice, nullptr, &none), QMK_E_INVALIDARG);

    // Streamed: read up to the content, open, decipher the rest in pieces.
    for (Party* me : {&alice, &carol}) {
        SCOPED_TRACE(std::string(me->name.begin(), me->name.end()));
        Held<IUAEnvelopedData> stream =
            Create<IUAEnvelopedData>(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData);
        ByteBuffer in = View(message);
        uint64_t contentLength = 0, used64 = 0, needed = 0;
        uint32_t used = 0;
        // The stream break is the wanted result here: decoding stops where the content begins,
        // with `used` telling how many bytes came before it.
        ASSERT_EQ(stream->DecodeToContent(&in, &contentLength, &used, &used64, &needed),
                  QMK_E_STREAMBREAK);
        ASSERT_EQ(contentLength, content_.size());
        // The content is the last thing in this message, so everything from `used` to the end is
        // enciphered data and can be fed to DecryptUpdate without trimming.
        ASSERT_EQ(used + contentLength, message.size());
        // The recipient infos lie ahead of the content, so the key can be opened before a single
        // content byte is handed over.
        ASSERT_EQ(Open(stream.get(), *me, me == &carol ? nullptr : &originator), QMK_OK);
        // A copy, because deciphering in place would spoil `message` for the next recipient and
        // for the checks below.
        Bytes data(message.begin() + used, message.end());
        ASSERT_EQ(
            InPieces(data, 104, [&](ByteBuffer* piece) { return stream->DecryptUpdate(piece); }),
            QMK_OK);
        ASSERT_EQ(stream->DecryptFinal(), QMK_OK);
        EXPECT_EQ(data, content_);
    }

    // A wrong key: the provider's refusal, and nothing opened.
    Held<IUAEnvelopedData> wrong = Read(message);
    // Alice's name and serial with the originator's private key: the recipient is found, so the
    // refusal comes from the provider's unwrapping and not from the search.
    EXPECT_EQ(wrong->OpenKeyAgree(alice.name.c_str(), alice.serial, nullptr, originator.privateKey,
                                  originator.curve.m, alice.params.get(), originator.publicKey,
                                  originator.curve.m),
              QMK_E_PROVIDER);
    ByteBuffer stored{};
    ASSERT_EQ(wrong->GetEncryptedContent(&stored), QMK_OK);
    Bytes data = Taken(root_, &stored);
    // Kept to show that the refused DecryptUpdate leaves its input untouched.
    const Bytes enciphered = data;
    ByteBuffer piece = View(data);
    EXPECT_EQ(wrong->DecryptUpdate(&piece), QMK_E_INVALIDARG) << "no decryption is open";
    EXPECT_EQ(data, enciphered);
    // An unknown recipient: 2.
    EXPECT_EQ(wrong->OpenKeyAgree(u"O=Road;CN=Dave;C=UA", alice.serial, nullptr, alice.privateKey,
                                  alice.curve.m, alice.params.get(), originator.publicKey,
                                  originator.curve.m),
              QMK_E_INVALIDARG);
}

// The shared recipient info is followed by identity: a removal before it
// or of it, and a decode into the object, never send a key elsewhere.
TEST_F(EnvelopedDataRoad, SharedRecipientInfoFollowsRemovalsAndDecodes) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    Party& bob = MakeParty(kOriginatorCurve, u"O=Road;CN=Bob;C=UA", 3);
    Party& carol = MakeParty(kOtherCurve, u"O=Road;CN=Carol;C=UA", 4);
    Held<IUAEnvelopedData> envelope = NewEnvelope(originator);
    // Carol is on the other curve and takes index 0 with her own recipient info. That puts the
    // shared one at index 1, where a removal before it will shift it.
    ASSERT_EQ(AddByName(envelope.get(), carol), QMK_OK);
    ASSERT_EQ(AddByName(envelope.get(), alice), QMK_OK);  // shared, index 1
    ASSERT_EQ(AddByName(envelope.get(), carol), QMK_OK);
    ASSERT_EQ(envelope->RemoveRecipientInfo(0), QMK_OK);  // shared now at 0
    ASSERT_EQ(AddByName(envelope.get(), bob), QMK_OK);
    // The list was Carol, Alice, Carol and is now Alice, Carol. Had the envelope remembered index
    // 1, Bob would have gone into Carol's recipient info; he must join Alice's at 0.
    EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByCertificate, 2}, {kByKey, 1}}));

    // Removing the shared recipient info itself: the next one makes another.
    ASSERT_EQ(envelope->RemoveRecipientInfo(0), QMK_OK);
    ASSERT_EQ(AddByName(envelope.get(), bob), QMK_OK);
    // After the removal only Carol's recipient info is left, and Bob's new one is appended behind
    // it.
    EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByKey, 1}, {kByCertificate, 1}}));
    ASSERT_EQ(envelope->RemoveAllRecipientInfos(), QMK_OK);
    ASSERT_EQ(AddByName(envelope.get(), alice), QMK_OK);
    ASSERT_EQ(AddByName(envelope.get(), bob), QMK_OK);
    EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByCertificate, 2}}));
    // The removals touched only the recipients. The content key is still the one from NewEnvelope,
    // so the message can be sealed for the recipients added since.
    Bytes message = Seal(envelope.get());
    for (Party* me : {&alice, &bob}) {
        Bytes plain;
        ASSERT_EQ(OpenWhole(message, *me, &originator, &plain), QMK_OK);
        EXPECT_EQ(plain, content_);
    }

    // A decode replaces the list: the decoded recipient info is not ours.
    Held<IUAEnvelopedData> reused = NewEnvelope(originator);
    ASSERT_EQ(AddByName(reused.get(), carol), QMK_OK);
    // Leaves the shared recipient info at index 1 before the decode, so a remembered position
    // would point at the wrong entry afterwards.
    ASSERT_EQ(AddByName(reused.get(), alice), QMK_OK);
    ByteBuffer in = View(message);
    ASSERT_EQ(reused->Decode(&in), QMK_OK);
    // Opens encryption again so that there is a content key to wrap for the new recipients. The
    // originator set by NewEnvelope is not set again, yet it is still used below.
    ASSERT_EQ(reused->InitEncryptGOST(QMK_ENVELOPE_GOST28147, originator.sbox, nullptr), QMK_OK);
    ASSERT_EQ(AddByName(reused.get(), carol), QMK_OK);
    ASSERT_EQ(AddByName(reused.get(), alice), QMK_OK);
    // The decoded entry keeps its two recipients, although it names the same originator and
    // algorithm. Carol gets the second entry and Alice starts a third; had she joined the decoded
    // one, it would count 3.
    EXPECT_EQ(Layout(reused.get()),
              (Layouts{{kByCertificate, 2}, {kByKey, 1}, {kByCertificate, 1}}));
}

// A shared recipient info keeps the key-encryption algorithm of its first
// recipient; a recipient asking for the other one gets its own, and every
// recipient still opens the message.
TEST_F(EnvelopedDataRoad, SharedRecipientInfoKeepsItsKeyEncryptionAlgorithm) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    Party& bob = MakeParty(kOriginatorCurve, u"O=Road;CN=Bob;C=UA", 3);
    Party& dave = MakeParty(kOriginatorCurve, u"O=Road;CN=Dave;C=UA", 5);
    Held<IUAEnvelopedData> envelope = NewEnvelope(originator);
    ASSERT_EQ(AddByName(envelope.get(), alice, 1), QMK_OK);
    // Same curve and originator as Alice but the other algorithm. One recipient info has room for
    // one key-encryption algorithm, so Bob needs his own.
    ASSERT_EQ(AddByName(envelope.get(), bob, 0), QMK_OK);
    // Dave asks for the first algorithm again and must go back to Alice's recipient info, even
    // though Bob's was added later. Hence the counts 2 and 1 and not 1, 1 and 1.
    ASSERT_EQ(AddByName(envelope.get(), dave, 1), QMK_OK);
    EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByCertificate, 2}, {kByCertificate, 1}}));
    // In the order of the recipient infos: Alice's and Dave's with flag 1, then Bob's with flag 0.
    const char* expected[] = {kOidAgreementCofactor, kOidAgreement};
    for (int32_t i = 0; i < 2; ++i) {
        Held<ICMSEnvelopedData> cms;
        ASSERT_EQ(envelope->QueryInterface(QMK_IID_ICMSEnvelopedData, cms.out()), QMK_OK);
        Held<ICMSKeyAgreeRecipInfo> info;
        ASSERT_EQ(cms->GetKeyAgreeRecipientInfo(i, info.out()), QMK_OK);
        Held<IX509Algorithm> algorithm;
        ASSERT_EQ(info->GetKeyEncryptionAlgorithm(algorithm.out()), QMK_OK);
        char oid[64] = {};
        int32_t size = sizeof oid;
        ASSERT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
        EXPECT_STREQ(oid, expected[i]);
    }
    Bytes message = Seal(envelope.get());
    for (Party* me : {&alice, &bob, &dave}) {
        SCOPED_TRACE(std::string(me->name.begin(), me->name.end()));
        Bytes plain;
        ASSERT_EQ(OpenWhole(message, *me, &originator, &plain), QMK_OK);
        EXPECT_EQ(plain, content_);
    }
}

// Key agreement wraps only a GOST 28147 content key: none held, or an
// international one, gives 2, adds nothing and calls no agreement.
TEST_F(EnvelopedDataRoad, NoRecipientWithoutANationalContentKey) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    Party& carol = MakeParty(kOtherCurve, u"O=Road;CN=Carol;C=UA", 4);
    testing::IntlProvider intl;
    ASSERT_EQ(root_->SetIntlCSP(intl.Csp()), QMK_OK);
    national_.Log().SetRecording(true);
    // The first round has no content key at all; the second holds an AES-256 one, which this key
    // agreement does not wrap.
    for (bool international : {false, true}) {
        SCOPED_TRACE(international);
        Held<IUAEnvelopedData> envelope =
            Create<IUAEnvelopedData>(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData);
        if (international) {
            ASSERT_EQ(envelope->InitEncryptInternational(QMK_ENVELOPE_AES256_CBC, nullptr), QMK_OK);
        }
        // The originator is set in both rounds, so the refusals below can only come from the
        // content key and not from a missing originator.
        ASSERT_EQ(envelope->SetOriginatorByText(originator.privateKey, originator.curve.m,
                                                originator.name.c_str(), originator.serial,
                                                originator.params.get()),
                  QMK_OK);
        EXPECT_EQ(AddByName(envelope.get(), alice), QMK_E_INVALIDARG);
        EXPECT_EQ(AddByName(envelope.get(), carol), QMK_E_INVALIDARG);
        EXPECT_EQ(envelope->AddKeyAgreeRecipientPrivate(alice.name.c_str(), alice.serial,
                                                        alice.publicKey, 0, nullptr),
                  QMK_E_INVALIDARG);
        // Starts at -1 so that a zero afterwards must have been written by the call.
        int32_t count = -1;
        ASSERT_EQ(envelope->GetRecipientInfoCount(&count), QMK_OK);
        EXPECT_EQ(count, 0);
    }
    // The key-pair slot matters for Carol: the content key has to be checked before an ephemeral
    // pair is made for her, not just before the agreement.
    for (int s : {slot::kAgreeAndWrapKey, slot::kAgreeAndWrapKeyWithContext, slot::kWrapKeyKDP,
                  slot::kGenerateKeyPair})
        EXPECT_TRUE(national_.Log().CallsOf(s).empty()) << s;
    // Detached while `intl` is still alive; it is a local and goes at the end of the test, before
    // TearDown runs.
    root_->SetIntlCSP(nullptr);
}

// With ephemeral keys asked for, every recipient gets its own recipient
// info and key; the ephemeral key goes to the provider's agreement.
TEST_F(EnvelopedDataRoad, AlwaysEphemeralGivesEachRecipientItsOwnKey) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    Party& bob = MakeParty(kOriginatorCurve, u"O=Road;CN=Bob;C=UA", 3);
    Party& carol = MakeParty(kOtherCurve, u"O=Road;CN=Carol;C=UA", 4);
    Held<IUAEnvelopedData> envelope = NewEnvelope(originator);
    ASSERT_EQ(envelope->SetAlwaysEphemeral(1), QMK_OK);
    national_.Log().SetRecording(true);
    for (Party* to : {&alice, &bob, &carol}) ASSERT_EQ(AddByName(envelope.get(), *to), QMK_OK);
    // Alice and Bob are on the originator's curve and would share one recipient info by default,
    // so three separate entries come from the setting alone.
    EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByKey, 1}, {kByKey, 1}, {kByKey, 1}}));
    const auto pairs = national_.Log().CallsOf(slot::kGenerateKeyPair);
    const auto agreements = national_.Log().CallsOf(slot::kAgreeAndWrapKey);
    ASSERT_EQ(pairs.size(), 3u);
    ASSERT_EQ(agreements.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Buffers: curve, point, private key, public key, ...
        EXPECT_NE(ToHex(agreements[i]->buffers.at(2)), ToHex(originator.privateKey, 76));
        // Party 0 is the originator, so call `i` belongs to party `i + 1`: 1 is Alice, 2 Bob and 3
        // Carol. Adding a party in between would break this match.
        EXPECT_EQ(ToHex(agreements[i]->buffers.at(0)),
                  ToHex(reinterpret_cast<const uint8_t*>(&parties_[i + 1].curve), 100));
    }
    Bytes message = Seal(envelope.get());
    for (Party* me : {&alice, &bob}) {
        Bytes plain;
        // No originator key is passed: each recipient info carries the public key it was made
        // with.
        ASSERT_EQ(OpenWhole(message, *me, nullptr, &plain), QMK_OK);
        EXPECT_EQ(plain, content_);
    }
}

// Private-arc recipients: each in its own recipient info on the
// originator's static key, opened with the originator's public key; a
// one-key recipient info on an ephemeral key ends that search with 2.
TEST_F(EnvelopedDataRoad, PrivateArcRecipientsOpenWithTheOriginatorsKey) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    Party& bob = MakeParty(kOriginatorCurve, u"O=Road;CN=Bob;C=UA", 3, true);
    Party& carol = MakeParty(kOtherCurve, u"O=Road;CN=Carol;C=UA", 4);
    Held<IUAEnvelopedData> envelope =
        Create<IUAEnvelopedData>(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData);
    ASSERT_EQ(envelope->SetContentType(kOidData), QMK_OK);
    // Takes the place of NewEnvelope's InitEncryptGOST; the other steps and their order are the
    // same.
    ASSERT_EQ(envelope->InitEncryptPrivateCipher(originator.sbox, nullptr), QMK_OK);
    ASSERT_EQ(envelope->SetOriginatorByText(originator.privateKey, originator.curve.m,
                                            originator.name.c_str(), originator.serial,
                                            originator.params.get()),
              QMK_OK);
    // Alice is added without parameters and Bob below with his own; both forms are accepted for
    // recipients on the originator's curve.
    ASSERT_EQ(envelope->AddKeyAgreeRecipientPrivate(alice.name.c_str(), alice.serial,
                                                    alice.publicKey, 0, nullptr),
              QMK_OK);
    ASSERT_EQ(envelope->AddKeyAgreeRecipientPrivate(bob.name.c_str(), bob.serial, bob.publicKey, 0,
                                                    bob.params.get()),
              QMK_OK);
    // The recipient has to be on the originator's curve here. There is no fallback to an ephemeral
    // key as with AddKeyAgreeRecipientByText, so a different curve is refused.
    EXPECT_EQ(envelope->AddKeyAgreeRecipientPrivate(carol.name.c_str(), carol.serial,
                                                    carol.publicKey, 0, carol.params.get()),
              QMK_E_INVALIDARG)
        << "another curve";
    // Two entries of one although both are on the same static key: these recipients do not share,
    // and the refused Carol left nothing behind.
    EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByCertificate, 1}, {kByCertificate, 1}}));
    Bytes message = Seal(envelope.get());

    for (Party* me : {&alice, &bob}) {
        SCOPED_TRACE(std::string(me->name.begin(), me->name.end()));
        Held<IUAEnvelopedData> read = Read(message);
        Held<IUAKeyAgreeRecipInfo> info;
        ASSERT_EQ(read->GetKeyAgreeRecipientInfo(0, info.out()), QMK_OK);
        int32_t isPrivate = 0;
        ASSERT_EQ(info->IsPrivateScheme(&isPrivate), QMK_OK);
        EXPECT_EQ(isPrivate, 1);
        uint8_t sbox[64];
        // The opening works on a copy, so the originator's table stays as it was for the next
        // round whatever the call does with the argument.
        std::memcpy(sbox, originator.sbox, sizeof sbox);
        // The search needs the originator's public key from the caller. The same object is opened
        // right after, so this refusal must leave it usable.
        EXPECT_EQ(read->OpenKeyAgreePrivate(me->name.c_str(), me->serial, me->Key(), me->KeyBits(),
                                            me->params.get(), nullptr, 0, sbox),
                  QMK_E_INVALIDARG)
            << "no originator key";
        // The bit count of the originator's key is 0 here, unlike in Open(), and the call accepts
        // it.
        ASSERT_EQ(read->OpenKeyAgreePrivate(me->name.c_str(), me->serial, me->Key(), me->KeyBits(),
                                            me->params.get(), originator.publicKey, 0, sbox),
                  QMK_OK);
        ByteBuffer stored{};
        ASSERT_EQ(read->GetEncryptedContent(&stored), QMK_OK);
        Bytes plain = Taken(root_, &stored);
        ByteBuffer whole = View(plain);
        ASSERT_EQ(read->DecryptUpdate(&whole), QMK_OK);
        EXPECT_EQ(plain, content_);
    }

    // A one-key recipient info on an ephemeral key first: 2 at once.
    Held<IUAEnvelopedData> mixed = NewEnvelope(originator);
    // Puts a one-recipient entry on an ephemeral key at index 0, ahead of Alice's. The search
    // stops there with a refusal, so her matching entry at index 1 does not help.
    ASSERT_EQ(AddByName(mixed.get(), carol), QMK_OK);
    ASSERT_EQ(mixed->AddKeyAgreeRecipientPrivate(alice.name.c_str(), alice.serial, alice.publicKey,
                                                 0, nullptr),
              QMK_OK);
    uint8_t sbox[64];
    std::memcpy(sbox, originator.sbox, sizeof sbox);
    EXPECT_EQ(mixed->OpenKeyAgreePrivate(alice.name.c_str(), alice.serial, alice.privateKey,
                                         alice.curve.m, alice.params.get(), originator.publicKey, 0,
                                         sbox),
              QMK_E_INVALIDARG);
}

// The originator is checked before anything changes: a refused curve or an
// over-long issuer text leaves the earlier originator in place.
TEST_F(EnvelopedDataRoad, RefusedOriginatorChangesNothing) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    Party& bob = MakeParty(kOriginatorCurve, u"O=Road;CN=Bob;C=UA", 3);
    Held<IUAEnvelopedData> envelope = NewEnvelope(originator);
    ASSERT_EQ(AddByName(envelope.get(), alice), QMK_OK);

    // 1026 characters with the prefix, which is over the accepted length.
    const std::u16string tooLong = u"CN=" + std::u16string(1023, u'x');
    EXPECT_EQ(envelope->SetOriginatorByText(bob.privateKey, bob.curve.m, tooLong.c_str(),
                                            bob.serial, bob.params.get()),
              QMK_E_INVALIDARG);
    // Makes the provider refuse the curve. The caller sees this as an invalid argument and not as
    // a provider error.
    national_.Log().FailCall(slot::kCheckAgreementParams, 1, 1);
    EXPECT_EQ(envelope->SetOriginatorByText(bob.privateKey, bob.curve.m, bob.name.c_str(),
                                            bob.serial, bob.params.get()),
              QMK_E_INVALIDARG);
    // 2 is not an accepted issuer kind, and the call is refused although the key, serial and
    // parameters are good.
    EXPECT_EQ(envelope->SetOriginator(bob.privateKey, bob.curve.m, 2, bob.name.c_str(), bob.serial,
                                      bob.params.get()),
              QMK_E_INVALIDARG)
        << "issuer kind";
    // Still the first originator: Bob joins Alice's recipient info.
    ASSERT_EQ(AddByName(envelope.get(), bob), QMK_OK);
    // If a refused call had put its originator in place, Bob would have started a second entry and
    // the layout would be 1 and 1. The opening below confirms it with the first originator's
    // public key.
    EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByCertificate, 2}}));
    Bytes message = Seal(envelope.get());
    Bytes plain;
    ASSERT_EQ(OpenWhole(message, bob, &originator, &plain), QMK_OK);
    EXPECT_EQ(plain, content_);

    // A new originator starts a new shared recipient info.
    ASSERT_EQ(envelope->SetOriginatorByText(bob.privateKey, bob.curve.m, bob.name.c_str(),
                                            bob.serial, bob.params.get()),
              QMK_OK);
    // The content key is still held after sealing, so recipients can go on being added; `message`
    // was encoded earlier and is not affected. Alice is in the list twice now, once per
    // originator.
    ASSERT_EQ(AddByName(envelope.get(), alice), QMK_OK);
    EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByCertificate, 2}, {kByCertificate, 1}}));
}

// Each provider refusal on the way in adds nothing (the recipient infos
// before it stay), and on the way out opens nothing.
TEST_F(EnvelopedDataRoad, ProviderRefusalsAddAndOpenNothing) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    Party& carol = MakeParty(kOtherCurve, u"O=Road;CN=Carol;C=UA", 4);
    Held<IUAEnvelopedData> envelope = NewEnvelope(originator);
    // One recipient is in place beforehand, so each row also shows that an existing entry survives
    // a refusal unchanged.
    ASSERT_EQ(AddByName(envelope.get(), alice), QMK_OK);
    struct Row {
        int slot;
        const Party* to;
        uint32_t code;
    } rows[] = {{slot::kCheckAgreementParams, &alice, QMK_E_INVALIDARG},
                {slot::kAgreeAndWrapKey, &alice, QMK_E_PROVIDER},
                {slot::kGenerateKeyPair, &carol, QMK_E_PROVIDER},
                {slot::kAgreeAndWrapKey, &carol, QMK_E_PROVIDER},
                {slot::kGenerateRandom, &carol, QMK_E_PROVIDER}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        national_.Log().FailCall(row.slot, 1, 1);
        EXPECT_EQ(AddByName(envelope.get(), *row.to), row.code);
        // Drops the planted failure, used or not, so that it cannot reach into the next row.
        national_.Log().ClearFailures();
        // A count of 2 here would mean that a recipient entry was added before its wrapped key
        // existed.
        EXPECT_EQ(Layout(envelope.get()), (Layouts{{kByCertificate, 1}}));
    }
    Bytes message = Seal(envelope.get());
    national_.Log().FailCall(slot::kAgreeAndUnwrapKey, 1, 1);
    Held<IUAEnvelopedData> read = Read(message);
    EXPECT_EQ(Open(read.get(), alice, &originator), QMK_E_PROVIDER);
    // This failure comes one step later than the one above: the key is unwrapped, but the cipher
    // cannot be started with it. The object must then still count as not opened.
    national_.Log().FailCall(slot::kInitDecrypt, 1, 1);
    EXPECT_EQ(Open(read.get(), alice, &originator), QMK_E_PROVIDER);
    ByteBuffer stored{};
    ASSERT_EQ(read->GetEncryptedContent(&stored), QMK_OK);
    Bytes data = Taken(root_, &stored);
    ByteBuffer piece = View(data);
    EXPECT_EQ(read->DecryptUpdate(&piece), QMK_E_INVALIDARG) << "nothing opened";
    // With no failure planted the same object opens, so the two refusals left no state that blocks
    // a retry.
    EXPECT_EQ(Open(read.get(), alice, &originator), QMK_OK);
}

// Name objects in place of name texts: the originator and a recipient
// named by a certificate's issuer name read back as their texts, and the
// recipient opens by text.
TEST_F(EnvelopedDataRoad, NameObjectsIdentifyOriginatorAndRecipient) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2);
    // A name object is obtained by setting an issuer text on a throwaway certificate and asking
    // for its issuer name. The certificate handle is released when the lambda returns, so the name
    // has to live on without it.
    auto nameOf = [&](const Party& party) {
        Held<IUACertificate> certificate =
            Create<IUACertificate>(QMK_CLSID_UACertificate, QMK_IID_IUACertificate);
        EXPECT_EQ(certificate->SetIssuerText(party.name.c_str()), QMK_OK);
        Held<IQmkInterface> name;
        EXPECT_EQ(certificate->GetIssuerName(reinterpret_cast<IQmkInterface**>(name.out())),
                  QMK_OK);
        return name;
    };
    Held<IQmkInterface> originatorName = nameOf(originator), aliceName = nameOf(alice);
    Held<IUAEnvelopedData> envelope =
        Create<IUAEnvelopedData>(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData);
    ASSERT_EQ(envelope->SetContentType(kOidData), QMK_OK);
    ASSERT_EQ(envelope->InitEncryptGOST(QMK_ENVELOPE_GOST28147, originator.sbox, nullptr), QMK_OK);
    // With this kind the fourth argument is a name object, not a text.
    ASSERT_EQ(
        envelope->SetOriginator(originator.privateKey, originator.curve.m, QMK_RID_ISSUER_NAME,
                                originatorName.get(), originator.serial, originator.params.get()),
        QMK_OK);
    ASSERT_EQ(envelope->AddKeyAgreeRecipient(QMK_RID_ISSUER_NAME, aliceName.get(), alice.serial,
                                             nullptr, alice.publicKey, 0, alice.params.get(), 1),
              QMK_OK);
    Bytes message = Seal(envelope.get());
    Held<IUAEnvelopedData> read = Read(message);
    Held<IUAKeyAgreeRecipInfo> info;
    ASSERT_EQ(read->GetKeyAgreeRecipientInfo(0, info.out()), QMK_OK);
    int32_t kind = 0;
    qmk_wchar_t text[64] = {};
    uint32_t size = 64, bits = 0;
    uint8_t serial[20], keyId[32], publicKey[76];
    ASSERT_EQ(info->GetOriginator(&kind, text, &size, serial, keyId, publicKey, &bits), QMK_OK);
    EXPECT_EQ(kind, kByCertificate);
    EXPECT_EQ(std::u16string(text), originator.name);
    // Set back to the full capacity before reuse, since the previous call receives it by pointer
    // and may have changed it.
    size = 64;
    ASSERT_EQ(info->GetRecipientEncryptedKeyRID(0, &kind, text, &size, serial, keyId), QMK_OK);
    EXPECT_EQ(std::u16string(text), alice.name);
    Bytes plain;
    // The recipient was added by object and is now searched by text, so the match has to rest on
    // the name itself and not on how it was supplied.
    ASSERT_EQ(OpenWhole(message, alice, &originator, &plain), QMK_OK);
    EXPECT_EQ(plain, content_);
}

// The content cipher runs through the object's one guard: made with no key
// object by the encryption opening, replaced by SetOriginator with one on
// the originator's key holder and by an opening with one on the
// recipient's; their contexts select the context forms, unless the
// provider refuses key contexts.
TEST_F(EnvelopedDataRoad, ContentCipherFollowsTheGuardOfTheLastKeyHolder) {
    Party& originator = MakeParty(kOriginatorCurve, u"O=Road;CN=Originator;C=UA", 1, true);
    Party& alice = MakeParty(kOriginatorCurve, u"O=Road;CN=Alice;C=UA", 2, true);
    national_.Log().SetRecording(true);
    // Returns how many calls took the plain form and how many the context form since the last
    // look, then empties the log, so each check covers just the step before it.
    auto calls = [&](int plain, int withContext) {
        const auto count = std::make_pair(national_.Log().CallsOf(plain).size(),
                                          national_.Log().CallsOf(withContext).size());
        national_.Log().Clear();
        return count;
    };
    using Counts = std::pair<size_t, size_t>;
    // Serves as throwaway input that is enciphered in place again and again. Only the form of the
    // provider calls matters here, so its content is not compared.
    Bytes data(64, 0x33);
    ByteBuffer piece = View(data);
    for (bool contexts : {true, false}) {
        SCOPED_TRACE(contexts);
        national_.SetCapability(QMK_UACSP_CAP_KEY_CONTEXT, contexts);
        // The pair is plain calls first, context calls second. With contexts allowed a step must
        // give 0 and 1, with contexts refused 1 and 0.
        const Counts viaContext = contexts ? Counts{0, 1} : Counts{1, 0};
        Held<IUAEnvelopedData> envelope =
            Create<IUAEnvelopedData>(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData);
        ASSERT_EQ(envelope->SetContentType(kOidData), QMK_OK);
        ASSERT_EQ(envelope->InitEncryptGOST(QMK_ENVELOPE_GOST28147, originator.sbox, nullptr),
                  QMK_OK);
        // Clears what opening the encryption logged, so the first count holds the update alone.
        national_.Log().Clear();
        ASSERT_EQ(envelope->EncryptUpdate(&piece), QMK_OK);
        EXPECT_EQ(calls(slot::kEncryptUpdate, slot::kEncryptUpdateWithContext), (Counts{1, 0}))
            << "no key object, no default context";
        // With key contexts the key stays in the provider, else it is given.
        ASSERT_EQ(envelope->SetOriginatorByText(
                      contexts ? nullptr : originator.privateKey, contexts ? 0 : originator.curve.m,
                      originator.name.c_str(), originator.serial, originator.params.get()),
                  QMK_OK);
        // Encryption is already under way when the originator is set. The running cipher must
        // carry on, from this call on under the originator's key holder.
        ASSERT_EQ(envelope->EncryptUpdate(&piece), QMK_OK);
        EXPECT_EQ(calls(slot::kEncryptUpdate, slot::kEncryptUpdateWithContext), viaContext);
        ASSERT_EQ(AddByName(envelope.get(), alice), QMK_OK);
        EXPECT_EQ(calls(slot::kAgreeAndWrapKey, slot::kAgreeAndWrapKeyWithContext), viaContext)
            << "the originator's key through its context";
        ASSERT_EQ(envelope->EncryptFinal(), QMK_OK);
        EXPECT_EQ(calls(slot::kCloseEncrypt, slot::kCloseEncryptWithContext), viaContext);
        // Alice's key can be reached only through her context, as Key() gives null for her, so the
        // opening half is run only with a provider that takes contexts.
        if (!contexts) continue;

        ByteBuffer stored = View(data);
        ASSERT_EQ(envelope->SetEncryptedContent(&stored), QMK_OK);
        ByteBuffer out{};
        ASSERT_EQ(envelope->Encode(&out), QMK_OK);
        Bytes message = Taken(root_, &out);
        Held<IUAEnvelopedData> read = Read(message);
        national_.Log().Clear();
        // The reading object never had an originator set, so the context forms counted below can
        // only come from the recipient's key holder.
        ASSERT_EQ(Open(read.get(), alice, &originator), QMK_OK);
        EXPECT_EQ(calls(slot::kInitDecrypt, slot::kInitDecryptWithContext), viaContext)
            << "the recipient's guard";
        ASSERT_EQ(read->DecryptUpdate(&piece), QMK_OK);
        EXPECT_EQ(calls(slot::kDecryptUpdate, slot::kDecryptUpdateWithContext), viaContext);
    }
    national_.SetCapability(QMK_UACSP_CAP_KEY_CONTEXT, true);
}

}  // namespace
}  // namespace qmk::test
