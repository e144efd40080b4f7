// UACertificate's extensions: the list by index, code and OID, the
// criticality matrix of the typed Sets, the two defaults of the typed Gets,
// an openssl-made corpus and the national sample read as typed objects and
// written back byte for byte, and a certificate built with every typed Set
// as openssl and certtool print it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "national/certs/alt_name.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_policies.h"
#include "national/certs/certificate.h"
#include "national/certs/crl_distr_points.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/extension.h"
#include "national/certs/extension_registry.h"
#include "national/certs/info_access.h"
#include "national/certs/key_id.h"
#include "national/certs/key_usage.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/extension.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

// Checks how a certificate stores, reads and writes its X.509 extensions, through the general list
// calls and through the typed Set and Get of an extension kind. CertificateExtensions gives each
// test a new certificate in cert_, with helpers to load, encode and inspect it; OpensslCorpus adds
// a DER certificate that the openssl command makes at run time, and skips its tests when that
// fails. References are counted by hand: an object from New or from a successful Get is released
// by the code that asked for it. Many checks compare whole encodings before and after a step, so a
// stray change to a byte or flag shows.
constexpr char kSample[] = "samples/SELF_SIGNED1.cer";
// The kind of public key decides whether some typed Sets mark their extension critical. The
// criticality rows expect the same treatment for RSA and EC keys and a stricter one for the DSTU
// key.
constexpr char kRsaKey[] = "1.2.840.113549.1.1.1";
constexpr char kEcKey[] = "1.2.840.10045.2.1";
constexpr char kDstuKey[] = "1.2.804.2.1.1.1.1.3.1.1";

// The outer cast starts from the IASN1TypeEx base, so the compiler can adjust the address when
// that base is not at the start of T. The caller owns the returned reference and must release it.
template <class T>
T* New() {
    return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
}

// Encodes in two calls: the first, with a null buffer, only measures, and the second fills a
// vector of that length.
std::vector<uint8_t> EncodeOf(IASN1Type* value) {
    uint32_t length = 0;
    EXPECT_EQ(value->Encode(nullptr, &length), QMK_OK);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(value->Encode(der.data(), &length), QMK_OK);
    return der;
}

// Typed values are held by their own interfaces, so the ASN.1 one has to be asked for. The void*
// result is exactly an IASN1Type pointer and may be cast to nothing else. The reference that the
// query adds is released here; the caller keeps its own.
std::vector<uint8_t> EncodeOf(IQmkInterface* object) {
    void* type = nullptr;
    EXPECT_EQ(object->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK);
    std::vector<uint8_t> der = EncodeOf(static_cast<IASN1Type*>(type));
    static_cast<IASN1Type*>(type)->Release();
    return der;
}

// Returns the first line that contains the text anywhere, since openssl indents its headers. The
// full header is needed to tell similar ones apart: "X509v3 Key Usage:" does not match the line
// "X509v3 Extended Key Usage:".
std::string Line(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(start) != std::string::npos) return line;
    }
    return "(no line with " + start + ")";
}

class CertificateExtensions : public ::testing::Test {
protected:
    void SetUp() override { cert_ = New<UACertificate>(); }
    // Releases whichever certificate cert_ holds at the end, so a test may swap it as long as it
    // releases the old one. GoogleTest also runs this after a skip in SetUp.
    void TearDown() override { cert_->Release(); }

    // Call this before a typed Set whose criticality depends on the key, because the flag is
    // decided during the Set. The local reference is dropped once the certificate has taken the
    // algorithm.
    void SetKeyAlgorithm(const char* oid) {
        auto* algorithm = New<structures::X509Algorithm>();
        ASSERT_EQ(algorithm->SetAlgorithmOID(oid), QMK_OK);
        ASSERT_EQ(cert_->SetPublicKeyAlgorithm(static_cast<IX509Algorithm*>(algorithm)), QMK_OK);
        algorithm->Release();
    }
    // Decoding replaces what the certificate held: BufferEncodeWritesWhatTheTwoCallEncodeWrites
    // loads the sample again over a changed cert_ and starts each case from the original bytes.
    // The const_cast is there because ByteBuffer holds a pointer to non-const data.
    void Load(const std::vector<uint8_t>& der) {
        ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
        ASSERT_EQ(cert_->Decode(&in), QMK_OK);
    }
    std::vector<uint8_t> Encoding() {
        // Encode allocates the buffer itself, so the record starts empty. The bytes are copied
        // into the vector before FreeBuffer gives the allocation back.
        ByteBuffer out{0, nullptr};
        EXPECT_EQ(cert_->Encode(&out), QMK_OK);
        std::vector<uint8_t> der(out.data, out.data + out.length);
        frame::FreeBuffer(&out);
        return der;
    }
    // The extension list's DER (a new certificate cannot be encoded whole).
    std::vector<uint8_t> ListEncoding() {
        // The list comes with a reference that is dropped after encoding. Tests take this DER
        // before and after a call to show that the call left the list alone.
        IQmkInterface* list = nullptr;
        EXPECT_EQ(cert_->GetExtensions(&list), QMK_OK);
        std::vector<uint8_t> der = EncodeOf(list);
        list->Release();
        return der;
    }
    int32_t Count() {
        // Starts at -1 so that a failed call cannot pass for an empty list.
        int32_t count = -1;
        EXPECT_EQ(cert_->GetExtensionCount(&count), QMK_OK);
        return count;
    }
    // Gives 0 or 1 for an extension that is present and -1 for one that is missing, so a missing
    // extension fails a comparison with either flag.
    int32_t CriticalOf(int32_t code) {
        IUAExtension* extension = nullptr;
        EXPECT_EQ(cert_->GetExtensionByCode(code, &extension), QMK_OK) << code;
        if (extension == nullptr) return -1;
        int32_t critical = -1;
        EXPECT_EQ(extension->GetCritical(&critical), QMK_OK);
        extension->Release();
        return critical;
    }
    // An extension of `code` holding `value` with the given flag, appended.
    void AddExisting(int32_t code, IQmkInterface* value, int32_t critical) {
        IUAExtension* extension = nullptr;
        ASSERT_EQ(CreateExtensionByCode(code, &extension), QMK_OK);
        ASSERT_EQ(extension->SetValue(value), QMK_OK);
        ASSERT_EQ(extension->SetCritical(critical), QMK_OK);
        // The list shares the object instead of copying it, so the Release below drops only the
        // local reference and the extension lives on in the certificate.
        ASSERT_EQ(cert_->AddExtension(extension), QMK_OK);
        extension->Release();
    }

