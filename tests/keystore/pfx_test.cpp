// The national PKCS #12 file: files of `openssl pkcs12 -export` open to
// openssl's key and certificate, files the library writes with the SHA-1
// MAC and Triple-DES safes open in openssl and certtool, a national file
// (GOST MAC and GOST-encrypted safe) holding a DSTU 4145 key that still
// signs, the MAC's second attempt with a truncated password, and the MAC
// refusals.
#include "national/keystore/pfx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/csp_access.h"
#include "frame/ref.h"
#include "keystore/pfx_test_util.h"
#include "keystore/private_key_info_test_util.h"
#include "national/certs/certificate.h"
#include "national/keystore/enc_priv_key.h"
#include "national/keystore/pfx_bags.h"
#include "national/keystore/private_key_info.h"
#include "national/params/algorithm_id.h"
#include "qmk/ids.h"
#include "structures/oids.h"
#include "structures/pkcs/pfx.h"
#include "support/asn1_test_util.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using namespace pfx_test;
namespace nslot = testing::uacsp_slot;
namespace islot = testing::intlcsp_slot;

// The tests build or read a PKCS #12 file and check its safes, its MAC and the interfaces it
// answers. Small helpers wrap a key in a data safe and a certificate in an encrypted one, and two
// others open them again, so a test compares plain DER bytes at both ends. The providers
// registered by the fixture do the cryptography, and their call logs show whether a key derivation
// took place. Files are exchanged with the command line tools through one directory that is filled
// once per process. This password must stay equal to the "secret" written into the shell commands.
constexpr char kPassword[] = "secret";

// The helpers that return a value use EXPECT, since the fatal ASSERT macros of GoogleTest need a
// function returning void; a failure is recorded and the caller still gets the Ref.
Ref<UAPFX> NewPFX() {
    Ref<UAPFX> pfx;
    EXPECT_EQ(structures::MakeObject(&pfx), QMK_OK);
    return pfx;
}

Ref<UAPFX> Decoded(const Bytes& der) {
    Ref<UAPFX> pfx = NewPFX();
    // The view borrows the bytes of der without copying them, and callers may pass a temporary
    // that ends with their statement.
    ByteBuffer in = View(der);
    EXPECT_EQ(pfx->Decode(&in), QMK_OK);
    return pfx;
}

// A safe holding the container `key` protected under kPassword (its
// scheme chosen from the key) in a key bag.
Ref<UASafeContents> KeySafe(IUAPrivateKeyInfo* key) {
    Ref<UAEncPrivKeyInfo> protectedKey;
    EXPECT_EQ(structures::MakeObject(&protectedKey), QMK_OK);
    // The key is encrypted before the bag enters the safe, because the data safe around it adds no
    // password protection of its own.
    EXPECT_EQ(protectedKey->Encrypt(key, kPassword), QMK_OK);
    Ref<UASafeContents> safe;
    EXPECT_EQ(structures::MakeObject(&safe), QMK_OK);
    EXPECT_EQ(safe->AddKeyBag(static_cast<IUAEncPrivKeyInfo*>(protectedKey.Get()), nullptr),
              QMK_OK);
    return safe;
}

Ref<UASafeContents> CertSafe(const Bytes& certDer) {
    Ref<UACertificate> cert;
    EXPECT_EQ(structures::MakeObject(&cert), QMK_OK);
    ByteBuffer in = View(certDer);
    // The view points into certDer, which has to outlive this call.
    EXPECT_EQ(cert->Decode(&in), QMK_OK);
    Ref<UASafeContents> safe;
    EXPECT_EQ(structures::MakeObject(&safe), QMK_OK);
    EXPECT_EQ(safe->AddCertificate(static_cast<IUACertificateEx*>(cert.Get())), QMK_OK);
    return safe;
}

