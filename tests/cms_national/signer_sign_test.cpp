// Digests and DSTU 4145 signatures of the national signer info: the
// national samples verify with the certificate they carry, and exactly the
// content and the signed attributes under the SET OF tag are hashed; a
// message signed here verifies back and is written back byte for byte;
// hashing in pieces, the guard's choice of provider forms, and the bounds
// and refusals of the provider's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cms_national_util.h"
#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/root.h"
#include "national/certs/certificate.h"
#include "national/cms/signer_info.h"
#include "national/params/algorithm_id.h"
#include "national/params/dstu4145_params.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/national_certs.h"
#include "structures/cms/content_info.h"
#include "structures/cms/signed_data.h"
#include "structures/oids.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

namespace slot = testing::uacsp_slot;
using test::BufferOf;
using test::DecodeInto;
using test::DerOf;
using test::SignedAttributesDer;
using Message = test::SignedMessage;
using test::FromHex;
using test::ToHex;

// The keys, certificates and signatures of all tests that call MakeSigner are on this one named
// curve.
constexpr uint32_t kCurveIndex = 6;

// Looks for the needle as one unbroken run of bytes. An empty needle counts as found in any
// haystack that is not empty.
bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// The signer's key and parameters from a certificate.
struct SignerKey {
    // Filled in two ways: KeyOf reads it from a certificate, and MakeSigner has the provider write
    // a fresh public key into it.
    uint8_t key[QMK_DSTU_FIELD_BYTES] = {};
    Ref<IUADSTU4145Params> params;
};

// The bit count is asked for because the call returns it, but the callers need just the key and
// its parameters.
SignerKey KeyOf(IUACertificate* certificate) {
    SignerKey k;
    int32_t bits = 0;
    EXPECT_EQ(certificate->GetDSTUPublicKey(k.key, &bits, k.params.Out()), QMK_OK);
    return k;
}

