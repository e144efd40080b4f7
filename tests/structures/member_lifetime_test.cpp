// The members of a certificate (embedded values and the holders of its
// algorithm identifiers) across the life of the object: a member the host
// holds keeps the certificate alive and stays in it; a holder taken out of
// its collection still belongs to the certificate; a clone of a decoded
// member is independent; decoding into a used certificate, also one that
// fails, keeps the values the host holds in place; the block of a released
// certificate goes to one new certificate, on any thread. Every test ends with the
// live-object total where it started (the sanitizer build sees a double or
// a lost release).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/object.h"
#include "frame/ref.h"
#include "qmk/asn1_constructed.h"
#include "asn1/null.h"
#include "support/asn1_test_util.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/certificate.h"
#include "structures/x509/extension.h"
#include "x509_test_util.h"

namespace qmk::test {
namespace {

using structures::X509Certificate;

constexpr const char* kEcKey = "1.2.840.10045.2.1";
constexpr const char* kEcdsaSha256 = "1.2.840.10045.4.3.2";
constexpr const char* kRsaSha256 = "1.2.840.113549.1.1.11";

// A self-signed certificate that openssl writes (`newkey`: its key option).
std::vector<uint8_t> OpensslCertificate(const std::string& name, const std::string& newkey) {
    const std::string dir = TempDir("member-life-" + name);
    const std::string out = dir + "/cert.der";
    const int rc = RunCommand("openssl req -x509 -nodes " + newkey + " -keyout " + dir +
                              "/key.pem -subj /CN=" + name + " -days 30 -outform DER -out " +
                              out + " >/dev/null 2>&1");
    EXPECT_EQ(rc, 0) << "openssl req failed";
    auto der = ReadFile(out);
    RunCommand("rm -rf " + dir);
    return der.value_or(std::vector<uint8_t>{});
}

const std::vector<uint8_t>& EcCertificate() {
    static const std::vector<uint8_t> der =
        OpensslCertificate("ec", "-newkey ec -pkeyopt ec_paramgen_curve:P-256");
    return der;
}

const std::vector<uint8_t>& RsaCertificate() {
    static const std::vector<uint8_t> der = OpensslCertificate("rsa", "-newkey rsa:2048");
    return der;
}

std::string OidOf(IX509Algorithm* algorithm) {
    char text[128] = {};
    int32_t size = sizeof(text);
    EXPECT_EQ(algorithm->GetAlgorithmOID(text, &size), QMK_OK);
    return text;
}

// The code of an encoding and its bytes (a new certificate's members do
// not all encode).
std::pair<uint32_t, std::vector<uint8_t>> EncodingOf(IASN1Type* value) {
    uint32_t size = 0;
    uint32_t rc = value->Encode(nullptr, &size);
    std::vector<uint8_t> bytes(rc == QMK_OK ? size : 0);
    if (rc == QMK_OK) rc = value->Encode(bytes.data(), &size);
    return std::make_pair(rc, bytes);
}

std::u16string TextOf(IX509Name* name) {
    qmk_wchar_t text[256] = {};
    uint32_t size = 256;
    EXPECT_EQ(name->GetText(text, &size), QMK_OK);
    return std::u16string(text);
}

std::vector<uint8_t> SerialOf(IX509Certificate* cert) {
    uint8_t buf[32] = {};
    uint32_t length = 0;
    EXPECT_EQ(cert->GetSerialNumber(buf, &length, sizeof(buf)), QMK_OK);
    return std::vector<uint8_t>(buf, buf + length);
}

class MemberLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(EcCertificate().empty());
        ASSERT_FALSE(RsaCertificate().empty());
        start_ = LiveObjectTotal();
        cert_ = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
        ASSERT_NE(cert_, nullptr);
        type_ = TypeOf(cert_);
        ASSERT_EQ(DecodeAll(type_, EcCertificate()), QMK_OK);
    }
    void TearDown() override {
        if (type_ != nullptr) type_->Release();
        if (cert_ != nullptr) cert_->Release();
        EXPECT_EQ(LiveObjectTotal(), start_);
    }
    // Lets the host's last references on the certificate itself go.
    void DropCertificate() {
        type_->Release();
        type_ = nullptr;
        cert_->Release();
        cert_ = nullptr;
    }
    IASN1Sequence* KeyInfo() {
        void* info = nullptr;
        EXPECT_EQ(cert_->GetSubjectPublicKeyInfo(&info), QMK_OK);
        return static_cast<IASN1Sequence*>(info);
    }

