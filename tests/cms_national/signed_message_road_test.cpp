// The signed-message road through the exports and the interfaces only: the
// national samples read as national objects, verify, and fail when a byte
// changes; messages the library signs with two signers on two curves (one
// key reached through a context on its parameters), attached and detached,
// verify back and openssl reads them; a 100 MiB content signed and verified
// through the streaming slots in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "providers/national_provider.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_params.h"
#include "qmk/national_signer.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

constexpr char kAttached[] = "samples/message.p7";
constexpr char kDetached[] = "samples/message_detached.p7";
constexpr char kContent[] = "samples/message_detached.content";
constexpr char kOidData[] = "1.2.840.113549.1.7.1";
constexpr char kOidSignedData[] = "1.2.840.113549.1.7.2";
constexpr char kOidGost34311[] = "1.2.804.2.1.1.1.1.2.1";

// A reference released at scope exit.
template <class T>
struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // The source is emptied, so its destructor releases nothing.
    Held(Held&& other) noexcept : p(other.p) { other.p = nullptr; }
    // By swapping, the reference held before moves into `other` and is released when that one is
    // destroyed, which for a temporary is at the end of the statement.
    Held& operator=(Held&& other) noexcept {
        std::swap(p, other.p);
        return *this;
    }
    ~Held() {
        if (p != nullptr) p->Release();
    }
    T* operator->() const { return p; }
    // For an empty holder only: the callee overwrites the pointer, and a reference already held
    // would never be released.
    void** Out() { return reinterpret_cast<void**>(&p); }
};