std::string SignatureOID(IUASignerInfo* signer) {
    Ref<ICMSSignerInfo> view;
    EXPECT_EQ(view.Query(signer, QMK_IID_ICMSSignerInfo), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(view->GetSignatureAlgorithm(algorithm.Out()), QMK_OK);
    char oid[64] = {};
    // Carries the buffer's capacity into the call.
    int32_t size = sizeof oid;
    EXPECT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
    return oid;
}

std::vector<uint8_t> StoredSignature(IUASignerInfo* signer) {
    uint32_t length = 0;
    EXPECT_EQ(signer->GetSignatureValue(nullptr, &length), QMK_OK);
    std::vector<uint8_t> bytes(length);
    EXPECT_EQ(signer->GetSignatureValue(bytes.data(), &length), QMK_OK);
    return bytes;
}

class SignerSignTest : public ::testing::Test {
protected:
    // Both providers are registered, since the same signer info class hashes with GOST through one
    // and with the SHA family through the other.
    void SetUp() override {
        frame::Module().national = national_.Csp();
        frame::Module().intl = intl_.Csp();
    }
    // The certificate and parameters kept as members are released later, when the fixture is
    // destroyed, so their release happens with no provider registered.
    void TearDown() override {
        frame::Module().national = nullptr;
        frame::Module().intl = nullptr;
    }

    // A named-curve key pair of the provider and a self-signed certificate
    // carrying its public key.
    void MakeSigner() {
        // The order matters: the named curve gives the curve and base point, these give the key
        // pair, and the certificate is built around the public key. Tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE, since a failed ASSERT leaves just this helper.
        Ref<IUADSTU4145Params> params;
        ASSERT_EQ(params.Create(asn1::FactoryOf<UADSTU4145Params>(), QMK_IID_IUADSTU4145Params),
                  QMK_OK);
        ASSERT_EQ(params->SetNamedCurve(1, kCurveIndex, nullptr), QMK_OK);
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        // The third output is the S-box, which key generation does not take, so null is passed for
        // it.
        ASSERT_EQ(params->GetCurve(&curve, &point, nullptr), QMK_OK);
        ASSERT_EQ(national_.GenerateKeyPair(&curve, &point, privateKey_, key_.key), 0u);
        // The local reference is empty after the move; from here on the parameters are reached
        // through key_.
        key_.params = std::move(params);
        ASSERT_EQ(certificate_.Create(asn1::FactoryOf<UACertificate>(), QMK_IID_IUACertificate),
                  QMK_OK);
        uint8_t serial[QMK_SERIAL_BYTES] = {};
        serial[19] = 0x2A;
        // The third field of SYSTEMTIME is the day of the week, left 0 here, and the fourth is the
        // day. The certificate runs from 1 January 2026 to 1 January 2028, at 08:00.
        const SYSTEMTIME from{2026, 1, 0, 1, 8, 0, 0, 0};
        const SYSTEMTIME to{2028, 1, 0, 1, 8, 0, 0, 0};
        ASSERT_EQ(certificate_->SetSerialNumber(serial), QMK_OK);
        ASSERT_EQ(certificate_->SetIssuerText(u"O=Signer CA;CN=Signer"), QMK_OK);
        ASSERT_EQ(certificate_->SetSubjectText(u"O=Signer CA;CN=Signer"), QMK_OK);
        ASSERT_EQ(certificate_->SetValidity(&from, &to), QMK_OK);
        ASSERT_EQ(certificate_->SetDSTUPublicKey(key_.key, curve.m, key_.params.Get()), QMK_OK);
        // Signing comes last, because the signature covers the serial number, names, validity and
        // public key set before it.
        ASSERT_EQ(certificate_->Sign(privateKey_, 1, key_.params.Get()), QMK_OK);
    }

    // A signer info for the certificate with contentType and signingTime;
    // the content digest and the signature are left to the test.
    Ref<IUASignerInfo> NewSignerInfo() {
        void* made = nullptr;
        EXPECT_EQ(frame::CreateObject(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo, &made),
                  QMK_OK);
        Ref<IUASignerInfo> signer(static_cast<IUASignerInfo*>(made));
        Ref<IQmkInterface> issuer;
        // Issuer and serial number are read back from the certificate instead of being written out
        // again, so the signer info is sure to name that certificate. MakeSigner must therefore
        // have run.
        EXPECT_EQ(certificate_->GetIssuerName(issuer.Out()), QMK_OK);
        uint8_t serial[QMK_SERIAL_BYTES] = {};
        EXPECT_EQ(certificate_->GetSerialNumber(serial), QMK_OK);
        EXPECT_EQ(signer->SetSignerID(QMK_SIGNER_ID_ISSUER_OBJECT, issuer.Get(), serial, nullptr),
                  QMK_OK);
        EXPECT_EQ(signer->SetContentType(kOidCmsData), QMK_OK);
        // A fixed time, 26 December 2026 at 17:45:12, and not the clock: two signer infos made
        // here have the same attributes, so tests can compare their encodings byte for byte.
        const SYSTEMTIME at{2026, 12, 0, 26, 17, 45, 12, 0};
        EXPECT_EQ(signer->SetSigningTime(&at), QMK_OK);
        return signer;
    }

    // The SignedData with the content, the certificate and `signer`.
    std::vector<uint8_t> MessageOf(IUASignerInfo* signer, const std::vector<uint8_t>& content) {
        Ref<structures::CMSSignedData> data;
        EXPECT_EQ(structures::MakeObject(&data), QMK_OK);
        // The two factories set the classes used for signer infos and certificates in this
        // SignedData; the generic container knows neither national class by itself.
        data->SetSignerInfoFactory(asn1::FactoryOf<UASignerInfo>());
        data->SetCertificateFactory(asn1::FactoryOf<UACertificate>());
        EXPECT_EQ(data->SetContentType(kOidCmsData), QMK_OK);
        EXPECT_EQ(data->SetContent(content.data(), static_cast<uint32_t>(content.size())), QMK_OK);
        Ref<IX509Algorithm> digest;
        // The national signatures rest on a GOST 34.311 digest, so this is the one digest
        // algorithm listed.
        EXPECT_EQ(MakeAlgorithm(kOidGost34311, false, &digest), QMK_OK);
        EXPECT_EQ(data->AddDigestAlgorithm(digest.Get()), QMK_OK);
        EXPECT_EQ(data->AddCertificate(certificate_.Get()), QMK_OK);
        EXPECT_EQ(data->AddSignerInfo(signer), QMK_OK);
        Ref<structures::CMSContentInfo> info;
        EXPECT_EQ(structures::MakeObject(&info), QMK_OK);
        EXPECT_EQ(info->SetContentType(kOidCmsSignedData), QMK_OK);
        EXPECT_EQ(info->SetContentFromType(data->Value()), QMK_OK);
        return DerOf(info->Value());
    }

    // Declared first and so destroyed last: key_ and certificate_ have let go of their objects
    // before the guard ends.
    test::LiveObjectGuard live_;
    testing::NationalProvider national_;
    testing::IntlProvider intl_;
    uint8_t privateKey_[QMK_DSTU_FIELD_BYTES] = {};
    SignerKey key_;
    Ref<IUACertificate> certificate_;
};

// ---- The national samples ----------------------------------------------------

TEST_F(SignerSignTest, SamplesVerifyWithTheirCertificateHashingExactlySo) {
    QMK_REQUIRE_SHARED("samples/message.p7");
    QMK_REQUIRE_SHARED("samples/message_detached.p7");
    struct Sample {
        const char* file;
        const char* content;  // null: inside the message
    } samples[] = {{"samples/message.p7", nullptr},
                   {"samples/message_detached.p7", "samples/message_detached.content"}};
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.file);
        const std::vector<uint8_t> der = *test::ReadFile(test::SharedPath(sample.file));
        Message message(der);
        ASSERT_EQ(message.decoded, QMK_OK);
        // A detached message does not hold what was signed, so its content comes from the file
        // beside it; otherwise it is taken out of the message.
        const std::vector<uint8_t> content =
            sample.content != nullptr ? *test::ReadFile(test::SharedPath(sample.content))
                                      : message.Content();
        // An empty content would hide a failed extraction, and the changed copy further down needs
        // a first byte to flip.
        ASSERT_FALSE(content.empty());
        Ref<IUASignerInfo> signer = message.Signer();
        // The key comes from the certificate inside the message, so the sample is checked with
        // nothing but its own data.
        SignerKey key = KeyOf(message.Certificate().Get());

        national_.Log().Clear();
        national_.Log().SetRecording(true);
        const ByteBuffer data = BufferOf(content);
        EXPECT_EQ(signer->HashAndVerifyNational(&data, key.key, 0, key.params.Get()), QMK_OK);
        national_.Log().SetRecording(false);

        // One hash over the content, one over the signed attributes as they
        // stand in the message with the SET OF tag, then one verify.
        const auto hashes = national_.Log().CallsOf(slot::kHash);
        // Exactly two hash calls, in this order: the content, whose digest is compared with
        // messageDigest, then the attributes, whose digest the signature covers.
        ASSERT_EQ(hashes.size(), 2u);
        EXPECT_EQ(hashes[0]->buffers[0], content);
        std::vector<uint8_t> signedAttributes = SignedAttributesDer(signer.Get());
        ASSERT_EQ(signedAttributes[0], 0xA0);
        EXPECT_TRUE(Contains(der, signedAttributes)) << "as the peer wrote them";
        // Inside a signer info the attributes carry the tag 0xA0, but CMS hashes them as a SET OF,
        // tag 0x31. Length and contents are the same in both forms, so swapping the first byte
        // gives the octets that were hashed.
        signedAttributes[0] = 0x31;
        EXPECT_EQ(hashes[1]->buffers[0], signedAttributes);
        // Which of the two verify forms is used depends on the key context, so the test counts
        // both together and asks for one call in total.
        EXPECT_EQ(national_.Log().CallsOf(slot::kVerify).size() +
                      national_.Log().CallsOf(slot::kVerifyWithContext).size(),
                  1u);
        EXPECT_EQ(DerOf(message.info->Value()), der) << "nothing changed by verifying";

        // One changed byte of the content, of a signed attribute or of the
        // signature gives 10.
        std::vector<uint8_t> changed = content;
        changed[0] ^= 0x01;
        const ByteBuffer changedData = BufferOf(changed);
        EXPECT_EQ(signer->HashAndVerifyNational(&changedData, key.key, 0, key.params.Get()),
                  QMK_E_PROVIDER);
        const std::vector<uint8_t> signature = StoredSignature(signer.Get());
        for (const std::vector<uint8_t>* part :
             {static_cast<const std::vector<uint8_t>*>(&signedAttributes), &signature}) {
            // A byte inside the part: the last byte of the signing time, or
            // the middle of the signature.
            std::vector<uint8_t> needle = *part;
            // The first byte was changed to 0x31 above, and that form does not occur in the
            // message, so the original tag is put back before searching.
            if (part == &signedAttributes) needle[0] = 0xA0;
            const auto at = std::search(der.begin(), der.end(), needle.begin(), needle.end());
            ASSERT_NE(at, der.end());
            std::vector<uint8_t> tampered = der;
            // For the signature the offset is its middle. For the attributes it is the last byte
            // but one: in a part of 100 bytes, offset 98.
            const size_t offset = static_cast<size_t>(at - der.begin()) +
                                  (part == &signature ? needle.size() / 2 : needle.size() - 2);
            tampered[offset] ^= 0x01;
            Message other(tampered);
            // The altered message must still decode. Otherwise the failure would come from the
            // decoder and say nothing about the signature check.
            ASSERT_EQ(other.decoded, QMK_OK);
            // The content and key are the unchanged ones, so the altered byte in the message is
            // the sole cause of the refusal.
            EXPECT_EQ(other.Signer()->HashAndVerifyNational(&data, key.key, 0, key.params.Get()),
                      QMK_E_PROVIDER)
                << (part == &signature ? "signature" : "signed attribute");
        }
    }
}

