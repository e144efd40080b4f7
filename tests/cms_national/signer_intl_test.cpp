// UASignerInfo with RSA and ECDSA: SignedData signed here passes
// `openssl cms -verify`; `openssl cms -sign` output (with and without
// signed attributes, attached and detached) verifies here, at once and with
// the stored key after hashing in pieces, and not after one changed byte.
// Below them, the rules of the slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cms_national_util.h"
#include "frame/class_table.h"
#include "frame/root.h"
#include "national/certs/certificate.h"
#include "national/cms/signer_info.h"
#include "national/params/algorithm_id.h"
#include "providers/intl_provider.h"
#include "structures/cms/content_info.h"
#include "structures/cms/signed_data.h"
#include "structures/oids.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/openssl_keys.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BufferOf;
using test::DerOf;
namespace slot = testing::intlcsp_slot;

// The text ends in a newline on purpose: the openssl commands below run with -binary, without
// which openssl would turn the line end into CR LF and hash other bytes than these. It is 12 bytes
// long, so hashing in pieces of 5 takes 5, 5 and 2.
const Bytes kContent = {'s', 'i', 'g', 'n', 'e', 'd', ' ', 't', 'e', 'x', 't', '\n'};

// Gives the identifier for a hash size in bits. 512 has no case of its own and is served by the
// default branch, so a size missing from the list would also come out as SHA-512.
const char* DigestOid(uint32_t bits) {
    switch (bits) {
        case 160:
            return kOidSha1;
        case 224:
            return kOidSha224;
        case 256:
            return kOidSha256;
        case 384:
            return kOidSha384;
        default:
            return kOidSha512;
    }
}

// The object comes back as void*, so the interface asked for by identifier and the type in the
// cast have to name the same interface. Failures are reported with EXPECT, because gtest's ASSERT
// macros cannot be used in a function that returns a value.
Ref<IUASignerInfo> NewSigner() {
    void* made = nullptr;
    EXPECT_EQ(frame::CreateObject(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo, &made), QMK_OK);
    return Ref<IUASignerInfo>(static_cast<IUASignerInfo*>(made));
}

// Standard error is joined to standard output, so that a failed assertion can print openssl's own
// message from the returned text. The exit status goes out separately, and the caller must check
// it.
std::string Openssl(const std::string& args, int* status) {
    std::string output;
    *status = test::RunCommand("openssl " + args + " 2>&1", &output);
    return output;
}

// A signer's certificate and key made by openssl.
struct Signer {
    // Holds the key k.pem and the certificate c.pem, and later the messages and outputs of the
    // test that asked for it.
    std::string dir;
    test::OpensslKey key;
    Ref<UACertificate> cert;
    // Filled from the certificate for an elliptic curve key; for an RSA key it stays zero.
    ECCurveRecord curve{};
};

// The international test provider registered for one test.
class IntlSigners : public ::testing::Test {
protected:
    // The check for openssl comes first because GTEST_SKIP returns from SetUp: the test body is
    // then not run and no provider gets registered.
    void SetUp() override {
        if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
        frame::Module().intl = intl_.Csp();
    }
    // The module keeps a plain pointer into intl_, which is destroyed after TearDown, so the
    // pointer has to be cleared here. This also runs after a skipped SetUp, where there is nothing
    // to undo.
    void TearDown() override { frame::Module().intl = nullptr; }