// Points into the vector without copying; the vector must outlive every use of the buffer.
ByteBuffer View(const std::vector<uint8_t>& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// A DSTU 4145 key with its certificate; the key may sit in the provider,
// reached through a context on the parameters.
struct Key {
    Held<IUADSTU4145Params> params;
    Held<IUACertificate> certificate;
    uint8_t privateKey[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t publicKey[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    std::u16string name;
    bool throughContext = false;
};

class SignedMessageRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QmkInitialize(), QMK_OK);
        void* out = nullptr;
        ASSERT_EQ(QmkGetInterface(&out), QMK_OK);
        root_ = static_cast<IQmkFormats*>(out);
        ASSERT_EQ(root_->SetUACSP(national_.Csp()), QMK_OK);
        // The baseline for the leak check, taken once the root interface and the provider are in
        // place, so that whatever they hold is not counted against the test.
        ASSERT_EQ(root_->GetObjectCount(&start_), QMK_OK);
    }
    void TearDown() override {
        // The order matters. The keys go first, since the objects they hold would spoil the count.
        // The count still needs root_, so the provider is taken off and root_ released only after
        // it, and QmkFinalize comes last.
        keys_.clear();
        int32_t live = 0;
        EXPECT_EQ(root_->GetObjectCount(&live), QMK_OK);
        EXPECT_EQ(live, start_) << "every object is released";
        root_->SetUACSP(nullptr);
        root_->Release();
        QmkFinalize();
    }

    template <class T>
    Held<T> Create(int32_t classId, int32_t iid) {
        Held<T> object;
        EXPECT_EQ(root_->CreateObject(classId, iid, object.Out()), QMK_OK);
        return object;
    }

    // The SignedData of a ContentInfo's bytes, through the national classes.
    Held<IUASignedDataEx> Read(const std::vector<uint8_t>& message, uint32_t* rc) {
        // On return `info` is released while the SignedData lives on through its own reference.
        // After a failure the result is empty, so callers look at `rc` before they use it.
        Held<IUAContentInfo> info = Create<IUAContentInfo>(QMK_CLSID_UAContentInfo,
                                                           QMK_IID_IUAContentInfo);
        ByteBuffer in = View(message);
        Held<IUASignedDataEx> signedData;
        *rc = info->Decode(&in);
        // The content is asked for only after a successful decode, so `rc` keeps the first error.
        if (*rc == QMK_OK)
            *rc = info->GetContentAs(QMK_CLSID_UASignedData, QMK_IID_IUASignedDataEx,
                                     signedData.Out());
        return signedData;
    }

    // Verifies every signer of `signedData` over `content` with the
    // certificate the message carries for it (matched by serial): 0 when
    // all verify, else the first other code.
    uint32_t VerifyAll(IUASignedDataEx* signedData, const std::vector<uint8_t>& content) {
        int32_t signers = 0, certificates = 0;
        EXPECT_EQ(signedData->GetSignerInfoCount(&signers), QMK_OK);
        EXPECT_EQ(signedData->GetCertificateCount(&certificates), QMK_OK);
        // A message without signers must not count as verified: the loop below would not run and
        // the function would end with QMK_OK.
        if (signers == 0) return QMK_E_ABSENT;
        for (int32_t i = 0; i < signers; ++i) {
            Held<IUASignerInfo> signer;
            EXPECT_EQ(signedData->GetSignerInfo(i, signer.Out()), QMK_OK);
            int32_t type = 0;
            uint32_t size = 0;
            // The first call passes no text buffer and only learns the issuer's size. The second
            // one fills the text and the serial.
            EXPECT_EQ(signer->GetSignerID(&type, nullptr, &size, nullptr, nullptr), QMK_OK);
            // One element above the reported size, so the vector is never empty and data() can be
            // passed even for a size of 0.
            std::vector<qmk_wchar_t> issuer(size + 1);
            uint8_t serial[QMK_SIGNER_SERIAL_BYTES] = {};
            EXPECT_EQ(signer->GetSignerID(&type, issuer.data(), &size, serial, nullptr), QMK_OK);
            // Stays in place when no certificate matches, so a signer whose certificate is not in
            // the message fails.
            uint32_t rc = QMK_E_INVALIDARG;  // no certificate of that serial
            for (int32_t c = 0; c < certificates; ++c) {
                Held<IUACertificate> certificate;
                EXPECT_EQ(signedData->GetCertificate(c, certificate.Out()), QMK_OK);
                uint8_t certSerial[QMK_SERIAL_BYTES] = {};
                EXPECT_EQ(certificate->GetSerialNumber(certSerial), QMK_OK);
                // The issuer read above takes no part in the match. That suffices here because
                // MakeKey gives each key of a test its own serial.
                if (std::memcmp(certSerial, serial, sizeof serial) != 0) continue;
                uint8_t key[QMK_DSTU_FIELD_BYTES];
                int32_t bits = 0;
                Held<IUADSTU4145Params> params;
                // The certificate supplies both the public key and the curve parameters, so
                // verification uses nothing from the Key that signed.
                EXPECT_EQ(certificate->GetDSTUPublicKey(
                              key, &bits, reinterpret_cast<IUADSTU4145Params**>(params.Out())),
                          QMK_OK);
                ByteBuffer data = View(content);
                // The content comes from the caller and not from the message, which lets the same
                // check serve attached and detached messages.
                rc = signer->HashAndVerifyNational(&data, key, 0, params.p);
            }
            // Stops at the first signer that fails, so QMK_OK means that each of them verified.
            if (rc != QMK_OK) return rc;
        }
        return QMK_OK;
    }

    // A fresh key on the named curve `index` and its self-signed
    // certificate; with `throughContext` the provider keeps the private key
    // and the parameters carry the context that names it.
    Key& MakeKey(uint32_t index, bool throughContext, uint8_t serialByte) {
        // The key is built in place in keys_, and the reference returned points there. It ends
        // when TearDown clears the deque.
        keys_.emplace_back();
        Key& key = keys_.back();
        key.params = Create<IUADSTU4145Params>(QMK_CLSID_UADSTU4145Params,
                                               QMK_IID_IUADSTU4145Params);
        EXPECT_EQ(key.params->SetNamedCurve(1, index, nullptr), QMK_OK);
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        EXPECT_EQ(key.params->GetCurve(&curve, &point, nullptr), QMK_OK);
        // The pair is generated on the curve and base point just read back from the parameters, so
        // key and parameters belong together.
        EXPECT_EQ(national_.Csp()->GenerateKeyPair(&curve, &point, key.privateKey, key.publicKey),
                  0u);
        key.serial[QMK_SERIAL_BYTES - 1] = serialByte;
        // Gives a digit for serial bytes 0 to 9 only: 2 becomes "CN=signer 2", the text searched
        // for in openssl's output.
        key.name = u"O=Road;CN=signer " + std::u16string(1, u'0' + serialByte) + u";C=UA";
        key.certificate = Create<IUACertificate>(QMK_CLSID_UACertificate, QMK_IID_IUACertificate);
        // SYSTEMTIME puts the day of the week third, between month and day; it is left at 0 here.
        const SYSTEMTIME from{2025, 1, 0, 1, 0, 0, 0, 0};
        const SYSTEMTIME to{2030, 1, 0, 1, 0, 0, 0, 0};
        EXPECT_EQ(key.certificate->SetSerialNumber(key.serial), QMK_OK);
        EXPECT_EQ(key.certificate->SetIssuerText(key.name.c_str()), QMK_OK);
        EXPECT_EQ(key.certificate->SetSubjectText(key.name.c_str()), QMK_OK);
        EXPECT_EQ(key.certificate->SetValidity(&from, &to), QMK_OK);
        EXPECT_EQ(key.certificate->SetDSTUPublicKey(key.publicKey, curve.m, key.params.p), QMK_OK);
        // Signed last, since the signature covers the fields set above. Issuer and subject are the
        // same name and the private key belongs to the public key just set, which makes the
        // certificate self-signed. The key is still passed directly, as the context is attached
        // only afterwards.
        EXPECT_EQ(key.certificate->Sign(key.privateKey, 1, key.params.p), QMK_OK);
        if (throughContext) {
            // The serial byte in the middle makes the context differ from key to key, so the
            // provider can tell which one is meant.
            const CSPContext context{{0, serialByte, 0}};
            // Both halves are needed: the provider learns which key the context stands for, and
            // the parameters then carry that context into SignNational, where no key is passed.
            national_.BindContextKey(context, key.privateKey);
            Held<IUACSPCtxHolder> holder;
            EXPECT_EQ(key.params->QueryInterface(QMK_IID_IUACSPCtxHolder, holder.Out()), QMK_OK);
            EXPECT_EQ(holder->SetContext(&context, QMK_CSP_CONTEXT_MASK_ALL), QMK_OK);
            key.throughContext = true;
        }
        return key;
    }

    // A signer info of `key` over `content` (content type, signing time,
    // message digest), signed; the digest comes from pieces of `piece`
    // bytes.
    Held<IUASignerInfo> Sign(Key& key, const std::vector<uint8_t>& content, size_t piece) {
        Held<IUASignerInfo> signer = Create<IUASignerInfo>(QMK_CLSID_UASignerInfo,
                                                           QMK_IID_IUASignerInfo);
        // Names the signer by issuer text and serial, the same values MakeKey put into the
        // certificate. VerifyAll finds the certificate again by that serial.
        EXPECT_EQ(signer->SetSignerID(QMK_SIGNER_ID_ISSUER_TEXT, key.name.c_str(), key.serial,
                                      nullptr),
                  QMK_OK);
        EXPECT_EQ(signer->SetContentType(kOidData), QMK_OK);
        const SYSTEMTIME when{2026, 12, 6, 26, 18, 30, 0, 0};
        EXPECT_EQ(signer->SetSigningTime(&when), QMK_OK);
        EXPECT_EQ(signer->BeginHashNational(key.params.p), QMK_OK);
        // The last piece may be shorter: the 41 bytes of the two-signer text in pieces of 7 give
        // five full ones and one of 6. Without std::min that one would read past the end of the
        // vector.
        for (size_t at = 0; at < content.size(); at += piece) {
            const ByteBuffer part{static_cast<uint32_t>(std::min(piece, content.size() - at)),
                                  const_cast<uint8_t*>(content.data() + at)};
            EXPECT_EQ(signer->HashUpdate(&part), QMK_OK);
        }
        // Must come before SignNational: the signature is made over the signed attributes, and the
        // digest of the content is one of them.
        EXPECT_EQ(signer->HashFinal(1), QMK_OK);
        // The context-bound key is never handed over.
        EXPECT_EQ(signer->SignNational(key.throughContext ? nullptr : key.privateKey,
                                       key.throughContext ? 0 : 1, key.params.p),
                  QMK_OK);
        return signer;
    }

    // The ContentInfo bytes of a SignedData.
    std::vector<uint8_t> Wrapped(IUASignedDataEx* signedData) {
        // The result is a complete message that Read can take. The octets are copied out before
        // FreeBuffer returns the library's memory, so the caller owns them outright.
        Held<IUAContentInfo> info = Create<IUAContentInfo>(QMK_CLSID_UAContentInfo,
                                                           QMK_IID_IUAContentInfo);
        EXPECT_EQ(info->SetContentType(kOidSignedData), QMK_OK);
        EXPECT_EQ(info->SetContentFromType(signedData), QMK_OK);
        ByteBuffer out{};
        EXPECT_EQ(info->Encode(&out), QMK_OK);
        std::vector<uint8_t> bytes(out.data, out.data + out.length);
        root_->FreeBuffer(&out);
        return bytes;
    }

    // A member of the fixture, so it outlives TearDown, which takes it off the library while it
    // still exists.
    testing::NationalProvider national_;
    IQmkFormats* root_ = nullptr;
    int32_t start_ = 0;
    std::deque<Key> keys_;  // references to keys stay valid
};