// ---- Signed here ----------------------------------------------------------------

TEST_F(SignerSignTest, SignedMessageVerifiesBackAndIsWrittenBackByteForByte) {
    ASSERT_NO_FATAL_FAILURE(MakeSigner());
    std::vector<uint8_t> content(10000);
    // A pattern that runs through all 256 byte values before it repeats: 7, 38, 69 and so on.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 31 + 7);
    Ref<IUASignerInfo> signer = NewSignerInfo();
    // IsHashing answers QMK_OK while a hashing is open and 0xFFFFFFFF otherwise, so it must not be
    // read as a boolean.
    EXPECT_EQ(signer->IsHashing(), 0xFFFFFFFFu);
    ASSERT_EQ(signer->BeginHashNational(key_.params.Get()), QMK_OK);
    EXPECT_EQ(signer->IsHashing(), QMK_OK);
    // For 10000 bytes the pieces are 4096, 4096 and 1808 long.
    for (size_t at = 0; at < content.size(); at += 4096) {
        const std::vector<uint8_t> piece(content.begin() + static_cast<std::ptrdiff_t>(at),
                                         content.begin() + static_cast<std::ptrdiff_t>(
                                                               std::min(at + 4096, content.size())));
        const ByteBuffer data = BufferOf(piece);
        ASSERT_EQ(signer->HashUpdate(&data), QMK_OK);
    }
    // The 1 makes the digest go into the messageDigest attribute. This must come before signing,
    // because the signature covers the signed attributes.
    ASSERT_EQ(signer->HashFinal(1), QMK_OK);
    EXPECT_EQ(signer->IsHashing(), 0xFFFFFFFFu);
    ASSERT_EQ(signer->SignNational(privateKey_, 1, key_.params.Get()), QMK_OK);

    // The polynomial-basis identifier, 2 x ceil(L/8) raw octets.
    EXPECT_EQ(SignatureOID(signer.Get()), kDSTUSignPolynomial);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    ASSERT_EQ(key_.params->GetCurve(&curve, &point, nullptr), QMK_OK);
    const std::vector<uint8_t> signature = StoredSignature(signer.Get());
    const auto* sign = national_.Log().LastCallOf(slot::kSign);
    (void)sign;
    EXPECT_EQ(signature.size() % 2, 0u);
    // Allows one byte less per half. With 257 in curve.m, (257 + 7) / 8 is 33, so sizes from 64 to
    // 66 pass, and the check above rules out 65.
    EXPECT_GE(signature.size(), 2u * ((curve.m + 7) / 8) - 2);
    EXPECT_LE(signature.size(), 2u * ((curve.m + 7) / 8));
    int32_t bes = 0;
    uint32_t length = 0;
    ASSERT_EQ(signer->GetMessageDigest(nullptr, &length), QMK_OK);
    // A GOST 34.311 digest is 256 bits, that is 32 bytes.
    EXPECT_EQ(length, 32u);
    RSACallRecord rec{};
    EXPECT_EQ(signer->GetDigestBits(&rec), QMK_E_ENCODING) << "a GOST digest algorithm";
    ASSERT_EQ(signer->IsCAdESBES(&bes), QMK_OK);
    // CAdES-BES requires an attribute that identifies the signing certificate, and NewSignerInfo
    // sets just the content type and signing time.
    EXPECT_EQ(bes, 0);

    const std::vector<uint8_t> message = MessageOf(signer.Get(), content);
    Message back(message);
    ASSERT_EQ(back.decoded, QMK_OK);
    EXPECT_EQ(DerOf(back.info->Value()), message) << "decoded then encoded";
    // The key is taken from the decoded certificate rather than from key_, so the way the
    // certificate stores it is tested along the way.
    SignerKey key = KeyOf(back.Certificate().Get());
    const ByteBuffer data = BufferOf(content);
    EXPECT_EQ(back.Signer()->HashAndVerifyNational(&data, key.key, 0, key.params.Get()), QMK_OK);

    // The stored verifier after a national hashing in pieces.
    Ref<IUASignerInfo> read = back.Signer();
    ASSERT_EQ(read->SetNationalVerifier(key.key, 0, key.params.Get()), QMK_OK);
    // A stored key is not enough: until a hashing has been finished there is no digest to verify,
    // and the call answers QMK_E_SPECIAL.
    EXPECT_EQ(read->VerifyWithStoredKey(), QMK_E_SPECIAL) << "no digest yet";
    ASSERT_EQ(read->BeginHashNational(key.params.Get()), QMK_OK);
    ASSERT_EQ(read->HashUpdate(&data), QMK_OK);
    ASSERT_EQ(read->HashFinal(0), QMK_OK);
    EXPECT_EQ(read->VerifyWithStoredKey(), QMK_OK);
    // Parameters that are no DSTU 4145 parameters store no verifier.
    ASSERT_EQ(read->SetNationalVerifier(key.key, 0, certificate_.Get()), QMK_OK);
    EXPECT_EQ(read->VerifyWithStoredKey(), QMK_E_SPECIAL);

    // The same signature wrapped in an OCTET STRING verifies too.
    std::vector<uint8_t> wrapped = {0x04, static_cast<uint8_t>(signature.size())};
    wrapped.insert(wrapped.end(), signature.begin(), signature.end());
    ASSERT_EQ(read->SetSignatureValue(wrapped.data(), static_cast<uint32_t>(wrapped.size())),
              QMK_OK);
    EXPECT_EQ(read->HashAndVerifyNational(&data, key.key, 0, key.params.Get()), QMK_OK);
}