    // `keygen` as `openssl req -newkey` takes it.
    void MakeSigner(const std::string& name, const std::string& keygen, Signer* out) {
        // The name serves both as part of the directory name and as the common name in the
        // certificate, and it goes into a command line, so it must need no quoting there.
        out->dir = test::TempDir("signer-intl-" + name);
        int status = 0;
        // With -x509 the certificate is self-signed, so the same c.pem can later stand as its own
        // trust anchor. With -nodes the key file is not encrypted, so that neither the key loader
        // nor `openssl cms -inkey` asks for a password.
        const std::string log =
            Openssl("req -x509 -newkey " + keygen + " -nodes -keyout " + out->dir +
                        "/k.pem -subj \"/C=UA/O=QMK Test/CN=" + name + "\" -days 30 -out " +
                        out->dir + "/c.pem",
                    &status);
        // A failed ASSERT leaves this helper but not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a half-filled Signer.
        ASSERT_EQ(status, 0) << log;
        ASSERT_TRUE(test::LoadOpensslKey(out->dir + "/k.pem", &out->key));
        const Bytes pem = *test::ReadFile(out->dir + "/c.pem");
        out->cert.Reset(static_cast<UACertificate*>(
            static_cast<IASN1TypeEx*>(asn1::CreateInstance<UACertificate>())));
        // The PEM text is handed over as read from the file, so this step also depends on Decode
        // accepting PEM and not just DER.
        const ByteBuffer in = BufferOf(pem);
        ASSERT_EQ(out->cert->Decode(&in), QMK_OK);
        // The curve parameters are taken from the certificate, not from the key file. The point
        // read along with them is dropped, since verification uses the public key in out->key.
        if (!out->key.rsa) {
            uint8_t point[QMK_EC_POINT_BYTES];
            ASSERT_EQ(out->cert->GetECPublicKey(point, &out->curve), QMK_OK);
        }
    }

    testing::IntlProvider intl_;
    test::LiveObjectGuard live_;
};