TEST_F(SignedMessageRoad, SamplesVerifyAndAnyChangedByteFails) {
    QMK_REQUIRE_SHARED(kAttached);
    QMK_REQUIRE_SHARED(kDetached);
    QMK_REQUIRE_SHARED(kContent);
    const std::vector<uint8_t> attached = *ReadFile(SharedPath(kAttached));
    const std::vector<uint8_t> detached = *ReadFile(SharedPath(kDetached));
    const std::vector<uint8_t> content = *ReadFile(SharedPath(kContent));
    const std::vector<uint8_t> attachedContent = {'1', '2', '3'};

    uint32_t rc = 0;
    for (const auto& [message, signedContent] :
         {std::pair{attached, attachedContent}, std::pair{detached, content}}) {
        Held<IUASignedDataEx> signedData = Read(message, &rc);
        ASSERT_EQ(rc, QMK_OK);
        EXPECT_EQ(VerifyAll(signedData.p, signedContent), QMK_OK);
        // Decoded and encoded again, the message is its input.
        Held<IUAContentInfo> info = Create<IUAContentInfo>(QMK_CLSID_UAContentInfo,
                                                           QMK_IID_IUAContentInfo);
        ByteBuffer in = View(message);
        ASSERT_EQ(info->Decode(&in), QMK_OK);
        ByteBuffer out{};
        ASSERT_EQ(info->Encode(&out), QMK_OK);
        // Compares the whole ContentInfo, outer wrapper included, on a second decode that is
        // independent of the one verified above.
        EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.length), message);
        root_->FreeBuffer(&out);
    }

    // One changed byte: of the content, of the signing time (a signed
    // attribute), of the signature.
    const std::vector<uint8_t> time = {'1', '8', '1', '0', '2', '2'};
    // Finds the digits as text; the offset 5 used below is the last of the six. Flipping its
    // lowest bit turns '2' into '3', so the time stays well formed and the message still decodes.
    const auto timeAt = std::search(attached.begin(), attached.end(), time.begin(), time.end());
    ASSERT_NE(timeAt, attached.end());
    struct Tamper {
        const char* what;
        size_t offset;
    };
    // The offsets hit values only, not tags or lengths, so each changed message must still decode
    // and fail in verification alone. The 59 is tied to this sample file. The last byte belongs to
    // the signature because the signer info ends the message.
    const Tamper tampers[] = {
        {"content", 59},
        {"signing time", static_cast<size_t>(timeAt - attached.begin()) + 5},
        {"signature", attached.size() - 1},
    };
    for (const Tamper& t : tampers) {
        std::vector<uint8_t> changed = attached;
        changed[t.offset] ^= 0x01;
        Held<IUASignedDataEx> signedData = Read(changed, &rc);
        ASSERT_EQ(rc, QMK_OK) << t.what;
        ByteBuffer contentOut{};
        ASSERT_EQ(signedData->GetContent(&contentOut), QMK_OK);
        const std::vector<uint8_t> held(contentOut.data, contentOut.data + contentOut.length);
        root_->FreeBuffer(&contentOut);
        // Verified over the content the changed message itself holds, so the first case reaches
        // the digest. A wrong digest and a wrong signature give the same code.
        EXPECT_EQ(VerifyAll(signedData.p, held), QMK_E_PROVIDER) << t.what;
    }
    std::vector<uint8_t> otherContent = content;
    // The reverse case for a detached signature: the message stays as it was and the content
    // handed in beside it differs.
    otherContent.back() ^= 0x01;
    Held<IUASignedDataEx> signedData = Read(detached, &rc);
    EXPECT_EQ(VerifyAll(signedData.p, otherContent), QMK_E_PROVIDER);
}