TEST_F(SignerSignTest, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    ASSERT_NO_FATAL_FAILURE(MakeSigner());
    std::vector<uint8_t> content(9000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i ^ (i >> 7));
    Ref<IUASignerInfo> whole = NewSignerInfo();
    const ByteBuffer all = BufferOf(content);
    ASSERT_EQ(whole->HashDataNational(key_.params.Get(), &all), QMK_OK);
    // The whole encoded attributes are compared, not just the digest. That works because
    // NewSignerInfo uses a fixed signing time.
    const std::vector<uint8_t> expected = SignedAttributesDer(whole.Get());
    // Single bytes, a size that does not divide the hash's 32-byte block, and large pieces. For
    // 9000 bytes, 7 leaves a last piece of 5 and 4096 leaves one of 808.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE(piece);
        Ref<IUASignerInfo> signer = NewSignerInfo();
        ASSERT_EQ(signer->BeginHashNational(key_.params.Get()), QMK_OK);
        for (size_t at = 0; at < content.size(); at += piece) {
            const size_t n = std::min(piece, content.size() - at);
            const ByteBuffer data{static_cast<uint32_t>(n), content.data() + at};
            ASSERT_EQ(signer->HashUpdate(&data), QMK_OK);
        }
        ASSERT_EQ(signer->HashFinal(1), QMK_OK);
        EXPECT_EQ(SignedAttributesDer(signer.Get()), expected);
    }
    // Each finished hashing has to give its state back to the provider; a state left open in any
    // round would still be counted here.
    EXPECT_EQ(national_.OpenStates(), 0u);

    // The international side: SHA-256 of "abc" as published.
    Ref<IUASignerInfo> sha = NewSignerInfo();
    ASSERT_EQ(sha->BeginHash(256), QMK_OK);
    const std::vector<uint8_t> abc = {'a', 'b', 'c'};
    const ByteBuffer abcData = BufferOf(abc);
    ASSERT_EQ(sha->HashUpdate(&abcData), QMK_OK);
    ASSERT_EQ(sha->HashFinal(1), QMK_OK);
    uint8_t digest[32];
    uint32_t length = sizeof digest;
    ASSERT_EQ(sha->GetMessageDigest(digest, &length), QMK_OK);
    EXPECT_EQ(ToHex(digest, length),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    RSACallRecord rec{};
    // The test sets no digest algorithm itself, so the 256 read here was recorded by the hashing.
    ASSERT_EQ(sha->GetDigestBits(&rec), QMK_OK);
    EXPECT_EQ(rec.hashBits, 256);
}