// The key of the first key bag of data safe 0, opened.
Ref<IUAPrivateKeyInfo> OpenedKey(UAPFX& pfx, const char* password) {
    Ref<IUASafeContents> safe;
    // No password is needed to reach a data safe; it is the key bag inside that is encrypted, so
    // the password is first used in Decrypt below.
    EXPECT_EQ(pfx.GetDataSafe(0, safe.Out()), QMK_OK);
    Ref<IUAPrivateKeyInfo> key;
    // A null key is returned when a step fails, which avoids a call through a null pointer here;
    // callers assert on the key before they use it.
    if (!safe) return key;
    Ref<IUAEncPrivKeyInfo> bag;
    EXPECT_EQ(safe->GetKeyBag(0, bag.Out(), nullptr, nullptr), QMK_OK);
    if (bag) {
        EXPECT_EQ(bag->Decrypt(password, key.Out()), QMK_OK);
    }
    return key;
}

Bytes CertificateOf(UAPFX& pfx, const char* password) {
    Ref<IUASafeContents> safe;
    // Here the password opens the safe itself, and the certificate inside needs no further
    // decryption, the reverse of OpenedKey.
    EXPECT_EQ(pfx.GetEncryptedSafe(0, password, safe.Out()), QMK_OK);
    Ref<IUACertificateEx> cert;
    if (safe) {
        EXPECT_EQ(safe->GetCertificate(0, cert.Out()), QMK_OK);
    }
    // A failed step gives empty bytes, so the caller's comparison with a real certificate fails
    // instead of the test crashing.
    return cert ? DerOf(cert.Get()) : Bytes{};
}

// GoogleTest builds a new fixture for each test, so the providers and their logs are not carried
// from one test to the next.
class PFXTest : public ::testing::Test {
protected:
    test::RegisteredNationalProvider national_;
    test::RegisteredIntlProvider intl_;
};

class OpensslPFXTest : public PFXTest {
protected:
    void SetUp() override {
        // The flag is also false when one of the setup commands failed, for example in an openssl
        // that does not know -legacy, so these tests are then skipped too. A skip in SetUp keeps
        // the test body from running.
        if (!OpensslPfxFiles::Get().ok) GTEST_SKIP() << "openssl command not available";
    }
    // The first Get runs the openssl commands; later fixtures share the same files, so a test must
    // not overwrite the ones it did not write itself.
    const OpensslPfxFiles& files_ = OpensslPfxFiles::Get();
};

// `openssl pkcs12 -export` files (Triple-DES with the SHA-1 MAC, and
// -legacy with an RC2-40 certificate safe) open to openssl's own key and
// certificate; the MAC checks with the password only.
TEST_F(OpensslPFXTest, OpensslFilesOpenToTheirKeyAndCertificate) {
    // The two files differ in how the certificate safe is encrypted, yet one set of checks has to
    // hold for both.
    for (const char* file : {"des3.p12", "rc2.p12"}) {
        SCOPED_TRACE(file);
        Ref<UAPFX> pfx = Decoded(files_.Read(file));
        int32_t count = 0;
        ASSERT_EQ(pfx->GetDataSafeCount(&count), QMK_OK);
        // openssl puts the key bag in a plain data safe and the certificate in an encrypted safe,
        // hence one of each kind.
        EXPECT_EQ(count, 1);
        ASSERT_EQ(pfx->GetEncryptedSafeCount(&count), QMK_OK);
        EXPECT_EQ(count, 1);
        int32_t present = 0;
        ASSERT_EQ(pfx->HasMac(&present), QMK_OK);
        EXPECT_EQ(present, 1);
        EXPECT_EQ(pfx->VerifyMac(kPassword), QMK_OK);
        // Only the case of the last letter differs, so the password must be compared in full and
        // without folding case.
        EXPECT_EQ(pfx->VerifyMac("secreT"), QMK_E_PROVIDER);
        Ref<IUAPrivateKeyInfo> key = OpenedKey(*pfx.Get(), kPassword);
        ASSERT_TRUE(key);
        EXPECT_EQ(DerOf(key.Get()), files_.Read("ec.p8"));
        EXPECT_EQ(CertificateOf(*pfx.Get(), kPassword), files_.Read("ec.der"));
        // Encoding comes after both safes were opened, so this also shows that reading leaves the
        // file unchanged.
        EXPECT_EQ(DerOf(pfx.Get()), files_.Read(file)) << "an unchanged file writes back as read";
    }
}