    int32_t start_ = 0;
    IX509Certificate* cert_ = nullptr;
    IASN1Type* type_ = nullptr;
};

TEST_F(MemberLifetime, HeldMembersKeepTheCertificateAndReachItsEncoding) {
    IASN1Sequence* info = KeyInfo();
    IX509Algorithm* keyAlgorithm = nullptr;
    ASSERT_EQ(cert_->GetPublicKeyAlgorithm(&keyAlgorithm), QMK_OK);
    const int32_t whileHeld = LiveObjectTotal();
    DropCertificate();
    // The member held by the host keeps the whole certificate.
    EXPECT_EQ(LiveObjectTotal(), whileHeld);

    // The holder inside the held member gives the object the host holds,
    // and a change through that object reaches the member's encoding.
    void* first = nullptr;
    ASSERT_EQ(info->GetMember(0, QMK_IID_IX509Algorithm, &first), QMK_OK);
    EXPECT_EQ(first, keyAlgorithm);
    static_cast<IX509Algorithm*>(first)->Release();
    IASN1Type* infoType = TypeOf(info);
    const std::vector<uint8_t> before = EncodeOf(infoType);
    ASSERT_EQ(keyAlgorithm->SetAlgorithmOID("1.2.840.113549.1.1.1"), QMK_OK);
    const std::vector<uint8_t> after = EncodeOf(infoType);
    EXPECT_NE(after, before);
    EXPECT_FALSE(Contains(before, FromHex("2A864886F70D010101")));
    EXPECT_TRUE(Contains(after, FromHex("2A864886F70D010101")));
    infoType->Release();
    info->Release();
    keyAlgorithm->Release();
}