// ---- Refusals and bounds -------------------------------------------------------------

TEST_F(SignerSignTest, HashingStatesAndSizes) {
    ASSERT_NO_FATAL_FAILURE(MakeSigner());
    Ref<IUASignerInfo> signer = NewSignerInfo();
    const std::vector<uint8_t> bytes = {1, 2, 3};
    const ByteBuffer data = BufferOf(bytes);
    EXPECT_EQ(signer->HashUpdate(&data), QMK_E_SPECIAL) << "nothing open";
    EXPECT_EQ(signer->HashFinal(1), QMK_E_SPECIAL);

    // A failing update closes the provider's state.
    ASSERT_EQ(signer->BeginHashNational(key_.params.Get()), QMK_OK);
    // Makes the provider's update return 5. The caller sees QMK_E_PROVIDER and not the provider's
    // own code.
    national_.Log().FailCall(slot::kHashUpdate, 1, 5);
    EXPECT_EQ(signer->HashUpdate(&data), QMK_E_PROVIDER);
    EXPECT_EQ(national_.OpenStates(), 0u) << "no state left open";
    EXPECT_EQ(signer->IsHashing(), 0xFFFFFFFFu);
    // The failed update ended the hashing, so a caller cannot finish it and has to begin again.
    EXPECT_EQ(signer->HashFinal(1), QMK_E_SPECIAL);
    // A begin on an open hashing closes the first.
    ASSERT_EQ(signer->BeginHashNational(key_.params.Get()), QMK_OK);
    ASSERT_EQ(signer->BeginHashNational(key_.params.Get()), QMK_OK);
    // One state and not two, so the second begin gave the first state back before opening its own.
    EXPECT_EQ(national_.OpenStates(), 1u);
    {
        // The destructor closes an open hashing.
        Ref<IUASignerInfo> other = NewSignerInfo();
        ASSERT_EQ(other->BeginHashNational(key_.params.Get()), QMK_OK);
        EXPECT_EQ(national_.OpenStates(), 2u);
    }
    EXPECT_EQ(national_.OpenStates(), 1u);
    // Closes the hashing still open from above, so that the rest of the test starts from an idle
    // signer info. With 0 the digest is not meant for messageDigest.
    ASSERT_EQ(signer->HashFinal(0), QMK_OK);

    // Hash sizes outside the table give 2 before any provider call and
    // change nothing.
    const std::vector<uint8_t> attributes = SignedAttributesDer(signer.Get());
    intl_.Log().Clear();
    intl_.Log().SetRecording(true);
    uint8_t digest[64] = {};
    // Zero, sizes that are no SHA digest, the neighbours of 256 on both sides, and a negative
    // number, since the parameter is signed. All four entry points must refuse each of them.
    for (int32_t bits : {0, 128, 255, 257, 1024, -256}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(signer->HashSignedAttributes(bits, digest), QMK_E_INVALIDARG);
        EXPECT_EQ(signer->SetDigest(bits, digest), QMK_E_INVALIDARG);
        EXPECT_EQ(signer->HashData(bits, &data), QMK_E_INVALIDARG);
        EXPECT_EQ(signer->BeginHash(bits), QMK_E_INVALIDARG);
    }
    EXPECT_TRUE(intl_.Log().Calls().empty());
    EXPECT_EQ(SignedAttributesDer(signer.Get()), attributes);
    for (int32_t bits : {160, 224, 256, 384, 512}) {
        SCOPED_TRACE(bits);
        // The buffer of 64 bytes is enough for the largest size here, 512 / 8.
        ASSERT_EQ(signer->HashSignedAttributes(bits, digest), QMK_OK);
        ASSERT_EQ(signer->HashData(bits, &data), QMK_OK);
        uint32_t length = 0;
        ASSERT_EQ(signer->GetMessageDigest(nullptr, &length), QMK_OK);
        // Each HashData replaces the messageDigest of the round before: 160 bits give 20 bytes,
        // 512 give 64.
        EXPECT_EQ(length, static_cast<uint32_t>(bits / 8));
    }

    // The digest sizes of the signature algorithms.
    struct Row {
        const char* signature;
        const char* digest;
        uint32_t rc;
        int32_t bits;
    } rows[] = {
        {kOidRsaEncryption, kOidSha512, QMK_OK, 512},
        {kOidRsaEncryption, kOidGost34311, QMK_E_ENCODING, 0},
        {kOidEcdsaWithSha384, kOidGost34311, QMK_OK, 384},
        {kOidSha1WithRsa, kOidGost34311, QMK_OK, 160},
        {kDSTUSignPolynomial, kOidGost34311, QMK_E_ENCODING, 0},
    };
    Ref<ICMSSignerInfo> view;
    ASSERT_EQ(view.Query(signer.Get(), QMK_IID_ICMSSignerInfo), QMK_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.signature);
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(MakeAlgorithm(row.signature, false, &algorithm), QMK_OK);
        ASSERT_EQ(view->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
        ASSERT_EQ(MakeAlgorithm(row.digest, false, &algorithm), QMK_OK);
        ASSERT_EQ(view->SetDigestAlgorithm(algorithm.Get()), QMK_OK);
        RSACallRecord rec{};
        EXPECT_EQ(signer->GetSignatureDigestBits(&rec), row.rc);
        // After an error the record's content is not promised, so the size is compared for
        // successful rows alone.
        if (row.rc == QMK_OK) {
            EXPECT_EQ(rec.hashBits, row.bits);
        }
    }
}