    // As a member, the guard is constructed before SetUp and destroyed after TearDown, so the
    // whole life of cert_ falls inside it.
    test::LiveObjectGuard live_;
    UACertificate* cert_ = nullptr;
};

// A value object for the typed Set of `code`.
IQmkInterface* ValueFor(int32_t code, int32_t ca) {
    switch (code) {
        case QMK_EXT_BASIC_CONSTRAINTS: {
            auto* value = New<UABasicConstraints>();
            EXPECT_EQ(value->SetCA(ca), QMK_OK);
            return static_cast<IUABasicConstraints*>(value);
        }
        case QMK_EXT_CERT_POLICIES: {
            auto* value = New<UACertPolicies>();
            EXPECT_EQ(value->AddPolicy("1.2.804.2.1.1.1.2.2"), QMK_OK);
            return static_cast<IUACertPolicies*>(value);
        }
        case QMK_EXT_EXT_KEY_USAGE: {
            auto* value = New<UAExtKeyUsage>();
            EXPECT_EQ(value->AddPurpose("1.3.6.1.5.5.7.3.2"), QMK_OK);
            return static_cast<IUAExtKeyUsage*>(value);
        }
        case QMK_EXT_KEY_USAGE: {
            auto* value = New<UAKeyUsage>();
            EXPECT_EQ(value->SetKeyUsage(QMK_KU_DIGITAL_SIGNATURE), QMK_OK);
            return static_cast<IUAKeyUsage*>(value);
        }
        case QMK_EXT_AUTHORITY_INFO_ACCESS: {
            auto* value = New<UAInfoAccess>();
            EXPECT_EQ(value->Add(u"http://ocsp.example.ua", "1.3.6.1.5.5.7.48.1"), QMK_OK);
            return static_cast<IUAInfoAccess*>(value);
        }
        // Subject and issuer alternative names share this value class, so both codes land here.
        // Any other code without a case would get an alternative name too, so a new kind needs its
        // own case here and in SetByCode.
        default: {
            auto* value = New<UAAltName>();
            EXPECT_EQ(value->AddName(QMK_GENERAL_NAME_DNS, "x.example.ua"), QMK_OK);
            return static_cast<IUAAltName*>(value);
        }
    }
}

uint32_t SetByCode(UACertificate* cert, int32_t code, IQmkInterface* value) {
    switch (code) {
        case QMK_EXT_BASIC_CONSTRAINTS:
            return cert->SetBasicConstraintsExt(value);
        case QMK_EXT_CERT_POLICIES:
            return cert->SetCertPoliciesExt(value);
        case QMK_EXT_EXT_KEY_USAGE:
            return cert->SetExtKeyUsageExt(value);
        case QMK_EXT_KEY_USAGE:
            return cert->SetKeyUsageExt(value);
        case QMK_EXT_AUTHORITY_INFO_ACCESS:
            return cert->SetAuthorityInfoAccessExt(value);
        case QMK_EXT_SUBJECT_ALT_NAME:
            return cert->SetSubjectAltNameExt(value);
        case QMK_EXT_ISSUER_ALT_NAME:
            return cert->SetIssuerAltNameExt(value);
        default:
            // An unlisted code gives an error, so a matrix row without a matching Set fails at its
            // ASSERT.
            return QMK_E_INVALIDARG;
    }
}

TEST_F(CertificateExtensions, CriticalityMatrix) {
    // The state of the extension before the Set: missing, present without the critical flag, or
    // present with it. With 18 rows this makes 54 combinations.
    enum Existing { kNone, kNonCritical, kCritical };
    // `marks`: whether the Set marks the extension critical; an existing
    // critical flag is never cleared.
    const struct {
        const char* name;
        int32_t code;
        const char* key;  // null: no key algorithm (the kind is unreadable)
        int32_t ca;
        // In the rows, key usage is marked whatever the key, and the access and alternative name
        // kinds are not marked. Policies and extended key usage are marked for a DSTU key, and
        // policies also when no key can be read. Basic constraints follow the same key rule and
        // are marked for a CA under any key.
        bool marks;
    } rows[] = {
        {"bc rsa", QMK_EXT_BASIC_CONSTRAINTS, kRsaKey, 0, false},
        {"bc rsa ca", QMK_EXT_BASIC_CONSTRAINTS, kRsaKey, 1, true},
        {"bc ec", QMK_EXT_BASIC_CONSTRAINTS, kEcKey, 0, false},
        {"bc ec ca", QMK_EXT_BASIC_CONSTRAINTS, kEcKey, 1, true},
        {"bc dstu", QMK_EXT_BASIC_CONSTRAINTS, kDstuKey, 0, true},
        {"bc dstu ca", QMK_EXT_BASIC_CONSTRAINTS, kDstuKey, 1, true},
        {"bc no key", QMK_EXT_BASIC_CONSTRAINTS, nullptr, 0, true},
        {"bc no key ca", QMK_EXT_BASIC_CONSTRAINTS, nullptr, 1, true},
        {"policies rsa", QMK_EXT_CERT_POLICIES, kRsaKey, 0, false},
        {"policies dstu", QMK_EXT_CERT_POLICIES, kDstuKey, 0, true},
        {"policies no key", QMK_EXT_CERT_POLICIES, nullptr, 0, true},
        {"eku ec", QMK_EXT_EXT_KEY_USAGE, kEcKey, 0, false},
        {"eku dstu", QMK_EXT_EXT_KEY_USAGE, kDstuKey, 0, true},
        {"key usage rsa", QMK_EXT_KEY_USAGE, kRsaKey, 0, true},
        {"key usage dstu", QMK_EXT_KEY_USAGE, kDstuKey, 0, true},
        {"aia dstu", QMK_EXT_AUTHORITY_INFO_ACCESS, kDstuKey, 0, false},
        {"san dstu", QMK_EXT_SUBJECT_ALT_NAME, kDstuKey, 0, false},
        {"ian no key", QMK_EXT_ISSUER_ALT_NAME, nullptr, 0, false},
    };
    for (const auto& row : rows) {
        for (Existing existing : {kNone, kNonCritical, kCritical}) {
            SCOPED_TRACE(std::string(row.name) + " existing " + std::to_string(existing));
            // A new certificate for each combination keeps the key algorithm and extension of the
            // previous one from affecting the result. SetUp has already made one, so it is
            // released first.
            cert_->Release();
            cert_ = New<UACertificate>();
            if (row.key != nullptr) SetKeyAlgorithm(row.key);
            IQmkInterface* value = ValueFor(row.code, row.ca);
            // Adding through the general list call leaves the flag just as requested, which gives
            // the typed Set a known state to start from.
            if (existing != kNone) AddExisting(row.code, value, existing == kCritical ? 1 : 0);
            ASSERT_EQ(SetByCode(cert_, row.code, value), QMK_OK);
            value->Release();
            // With an extension already there, the Set must replace it: a second one of the same
            // kind would make the count 2.
            EXPECT_EQ(Count(), 1);
            // The || binds tighter than the ?:, so the flag is 1 when either side holds. For "bc
            // rsa", marks is false: a missing or non-critical extension ends at 0, and one that
            // was critical stays at 1.
            EXPECT_EQ(CriticalOf(row.code), row.marks || existing == kCritical ? 1 : 0);
        }
    }
}