TEST_F(SignedMessageRoad, TwoSignersOnTwoCurvesVerifyBackAndOpensslReadsThem) {
    const std::string text = "A document with two national signatures.\n";
    const std::vector<uint8_t> content(text.begin(), text.end());
    // The first key is handed to SignNational directly. The second stays with the provider and is
    // reached through the context, so one message covers both ways of signing.
    Key& first = MakeKey(6, false, 1);
    Key& second = MakeKey(9, true, 2);
    for (bool attach : {true, false}) {
        SCOPED_TRACE(attach ? "attached" : "detached");
        Held<IUASignedDataEx> signedData = Create<IUASignedDataEx>(QMK_CLSID_UASignedData,
                                                                   QMK_IID_IUASignedDataEx);
        ASSERT_EQ(signedData->SetContentType(kOidData), QMK_OK);
        if (attach) {
            ByteBuffer in = View(content);
            ASSERT_EQ(signedData->SetContent(&in), QMK_OK);
        }
        ASSERT_EQ(signedData->AddDigestAlgorithm(kOidGost34311), QMK_OK);
        for (Key* key : {&first, &second}) {
            ASSERT_EQ(signedData->AddCertificate(key->certificate.p), QMK_OK);
            // Pieces of 7 bytes make the digest run over many short updates, while VerifyAll
            // hashes the content in one call. Both must arrive at the same value.
            Held<IUASignerInfo> signer = Sign(*key, content, 7);
            ASSERT_EQ(signedData->AddSignerInfo(signer.p), QMK_OK);
        }
        const std::vector<uint8_t> message = Wrapped(signedData.p);

        uint32_t rc = 0;
        Held<IUASignedDataEx> back = Read(message, &rc);
        ASSERT_EQ(rc, QMK_OK);
        int32_t count = 0;
        ASSERT_EQ(back->GetSignerInfoCount(&count), QMK_OK);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(VerifyAll(back.p, content), QMK_OK);
        std::vector<uint8_t> other = content;
        // Turns the leading 'A' into 'a'. Both signers cover this content, and VerifyAll reports
        // the first one's failure.
        other[0] ^= 0x20;
        EXPECT_EQ(VerifyAll(back.p, other), QMK_E_PROVIDER);
        EXPECT_EQ(Wrapped(back.p), message);  // written back as read

        const std::string path = TempDir("signed-road") + (attach ? "/a.p7" : "/d.p7");
        ASSERT_TRUE(WriteFile(path, message));
        std::string printed;
        // Exit status 0 means that a second, independent implementation could parse the message.
        // It only prints the structure here and does not check the signatures.
        ASSERT_EQ(RunCommand("openssl cms -cmsout -print -inform DER -in " + path, &printed), 0);
        EXPECT_NE(printed.find("CN=signer 2"), std::string::npos) << printed;
        // openssl shows the content as a hex dump that starts with "A d".
        EXPECT_EQ(printed.find("eContent: <ABSENT>") == std::string::npos, attach) << printed;
        EXPECT_EQ(printed.find("41 20 64") != std::string::npos, attach) << printed;
    }
}