TEST_F(SignerSignTest, VerificationRefusals) {
    ASSERT_NO_FATAL_FAILURE(MakeSigner());
    Ref<IUASignerInfo> signer = NewSignerInfo();
    std::vector<uint8_t> content = {'1', '2', '3'};
    const ByteBuffer data = BufferOf(content);
    ASSERT_EQ(signer->HashAndSignNational(&data, privateKey_, 1, key_.params.Get()), QMK_OK);
    // Shows that the signature is good before anything is disturbed, so the refusals below come
    // from what each step changes.
    ASSERT_EQ(signer->HashAndVerifyNational(&data, key_.key, 0, key_.params.Get()), QMK_OK);

    // A CheckParams refusal is a failure, never a success.
    national_.Log().FailCall(slot::kCheckParams, 1, 5);
    EXPECT_EQ(signer->HashAndVerifyNational(&data, key_.key, 0, key_.params.Get()),
              QMK_E_PROVIDER);

    // A messageDigest that is not 32 bytes: 10 before any provider call.
    uint8_t digest[32];
    uint32_t length = sizeof digest;
    ASSERT_EQ(signer->GetMessageDigest(digest, &length), QMK_OK);
    // Built to be wrong in one respect first: the digest is one byte short, while a signature and
    // the DSTU identifier are in place, so the check gets as far as messageDigest.
    Ref<IUASignerInfo> shortDigest = NewSignerInfo();
    ASSERT_EQ(shortDigest->SetMessageDigest(digest, 31), QMK_OK);
    const std::vector<uint8_t> signature = StoredSignature(signer.Get());
    ASSERT_EQ(shortDigest->SetSignatureValue(signature.data(),
                                             static_cast<uint32_t>(signature.size())),
              QMK_OK);
    Ref<ICMSSignerInfo> view;
    ASSERT_EQ(view.Query(shortDigest.Get(), QMK_IID_ICMSSignerInfo), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(MakeAlgorithm(kDSTUSignPolynomial, false, &algorithm), QMK_OK);
    ASSERT_EQ(view->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
    national_.Log().Clear();
    national_.Log().SetRecording(true);
    EXPECT_EQ(shortDigest->VerifyNational(digest, key_.key, 0, key_.params.Get()), QMK_E_PROVIDER);
    // Not even the parameter check may have been asked for, as the log must hold no call of any
    // kind.
    EXPECT_TRUE(national_.Log().Calls().empty());
    national_.Log().SetRecording(false);

    // A long identifier: 259.
    ASSERT_EQ(MakeAlgorithm(kDSTUSignPolynomialLong, false, &algorithm), QMK_OK);
    ASSERT_EQ(view->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
    // The messageDigest is still 31 bytes long, yet the answer is now QMK_E_ENCODING, so the
    // signature identifier is examined before the digest.
    EXPECT_EQ(shortDigest->VerifyNational(digest, key_.key, 0, key_.params.Get()),
              QMK_E_ENCODING);

    // Without signed attributes the given digest itself is verified.
    Ref<IUASignerInfo> bare = NewSignerInfo();
    ASSERT_EQ(bare->RemoveAllSignedAttributes(), QMK_OK);
    ASSERT_EQ(bare->SetDigestNational(digest), QMK_OK);
    // Attributes are removed a second time because SetDigestNational puts messageDigest back in.
    ASSERT_EQ(bare->RemoveAllSignedAttributes(), QMK_OK);
    uint8_t hash[32];
    // With no attributes left, what gets hashed is an empty SET OF, the two bytes 31 00.
    // SignNational signs that hash and not the digest set above, so the log is compared with this
    // result.
    ASSERT_EQ(bare->PrepareSignNational(key_.params.Get(), hash), QMK_OK);
    national_.Log().Clear();
    national_.Log().SetRecording(true);
    ASSERT_EQ(bare->SignNational(privateKey_, 1, key_.params.Get()), QMK_OK);
    national_.Log().SetRecording(false);
    const auto* sign = national_.Log().LastCallOf(slot::kSign);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(ToHex(sign->buffers[0]), ToHex(hash, 32)) << "the hash of 31 00";
    // Verification without attributes takes the value it is given as the signed hash. The hash of
    // the empty set must therefore be passed here; the content digest would not match.
    EXPECT_EQ(bare->VerifyNational(hash, key_.key, 0, key_.params.Get()), QMK_OK);
    hash[0] ^= 1;
    EXPECT_EQ(bare->VerifyNational(hash, key_.key, 0, key_.params.Get()), QMK_E_PROVIDER);
}

TEST_F(SignerSignTest, FailedSigningLeavesTheSignerInfoAsItWas) {
    ASSERT_NO_FATAL_FAILURE(MakeSigner());
    Ref<IUASignerInfo> signer = NewSignerInfo();
    uint8_t digest[32] = {1};
    ASSERT_EQ(signer->SetDigestNational(digest), QMK_OK);
    Ref<ICMSSignerInfo> view;
    ASSERT_EQ(view.Query(signer.Get(), QMK_IID_ICMSSignerInfo), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    // An identifier from another family and a one-byte signature are put in first, so that any
    // overwriting by a failed signing would show.
    ASSERT_EQ(MakeAlgorithm(kOidEcdsaWithSha256, false, &algorithm), QMK_OK);
    ASSERT_EQ(view->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
    const uint8_t old[] = {0xAB};
    ASSERT_EQ(signer->SetSignatureValue(old, sizeof old), QMK_OK);
    const std::vector<uint8_t> before = DerOf(signer.Get());

    // The provider refuses; it signs without setting L; the guard refuses.
    struct Row {
        const char* name;
        int slot;
        uint32_t result;
    } rows[] = {
        {"provider refuses", slot::kSign, 5},
        {"no L from the provider", slot::kSign, 0},
        {"hash refused", slot::kHash, 5},
    };
    // Explicit curve records: L is the provider's to set, and a signing
    // that does not set it gives no signature.
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    // Copies curve, base point and S-box out of the named parameters, so the explicit ones
    // describe the same curve and the existing key pair still fits.
    ASSERT_EQ(key_.params->GetCurve(&curve, &point, sbox), QMK_OK);
    Ref<IUADSTU4145Params> explicitParams;
    ASSERT_EQ(explicitParams.Create(asn1::FactoryOf<UADSTU4145Params>(),
                                    QMK_IID_IUADSTU4145Params),
              QMK_OK);
    ASSERT_EQ(explicitParams->SetCurve(&curve, &point, sbox), QMK_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        national_.Log().FailCall(row.slot, 1, row.result);
        EXPECT_EQ(signer->SignNational(privateKey_, 1, explicitParams.Get()), QMK_E_PROVIDER);
        // Drops a failure that was not used up, so that it cannot hit the next row.
        national_.Log().ClearFailures();
        EXPECT_EQ(SignatureOID(signer.Get()), kOidEcdsaWithSha256) << "the old algorithm stays";
        EXPECT_EQ(StoredSignature(signer.Get()), std::vector<uint8_t>(old, old + 1));
        EXPECT_EQ(DerOf(signer.Get()), before);
    }
    // The same records sign and verify once the provider sets L.
    ASSERT_EQ(signer->SignNational(privateKey_, 1, explicitParams.Get()), QMK_OK);
    EXPECT_EQ(signer->VerifyNational(digest, key_.key, 0, explicitParams.Get()), QMK_OK);
    // The successful signing wrote the DSTU identifier. The ECDSA one is put back, so the check
    // after the failing PrepareSignNational can tell whether it was touched.
    ASSERT_EQ(view->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);

    uint8_t hash[32];
    national_.Log().FailCall(slot::kHash, 1, 5);
    EXPECT_EQ(signer->PrepareSignNational(key_.params.Get(), hash), QMK_E_PROVIDER);
    EXPECT_EQ(SignatureOID(signer.Get()), kOidEcdsaWithSha256);

    // Without a key the provider signs with its own.
    national_.SetOwnKey(privateKey_);
    national_.Log().Clear();
    national_.Log().SetRecording(true);
    // A key pointer is given, but with the flag 0. The log must show that the provider received no
    // key bytes, so the flag and not the pointer decides.
    ASSERT_EQ(signer->SignNational(privateKey_, 0, key_.params.Get()), QMK_OK);
    national_.Log().SetRecording(false);
    const auto* sign = national_.Log().LastCallOf(slot::kSign);
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->buffers.back().empty()) << "a null key";
    EXPECT_EQ(signer->VerifyNational(digest, key_.key, 0, key_.params.Get()), QMK_OK);
}

// The guard's choice over sign and verify.
TEST_F(SignerSignTest, GuardChoosesPlainOrContextForms) {
    ASSERT_NO_FATAL_FAILURE(MakeSigner());
    // Each row sets what the provider supports, its default context and the context on the
    // parameters, then names the form expected for signing and for verifying and the context bytes
    // that verifying must pass.
    const struct {
        const char* name;
        bool capability;
        uint64_t providerDefault;
        CSPContext paramsContext;
        int signSlot;
        int verifySlot;
        CSPContext verifyContext;
    } rows[] = {
        {"capability refused", false, 0x55, {{1, 2, 3}}, slot::kSign, slot::kVerify, {}},
        {"default context set", true, 0x77, {}, slot::kSign, slot::kVerifyWithContext,
         {{0, 0, 0x77}}},
        {"context on the parameters", true, 0x77, {{0, 9, 0}}, slot::kSignWithContext,
         slot::kVerifyWithContext, {{0, 9, 0}}},
        {"no context", true, 0, {}, slot::kSign, slot::kVerify, {}},
    };
    const std::vector<uint8_t> content = {'x'};
    const ByteBuffer data = BufferOf(content);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        national_.SetCapability(QMK_UACSP_CAP_KEY_CONTEXT, row.capability);
        national_.SetDefaultKeyContext(row.providerDefault);
        // The context belongs to the parameter object, which all rows share, so it is cleared
        // before each row sets its own.
        Ref<IUACSPCtxHolder> holder;
        ASSERT_EQ(holder.Query(key_.params.Get(), QMK_IID_IUACSPCtxHolder), QMK_OK);
        holder->ClearContext(QMK_CSP_CONTEXT_MASK_ALL);
        holder->SetContext(&row.paramsContext, QMK_CSP_CONTEXT_MASK_ALL);

        Ref<IUASignerInfo> signer = NewSignerInfo();
        national_.Log().Clear();
        national_.Log().SetRecording(true);
        ASSERT_EQ(signer->HashAndSignNational(&data, privateKey_, 1, key_.params.Get()), QMK_OK);
        ASSERT_EQ(signer->HashAndVerifyNational(&data, key_.key, 0, key_.params.Get()), QMK_OK);
        national_.Log().SetRecording(false);
        const auto& log = national_.Log();
        // The plain and context forms are counted together, so a fallback that signs once in each
        // form would fail even if the expected slot was called.
        EXPECT_EQ(log.CallsOf(slot::kSign).size() + log.CallsOf(slot::kSignWithContext).size(),
                  1u);
        EXPECT_EQ(log.CallsOf(row.signSlot).size(), 1u);
        EXPECT_EQ(log.CallsOf(row.verifySlot).size(), 1u);
        EXPECT_EQ(log.CallsOf(slot::kVerify).size() + log.CallsOf(slot::kVerifyWithContext).size(),
                  1u);
        // Just the context form passes a context, as its first logged buffer, so the bytes are
        // compared for those rows alone.
        if (row.verifySlot == slot::kVerifyWithContext) {
            const auto* call = log.LastCallOf(row.verifySlot);
            EXPECT_EQ(ToHex(call->buffers[0]),
                      ToHex(reinterpret_cast<const uint8_t*>(&row.verifyContext),
                            sizeof row.verifyContext));
        }
        holder->ClearContext(QMK_CSP_CONTEXT_MASK_ALL);
    }
}

}  // namespace
}  // namespace qmk::national