// A file the library writes with the SHA-1 MAC and a Triple-DES safe
// holding openssl's EC key and certificate: openssl gives back the same
// key and certificate, and certtool reads it.
TEST_F(OpensslPFXTest, LibraryFileOpensInOpensslAndCerttool) {
    Ref<UAPrivateKeyInfo> container;
    ASSERT_EQ(structures::MakeObject(&container), QMK_OK);
    const Bytes p8 = files_.Read("ec.p8");
    ByteBuffer keyDer = View(p8);
    ASSERT_EQ(container->Decode(&keyDer), QMK_OK);
    Ref<UAPFX> pfx = NewPFX();
    // The Ref returned by KeySafe ends with this statement, so the file has to hold the safe on
    // its own from here on.
    ASSERT_EQ(pfx->AddDataSafe(static_cast<IUASafeContents*>(
                  KeySafe(static_cast<IUAPrivateKeyInfo*>(container.Get())).Get())),
              QMK_OK);
    const Bytes certDer = files_.Read("ec.der");
    // The first argument selects the scheme: 0 gives the Triple-DES safe here, while the national
    // test passes 1 for GOST. SetMac below takes the same choice.
    ASSERT_EQ(pfx->AddEncryptedSafe(0, kPassword,
                                    static_cast<IUASafeContents*>(CertSafe(certDer).Get())),
              QMK_OK);
    // The MAC covers the encoded safes, so it is set after the last one is added; a safe added
    // later would not be covered by it.
    ASSERT_EQ(pfx->SetMac(0, kPassword), QMK_OK);
    Ref<IPKCS12MacData> macData;
    ASSERT_EQ(pfx->GetMacData(macData.Out()), QMK_OK);
    uint32_t length = 0;
    Ref<IX509Algorithm> digest;
    // A null buffer asks for the length alone: 20 bytes, the size of a SHA-1 digest.
    ASSERT_EQ(macData->GetMac(nullptr, &length, digest.Out()), QMK_OK);
    EXPECT_EQ(length, 20u);
    EXPECT_TRUE(IsAlgorithm(digest.Get(), kOidSha1));
    int32_t iterations = 0;
    ASSERT_EQ(macData->GetIterations(&iterations), QMK_OK);
    EXPECT_EQ(iterations, 10000);

    const std::string dir = files_.dir;
    ASSERT_TRUE(test::WriteFile(dir + "/library.p12", DerOf(pfx.Get())));
    const std::string open = "cd " + dir + " && openssl pkcs12 -in library.p12 -passin pass:secret";
    // This run reads the whole file, so its exit status reports a failed MAC check or an
    // unreadable safe directly.
    ASSERT_EQ(test::RunCommand(open + " -info -nodes -out info.pem 2>/dev/null"), 0);
    // A pipeline returns the status of its last command, so a failure of the first openssl shows
    // only through the second one getting no usable key. The comparison of back.p8 below settles
    // that the right key came out. The leading cd holds for the whole pipeline, which puts the
    // output in the shared directory.
    ASSERT_EQ(test::RunCommand(open + " -nodes -nocerts 2>/dev/null | openssl pkcs8 -topk8 "
                                      "-nocrypt -outform DER -out back.p8"),
              0);
    ASSERT_EQ(test::RunCommand(open + " -nokeys 2>/dev/null | openssl x509 -outform DER "
                                      "-out back.der"),
              0);
    // Both results are compared byte for byte with the DER that went in, so a changed attribute or
    // encoding would show as well as a changed key.
    EXPECT_EQ(files_.Read("back.p8"), p8);
    EXPECT_EQ(files_.Read("back.der"), certDer);
    // The wrong password must end in a nonzero status; without this a file whose MAC is not
    // checked would pass the runs above.
    EXPECT_NE(test::RunCommand("cd " + dir + " && openssl pkcs12 -in library.p12 -passin "
                                             "pass:wrong -info -nodes >/dev/null 2>&1"),
              0);
    std::string output;
    // Error output is merged into the captured text so that a failure message shows what certtool
    // said.
    ASSERT_EQ(test::RunCommand("certtool --p12-info --inder --password secret --infile " + dir +
                                   "/library.p12 2>&1",
                               &output),
              0)
        << output;
    EXPECT_NE(output.find("MAC: SHA1"), std::string::npos) << output;
    EXPECT_NE(output.find("BEGIN CERTIFICATE"), std::string::npos) << output;
}