TEST_F(CertificateExtensions, KeyUsageDefaultLeavesTheCertificateUnchanged) {
    SetKeyAlgorithm(kRsaKey);
    // An unrelated extension makes the list non-empty, so the comparison below covers real
    // content.
    auto* names = New<UAAltName>();
    ASSERT_EQ(names->AddName(QMK_GENERAL_NAME_DNS, "a.example.ua"), QMK_OK);
    ASSERT_EQ(cert_->SetSubjectAltNameExt(static_cast<IUAAltName*>(names)), QMK_OK);
    names->Release();
    const std::vector<uint8_t> before = ListEncoding();
    IQmkInterface* read = nullptr;
    ASSERT_EQ(cert_->GetKeyUsageExt(&read), QMK_OK);
    int32_t usage = 0;
    EXPECT_EQ(static_cast<IUAKeyUsage*>(read)->GetKeyUsage(&usage), QMK_OK);
    EXPECT_EQ(usage, QMK_KU_KEY_CERT_SIGN | QMK_KU_CRL_SIGN);
    // The literal pins the numeric values as well as the names: X.509 numbers these two usages as
    // bits 5 and 6, and 0x20 | 0x40 = 0x60.
    EXPECT_EQ(usage, 0x60);
    read->Release();
    // The default is an object made for the reader only. Had the Get stored it, the count would be
    // 2 and the encoding longer.
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(ListEncoding(), before);
    // The other kinds have no default.
    EXPECT_EQ(cert_->GetBasicConstraintsExt(&read), QMK_E_ABSENT);
    EXPECT_EQ(cert_->GetQCStatementsExt(&read), QMK_E_ABSENT);
    uint8_t key[76];
    int32_t bits = 0;
    EXPECT_EQ(cert_->GetDSTUPublicKeyExt(key, &bits), QMK_E_ABSENT);
}