// The ContentInfo of a SignedData of kContent (attached) with `signer`.
Bytes Message(IUASignerInfo* signer, uint32_t digestBits) {
    Ref<structures::CMSSignedData> data;
    EXPECT_EQ(structures::MakeObject(&data), QMK_OK);
    data->SetSignerInfoFactory(asn1::FactoryOf<UASignerInfo>());
    EXPECT_EQ(data->SetContentType(kOidCmsData), QMK_OK);
    // Setting the content makes the message an attached one; the verifying command gets no
    // separate content file and relies on it.
    EXPECT_EQ(data->SetContent(kContent.data(), static_cast<uint32_t>(kContent.size())), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    // This has to be the hash the signer info was signed with, so the caller passes the same size
    // to the signing call and to this function.
    EXPECT_EQ(MakeAlgorithm(DigestOid(digestBits), false, &algorithm), QMK_OK);
    EXPECT_EQ(data->AddDigestAlgorithm(algorithm.Get()), QMK_OK);
    EXPECT_EQ(data->AddSignerInfo(signer), QMK_OK);
    Ref<structures::CMSContentInfo> info;
    EXPECT_EQ(structures::MakeObject(&info), QMK_OK);
    EXPECT_EQ(info->SetContentType(kOidCmsSignedData), QMK_OK);
    EXPECT_EQ(info->SetContentFromType(data->Value()), QMK_OK);
    return DerOf(info->Value());
}

// The first signer info of a ContentInfo's SignedData, as the national class.
Ref<IUASignerInfo> FirstSigner(const Bytes& der) {
    // Decodes in two steps, first the outer ContentInfo and then its content into a SignedData.
    // Both containers are released on return, so the caller works with the signer info alone. If a
    // step fails, the returned reference may be empty, which Verify checks before use.
    Ref<structures::CMSContentInfo> info;
    Ref<structures::CMSSignedData> data;
    EXPECT_EQ(structures::MakeObject(&info), QMK_OK);
    EXPECT_EQ(structures::MakeObject(&data), QMK_OK);
    // Set before decoding, so that the signer infos are created as the national class; the query
    // for IUASignerInfo further down counts on that.
    data->SetSignerInfoFactory(asn1::FactoryOf<UASignerInfo>());
    uint32_t used = 0;
    EXPECT_EQ(info->Decode(der.data(), static_cast<uint32_t>(der.size()), &used), QMK_OK);
    EXPECT_EQ(info->DecodeContentInto(data->Value()), QMK_OK);
    Ref<IQmkInterface> element;
    EXPECT_EQ(data->GetSignerInfo(0, element.Out()), QMK_OK);
    Ref<IUASignerInfo> signer;
    EXPECT_EQ(signer.Query(element.Get(), QMK_IID_IUASignerInfo), QMK_OK);
    return signer;
}

// Names the signer by the issuer and serial number read from the certificate. Each step runs only
// if the one before succeeded, and the first failing code is returned. The issuer is a raw
// pointer, so it is released by hand on every path, after SetSignerID has had it.
uint32_t SetIssuerAndSerial(IUASignerInfo* signer, UACertificate* cert) {
    IQmkInterface* issuer = nullptr;
    uint32_t rc = static_cast<IUACertificate*>(cert)->GetIssuerName(&issuer);
    uint8_t serial[QMK_SERIAL_BYTES];
    if (rc == QMK_OK) rc = cert->GetSerialNumber(serial);
    if (rc == QMK_OK)
        rc = signer->SetSignerID(QMK_SIGNER_ID_ISSUER_OBJECT, issuer, serial, nullptr);
    if (issuer != nullptr) issuer->Release();
    return rc;
}

// One case of signing here and verifying with openssl. The hash size goes both into the call
// record and into the digest algorithm of the SignedData.
struct SignRow {
    const char* name;
    // The text after -newkey, spliced into the command as it stands; for a curve it therefore
    // carries its own -pkeyopt option.
    const char* keygen;
    uint32_t hashBits;
};

// The names become gtest parameter names, so they must be unique and use only letters, digits and
// underscores. The last row pairs a 160-bit hash with a 256-bit curve, so a digest shorter than
// the curve's numbers is signed too, and one RSA row uses 3072 bits so that the key size is not
// the same throughout.
const SignRow kSignRows[] = {
    {"rsa_sha1", "rsa:2048", 160},
    {"rsa_sha224", "rsa:2048", 224},
    {"rsa_sha256", "rsa:2048", 256},
    {"rsa_sha512", "rsa:3072", 512},
    {"p256_sha256", "ec -pkeyopt ec_paramgen_curve:P-256", 256},
    {"p384_sha384", "ec -pkeyopt ec_paramgen_curve:P-384", 384},
    {"p521_sha512", "ec -pkeyopt ec_paramgen_curve:P-521", 512},
    {"p256_sha1", "ec -pkeyopt ec_paramgen_curve:P-256", 160},
};

class LibrarySigned : public IntlSigners, public ::testing::WithParamInterface<SignRow> {};

TEST_P(LibrarySigned, PassesOpensslCmsVerify) {
    const SignRow& row = GetParam();
    Signer s;
    ASSERT_NO_FATAL_FAILURE(MakeSigner(row.name, row.keygen, &s));
    Ref<IUASignerInfo> signer = NewSigner();
    ASSERT_EQ(SetIssuerAndSerial(signer.Get(), s.cert.Get()), QMK_OK);
    // The content type attribute has to equal the type of the content inside the SignedData; CMS
    // requires it, and Message sets the same identifier there.
    ASSERT_EQ(signer->SetContentType(kOidCmsData), QMK_OK);
    const ByteBuffer content = BufferOf(kContent);
    const int32_t bits = static_cast<int32_t>(row.hashBits);
    if (s.key.rsa) {
        const RSACallRecord rec{s.key.rsaBits, bits};
        // The 1 goes with a key supplied by the caller. The slot tests below pass a null key and 0
        // instead, and the provider signs with its own key.
        ASSERT_EQ(signer->HashAndSignRSA(
                      &content, reinterpret_cast<const uint8_t*>(&s.key.rsaPrivate), 1, &rec),
                  QMK_OK);
    } else {
        const ECDSACallRecord rec{s.curve, row.hashBits};
        ASSERT_EQ(signer->HashAndSignECDSA(&content, s.key.ecPrivate, 1, &rec), QMK_OK);
    }
    const std::string file = s.dir + "/ours.der";
    ASSERT_TRUE(test::WriteFile(file, Message(signer.Get(), row.hashBits)));
    int status = 0;
    // The one certificate has two roles here: -CAfile makes it the trust anchor, and -certfile
    // supplies the signer's certificate, which the message does not carry.
    const std::string out =
        Openssl("cms -verify -binary -inform DER -in " + file + " -CAfile " + s.dir +
                    "/c.pem -certfile " + s.dir + "/c.pem -out " + s.dir + "/out.txt",
                &status);
    EXPECT_EQ(status, 0) << out;
    // A missing output file becomes an empty vector and fails the comparison, where dereferencing
    // an empty optional would be undefined behaviour.
    EXPECT_EQ(test::ReadFile(s.dir + "/out.txt").value_or(Bytes{}), kContent);
}

INSTANTIATE_TEST_SUITE_P(Rows, LibrarySigned, ::testing::ValuesIn(kSignRows),
                         [](const auto& row) { return std::string(row.param.name); });

// `openssl cms -sign` output.
struct OpensslRow {
    const char* name;
    const char* keygen;
    const char* digest;
    uint32_t hashBits;
    // When true, -nodetach is passed and the message carries the content. The test hands the
    // content to Verify in either case.
    bool attached;
    // When false, -noattr is passed and the signature covers the content's hash directly instead
    // of a set of signed attributes.
    bool attributes;
};

// The four RSA rows cover each combination of attached or detached with attributes or none. The
// three curve rows cover all of these but attached without attributes.
const OpensslRow kOpensslRows[] = {
    {"rsa_sha256_attached", "rsa:2048", "sha256", 256, true, true},
    {"rsa_sha512_detached_noattr", "rsa:2048", "sha512", 512, false, false},
    {"rsa_sha1_detached", "rsa:2048", "sha1", 160, false, true},
    {"rsa_sha224_attached_noattr", "rsa:2048", "sha224", 224, true, false},
    {"p256_sha256_attached", "ec -pkeyopt ec_paramgen_curve:P-256", "sha256", 256, true, true},
    {"p384_sha384_detached_noattr", "ec -pkeyopt ec_paramgen_curve:P-384", "sha384", 384, false,
     false},
    {"p521_sha512_detached", "ec -pkeyopt ec_paramgen_curve:P-521", "sha512", 512, false, true},
};

class OpensslSigned : public IntlSigners, public ::testing::WithParamInterface<OpensslRow> {
protected:
    // Verifies `message` for `content` with the signer's key: at once
    // (HashAndVerify), and with the stored key after hashing in pieces.
    void Verify(const Signer& s, const Bytes& message, const Bytes& content, uint32_t expected) {
        // The message is decoded anew on each call, so a digest or stored key from an earlier run
        // cannot influence this one.
        Ref<IUASignerInfo> signer = FirstSigner(message);
        ASSERT_TRUE(signer);
        const ByteBuffer whole = BufferOf(content);
        uint32_t rc = 0;
        if (s.key.rsa) {
            // The hash size is given as 0 and success is still expected, so the size has to come
            // from the algorithms in the signer info itself.
            const RSACallRecord rec{s.key.rsaBits, 0};
            rc = signer->HashAndVerifyRSA(
                &whole, reinterpret_cast<const uint8_t*>(&s.key.rsaPublic), 0, &rec);
        } else {
            const ECDSACallRecord rec{s.curve, 0};
            rc = signer->HashAndVerifyECDSA(&whole, s.key.ecPublic, 0, &rec);
        }
        EXPECT_EQ(rc, expected) << "at once";

        // In pieces of 5 bytes, then with the stored key.
        RSACallRecord bits{};
        // Hashing in pieces must be told its size, and it is asked of the decoded signer info
        // rather than taken from the row, so the test follows what openssl really wrote.
        ASSERT_EQ(signer->GetDigestBits(&bits), QMK_OK);
        ASSERT_EQ(signer->BeginHash(bits.hashBits), QMK_OK);
        for (size_t at = 0; at < content.size(); at += 5) {
            // The last piece takes what is left: for 12 bytes the loop runs at 0, 5 and 10 with
            // lengths 5, 5 and 2. The const_cast is there because the buffer type holds a pointer
            // to non-const bytes.
            const ByteBuffer piece{static_cast<uint32_t>(std::min<size_t>(5, content.size() - at)),
                                   const_cast<uint8_t*>(content.data() + at)};
            ASSERT_EQ(signer->HashUpdate(&piece), QMK_OK);
        }
        // Verification finishes with 0. The signing tests finish with 1 and then find the new
        // digest in the messageDigest attribute, which is not wanted on a message received from
        // elsewhere.
        ASSERT_EQ(signer->HashFinal(0), QMK_OK);
        if (s.key.rsa) {
            const RSACallRecord rec{s.key.rsaBits, bits.hashBits};
            ASSERT_EQ(
                signer->SetRSAVerifier(reinterpret_cast<const uint8_t*>(&s.key.rsaPublic), 0, &rec),
                QMK_OK);
        } else {
            // The curve alone is stored, without a hash size; for RSA above, the size is part of
            // the stored record.
            ASSERT_EQ(signer->SetECDSAVerifier(s.key.ecPublic, 0, &s.curve), QMK_OK);
        }
        EXPECT_EQ(signer->VerifyWithStoredKey(), expected) << "with the stored key";
    }
};

TEST_P(OpensslSigned, VerifiesHereAndFailsForOneChangedByte) {
    const OpensslRow& row = GetParam();
    Signer s;
    ASSERT_NO_FATAL_FAILURE(MakeSigner(row.name, row.keygen, &s));
    ASSERT_TRUE(test::WriteFile(s.dir + "/data.txt", kContent));
    std::string args = std::string("cms -sign -binary -md ") + row.digest + " -in " + s.dir +
                       "/data.txt -signer " + s.dir + "/c.pem -inkey " + s.dir +
                       "/k.pem -outform DER -out " + s.dir + "/m.der";
    if (row.attached) args += " -nodetach";
    if (!row.attributes) args += " -noattr";
    int status = 0;
    const std::string out = Openssl(args, &status);
    ASSERT_EQ(status, 0) << out;
    const Bytes message = *test::ReadFile(s.dir + "/m.der");
    {
        Ref<IUASignerInfo> signer = FirstSigner(message);
        int32_t count = -1;
        ASSERT_EQ(signer->GetSignedAttributeCount(&count), QMK_OK);
        // Makes sure that openssl did what the row asks, so that a row without attributes really
        // runs the path without them.
        EXPECT_EQ(count != 0, row.attributes);
    }
    ASSERT_NO_FATAL_FAILURE(Verify(s, message, kContent, QMK_OK));
    Bytes changed = kContent;
    // Turns the 'n' of "signed" (0x6E) into 'o' (0x6F), leaving the length as it was. The result
    // code is the same for all rows, whether the mismatch shows up against messageDigest or in the
    // signature itself.
    changed[3] ^= 0x01;
    ASSERT_NO_FATAL_FAILURE(Verify(s, message, changed, QMK_E_PROVIDER));
}

INSTANTIATE_TEST_SUITE_P(Rows, OpensslSigned, ::testing::ValuesIn(kOpensslRows),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Rules of the slots ----------------------------------------------------------

class SignerSlots : public ::testing::Test {
protected:
    // These tests need no openssl program, since the provider makes the keys. It is also given the
    // RSA key as its own, so that signing calls can leave the key out.
    void SetUp() override {
        frame::Module().intl = intl_.Csp();
        ASSERT_TRUE(testing::IntlProvider::GenerateRSAKey(2048, &rsaPrivate_, &rsaPublic_));
        intl_.SetOwnRSAKey(rsaPrivate_);
        uint32_t index = 0;
        // The two curve calls report success by a non-zero value, hence ASSERT_NE against 0. The
        // identifier is that of the curve P-384.
        ASSERT_NE(intl_.Curves()->FindCurve("1.3.132.0.34", &index), 0);
        ASSERT_NE(intl_.Curves()->GetCurve(index, &p384_.curve), 0);
        // GetCurve fills just the curve part, so the hash size of the call record has to be set by
        // hand.
        p384_.hashBits = 384;
        ASSERT_TRUE(testing::IntlProvider::GenerateECKey(p384_.curve, ecPrivate_, ecPublic_));
    }
    void TearDown() override { frame::Module().intl = nullptr; }

    // A new signer info identified by a key identifier, so that it encodes.
    static Ref<IUASignerInfo> Identified() {
        Ref<IUASignerInfo> signer = NewSigner();
        const uint8_t keyId[32] = {7};
        EXPECT_EQ(signer->SetSignerID(QMK_SIGNER_ID_KEY_ID, nullptr, nullptr, keyId), QMK_OK);
        return signer;
    }
    std::string SignatureOid(IUASignerInfo* signer) {
        Ref<ICMSSignerInfo> view;
        EXPECT_EQ(view.Query(signer, QMK_IID_ICMSSignerInfo), QMK_OK);
        void* out = nullptr;
        EXPECT_EQ(view->GetSignatureAlgorithm(&out), QMK_OK);
        Ref<IX509Algorithm> algorithm(static_cast<IX509Algorithm*>(out));
        char oid[kIdentifierTextSize] = {};
        EXPECT_EQ(ReadAlgorithmOID(algorithm.Get(), oid), QMK_OK);
        return oid;
    }
    // Asks twice: a null buffer yields the length, and the second call fills a buffer of that
    // size. StoredSignature in the signing tests works the same way.
    Bytes Signature(IUASignerInfo* signer) {
        uint32_t length = 0;
        EXPECT_EQ(signer->GetSignatureValue(nullptr, &length), QMK_OK);
        Bytes value(length);
        EXPECT_EQ(signer->GetSignatureValue(value.data(), &length), QMK_OK);
        return value;
    }

    // Declared first and therefore destroyed last, after the provider and the keys.
    test::LiveObjectGuard live_;
    testing::IntlProvider intl_;
    RSAPrivateKeyBlock rsaPrivate_{};
    RSAPublicKeyBlock rsaPublic_{};
    ECDSACallRecord p384_{};
    uint8_t ecPrivate_[QMK_EC_NUMBER_BYTES] = {};
    uint8_t ecPublic_[QMK_EC_POINT_BYTES] = {};
};

TEST_F(SignerSlots, RSASignatureSizeAndIdentifier) {
    Ref<IUASignerInfo> signer = Identified();
    const uint8_t digest[32] = {1, 2, 3};
    const RSACallRecord sha256{2048, 256};
    // The null key with 0 makes the provider use the key given by SetOwnRSAKey in SetUp. A
    // 2048-bit key gives the 256 signature bytes expected below.
    ASSERT_EQ(signer->SetDigestAndSignRSA(digest, nullptr, 0, &sha256), QMK_OK);
    EXPECT_EQ(SignatureOid(signer.Get()), kOidSha256WithRsa);
    EXPECT_EQ(Signature(signer.Get()).size(), 256u);
    const Bytes before = DerOf(signer.Get());

    intl_.Log().Clear();
    intl_.Log().SetRecording(true);
    // The signer info holds a SHA-256 digest at this point, so a record asking for 384 bits does
    // not fit it.
    const RSACallRecord sha384{2048, 384};
    EXPECT_EQ(signer->SignRSA(nullptr, 0, &sha384), QMK_E_INVALIDARG);
    // The hash size fits here, so the refusal comes from the key size alone.
    const RSACallRecord tooLong{4808, 256};
    EXPECT_EQ(signer->SignRSA(nullptr, 0, &tooLong), QMK_E_INVALIDARG);
    intl_.Log().SetRecording(false);
    // Both refusals have to come before the provider is asked. The encoding compared next shows
    // that the earlier signature and algorithm are still in place.
    EXPECT_TRUE(intl_.Log().Calls().empty());
    EXPECT_EQ(DerOf(signer.Get()), before) << "nothing changed";

    // keyBits 1023: the last 128 bytes of the provider's 256.
    const RSACallRecord odd{1023, 256};
    ASSERT_EQ(signer->SignRSA(nullptr, 0, &odd), QMK_OK);
    EXPECT_EQ(Signature(signer.Get()).size(), 128u);
}

TEST_F(SignerSlots, RSAEncryptionTakesTheDigestsHashSize) {
    Ref<IUASignerInfo> signer = Identified();
    uint8_t digest[64] = {};
    for (int i = 0; i < 64; ++i) digest[i] = static_cast<uint8_t>(i);
    const RSACallRecord sha512{2048, 512};
    ASSERT_EQ(signer->SetDigestAndSignRSA(digest, nullptr, 0, &sha512), QMK_OK);
    Ref<ICMSSignerInfo> view;
    ASSERT_EQ(view.Query(signer.Get(), QMK_IID_ICMSSignerInfo), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    // Signing wrote an identifier that names its hash; it is replaced by plain rsaEncryption,
    // which names none, so the digest algorithm must supply the size. The signature stays valid,
    // because the signature algorithm is not among the signed data.
    ASSERT_EQ(MakeAlgorithm(kOidRsaEncryption, true, &algorithm), QMK_OK);
    ASSERT_EQ(view->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);

    intl_.Log().Clear();
    intl_.Log().SetRecording(true);
    EXPECT_EQ(signer->VerifyRSA(digest, reinterpret_cast<const uint8_t*>(&rsaPublic_), 0, &sha512),
              QMK_OK);
    EXPECT_FALSE(intl_.Log().CallsOf(slot::kVerifyRSA).empty());
    intl_.Log().Clear();
    // The digest algorithm is still SHA-512, so a record of 256 bits contradicts it and is refused
    // before the provider's verify call.
    const RSACallRecord sha256{2048, 256};
    EXPECT_EQ(signer->VerifyRSA(digest, reinterpret_cast<const uint8_t*>(&rsaPublic_), 0, &sha256),
              QMK_E_ENCODING);
    intl_.Log().SetRecording(false);
    EXPECT_TRUE(intl_.Log().CallsOf(slot::kVerifyRSA).empty());
}

TEST_F(SignerSlots, ECDSASignatureIsASequenceOfTwoIntegers) {
    Ref<IUASignerInfo> signer = Identified();
    uint8_t digest[48] = {};
    for (int i = 0; i < 48; ++i) digest[i] = static_cast<uint8_t>(3 * i);
    // The first argument is 0, and the SHA-384 identifier below shows that the size was taken from
    // the call record.
    ASSERT_EQ(signer->SetDigestAndSignECDSA(0, digest, ecPrivate_, 1, &p384_), QMK_OK);
    EXPECT_EQ(SignatureOid(signer.Get()), kOidEcdsaWithSha384);
    const Bytes value = Signature(signer.Get());
    const auto sequence = test::ElementAt(value, 0);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->tag, 0x30);
    // The SEQUENCE must fill the whole value, with nothing after it. The total length is not
    // checked against a fixed number, as DER integers grow and shrink with their values.
    EXPECT_EQ(sequence->Size(), value.size());
    EXPECT_EQ(test::ElementAtPath(value, {0})->tag, 0x02);
    EXPECT_EQ(test::ElementAtPath(value, {1})->tag, 0x02);
    EXPECT_FALSE(test::ElementAtPath(value, {2}));
    EXPECT_EQ(signer->VerifyECDSA(384, digest, ecPublic_, 0, &p384_), QMK_OK);

    // Signature octets that are no SEQUENCE: the decoder's code.
    const uint8_t notSequence[] = {0x04, 0x01, 0x00};
    ASSERT_EQ(signer->SetSignatureValue(notSequence, sizeof notSequence), QMK_OK);
    EXPECT_EQ(signer->VerifyECDSA(384, digest, ecPublic_, 0, &p384_), QMK_E_ENCODING);
}

// A messageDigest of another length or value is refused before the
// provider is asked.
TEST_F(SignerSlots, MessageDigestMustBeTheGivenDigest) {
    Ref<IUASignerInfo> signer = Identified();
    uint8_t digest[32] = {};
    for (int i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(i);
    const RSACallRecord sha256{2048, 256};
    ASSERT_EQ(signer->SetDigestAndSignRSA(digest, nullptr, 0, &sha256), QMK_OK);
    ASSERT_EQ(signer->VerifyRSA(digest, reinterpret_cast<const uint8_t*>(&rsaPublic_), 0, &sha256),
              QMK_OK);
    uint8_t other[32];
    std::memcpy(other, digest, sizeof other);
    other[31] ^= 1;
    // The first round passes the right digest cut to 31 bytes, the second a full-length one whose
    // last bit differs.
    for (uint32_t length : {31u, 32u}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(signer->SetMessageDigest(length == 32 ? other : digest, length), QMK_OK);
        intl_.Log().Clear();
        intl_.Log().SetRecording(true);
        EXPECT_EQ(
            signer->VerifyRSA(digest, reinterpret_cast<const uint8_t*>(&rsaPublic_), 0, &sha256),
            QMK_E_PROVIDER);
        intl_.Log().SetRecording(false);
        // Changing the attribute also spoils the signature, so the result code alone would not
        // show where the refusal came from. The empty log does: the provider was not asked to
        // verify.
        EXPECT_TRUE(intl_.Log().CallsOf(slot::kVerifyRSA).empty());
    }
}

// The stored ECDSA key verifies with a whole call record: the stored curve
// and the hash size of this verification.
TEST_F(SignerSlots, StoredECDSAKeyHandsTheProviderAWholeRecord) {
    Ref<IUASignerInfo> signer = Identified();
    const Bytes content = {'a', 'b', 'c'};
    const ByteBuffer data = BufferOf(content);
    ASSERT_EQ(signer->HashAndSignECDSA(&data, ecPrivate_, 1, &p384_), QMK_OK);
    // Just the curve is handed over; the hash size in p384_ is not, so it has to be filled in from
    // the hashing that follows.
    ASSERT_EQ(signer->SetECDSAVerifier(ecPublic_, 0, &p384_.curve), QMK_OK);
    ASSERT_EQ(signer->BeginHash(384), QMK_OK);
    ASSERT_EQ(signer->HashUpdate(&data), QMK_OK);
    ASSERT_EQ(signer->HashFinal(0), QMK_OK);
    intl_.Log().Clear();
    intl_.Log().SetRecording(true);
    EXPECT_EQ(signer->VerifyWithStoredKey(), QMK_OK);
    intl_.Log().SetRecording(false);
    const testing::ProviderCall* verify = intl_.Log().LastCallOf(slot::kVerifyECDSA);
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(verify->scalars.at(0), 384u);
    ECDSACallRecord passed;
    // The size is checked before the copy, since memcpy reads a whole record from the logged
    // buffer.
    ASSERT_EQ(verify->buffers.at(1).size(), sizeof passed);
    std::memcpy(&passed, verify->buffers.at(1).data(), sizeof passed);
    EXPECT_EQ(std::memcmp(&passed.curve, &p384_.curve, sizeof passed.curve), 0);
    EXPECT_EQ(passed.hashBits, 384u);
}

}  // namespace
}  // namespace qmk::national