// A national file: the DSTU 4145 key of the samples in a key bag, its
// certificate in a GOST-encrypted safe, the GOST MAC; read back with the
// password its key signs and the certificate's key verifies; a wrong
// password gives 10.
TEST_F(PFXTest, NationalFileRoundTripsAndItsKeySigns) {
    QMK_REQUIRE_SHARED(keystore_test::kKeyFile);
    QMK_REQUIRE_SHARED(keystore_test::kCertFile);
    const Bytes keyFile = keystore_test::Read(keystore_test::kKeyFile);
    const Bytes certFile = keystore_test::Read(keystore_test::kCertFile);
    Ref<UAPrivateKeyInfo> container;
    ASSERT_EQ(structures::MakeObject(&container), QMK_OK);
    ASSERT_EQ(keystore_test::DecodeBytes(container.Get(), keyFile), QMK_OK);

    Ref<UAPFX> pfx = NewPFX();
    ASSERT_EQ(pfx->AddDataSafe(static_cast<IUASafeContents*>(
                  KeySafe(static_cast<IUAPrivateKeyInfo*>(container.Get())).Get())),
              QMK_OK);
    // Scheme 1 is given to both the safe and the MAC, which makes this file national throughout;
    // the key bag's scheme follows from the key.
    ASSERT_EQ(pfx->AddEncryptedSafe(1, kPassword,
                                    static_cast<IUASafeContents*>(CertSafe(certFile).Get())),
              QMK_OK);
    ASSERT_EQ(pfx->SetMac(1, kPassword), QMK_OK);
    const Bytes der = DerOf(pfx.Get());

    // The checks run on a second object decoded from the bytes, so they depend on what was written
    // and not on state left in pfx.
    Ref<UAPFX> read = Decoded(der);
    EXPECT_EQ(read->VerifyMac(kPassword), QMK_OK);
    EXPECT_EQ(read->VerifyMac("Secret"), QMK_E_PROVIDER);
    Ref<IPKCS12MacData> macData;
    ASSERT_EQ(read->GetMacData(macData.Out()), QMK_OK);
    uint32_t length = 0, saltLength = 0;
    Ref<IX509Algorithm> digest;
    // The digest of GOST 34.311 has 32 bytes, against 20 for the SHA-1 MAC; the salt is also 32
    // bytes long here.
    ASSERT_EQ(macData->GetMac(nullptr, &length, digest.Out()), QMK_OK);
    ASSERT_EQ(macData->GetMacSalt(nullptr, &saltLength), QMK_OK);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(saltLength, 32u);
    EXPECT_TRUE(IsAlgorithm(digest.Get(), kOidGost34311));

    // The safe is PBES2 with GOST 28147: another password opens nothing
    // that decodes.
    Ref<IUASafeContents> wrong;
    // Decrypting with another password yields arbitrary bytes, so the test asks only for some
    // failure and a null result, not for one particular code.
    EXPECT_NE(read->GetEncryptedSafe(0, "Secret", wrong.Out()), QMK_OK);
    EXPECT_FALSE(wrong);
    EXPECT_EQ(CertificateOf(*read.Get(), kPassword), certFile);

    Ref<IUAPrivateKeyInfo> key = OpenedKey(*read.Get(), kPassword);
    ASSERT_TRUE(key);
    EXPECT_EQ(DerOf(key.Get()), keyFile);
    uint8_t privateKey[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    int32_t bits = 0;
    Ref<IUADSTU4145Params> params;
    // The private key comes from the bag just opened, with the parameters that give the curve,
    // base point and S-box used below.
    ASSERT_EQ(key->GetDSTUPrivateKey(privateKey, &bits, params.Out()), QMK_OK);
    Ref<UACertificate> cert;
    ASSERT_EQ(structures::MakeObject(&cert), QMK_OK);
    ASSERT_EQ(keystore_test::DecodeBytes(cert.Get(), certFile), QMK_OK);
    uint8_t publicKey[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    int32_t publicBits = 0;
    Ref<IUADSTU4145Params> certParams;
    // The public key is taken from the certificate and not derived from the private key, so a
    // verified signature proves that the two belong together.
    ASSERT_EQ(cert->GetDSTUPublicKey(publicKey, &publicBits, certParams.Out()), QMK_OK);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    ASSERT_EQ(params->GetCurve(&curve, &point, sbox), QMK_OK);
    keystore_test::ExpectDSTUSigns(national_->Csp(), curve, point, privateKey, publicKey);
}

// A national MAC made by software that cut the password (42 bytes as BMP)
// to 32 bytes verifies through the second attempt; a password that differs
// in its first 32 bytes does not.
TEST_F(PFXTest, NationalMacOfATruncatedPasswordVerifiesOnTheSecondAttempt) {
    // 20 letters take 40 bytes as BMP and the two-byte terminator brings 42. The first 32 bytes
    // are the 16 letters "abcdefghijklmnop", so changes from the 17th letter on are lost by the
    // cut.
    constexpr char kLong[] = "abcdefghijklmnopqrst";  // 20 characters: 42 bytes as BMP
    ByteBuffer bmp{};
    ASSERT_EQ(frame::AnsiToBMPBuffer(kLong, &bmp, true), QMK_OK);
    const Bytes password = Take(&bmp);
    ASSERT_EQ(password.size(), 42u);

    Ref<UAPFX> pfx = NewPFX();
    Ref<UASafeContents> safe;
    ASSERT_EQ(structures::MakeObject(&safe), QMK_OK);
    ASSERT_EQ(pfx->AddDataSafe(static_cast<IUASafeContents*>(safe.Get())), QMK_OK);
    ByteBuffer data{};
    // These are the bytes the MAC covers, taken once the safe is in place; adding another safe
    // afterwards would make the MAC computed below wrong.
    ASSERT_EQ(pfx->EncodeAuthenticatedSafe(&data), QMK_OK);
    const Bytes covered = Take(&data);

    IUACSP* csp = national_->Csp();
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    ASSERT_TRUE(UACSPParamsOf(csp)->GetDefaultSBox(0, sbox));
    const uint8_t zeroIV[32] = {};
    uint8_t salt[32] = {}, key[32] = {}, mac[32] = {};
    // The password has 42 bytes but 32 are passed, which imitates the truncating software. The
    // salt and the count of 10000 must equal those stored in the MacData below, or VerifyMac would
    // derive another key.
    ASSERT_EQ(csp->DerivePKCS12Key(password.data(), 32, salt, 32, 1, 10000, sbox, zeroIV, key),
              QMK_OK);
    ASSERT_EQ(csp->ComputeHMAC(covered.data(), static_cast<uint32_t>(covered.size()), sbox,
                               zeroIV, key, mac),
              QMK_OK);
    // The MacData is assembled by hand because its MAC has to come from the shortened password.
    test::Owned<structures::PKCS12MacData> macData;
    ASSERT_EQ(macData->SetMacSalt(salt, 32), QMK_OK);
    ASSERT_EQ(macData->SetIterations(10000), QMK_OK);
    Ref<IX509Algorithm> digest;
    ASSERT_EQ(MakeAlgorithm(kOidGost34311, true, &digest), QMK_OK);
    ASSERT_EQ(macData->SetMac(mac, 32, digest.Get()), QMK_OK);
    ASSERT_EQ(pfx->SetMacData(static_cast<IPKCS12MacData*>(macData.Get())), QMK_OK);

    // Recording starts after the direct derivation above, so the two calls counted below both
    // belong to VerifyMac: one for the whole password and one for the shortened one.
    national_->Log().SetRecording(true);
    EXPECT_EQ(pfx->VerifyMac(kLong), QMK_OK);
    EXPECT_EQ(national_->Log().CallsOf(nslot::kDerivePKCS12Key).size(), 2u);
    // The changed letter is the 20th, bytes 39 and 40, which lies beyond the cut.
    EXPECT_EQ(pfx->VerifyMac("abcdefghijklmnopqrsT"), QMK_OK)
        << "a password that agrees in its first 32 bytes passes the second attempt";
    // The first letter lies inside the 32 bytes, so both attempts fail.
    EXPECT_EQ(pfx->VerifyMac("Abcdefghijklmnopqrst"), QMK_E_PROVIDER);
    // The log still holds the derivations of the three checks above, and the count of one below
    // needs it empty.
    national_->Log().Clear();
    // Five letters give 12 bytes with the terminator, and the salt is exactly 32, so there is
    // nothing to shorten.
    EXPECT_EQ(pfx->VerifyMac("short"), QMK_E_PROVIDER);
    EXPECT_EQ(national_->Log().CallsOf(nslot::kDerivePKCS12Key).size(), 1u)
        << "no second attempt when neither password nor salt is longer than 32 bytes";
}

// The MAC refusals: none held, an unknown digest, a MAC of the wrong
// length, and a file's iteration count beyond the bound, all before any
// key derivation.
TEST_F(PFXTest, MacRefusalsComeBeforeTheProvider) {
    struct Row {
        const char* name;
        const char* digest;  // null: no MacData
        uint32_t macLength;
        // Stored as given; the row decides whether VerifyMac should accept the count.
        int32_t iterations;
        // What HasMac and the standard view's HasMacData must both answer.
        int32_t hasMac;
        uint32_t verify;
    };
    // An unsupported digest counts as no MAC in HasMac, yet VerifyMac reports it as an encoding
    // error and keeps QMK_E_ABSENT for a file without MacData. The two length rows swap the proper
    // sizes of 32 and 20, so a check that accepted either length for either digest would fail.
    const Row rows[] = {
        {"no MacData", nullptr, 0, 0, 0, QMK_E_ABSENT},
        {"SHA-256", "2.16.840.1.101.3.4.2.1", 32, 10000, 0, QMK_E_ENCODING},
        {"GOST MAC of 20 bytes", kOidGost34311, 20, 10000, 1, QMK_E_ENCODING},
        {"SHA-1 MAC of 32 bytes", kOidSha1, 32, 10000, 1, QMK_E_ENCODING},
        {"GOST count beyond the bound", kOidGost34311, 32, 10000001, 1, QMK_E_ENCODING},
        {"SHA-1 count beyond the bound", kOidSha1, 20, 10000001, 1, QMK_E_ENCODING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UAPFX> pfx = NewPFX();
        if (row.digest != nullptr) {
            test::Owned<structures::PKCS12MacData> macData;
            // One array serves as salt, with its first 8 bytes, and as MAC, so macLength may not
            // exceed 32. Its content does not matter, because each row is refused before a MAC is
            // compared.
            const uint8_t bytes[32] = {1};
            ASSERT_EQ(macData->SetMacSalt(bytes, 8), QMK_OK);
            ASSERT_EQ(macData->SetIterations(row.iterations), QMK_OK);
            Ref<IX509Algorithm> digest;
            ASSERT_EQ(MakeAlgorithm(row.digest, true, &digest), QMK_OK);
            ASSERT_EQ(macData->SetMac(bytes, row.macLength, digest.Get()), QMK_OK);
            ASSERT_EQ(pfx->SetMacData(static_cast<IPKCS12MacData*>(macData.Get())), QMK_OK);
        }
        // The value 7 is neither of the valid answers, so a call that succeeds without writing its
        // result is noticed.
        int32_t present = 7;
        ASSERT_EQ(pfx->HasMac(&present), QMK_OK);
        EXPECT_EQ(present, row.hasMac);
        Ref<IPKCS12PFX> view;
        ASSERT_EQ(view.Query(static_cast<IUAPFX*>(pfx.Get()), QMK_IID_IPKCS12PFX), QMK_OK);
        present = 7;
        ASSERT_EQ(view->HasMacData(&present), QMK_OK);
        EXPECT_EQ(present, row.hasMac) << "the standard view answers as HasMac";
        // Both logs are emptied after the file is set up, so they hold only what VerifyMac causes.
        // Both providers are watched because a GOST MAC goes to the national one and a SHA-1 MAC
        // to the other.
        national_->Log().Clear();
        intl_->Log().Clear();
        national_->Log().SetRecording(true);
        intl_->Log().SetRecording(true);
        EXPECT_EQ(pfx->VerifyMac(kPassword), row.verify);
        EXPECT_TRUE(national_->Log().CallsOf(nslot::kDerivePKCS12Key).empty());
        EXPECT_TRUE(intl_->Log().CallsOf(islot::kVerifyPKCS12Mac).empty());
    }
}

TEST_F(PFXTest, SafesByKindAndInterfaces) {
    Ref<UAPFX> pfx = NewPFX();
    char type[kIdentifierTextSize] = {};
    // The size goes in as the capacity of the buffer and must be set before the call.
    int32_t size = kIdentifierTextSize;
    ASSERT_EQ(pfx->GetAuthSafeContentType(type, &size), QMK_OK);
    // A new file already carries the CMS data type, which is why the safe below can be added
    // without setting it.
    EXPECT_STREQ(type, kOidCmsData);
    Ref<UASafeContents> safe;
    ASSERT_EQ(structures::MakeObject(&safe), QMK_OK);
    ASSERT_EQ(pfx->AddDataSafe(static_cast<IUASafeContents*>(safe.Get())), QMK_OK);
    Ref<IUASafeContents> none;
    // Indexes count within one kind: the file holds a safe, but as it is a data safe there is no
    // encrypted safe 0.
    EXPECT_EQ(pfx->GetEncryptedSafe(0, kPassword, none.Out()), QMK_E_NOELEMENT);
    EXPECT_EQ(pfx->RemoveEncryptedSafe(0), QMK_E_NOELEMENT);
    // With one data safe held, index 1 is the first past the end.
    EXPECT_EQ(pfx->RemoveDataSafe(1), QMK_E_NOELEMENT);
    // This comes after the checks on safes, since with the signed-data type even counting them is
    // refused.
    ASSERT_EQ(pfx->SetAuthSafeContentType(kOidCmsSignedData), QMK_OK);
    int32_t count = 0;
    EXPECT_EQ(pfx->GetDataSafeCount(&count), QMK_E_ENCODING);
    EXPECT_EQ(pfx->GetEncryptedSafeCount(&count), QMK_E_ENCODING);

    void* out = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAPFX, QMK_IID_IUAPFX, &out), QMK_OK);
    // The cast from void* is right only because the same interface was requested by its identifier
    // in CreateObject.
    auto* created = static_cast<IUAPFX*>(out);
    test::ExpectSameInterface(created, QMK_IID_IUAPFX);
    test::ExpectNoInterfaces(created, {999, QMK_IID_IUASafeContents});
    // A count of zero shows that the interface checks gave back each reference they took; created
    // must not be used after this.
    EXPECT_EQ(created->Release(), 0u);
}

}  // namespace
}  // namespace qmk::national