// 100 MiB signed and verified in pieces through the streaming slots; the
// streamed message with its content put back is the plain message.
TEST_F(SignedMessageRoad, LargeContentStreamedInPieces) {
    constexpr size_t kSize = size_t{100} << 20;
    // 100 MiB divide into exactly 1600 pieces of 64 KiB, which is why the verifying loop at the
    // end can pass kPiece each time without a shorter last piece.
    constexpr size_t kPiece = 64 * 1024;
    std::vector<uint8_t> content(kSize);
    // i * 131 alone repeats every 256 bytes and would make all pieces equal. The shifted term adds
    // 16 from one piece to the next, so neighbouring pieces that are swapped or repeated change
    // the digest.
    for (size_t i = 0; i < kSize; ++i) content[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    Key& key = MakeKey(6, false, 3);

    Held<IUASignedDataEx> writer = Create<IUASignedDataEx>(QMK_CLSID_UASignedData,
                                                           QMK_IID_IUASignedDataEx);
    ASSERT_EQ(writer->SetContentType(kOidData), QMK_OK);
    ASSERT_EQ(writer->AddDigestAlgorithm(kOidGost34311), QMK_OK);
    ASSERT_EQ(writer->AddCertificate(key.certificate.p), QMK_OK);
    Held<IUASignerInfo> signer = Sign(key, content, kPiece);
    ASSERT_EQ(writer->AddSignerInfo(signer.p), QMK_OK);
    // The writer never receives the content, only its length. The signer has already hashed it in
    // pieces, so Encode64 has all it needs for the headers and the total.
    ASSERT_EQ(writer->SetContentStreamLength(kSize), QMK_OK);
    ByteBuffer out{};
    uint64_t total = 0;
    ASSERT_EQ(writer->Encode64(&out, &total), QMK_OK);
    const std::vector<uint8_t> streamed(out.data, out.data + out.length);
    root_->FreeBuffer(&out);
    ASSERT_EQ(total, streamed.size() + kSize);

    // The message as the host writes it: the content after its header.
    Held<IUASignedDataEx> reader = Create<IUASignedDataEx>(QMK_CLSID_UASignedData,
                                                           QMK_IID_IUASignedDataEx);
    ByteBuffer head = View(streamed);
    uint64_t contentLength = 0, used64 = 0, needed = 0;
    uint32_t used = 0;
    // The buffer holds no content at all, only the headers announcing it, and the break still
    // comes at the right place. `used` is then the offset at which the host inserts the octets.
    ASSERT_EQ(reader->DecodeToContent(&head, &contentLength, &used, &used64, &needed),
              QMK_E_STREAMBREAK);
    ASSERT_EQ(contentLength, kSize);
    // Built before the next decode, because Decode64 writes a new value into `used` and the split
    // point would be lost.
    std::vector<uint8_t> whole(streamed.begin(), streamed.begin() + used);
    whole.insert(whole.end(), content.begin(), content.end());
    whole.insert(whole.end(), streamed.begin() + used, streamed.end());

    // The same SignedData holding its content, written plainly.
    Held<IUASignedDataEx> plain = Create<IUASignedDataEx>(QMK_CLSID_UASignedData,
                                                          QMK_IID_IUASignedDataEx);
    ByteBuffer streamedIn = View(streamed);
    // Goes on with the same reader, which has stopped at the content, and gives it the streamed
    // bytes from their beginning. After this the signer infos behind the content can be fetched.
    ASSERT_EQ(reader->Decode64(&streamedIn, &used, &used64, &needed), QMK_OK);
    Held<IUASignerInfo> readSigner;
    ASSERT_EQ(reader->GetSignerInfo(0, readSigner.Out()), QMK_OK);
    ASSERT_EQ(plain->SetContentType(kOidData), QMK_OK);
    ByteBuffer contentIn = View(content);
    ASSERT_EQ(plain->SetContent(&contentIn), QMK_OK);
    ASSERT_EQ(plain->AddDigestAlgorithm(kOidGost34311), QMK_OK);
    ASSERT_EQ(plain->AddCertificate(key.certificate.p), QMK_OK);
    // The very signer object the writer used, signature included. Signing again could give other
    // bytes, and the comparison below could not hold.
    ASSERT_EQ(plain->AddSignerInfo(signer.p), QMK_OK);
    ByteBuffer plainOut{};
    ASSERT_EQ(plain->Encode(&plainOut), QMK_OK);
    // The lengths are compared first, as memcmp reads whole.size() bytes from both sides. A plain
    // true or false also keeps a failure from printing two arrays of 100 MiB.
    EXPECT_TRUE(plainOut.length == whole.size() &&
                std::memcmp(plainOut.data, whole.data(), whole.size()) == 0);
    root_->FreeBuffer(&plainOut);

    // Verified in pieces through the signer the streamed decode gave back.
    uint8_t publicKey[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    Held<IUADSTU4145Params> params;
    ASSERT_EQ(key.certificate->GetDSTUPublicKey(
                  publicKey, &bits, reinterpret_cast<IUADSTU4145Params**>(params.Out())),
              QMK_OK);
    // Hashing needs only the parameters; the public key is set afterwards. The same digest steps
    // as in Sign run here on a signer that came out of a decode.
    ASSERT_EQ(readSigner->BeginHashNational(params.p), QMK_OK);
    for (size_t at = 0; at < kSize; at += kPiece) {
        const ByteBuffer part{static_cast<uint32_t>(kPiece), content.data() + at};
        ASSERT_EQ(readSigner->HashUpdate(&part), QMK_OK);
    }
    ASSERT_EQ(readSigner->HashFinal(0), QMK_OK);
    // Verification is split in two: this stores key and parameters in the signer, and
    // VerifyWithStoredKey then checks the signature against the digest finished above. The content
    // is not passed again.
    ASSERT_EQ(readSigner->SetNationalVerifier(publicKey, 0, params.p), QMK_OK);
    EXPECT_EQ(readSigner->VerifyWithStoredKey(), QMK_OK);
}

}  // namespace
}  // namespace qmk::test