TEST_F(MemberLifetime, HolderTakenOutOfItsListStaysWithTheCertificate) {
    IASN1Sequence* info = KeyInfo();
    ASSERT_EQ(info->RemoveMember(0), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(info->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    info->Release();
    // The certificate's slot still reaches the holder, and its value now
    // stands outside the encoding.
    IX509Algorithm* keyAlgorithm = nullptr;
    ASSERT_EQ(cert_->GetPublicKeyAlgorithm(&keyAlgorithm), QMK_OK);
    EXPECT_EQ(OidOf(keyAlgorithm), kEcKey);
    keyAlgorithm->Release();
    const std::vector<uint8_t> der = EncodeOf(type_);
    EXPECT_FALSE(Contains(der, FromHex("2A8648CE3D0201")));
    EXPECT_LT(der.size(), EcCertificate().size());
}

TEST_F(MemberLifetime, CloneOfAMemberWithAHolderIsIndependent) {
    // Decoded: the clone makes the held algorithm to copy it, a structure
    // class that is not cloned, so the clone fails and changes nothing.
    IASN1Sequence* decoded = KeyInfo();
    IASN1Type* decodedType = TypeOf(decoded);
    void* made = nullptr;
    EXPECT_EQ(decodedType->Clone(QMK_IID_IASN1Sequence, &made), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(EncodeOf(type_), EcCertificate());
    decodedType->Release();
    decoded->Release();

    // New: the copy gets a holder of its own with the same type identity.
    IX509Certificate* fresh = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    ASSERT_NE(fresh, nullptr);
    void* info = nullptr;
    ASSERT_EQ(fresh->GetSubjectPublicKeyInfo(&info), QMK_OK);
    IASN1Type* infoType = TypeOf(static_cast<IASN1Sequence*>(info));
    static_cast<IASN1Sequence*>(info)->Release();
    ASSERT_EQ(infoType->Clone(QMK_IID_IASN1Sequence, &made), QMK_OK);
    auto* copy = static_cast<IASN1Sequence*>(made);
    void* copied = nullptr;
    ASSERT_EQ(copy->GetMember(0, QMK_IID_IX509Algorithm, &copied), QMK_OK);
    ASSERT_EQ(static_cast<IX509Algorithm*>(copied)->SetAlgorithmOID(kEcKey), QMK_OK);
    static_cast<IX509Algorithm*>(copied)->Release();
    IX509Algorithm* original = nullptr;
    ASSERT_EQ(fresh->GetPublicKeyAlgorithm(&original), QMK_OK);
    EXPECT_NE(static_cast<void*>(original), copied);
    ASSERT_EQ(original->SetAlgorithmOID(kEcdsaSha256), QMK_OK);
    original->Release();
    infoType->Release();
    fresh->Release();

    // The copy outlives the certificate it was made from and keeps its own
    // algorithm.
    IASN1Type* copyType = TypeOf(copy);
    const std::vector<uint8_t> der = EncodeOf(copyType);
    EXPECT_TRUE(Contains(der, FromHex("06072A8648CE3D0201")));
    EXPECT_FALSE(Contains(der, FromHex("2A8648CE3D040302")));
    copyType->Release();
    copy->Release();
}

TEST_F(MemberLifetime, DecodeIntoAUsedCertificateKeepsTheHeldAlgorithm) {
    IX509Algorithm* signature = nullptr;
    ASSERT_EQ(cert_->GetSignatureAlgorithm(&signature), QMK_OK);
    EXPECT_EQ(OidOf(signature), kEcdsaSha256);

    // A decode that fails (the input cut inside its last member) leaves
    // the certificate and the object the host holds as they were.
    std::vector<uint8_t> cut = RsaCertificate();
    cut.resize(cut.size() - 8);
    EXPECT_NE(DecodeAll(type_, cut), QMK_OK);
    EXPECT_EQ(EncodeOf(type_), EcCertificate());
    EXPECT_EQ(OidOf(signature), kEcdsaSha256);

    // A decode that succeeds decodes into the held object, and a change
    // through it reaches the next encoding.
    ASSERT_EQ(DecodeAll(type_, RsaCertificate()), QMK_OK);
    EXPECT_EQ(OidOf(signature), kRsaSha256);
    IX509Algorithm* again = nullptr;
    ASSERT_EQ(cert_->GetSignatureAlgorithm(&again), QMK_OK);
    EXPECT_EQ(again, signature);
    again->Release();
    EXPECT_EQ(EncodeOf(type_), RsaCertificate());
    ASSERT_EQ(signature->SetAlgorithmOID(kEcdsaSha256), QMK_OK);
    const std::vector<uint8_t> changed = EncodeOf(type_);
    EXPECT_NE(changed, RsaCertificate());
    EXPECT_TRUE(Contains(changed, FromHex("2A8648CE3D040302")));
    signature->Release();
}

TEST_F(MemberLifetime, MemberDecodedAloneAfterItsCertificateWasReleased) {
    // The host keeps only a member (the key info, with its algorithm
    // holder) of a certificate decoded or new, and decodes into it: input
    // cut before its last byte is refused and changes nothing, the whole
    // input is taken, and releasing the member gives everything back.
    IX509Certificate* rsa = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    ASSERT_NE(rsa, nullptr);
    IASN1Type* rsaType = TypeOf(rsa);
    ASSERT_EQ(DecodeAll(rsaType, RsaCertificate()), QMK_OK);
    void* rsaInfo = nullptr;
    ASSERT_EQ(rsa->GetSubjectPublicKeyInfo(&rsaInfo), QMK_OK);
    IASN1Type* rsaInfoType = TypeOf(static_cast<IASN1Sequence*>(rsaInfo));
    const std::vector<uint8_t> other = EncodeOf(rsaInfoType);
    rsaInfoType->Release();
    static_cast<IASN1Sequence*>(rsaInfo)->Release();
    rsaType->Release();
    rsa->Release();
    ASSERT_GT(other.size(), 2U);
    std::vector<uint8_t> cut = other;
    cut.pop_back();
    // A new key info does not encode.
    const auto encoding = EncodingOf;

    for (const bool decoded : {true, false}) {
        SCOPED_TRACE(decoded ? "decoded certificate" : "new certificate");
        if (!decoded) {
            // The decoded one went with the first row's member.
            cert_ = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
            ASSERT_NE(cert_, nullptr);
            type_ = TypeOf(cert_);
        }
        IASN1Sequence* info = KeyInfo();
        IASN1Type* infoType = TypeOf(info);
        info->Release();
        const auto before = encoding(infoType);
        EXPECT_EQ(before.first == QMK_OK, decoded);
        DropCertificate();
        EXPECT_NE(DecodeAll(infoType, cut), QMK_OK);
        EXPECT_EQ(encoding(infoType), before);
        ASSERT_EQ(DecodeAll(infoType, other), QMK_OK);
        EXPECT_EQ(EncodeOf(infoType), other);
        infoType->Release();
        EXPECT_EQ(LiveObjectTotal(), start_);
    }
}

TEST_F(MemberLifetime, ObjectsMadeFromTheBytesOutliveTheCertificate) {
    // The certificate's parts hold two copies of decoded input: its own and
    // the one its issuer was decoded from (a name set from another
    // certificate). The host keeps objects made from the certificate's
    // bytes (an extension, the signature algorithm) while the certificate
    // itself is released, and a member of the other name's certificate:
    // each copy lives on while something reads it, and goes once.
    IX509Certificate* rsa = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    ASSERT_NE(rsa, nullptr);
    IASN1Type* rsaType = TypeOf(rsa);
    ASSERT_EQ(DecodeAll(rsaType, RsaCertificate()), QMK_OK);
    void* rsaSubject = nullptr;
    ASSERT_EQ(rsa->GetSubjectName(&rsaSubject), QMK_OK);
    const std::vector<uint8_t> nameDer = DerOf(static_cast<IQmkInterface*>(rsaSubject));
    EXPECT_TRUE(Contains(RsaCertificate(), nameDer));
    ASSERT_EQ(cert_->SetIssuerName(static_cast<IQmkInterface*>(rsaSubject)), QMK_OK);
    static_cast<IQmkInterface*>(rsaSubject)->Release();
    rsaType->Release();
    rsa->Release();

    void* list = nullptr;
    ASSERT_EQ(cert_->GetExtensions(&list), QMK_OK);
    auto* extensions = static_cast<IASN1SequenceOf*>(list);
    int32_t count = 0;
    ASSERT_EQ(extensions->GetCount(&count), QMK_OK);
    ASSERT_GT(count, 0) << "openssl's self-signed certificate has extensions";
    void* made = nullptr;
    ASSERT_EQ(extensions->GetElement(count - 1, QMK_IID_IASN1Type, &made), QMK_OK);
    extensions->Release();
    auto* extension = static_cast<IASN1Type*>(made);
    IX509Algorithm* signature = nullptr;
    ASSERT_EQ(cert_->GetSignatureAlgorithm(&signature), QMK_OK);
    qmk_wchar_t issuer[256] = {};
    uint32_t size = 256;
    ASSERT_EQ(cert_->GetIssuerText(issuer, &size), QMK_OK);
    const std::u16string issuerText(issuer, size);
    EXPECT_NE(issuerText.find(u"CN=rsa"), std::u16string::npos);

    const std::vector<uint8_t> extensionDer = EncodeOf(extension);
    EXPECT_TRUE(Contains(EcCertificate(), extensionDer));
    const std::vector<uint8_t> der = EncodeOf(type_);
    EXPECT_TRUE(Contains(der, extensionDer));
    EXPECT_TRUE(Contains(der, nameDer));
    DropCertificate();
    // A decode after the release: a copy let go of too early would now
    // hold these bytes.
    IX509Certificate* next = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    ASSERT_NE(next, nullptr);
    IASN1Type* nextType = TypeOf(next);
    ASSERT_EQ(DecodeAll(nextType, RsaCertificate()), QMK_OK);

    // What the host holds still reads the bytes it was decoded from.
    EXPECT_EQ(EncodeOf(extension), extensionDer);
    EXPECT_EQ(OidOf(signature), kEcdsaSha256);
    extension->Release();
    EXPECT_EQ(OidOf(signature), kEcdsaSha256);
    signature->Release();
    EXPECT_EQ(EncodeOf(nextType), RsaCertificate());
    nextType->Release();
    next->Release();
}

TEST_F(MemberLifetime, NewObjectsLinkedIntoTheDecodedCertificateReachItsEncoding) {
    // An object made by its creation function and linked by reference into
    // the decoded certificate (a holder's value, a list element) is in its
    // next encoding, and so is a change through it after the link; the
    // result decodes back to the same bytes. Each is set up before the
    // certificate's last decode, so only the link itself marks the change,
    // as for an object that nothing changed since it was made.
    struct Row {
        const char* name;
        std::function<IQmkInterface*()> make;  // set up, one reference
        std::function<uint32_t(IX509Certificate*, IQmkInterface*)> link;
        std::vector<uint8_t> linked;  // in the encoding after the link
        std::function<uint32_t(IQmkInterface*)> change;
        std::vector<uint8_t> changed;  // in the encoding after the change
    };
    const std::vector<uint8_t> rsaOid = FromHex("06092A864886F70D01010B");
    std::vector<uint8_t> rsaWithNull = rsaOid;
    rsaWithNull.insert(rsaWithNull.end(), {0x05, 0x00});
    const Row rows[] = {
        {"signature algorithm",
         [] {
             auto* a = Make<structures::X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
             EXPECT_EQ(a->SetAlgorithmOID(kRsaSha256), QMK_OK);
             return static_cast<IQmkInterface*>(a);
         },
         [](IX509Certificate* c, IQmkInterface* a) { return c->SetSignatureAlgorithm(a); }, rsaOid,
         [](IQmkInterface* a) {
             IASN1Type* null = Make<asn1::ASN1Null, IASN1Type>(QMK_IID_IASN1Type);
             const uint32_t rc = static_cast<IX509Algorithm*>(a)->SetParameters(null);
             null->Release();
             return rc;
         },
         rsaWithNull},
        {"extension",
         [] {
             auto* e = Make<structures::X509Extension, IX509Extension>(QMK_IID_IX509Extension);
             EXPECT_EQ(e->SetExtnID("2.5.29.99"), QMK_OK);
             const uint8_t value[] = {0x30, 0x00};
             EXPECT_EQ(e->SetValue(value, sizeof(value)), QMK_OK);
             return static_cast<IQmkInterface*>(e);
         },
         [](IX509Certificate* c, IQmkInterface* e) { return c->AddExtension(e); },
         FromHex("30090603551D6304023000"),
         [](IQmkInterface* e) { return static_cast<IX509Extension*>(e)->SetCritical(1); },
         FromHex("300C0603551D630101FF04023000")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IQmkInterface* object = row.make();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(DecodeAll(type_, EcCertificate()), QMK_OK);
        ASSERT_EQ(EncodeOf(type_), EcCertificate());
        ASSERT_EQ(row.link(cert_, object), QMK_OK);
        const std::vector<uint8_t> linked = EncodeOf(type_);
        EXPECT_TRUE(Contains(linked, row.linked));
        ASSERT_EQ(row.change(object), QMK_OK);
        const std::vector<uint8_t> changed = EncodeOf(type_);
        EXPECT_FALSE(Contains(linked, row.changed));
        EXPECT_TRUE(Contains(changed, row.changed));
        object->Release();
        ASSERT_EQ(DecodeAll(type_, changed), QMK_OK);
        EXPECT_EQ(EncodeOf(type_), changed);
    }
}

// The version of a certificate (TBSCertificate's first member), read
// through the runtime's member lists, as a new certificate does not encode;
// -999 when a step does not answer.
int32_t VersionOf(IASN1Type* certificate) {
    auto* outer = dynamic_cast<asn1::ASN1Collection*>(certificate);
    if (outer == nullptr) return -999;
    auto* tbs = dynamic_cast<asn1::ASN1Collection*>(outer->MemberAt(0));
    if (tbs == nullptr || tbs->MemberAt(0) == nullptr) return -999;
    return IntOf(tbs->MemberAt(0));
}

TEST_F(MemberLifetime, FailedDecodeLeavesTheMembersAHostHoldsAsTheyWere) {
    // A certificate new, new with the name its host holds changed through
    // it, built through setters, or decoded and changed (its unique ids
    // absent), whose host holds its subject name, key info and extension
    // list, is refused once the input is cut at its last byte and once its
    // version fails the class check after every member decoded: it and the
    // held members answer as before, the held name is still the
    // certificate's, and the certificate then decodes openssl's bytes.
    std::vector<uint8_t> cut = RsaCertificate();
    cut.pop_back();
    std::vector<uint8_t> version2 = RsaCertificate();
    const auto version = ElementAtPath(version2, {0, 0});
    ASSERT_TRUE(version);
    ASSERT_EQ(version2[version->End() - 1], 0x02);
    version2[version->End() - 1] = 0x01;
    // A NULL after the signature: refused at the end, once every member
    // has decoded.
    const auto whole = ElementAt(RsaCertificate(), 0);
    ASSERT_TRUE(whole);
    std::vector<uint8_t> content = whole->Content(RsaCertificate());
    content.insert(content.end(), {0x05, 0x00});
    const std::vector<uint8_t> trailing = WithLengthOctets(0x30, content, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> input;
        uint32_t code;
    } refusals[] = {{"cut at the last byte", cut, QMK_E_HEADER},
                    {"an element after the last member", trailing, QMK_E_ENCODING},
                    {"version 2, refused after the decode", version2, QMK_E_ENCODING}};
    enum class Before { kNew, kNewHeldNameChanged, kBuiltBySetters, kDecodedAndChanged };
    for (const auto& refusal : refusals) {
        for (const Before before : {Before::kNew, Before::kNewHeldNameChanged,
                                    Before::kBuiltBySetters, Before::kDecodedAndChanged}) {
            SCOPED_TRACE(std::string(refusal.name) + ", " +
                         (before == Before::kNew                  ? "new"
                          : before == Before::kNewHeldNameChanged ? "new, held name changed"
                          : before == Before::kBuiltBySetters     ? "built through setters"
                                                                  : "decoded and changed"));
            Ref<IX509Certificate> cert(
                Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate));
            ASSERT_TRUE(cert);
            Ref<IASN1Type> type(TypeOf(cert.Get()));
            const uint8_t serial[] = {0x01, 0x02};
            if (before == Before::kBuiltBySetters) {
                ASSERT_EQ(cert->SetSerialNumber(serial, sizeof(serial)), QMK_OK);
                ASSERT_EQ(cert->SetIssuerText(u"CN=issuer"), QMK_OK);
            } else if (before == Before::kDecodedAndChanged) {
                ASSERT_EQ(DecodeAll(type.Get(), EcCertificate()), QMK_OK);
                ASSERT_EQ(cert->SetSerialNumber(serial, sizeof(serial)), QMK_OK);
            }
            void* out = nullptr;
            ASSERT_EQ(cert->GetSubjectName(&out), QMK_OK);
            Ref<IQmkInterface> subjectType(static_cast<IQmkInterface*>(out));
            ASSERT_EQ(subjectType->QueryInterface(QMK_IID_IX509Name, &out), QMK_OK);
            Ref<IX509Name> subject(static_cast<IX509Name*>(out));
            if (before == Before::kNewHeldNameChanged) {
                ASSERT_EQ(subject->SetText(u"CN=before"), QMK_OK);
            }
            ASSERT_EQ(cert->GetSubjectPublicKeyInfo(&out), QMK_OK);
            Ref<IASN1Type> keyInfo(TypeOf(static_cast<IQmkInterface*>(out)));
            static_cast<IQmkInterface*>(out)->Release();
            ASSERT_EQ(cert->GetExtensions(&out), QMK_OK);
            Ref<IASN1Type> extensions(TypeOf(static_cast<IQmkInterface*>(out)));
            static_cast<IQmkInterface*>(out)->Release();
            const auto der = EncodingOf(type.Get());
            const auto keyInfoDer = EncodingOf(keyInfo.Get());
            const auto extensionsDer = EncodingOf(extensions.Get());
            const std::u16string subjectText = TextOf(subject.Get());
            int32_t extensionCount = -1;
            ASSERT_EQ(cert->GetExtensionCount(&extensionCount), QMK_OK);
            const std::vector<uint8_t> serialBefore = SerialOf(cert.Get());
            EXPECT_EQ(serialBefore.empty(),
                      before == Before::kNew || before == Before::kNewHeldNameChanged);
            const int32_t versionBefore = VersionOf(type.Get());
            ASSERT_GE(versionBefore, 0);

            EXPECT_EQ(DecodeAll(type.Get(), refusal.input), refusal.code);
            EXPECT_EQ(EncodingOf(type.Get()), der);
            EXPECT_EQ(EncodingOf(keyInfo.Get()), keyInfoDer);
            EXPECT_EQ(EncodingOf(extensions.Get()), extensionsDer);
            EXPECT_EQ(TextOf(subject.Get()), subjectText);
            int32_t count = -1;
            ASSERT_EQ(cert->GetExtensionCount(&count), QMK_OK);
            EXPECT_EQ(count, extensionCount);
            EXPECT_EQ(SerialOf(cert.Get()), serialBefore);
            EXPECT_EQ(VersionOf(type.Get()), versionBefore);

            // The held name is still the certificate's subject.
            ASSERT_EQ(subject->SetText(u"CN=held"), QMK_OK);
            qmk_wchar_t text[64] = {};
            uint32_t size = 64;
            ASSERT_EQ(cert->GetSubjectText(text, &size), QMK_OK);
            EXPECT_EQ(std::u16string(text), u"CN=held");
            ASSERT_EQ(DecodeAll(type.Get(), RsaCertificate()), QMK_OK);
            EXPECT_EQ(EncodeOf(type.Get()), RsaCertificate());
            EXPECT_EQ(TextOf(subject.Get()), u"CN=rsa");
        }
    }
}

TEST_F(MemberLifetime, NewCertificatesCountTheSameAndReleaseEverything) {
    // A new certificate counts its class level and its SEQUENCE base, the
    // two levels of each name and every other member value: 15, the three
    // holders among them. Released, it gives all of it back.
    const int32_t withOne = LiveObjectTotal();
    IX509Certificate* fresh = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    ASSERT_NE(fresh, nullptr);
    const int32_t perCertificate = LiveObjectTotal() - withOne;
    EXPECT_EQ(perCertificate, 2 + 2 * 2 + 15);
    IX509Algorithm* algorithm = nullptr;
    ASSERT_EQ(fresh->GetSignatureAlgorithm(&algorithm), QMK_OK);
    const int32_t perAlgorithm = LiveObjectTotal() - withOne - perCertificate;
    EXPECT_GT(perAlgorithm, 0);
    fresh->Release();
    // The algorithm the host holds lives on alone.
    EXPECT_EQ(LiveObjectTotal() - withOne, perAlgorithm);
    algorithm->Release();
    EXPECT_EQ(LiveObjectTotal(), withOne);
}


// What a host sees of a certificate: the code and bytes of its encoding and
// of its serial number and issuer.
struct Seen {
    uint32_t encodeRc = 0;
    std::vector<uint8_t> der;
    uint32_t serialRc = 0;
    std::vector<uint8_t> serial;
    uint32_t issuerRc = 0;
    uint32_t issuerSize = 0;
    std::vector<qmk_wchar_t> issuer;
    bool operator==(const Seen&) const = default;
};

Seen SeenOf(IX509Certificate* cert) {
    Seen seen;
    IASN1Type* type = TypeOf(cert);
    uint32_t length = 0;
    seen.encodeRc = type->Encode(nullptr, &length);
    if (seen.encodeRc == QMK_OK) seen.der = EncodeOf(type);
    type->Release();
    uint8_t serial[64] = {};
    uint32_t serialLength = 0;
    seen.serialRc = cert->GetSerialNumber(serial, &serialLength, sizeof(serial));
    if (seen.serialRc == QMK_OK) seen.serial.assign(serial, serial + serialLength);
    qmk_wchar_t issuer[256] = {};
    uint32_t size = 256;
    seen.issuerRc = cert->GetIssuerText(issuer, &size);
    seen.issuerSize = size;
    seen.issuer.assign(issuer, issuer + 256);
    return seen;
}

TEST_F(MemberLifetime, ReleasedCertificateBlockGoesToOneNewCertificate) {
    if (!kKeepsReleasedBlocks)
        GTEST_SKIP() << "this build gives released blocks back to the heap at once";
    IX509Certificate* reference = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    ASSERT_NE(reference, nullptr);
    const Seen asNew = SeenOf(reference);
    // The decoded certificate's block (and its entry array's) is kept for
    // the next certificate made on this thread.
    const void* released = cert_;
    DropCertificate();
    IX509Certificate* made[2] = {
        Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate),
        Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate)};
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    EXPECT_NE(made[0], made[1]);
    EXPECT_EQ((made[0] == released) + (made[1] == released), 1);
    for (IX509Certificate* cert : made) {
        // Nothing of the released certificate shows in a new one.
        EXPECT_EQ(SeenOf(cert), asNew);
        IASN1Type* type = TypeOf(cert);
        ASSERT_EQ(DecodeAll(type, RsaCertificate()), QMK_OK);
        EXPECT_EQ(EncodeOf(type), RsaCertificate());
        type->Release();
    }
    // Both decoded the same bytes and give the same answers.
    EXPECT_EQ(SeenOf(made[0]), SeenOf(made[1]));
    made[0]->Release();
    made[1]->Release();
    reference->Release();
}

TEST_F(MemberLifetime, CertificatesReleasedOnAnotherThreadGiveEverythingBack) {
    // Made and decoded here, released on a thread that ends: their blocks go
    // to that thread's kept blocks, which are freed when it ends (the
    // sanitizer build sees a block freed twice or lost).
    std::vector<IX509Certificate*> made;
    for (const std::vector<uint8_t>* der : {&EcCertificate(), &RsaCertificate(), &EcCertificate()}) {
        IX509Certificate* cert = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
        ASSERT_NE(cert, nullptr);
        IASN1Type* type = TypeOf(cert);
        EXPECT_EQ(DecodeAll(type, *der), QMK_OK);
        type->Release();
        made.push_back(cert);
    }
    std::vector<uint8_t> madeThere;
    std::thread worker([&made, &madeThere] {
        for (IX509Certificate* cert : made) cert->Release();
        // The worker's own certificate takes a block the others left.
        IX509Certificate* cert = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
        if (cert == nullptr) return;
        IASN1Type* type = TypeOf(cert);
        if (DecodeAll(type, RsaCertificate()) == QMK_OK) madeThere = EncodeOf(type);
        type->Release();
        cert->Release();
    });
    worker.join();
    EXPECT_EQ(madeThere, RsaCertificate());
    // This thread still takes and keeps blocks of its own.
    IX509Certificate* again = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    ASSERT_NE(again, nullptr);
    IASN1Type* type = TypeOf(again);
    ASSERT_EQ(DecodeAll(type, EcCertificate()), QMK_OK);
    EXPECT_EQ(EncodeOf(type), EcCertificate());
    type->Release();
    again->Release();
}

}  // namespace
}  // namespace qmk::test