TEST_F(CertificateExtensions, AuthorityKeyIDFallsBackToTheSubjectKeyID) {
    IQmkInterface* read = nullptr;
    // The three stages must run in this order, as each adds to the same certificate: no identifier
    // at all, then the subject's alone, then the authority's own.
    EXPECT_EQ(cert_->GetAuthorityKeyIDExt(&read), QMK_E_ABSENT) << "neither present";
    auto* subject = New<UAPublicKeyID>();
    const uint8_t id[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    ASSERT_EQ(subject->SetKeyIDBytes(id, sizeof id), QMK_OK);
    ASSERT_EQ(cert_->SetSubjectKeyIDExt(static_cast<IUAPublicKeyID*>(subject)), QMK_OK);
    subject->Release();

    ASSERT_EQ(cert_->GetAuthorityKeyIDExt(&read), QMK_OK);
    uint8_t got[QMK_KEY_ID_BYTES];
    uint32_t length = 0;
    EXPECT_EQ(static_cast<IUAPublicKeyID*>(read)->GetKeyIDBytes(got, &length), QMK_OK);
    EXPECT_EQ(test::ToHex(got, length), test::ToHex(id, sizeof id));
    read->Release();
    // Falling back adds no authority extension; the subject's is still the only one.
    EXPECT_EQ(Count(), 1);

    // With its own extension the authority key identifier is read as itself.
    auto* authority = New<UAAuthorityKeyID>();
    uint8_t other[32];
    // The bytes run from 0xA0 to 0xBF. They differ from the subject's identifier in length and in
    // content, so a result that still came from the fallback cannot match.
    for (int i = 0; i < 32; ++i) other[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(authority->SetKeyID(other), QMK_OK);
    ASSERT_EQ(cert_->SetAuthorityKeyIDExt(static_cast<IUAPublicKeyID*>(authority)), QMK_OK);
    authority->Release();
    ASSERT_EQ(cert_->GetAuthorityKeyIDExt(&read), QMK_OK);
    EXPECT_EQ(static_cast<IUAPublicKeyID*>(read)->GetKeyIDBytes(got, &length), QMK_OK);
    EXPECT_EQ(test::ToHex(got, length), test::ToHex(other, 32));
    // The prefix is DER: 30 is a SEQUENCE of 0x22 = 34 bytes, and 80 is context tag 0 with 0x20 =
    // 32 bytes. The two header bytes and the 32 of the identifier make the 34.
    EXPECT_EQ(test::ToHex(EncodeOf(read)), "30228020" + test::ToHex(other, 32));
    read->Release();
}

TEST_F(CertificateExtensions, GenericListSlots) {
    // A plain X509Extension is of another class; an object without
    // IX509Extension is refused before that.
    auto* plain = New<structures::X509Extension>();
    EXPECT_EQ(cert_->AddExtension(static_cast<IX509Extension*>(plain)), QMK_E_INVALIDARG);
    plain->Release();
    auto* usage = New<UAKeyUsage>();
    EXPECT_EQ(cert_->AddExtension(static_cast<IUAKeyUsage*>(usage)), QMK_E_NOINTERFACE);
    usage->Release();

    // A UAExtension is shared: changing it later changes the certificate.
    auto* own = New<UAExtension>();
    ASSERT_EQ(own->SetExtnID("1.2.3.4"), QMK_OK);
    ASSERT_EQ(cert_->AddExtension(static_cast<IUAExtension*>(own)), QMK_OK);
    ASSERT_EQ(own->SetCritical(1), QMK_OK);
    int32_t index = -1;
    ASSERT_EQ(cert_->FindExtensionByOID("1.2.3.4", &index), QMK_OK) << "unregistered, by text";
    EXPECT_EQ(index, 0);
    IUAExtension* got = nullptr;
    ASSERT_EQ(cert_->GetExtensionByOID("1.2.3.4", &got), QMK_OK);
    // Both sides are IUAExtension pointers, so equality means the very same object and not just
    // equal content.
    EXPECT_EQ(got, static_cast<IUAExtension*>(own));
    int32_t critical = 0;
    EXPECT_EQ(got->GetCritical(&critical), QMK_OK);
    EXPECT_EQ(critical, 1);
    got->Release();
    // The test's last reference goes here, and the certificate's list now keeps the extension
    // alive. The variable own is used below only for its address.
    own->Release();

    // Two different failures: a code that is not accepted at all is an invalid argument, while a
    // valid code whose extension is missing is reported as absent.
    EXPECT_EQ(cert_->FindExtensionByCode(0x1214, &index), QMK_E_INVALIDARG);
    EXPECT_EQ(cert_->FindExtensionByCode(QMK_EXT_SUBJECT_KEY_ID, &index), QMK_E_ABSENT);
    EXPECT_EQ(cert_->RemoveExtensionByCode(QMK_EXT_SUBJECT_KEY_ID), QMK_E_ABSENT);
    // The list holds one extension, so index 0 is the last valid one and 1 is just past the end.
    EXPECT_EQ(cert_->GetExtension(1, &got), QMK_E_INVALIDARG);
    EXPECT_EQ(cert_->InsertExtension(nullptr, 0), QMK_E_INVALIDARG);

    // A failed typed Set leaves the list as it was.
    const std::vector<uint8_t> before = ListEncoding();
    auto* empty = New<UAAuthorityKeyID>();
    // The key identifier object was given no bytes, so it has nothing to encode and the Set fails.
    EXPECT_EQ(cert_->SetAuthorityKeyIDExt(static_cast<IUAPublicKeyID*>(empty)), QMK_E_NOVALUE);
    empty->Release();
    EXPECT_EQ(ListEncoding(), before);

    // The list itself, and a copy of it into another certificate.
    IQmkInterface* list = nullptr;
    ASSERT_EQ(cert_->GetExtensions(&list), QMK_OK);
    auto* other = New<UACertificate>();
    ASSERT_EQ(other->SetExtensions(list), QMK_OK);
    list->Release();
    ASSERT_EQ(other->GetExtension(0, &got), QMK_OK);
    // The list of cert_ still holds the object behind own, so the copy cannot have been given the
    // same address. This comparison has to stay ahead of the removal below.
    EXPECT_NE(got, static_cast<IUAExtension*>(own)) << "copied, not shared";
    got->Release();
    other->Release();
    EXPECT_EQ(cert_->RemoveExtensionByOID("1.2.3.4"), QMK_OK);
    EXPECT_EQ(Count(), 0);
}

// ---- Real certificates -----------------------------------------------------

// Every extension of the certificate reads as its typed object, whose DER
// is the extnValue; setting each typed value again rewrites nothing.
void ExpectTypedRoundTrip(UACertificate* cert, const std::vector<uint8_t>& original,
                          const std::vector<int32_t>& undecodable = {}) {
    // The codes in undecodable name extensions whose bytes do not parse as their type. For those
    // GetValue must fail with the encoding error, and nothing is set or released.
    int32_t count = 0;
    ASSERT_EQ(cert->GetExtensionCount(&count), QMK_OK);
    for (int32_t i = 0; i < count; ++i) {
        IUAExtension* extension = nullptr;
        ASSERT_EQ(cert->GetExtension(i, &extension), QMK_OK);
        int32_t code = 0;
        EXPECT_EQ(extension->GetCode(&code), QMK_OK);
        SCOPED_TRACE(code);
        void* value = nullptr;
        uint32_t rc = extension->GetValue(&value);
        if (std::find(undecodable.begin(), undecodable.end(), code) != undecodable.end()) {
            EXPECT_EQ(rc, QMK_E_ENCODING);
        } else {
            ASSERT_EQ(rc, QMK_OK);
            ByteBuffer bytes{0, nullptr};
            ASSERT_EQ(extension->GetValueBytes(&bytes), QMK_OK);
            // Encoding the parsed value must give the stored bytes again, which shows that parsing
            // lost nothing.
            EXPECT_EQ(test::ToHex(EncodeOf(static_cast<IQmkInterface*>(value))),
                      test::ToHex(bytes.data, bytes.length));
            frame::FreeBuffer(&bytes);
            // The value goes back into the extension it came from, so the comparison after the
            // loop would expose any byte or flag that this changes.
            ASSERT_EQ(extension->SetValue(static_cast<IQmkInterface*>(value)), QMK_OK);
            static_cast<IQmkInterface*>(value)->Release();
        }
        extension->Release();
    }
    // The whole certificate is compared, which also covers the extensions that could not be parsed
    // and the fields around the list.
    ByteBuffer out{0, nullptr};
    ASSERT_EQ(cert->Encode(&out), QMK_OK);
    EXPECT_EQ(test::ToHex(out.data, out.length), test::ToHex(original));
    frame::FreeBuffer(&out);
}

class OpensslCorpus : public CertificateExtensions {
protected:
    void SetUp() override {
        // The base SetUp runs first so that cert_ exists even when this method skips; TearDown
        // releases it either way.
        CertificateExtensions::SetUp();
        dir_ = test::TempDir("ext_corpus");
        // The ext section is chosen by the -extensions option below and lists nine extensions, the
        // count that the first corpus test expects. The dn section is empty because -subj supplies
        // the name.
        const std::string config = R"([req]
distinguished_name = dn
[dn]
[ext]
keyUsage = critical, digitalSignature, keyCertSign, cRLSign
extendedKeyUsage = serverAuth, 1.2.804.2.1.1.1.3.9
basicConstraints = critical, CA:TRUE, pathlen:2
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
subjectAltName = DNS:test.example.ua, email:a@example.ua, URI:http://example.ua/x
authorityInfoAccess = OCSP;URI:http://ocsp.example.ua, caIssuers;URI:http://ca.example.ua/ca.crt
certificatePolicies = 1.2.804.2.1.1.1.2.2, @policy
crlDistributionPoints = URI:http://crl.example.ua/full.crl
[policy]
policyIdentifier = 1.2.804.2.1.1.1.2.3
CPS.1 = http://ca.example.ua/cps
)";
        ASSERT_TRUE(
            test::WriteFile(dir_ + "/ext.cnf", std::vector<uint8_t>(config.begin(), config.end())));
        // The commands are joined with &&, so a failure in any of them gives a non-zero result.
        // The P-256 key matters to the tests: under an EC key, policies and extended key usage
        // stay non-critical.
        const std::string make =
            "cd " + dir_ +
            " && openssl ecparam -name prime256v1 -genkey -noout -out key.pem 2>/dev/null"
            " && openssl req -x509 -new -key key.pem -subj /CN=Corpus -days 30 -config ext.cnf"
            " -extensions ext -outform DER -out cert.der 2>/dev/null";
        // A machine where openssl cannot do this skips the tests instead of failing them, and der_
        // is read only once the file has been made.
        if (test::RunCommand(make) != 0) GTEST_SKIP() << "openssl could not make the corpus";
        der_ = *test::ReadFile(dir_ + "/cert.der");
    }

    std::string dir_;
    std::vector<uint8_t> der_;
};

TEST_F(OpensslCorpus, EveryExtensionReadsAsItsTypedValue) {
    Load(der_);
    ASSERT_EQ(Count(), 9);
    IQmkInterface* read = nullptr;

    ASSERT_EQ(cert_->GetKeyUsageExt(&read), QMK_OK);
    int32_t usage = 0;
    EXPECT_EQ(static_cast<IUAKeyUsage*>(read)->GetKeyUsage(&usage), QMK_OK);
    EXPECT_EQ(usage, QMK_KU_DIGITAL_SIGNATURE | QMK_KU_KEY_CERT_SIGN | QMK_KU_CRL_SIGN);
    read->Release();
    EXPECT_EQ(CriticalOf(QMK_EXT_KEY_USAGE), 1);

    ASSERT_EQ(cert_->GetExtKeyUsageExt(&read), QMK_OK);
    auto* purposes = static_cast<IUAExtKeyUsage*>(read);
    char oid[64];
    int32_t size = sizeof oid;
    ASSERT_EQ(purposes->GetPurpose(0, oid, &size), QMK_OK);
    EXPECT_STREQ(oid, "1.3.6.1.5.5.7.3.1");
    // The size goes in as the capacity of the buffer and is passed by pointer, so it is set again
    // before the next call.
    size = sizeof oid;
    ASSERT_EQ(purposes->GetPurpose(1, oid, &size), QMK_OK);
    EXPECT_STREQ(oid, "1.2.804.2.1.1.1.3.9");
    read->Release();
    EXPECT_EQ(CriticalOf(QMK_EXT_EXT_KEY_USAGE), 0);

    ASSERT_EQ(cert_->GetBasicConstraintsExt(&read), QMK_OK);
    int32_t ca = 0, path = 0;
    EXPECT_EQ(static_cast<IUABasicConstraints*>(read)->GetCA(&ca), QMK_OK);
    EXPECT_EQ(static_cast<IUABasicConstraints*>(read)->GetPathLen(&path), QMK_OK);
    EXPECT_EQ(ca, 1);
    EXPECT_EQ(path, 2);
    read->Release();
    EXPECT_EQ(CriticalOf(QMK_EXT_BASIC_CONSTRAINTS), 1);

    // The key identifiers, as openssl prints the subject's.
    std::string printed;
    ASSERT_EQ(test::RunCommand("openssl x509 -inform DER -in " + dir_ +
                                   "/cert.der -noout -ext subjectKeyIdentifier",
                               &printed),
              0);
    std::string hex;
    // The first line is the heading and has to go: letters such as the b and e of "Subject" count
    // as hex digits and would get into the result.
    std::string idLine = printed.substr(printed.find('\n') + 1);
    for (char c : idLine) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            // Colons and blanks are dropped and letters raised to match ToHex, so "0a:1f" becomes
            // "0A1F".
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    uint8_t id[QMK_KEY_ID_BYTES];
    uint32_t length = 0;
    ASSERT_EQ(cert_->GetSubjectKeyIDExt(&read), QMK_OK);
    EXPECT_EQ(static_cast<IUAPublicKeyID*>(read)->GetKeyIDBytes(id, &length), QMK_OK);
    EXPECT_EQ(test::ToHex(id, length), hex);
    read->Release();
    // The certificate is self-signed, so its issuer's key is its own and both identifiers hold the
    // same bytes.
    ASSERT_EQ(cert_->GetAuthorityKeyIDExt(&read), QMK_OK);
    EXPECT_EQ(static_cast<IUAPublicKeyID*>(read)->GetKeyIDBytes(id, &length), QMK_OK);
    EXPECT_EQ(test::ToHex(id, length), hex);
    read->Release();

    ASSERT_EQ(cert_->GetSubjectAltNameExt(&read), QMK_OK);
    const struct {
        int32_t type;
        const char* text;
    } names[] = {{QMK_GENERAL_NAME_DNS, "test.example.ua"},
                 {QMK_GENERAL_NAME_RFC822, "a@example.ua"},
                 {QMK_GENERAL_NAME_URI, "http://example.ua/x"}};
    for (int32_t i = 0; i < 3; ++i) {
        int32_t type = 0, textLength = 0;
        char text[64] = {};
        // The first call passes no buffer and only asks for the length. Requiring less than 64
        // leaves room for the terminating zero when the second call writes the text.
        ASSERT_EQ(static_cast<IUAAltName*>(read)->GetName(i, &type, nullptr, &textLength), QMK_OK);
        ASSERT_LT(textLength, 64);
        ASSERT_EQ(static_cast<IUAAltName*>(read)->GetName(i, &type, text, &textLength), QMK_OK);
        EXPECT_EQ(type, names[i].type);
        EXPECT_STREQ(text, names[i].text);
    }
    read->Release();

    ASSERT_EQ(cert_->GetAuthorityInfoAccessExt(&read), QMK_OK);
    // Get takes no sizes, so the caller has to provide buffers of QMK_EXT_TEXT_UNITS. The address
    // is UTF-16 text and the method a plain character OID.
    std::vector<qmk_wchar_t> uri(QMK_EXT_TEXT_UNITS);
    std::vector<char> method(QMK_EXT_TEXT_UNITS);
    ASSERT_EQ(static_cast<IUAInfoAccess*>(read)->Get(0, uri.data(), method.data()), QMK_OK);
    EXPECT_EQ(std::u16string(uri.data()), u"http://ocsp.example.ua");
    EXPECT_STREQ(method.data(), "1.3.6.1.5.5.7.48.1");
    ASSERT_EQ(static_cast<IUAInfoAccess*>(read)->Get(1, uri.data(), method.data()), QMK_OK);
    EXPECT_EQ(std::u16string(uri.data()), u"http://ca.example.ua/ca.crt");
    EXPECT_STREQ(method.data(), "1.3.6.1.5.5.7.48.2");
    read->Release();

    ASSERT_EQ(cert_->GetCertPoliciesExt(&read), QMK_OK);
    int32_t policies = 0;
    EXPECT_EQ(static_cast<IUACertPolicies*>(read)->GetCount(&policies), QMK_OK);
    EXPECT_EQ(policies, 2);
    void* ex = nullptr;
    // The CPS address is read through a second interface of the same object. The query adds a
    // reference, so both ex and read are released below.
    ASSERT_EQ(read->QueryInterface(QMK_IID_IUACertPoliciesEx, &ex), QMK_OK);
    ASSERT_EQ(static_cast<IUACertPoliciesEx*>(ex)->GetCPS("1.2.804.2.1.1.1.2.3", uri.data()),
              QMK_OK);
    EXPECT_EQ(std::u16string(uri.data()), u"http://ca.example.ua/cps");
    static_cast<IQmkInterface*>(ex)->Release();
    read->Release();

    ASSERT_EQ(cert_->GetCRLDistrPointsExt(&read), QMK_OK);
    char url[64] = {};
    int32_t urlLength = sizeof url - 1;
    ASSERT_EQ(static_cast<IUACRLDistrPoints*>(read)->GetURL(0, nullptr, &urlLength), QMK_OK);
    ASSERT_LT(urlLength, 64);
    ASSERT_EQ(static_cast<IUACRLDistrPoints*>(read)->GetURL(0, url, &urlLength), QMK_OK);
    EXPECT_STREQ(url, "http://crl.example.ua/full.crl");
    read->Release();
}

TEST_F(OpensslCorpus, WritesBackByteForByte) {
    Load(der_);
    ExpectTypedRoundTrip(cert_, der_);
    // Setting every typed value again through the certificate's slots keeps
    // every byte and flag (an EC key: only the profile's marks apply).
    IQmkInterface* read = nullptr;
    for (int32_t code :
         {QMK_EXT_BASIC_CONSTRAINTS, QMK_EXT_CERT_POLICIES, QMK_EXT_EXT_KEY_USAGE,
          QMK_EXT_KEY_USAGE, QMK_EXT_AUTHORITY_INFO_ACCESS, QMK_EXT_SUBJECT_ALT_NAME}) {
        IUAExtension* extension = nullptr;
        ASSERT_EQ(cert_->GetExtensionByCode(code, &extension), QMK_OK);
        void* value = nullptr;
        ASSERT_EQ(extension->GetValue(&value), QMK_OK);
        // The value has a reference of its own, so it stays usable after the extension it came
        // from is released.
        extension->Release();
        read = static_cast<IQmkInterface*>(value);
        // The flags survive because the marks agree with the configuration: basic constraints for
        // a CA and key usage are marked and were already critical, and the other four are not
        // marked. A DSTU key would turn policies and extended key usage critical and change the
        // bytes.
        EXPECT_EQ(SetByCode(cert_, code, read), QMK_OK) << code;
        read->Release();
    }
    EXPECT_EQ(test::ToHex(Encoding()), test::ToHex(der_));
}

TEST_F(CertificateExtensions, NationalSampleReadsAndWritesBack) {
    QMK_REQUIRE_SHARED(kSample);
    const std::vector<uint8_t> sample = *test::ReadFile(test::SharedPath(kSample));
    Load(sample);
    ASSERT_EQ(Count(), 3);
    IQmkInterface* read = nullptr;
    ASSERT_EQ(cert_->GetSubjectKeyIDExt(&read), QMK_OK);
    uint8_t id[QMK_KEY_ID_BYTES];
    uint32_t length = 0;
    EXPECT_EQ(static_cast<IUAPublicKeyID*>(read)->GetKeyIDBytes(id, &length), QMK_OK);
    EXPECT_EQ(test::ToHex(id, length),
              "89FB24E249459747834F9C62719EE9E1616728F3B58DD2819D7D1995298F6FC9");
    // Writing the value just read must change nothing, which the byte comparison at the end of the
    // test confirms. The same holds for the key usage below.
    EXPECT_EQ(cert_->SetSubjectKeyIDExt(read), QMK_OK);
    read->Release();
    // The sample's authorityKeyIdentifier holds a bare OCTET STRING where
    // the SEQUENCE belongs (openssl prints it raw too): no typed value, and
    // the bytes stay as they are.
    EXPECT_EQ(cert_->GetAuthorityKeyIDExt(&read), QMK_E_ENCODING);
    ASSERT_EQ(cert_->GetKeyUsageExt(&read), QMK_OK);
    int32_t usage = 0;
    EXPECT_EQ(static_cast<IUAKeyUsage*>(read)->GetKeyUsage(&usage), QMK_OK);
    EXPECT_EQ(usage, QMK_KU_DIGITAL_SIGNATURE | QMK_KU_NON_REPUDIATION);
    EXPECT_EQ(cert_->SetKeyUsageExt(read), QMK_OK);
    read->Release();
    EXPECT_EQ(CriticalOf(QMK_EXT_KEY_USAGE), 1);
    ExpectTypedRoundTrip(cert_, sample, {QMK_EXT_AUTHORITY_KEY_ID});
}

// The byte-buffer Encode measures once and runs the class's encode hook as
// the two-call Encode does: decoded bytes come back as they were, and after
// a change the hook's marks (an emptied extension list left out) are in the
// bytes. Each buffer is written before anything else encodes the object.
TEST_F(CertificateExtensions, BufferEncodeWritesWhatTheTwoCallEncodeWrites) {
    QMK_REQUIRE_SHARED(kSample);
    const std::vector<uint8_t> sample = *test::ReadFile(test::SharedPath(kSample));
    const uint8_t serial[QMK_SERIAL_BYTES] = {0x01, 0x02, 0x03};
    const struct {
        const char* what;
        std::function<uint32_t(UACertificate*)> change;
        // Tells whether the result must equal the sample. It is checked both ways, so a change
        // that failed to reach the bytes is caught as well.
        bool asDecoded;
    } cases[] = {
        {"unchanged", [](UACertificate*) { return uint32_t{QMK_OK}; }, true},
        {"every extension removed", [](UACertificate* c) { return c->RemoveAllExtensions(); },
         false},
        {"the key usage removed",
         [](UACertificate* c) { return c->RemoveExtensionByCode(QMK_EXT_KEY_USAGE); }, false},
        {"a new serial", [&serial](UACertificate* c) { return c->SetSerialNumber(serial); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the sample, because the changes are made on the same cert_.
        Load(sample);
        ASSERT_EQ(c.change(cert_), QMK_OK);
        const std::vector<uint8_t> buffer = Encoding();
        EXPECT_EQ(test::ToHex(buffer), test::ToHex(EncodeOf(static_cast<IASN1Type*>(cert_))));
        EXPECT_EQ(buffer == sample, c.asDecoded);
    }
    // A certificate that cannot be encoded gives the two-call Encode's code
    // and an empty record.
    UACertificate* empty = New<UACertificate>();
    uint32_t length = 0;
    const uint32_t code = static_cast<IASN1Type*>(empty)->Encode(nullptr, &length);
    EXPECT_NE(code, QMK_OK);
    // The record starts with a length of 7 and a non-null pointer, so the checks below can see
    // that a failed Encode resets both fields. The pointer refers to a local variable and must not
    // be freed.
    ByteBuffer out{7, reinterpret_cast<uint8_t*>(&length)};
    EXPECT_EQ(empty->Encode(&out), code);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(empty->Encode(nullptr), QMK_E_INVALIDARG);
    empty->Release();
}

// ---- Built with every typed Set ----------------------------------------------

TEST_F(OpensslCorpus, EveryTypedSetAsOpensslAndCerttoolPrintIt) {
    // The corpus certificate supplies the fields that a new one lacks for a complete encoding;
    // only its extensions are replaced. Its signature no longer fits the content, which does not
    // matter here because openssl only prints the certificate.
    Load(der_);
    ASSERT_EQ(cert_->RemoveAllExtensions(), QMK_OK);

    // Takes over the caller's reference: the value is released here after the Set, so a variable
    // passed in must not be used afterwards.
    auto set = [&](uint32_t (UACertificate::*setter)(IQmkInterface*), IQmkInterface* value) {
        EXPECT_EQ((cert_->*setter)(value), QMK_OK);
        value->Release();
    };
    auto* aia = New<UAInfoAccess>();
    ASSERT_EQ(aia->Add(u"http://ocsp.example.ua", "1.3.6.1.5.5.7.48.1"), QMK_OK);
    set(&UACertificate::SetAuthorityInfoAccessExt, static_cast<IUAInfoAccess*>(aia));
    auto* sia = New<UAInfoAccess>();
    ASSERT_EQ(sia->Add(u"http://repo.example.ua", "1.3.6.1.5.5.7.48.5"), QMK_OK);
    set(&UACertificate::SetSubjectInfoAccessExt, static_cast<IUAInfoAccess*>(sia));
    uint8_t keyId[20];
    // The bytes run from 0x10 to 0x23. The expected openssl text quotes the first twelve, 10 to
    // 1B, and the certtool text the first eight.
    for (int i = 0; i < 20; ++i) keyId[i] = static_cast<uint8_t>(0x10 + i);
    auto* aki = New<UAAuthorityKeyID>();
    ASSERT_EQ(aki->SetKeyIDBytes(keyId, 20), QMK_OK);
    set(&UACertificate::SetAuthorityKeyIDExt, static_cast<IUAPublicKeyID*>(aki));
    auto* ski = New<UAPublicKeyID>();
    ASSERT_EQ(ski->SetKeyIDBytes(keyId, 20), QMK_OK);
    set(&UACertificate::SetSubjectKeyIDExt, static_cast<IUAPublicKeyID*>(ski));
    auto* nationalId = New<UAPublicKeyID>();
    ASSERT_EQ(nationalId->SetKeyIDBytes(keyId, 4), QMK_OK);
    set(&UACertificate::SetPublicKeyIDExt, static_cast<IUAPublicKeyID*>(nationalId));
    auto* bc = New<UABasicConstraints>();
    ASSERT_EQ(bc->SetCA(1), QMK_OK);
    ASSERT_EQ(bc->SetPathLen(1), QMK_OK);
    set(&UACertificate::SetBasicConstraintsExt, static_cast<IUABasicConstraints*>(bc));
    auto* cp = New<UACertPolicies>();
    ASSERT_EQ(cp->AddPolicyWithCPS("1.2.804.2.1.1.1.2.2", u"http://ca.example.ua/cps"), QMK_OK);
    set(&UACertificate::SetCertPoliciesExt, static_cast<IUACertPolicies*>(cp));
    auto* dp = New<UACRLDistrPoints>();
    ASSERT_EQ(dp->AddPoint("http://crl.example.ua/full.crl"), QMK_OK);
    set(&UACertificate::SetCRLDistrPointsExt, static_cast<IUACRLDistrPoints*>(dp));
    auto* fresh = New<UACRLDistrPoints>();
    ASSERT_EQ(fresh->AddPoint("http://crl.example.ua/delta.crl"), QMK_OK);
    set(&UACertificate::SetFreshestCRLExt, static_cast<IUACRLDistrPoints*>(fresh));
    auto* eku = New<UAExtKeyUsage>();
    ASSERT_EQ(eku->AddPurpose("1.3.6.1.5.5.7.3.2"), QMK_OK);
    set(&UACertificate::SetExtKeyUsageExt, static_cast<IUAExtKeyUsage*>(eku));
    auto* ian = New<UAAltName>();
    ASSERT_EQ(ian->AddName(QMK_GENERAL_NAME_URI, "http://issuer.example.ua"), QMK_OK);
    set(&UACertificate::SetIssuerAltNameExt, static_cast<IUAAltName*>(ian));
    auto* san = New<UAAltName>();
    ASSERT_EQ(san->AddName(QMK_GENERAL_NAME_DNS, "host.example.ua"), QMK_OK);
    set(&UACertificate::SetSubjectAltNameExt, static_cast<IUAAltName*>(san));
    auto* ku = New<UAKeyUsage>();
    ASSERT_EQ(ku->SetKeyUsage(QMK_KU_DIGITAL_SIGNATURE | QMK_KU_KEY_CERT_SIGN), QMK_OK);
    set(&UACertificate::SetKeyUsageExt, static_cast<IUAKeyUsage*>(ku));
    uint8_t key[76] = {};
    // Fills 33 bytes, 0x40 to 0x60, and 33 * 8 = 264 is the bit length passed to the Set. The rest
    // of the buffer stays zero.
    for (int i = 0; i < 33; ++i) key[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_EQ(cert_->SetDSTUPublicKeyExt(key, 264), QMK_OK);
    // Thirteen extensions went in through the lambda and one through the DSTU key call, each of a
    // different kind, so none replaced another.
    ASSERT_EQ(Count(), 14);

    const std::vector<uint8_t> built = Encoding();
    ASSERT_TRUE(test::WriteFile(dir_ + "/built.der", built));
    std::string text;
    ASSERT_EQ(
        test::RunCommand("openssl x509 -inform DER -in " + dir_ + "/built.der -noout -text", &text),
        0);
    const struct {
        const char* header;
        // The key is an EC key, so only basic constraints, set for a CA, and key usage are
        // expected to be critical.
        bool critical;
        const char* value;
    } printed[] = {
        {"Authority Information Access:", false, "OCSP - URI:http://ocsp.example.ua"},
        {"Subject Information Access:", false, "CA Repository - URI:http://repo.example.ua"},
        {"X509v3 Authority Key Identifier:", false, "10:11:12:13:14:15:16:17:18:19:1A:1B"},
        {"X509v3 Subject Key Identifier:", false, "10:11:12:13:14:15:16:17:18:19:1A:1B"},
        {"X509v3 Basic Constraints:", true, "CA:TRUE, pathlen:1"},
        {"X509v3 Certificate Policies:", false, "CPS: http://ca.example.ua/cps"},
        {"X509v3 CRL Distribution Points:", false, "URI:http://crl.example.ua/full.crl"},
        {"X509v3 Freshest CRL:", false, "URI:http://crl.example.ua/delta.crl"},
        {"X509v3 Extended Key Usage:", false, "TLS Web Client Authentication"},
        {"X509v3 Issuer Alternative Name:", false, "URI:http://issuer.example.ua"},
        {"X509v3 Subject Alternative Name:", false, "DNS:host.example.ua"},
        {"X509v3 Key Usage:", true, "Digital Signature, Certificate Sign"},
        {"1.3.6.1.4.1.19398.1.1.3.2:", false, ""},
        {"1.3.6.1.4.1.19398.1.1.3.3:", false, ""},
    };
    for (const auto& row : printed) {
        const std::string line = Line(text, row.header);
        EXPECT_NE(line.find(row.header), std::string::npos) << row.header << "\n" << text;
        // The word critical is looked for on the header's own line, where openssl prints it;
        // elsewhere in the text it would belong to another extension.
        EXPECT_EQ(line.find("critical") != std::string::npos, row.critical) << line;
        // Values are looked for in the whole text because openssl prints them on the lines below
        // the header.
        EXPECT_NE(text.find(row.value), std::string::npos) << row.value;
    }
    EXPECT_NE(text.find("Policy: 1.2.804.2.1.1.1.2.2"), std::string::npos);

    std::string info;
    // The openssl checks have already run when this skips, so a machine without certtool still
    // gets those results.
    if (test::RunCommand("command -v certtool >/dev/null") != 0) {
        GTEST_SKIP() << "certtool (gnutls-bin) not installed";
    }
    ASSERT_EQ(test::RunCommand("certtool -i --inder --infile " + dir_ + "/built.der", &info), 0);
    const struct {
        // Certtool puts the criticality into the header itself, so finding the header checks the
        // flag as well.
        const char* header;
        const char* value;
    } listed[] = {
        {"Basic Constraints (critical):", "Certificate Authority (CA): TRUE"},
        {"Key Usage (critical):", "Certificate signing."},
        {"Subject Alternative Name (not critical):", "DNSname: host.example.ua"},
        {"Issuer Alternative Name (not critical):", "URI: http://issuer.example.ua"},
        {"Key Purpose (not critical):", "TLS WWW Client."},
        {"Certificate Policies (not critical):", "URI: http://ca.example.ua/cps"},
        {"CRL Distribution points (not critical):", "URI: http://crl.example.ua/full.crl"},
        {"Authority Information Access (not critical):", "http://ocsp.example.ua"},
        {"Subject Key Identifier (not critical):", "1011121314151617"},
        {"Authority Key Identifier (not critical):", "1011121314151617"},
    };
    for (const auto& row : listed) {
        EXPECT_NE(info.find(row.header), std::string::npos) << row.header << "\n" << info;
        EXPECT_NE(info.find(row.value), std::string::npos) << row.value;
    }
    // The path length is on a line of its own, apart from the CA line that the table looks for.
    EXPECT_NE(info.find("Path Length Constraint: 1"), std::string::npos);
}

}  // namespace
}  // namespace qmk::national
