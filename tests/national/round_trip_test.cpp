// What decodes encodes back to exactly its bytes, whatever DER leaves to the
// writer's choice, and a signature made over such bytes verifies; a change
// anywhere (also through a member a host holds) is in the next encoding;
// and a failed decode leaves an object as it was.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "frame/buffers.h"
#include "frame/ref.h"
#include "frame/root.h"
#include "national/certs/certificate.h"
#include "national/certs/extension.h"
#include "national/params/dstu4145_params.h"
#include "national/params/ec_signature.h"
#include "national/params/public_key.h"
#include "providers/national_provider.h"
#include "national/certs/crl.h"
#include "structures/crl_test_util.h"
#include "structures/x509/name.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using Bytes = std::vector<uint8_t>;
using structures::MakeObject;
using test::FromHex;
using test::ToHex;

// The path is relative to the shared test data; the one test here that reads the sample first
// passes it to QMK_REQUIRE_SHARED.
constexpr char kSample[] = "samples/SELF_SIGNED1.cer";
constexpr int32_t kCurveIndex = 9;

// Joins the parts in the order given. The tests use it to put one more element behind the content
// of TBSCertificate before that content is wrapped in a new header.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// EXPECT is used because an ASSERT cannot stand in a function that returns a value. A failed
// creation is therefore recorded, and the caller goes on with whatever the Ref then holds.
Ref<IASN1Type> Create(QmkCreateFunction create) {
    Ref<IASN1Type> made;
    EXPECT_EQ(made.Create(create, QMK_IID_IASN1Type), QMK_OK);
    return made;
}

// The encoding of `value`, or the code that Encode gave (as "code N").
std::string Encoding(IASN1Type* value) {
    // An error becomes part of the result instead of failing the test here. The text "code N" can
    // equal no hex string, so comparing it with expected bytes fails, while two encodings that
    // fail with the same code compare equal. ExpectUndone relies on this for fresh objects that
    // may have nothing to encode yet.
    uint32_t code = 0;
    const std::string hex = test::EncodeHex(value, &code);
    return code == QMK_OK ? hex : "code " + std::to_string(code);
}

// A certificate signed by the library with the national test provider
// (no extensions), its key and parameters.
class SignedCertificate : public ::testing::Test {
protected:
    void SetUp() override {
        // The provider has to be in the module before anything below hashes or signs. The later
        // steps feed one another: the named curve gives curve_, point_ and sbox_, these give the
        // key pair, and the certificate stores the public key before the private one signs it.
        frame::Module().national = provider_.Csp();
        ASSERT_EQ(MakeObject(&params_), QMK_OK);
        ASSERT_EQ(params_->SetNamedCurve(1, kCurveIndex, nullptr), QMK_OK);
        ASSERT_EQ(params_->GetCurve(&curve_, &point_, sbox_), QMK_OK);
        ASSERT_EQ(provider_.GenerateKeyPair(&curve_, &point_, privateKey_, key_), 0u);
        Ref<UACertificate> cert;
        ASSERT_EQ(MakeObject(&cert), QMK_OK);
        uint8_t serial[QMK_SERIAL_BYTES] = {};
        serial[19] = 0x2A;
        // The third field of SYSTEMTIME is the day of the week and stays 0; the day of the month
        // is the fourth field.
        const SYSTEMTIME from{2024, 3, 0, 1, 8, 0, 0, 0};
        const SYSTEMTIME to{2026, 3, 0, 1, 8, 0, 0, 0};
        ASSERT_EQ(cert->SetSerialNumber(serial), QMK_OK);
        ASSERT_EQ(cert->SetIssuerText(u"O=Test CA;CN=Root"), QMK_OK);
        ASSERT_EQ(cert->SetSubjectText(u"O=Test CA;CN=Leaf"), QMK_OK);
        ASSERT_EQ(cert->SetValidity(&from, &to), QMK_OK);
        ASSERT_EQ(cert->SetDSTUPublicKey(key_, curve_.m, params_.Get()), QMK_OK);
        ASSERT_EQ(cert->Sign(privateKey_, 1, params_.Get()), QMK_OK);
        // What the tests share is the bytes, not the object: `cert` is released when SetUp ends,
        // and a test decodes der_ or a changed copy of it into an object of its own.
        der_ = test::EncodeBytes(cert->Value());
        ASSERT_FALSE(der_.empty());
    }
    // Runs before the fixture's members are destroyed, so the module gives up the provider's
    // pointer while provider_ still exists.
    void TearDown() override { frame::Module().national = nullptr; }

    // `der` with its signature replaced by one over its own TBSCertificate.
    Bytes Resigned(const Bytes& der) {
        // Path {0} is TBSCertificate and {2} the signature value. Tests that change a byte of
        // TBSCertificate need this step before Verify can succeed, because the signature made in
        // SetUp covers the old bytes.
        const auto tbs = test::ElementAtPath(der, {0});
        const auto signature = test::ElementAtPath(der, {2});
        EXPECT_TRUE(tbs && signature);
        if (!tbs || !signature) return der;
        const Bytes tbsBytes = tbs->Whole(der);
        uint8_t hash[QMK_GOST_HASH_BYTES];
        // The hash covers the whole element, header included, and uses the S-box that params_ gave
        // in SetUp. Verify is later called with the same params_, so both sides must arrive at the
        // same hash.
        EXPECT_EQ(provider_.Csp()->Hash(tbsBytes.data(), static_cast<uint32_t>(tbsBytes.size()),
                                        sbox_, frame::StartVector(), hash),
                  0u);
        uint8_t sig[QMK_DSTU_SIGNATURE_BYTES] = {};
        // The call gets a copy, so the fixture's point_ stays as it was whatever happens to the
        // record passed in.
        DSTUPointRecord point = point_;
        EXPECT_EQ(provider_.Csp()->Sign(hash, &curve_, &point, privateKey_, sig), 0u);
        // BIT STRING { 00, OCTET STRING { r, s } }: the halves keep their size.
        Bytes out = der;
        // The three bytes taken off are the unused-bits octet and the tag and length of the inner
        // OCTET STRING. With halves of 33 bytes the content is 1 + 2 + 66 = 69 bytes, so `halves`
        // is 66 and the copy starts 66 bytes before the end. This holds while both halves together
        // stay below 128 bytes, where the inner length takes one octet.
        const size_t halves = signature->length - 3;
        std::copy(sig, sig + halves, out.begin() + static_cast<std::ptrdiff_t>(signature->End() - halves));
        return out;
    }

    // Returns the code of the decode if that fails and the code of Verify otherwise. `encoding` is
    // filled between the two, so it is set even when the signature is refused, and keeps its old
    // text when the decode is.
    uint32_t VerifyDer(const Bytes& der, std::string* encoding) {
        Ref<UACertificate> cert;
        EXPECT_EQ(MakeObject(&cert), QMK_OK);
        // ByteBuffer holds a pointer to writable bytes, so the const input is copied first.
        Bytes copy = der;
        ByteBuffer in{static_cast<uint32_t>(copy.size()), copy.data()};
        uint32_t rc = cert->Decode(&in);
        if (rc != QMK_OK) return rc;
        *encoding = Encoding(cert->Value());
        return cert->Verify(key_, 0, params_.Get());
    }

    // Declared before params_, hence destroyed after it: the parameter object is released while
    // the provider still exists.
    testing::NationalProvider provider_;
    Ref<UADSTU4145Params> params_;
    DSTUCurveRecord curve_{};
    DSTUPointRecord point_{};
    uint8_t sbox_[QMK_GOST_SBOX_BYTES] = {};
    uint8_t key_[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t privateKey_[QMK_DSTU_FIELD_BYTES] = {};
    // The signed certificate in its shortest encoding. Tests copy it before changing a byte, so it
    // also serves as the expected result where a change is taken back.
    Bytes der_;
};

// The subject name of `cert` as the host holds it.
Ref<IX509Name> SubjectOf(UACertificate* cert) {
    // The qualified call picks the getter of the base class X509Certificate. The result is the
    // certificate's own name object, not a snapshot: text set through it shows up in the
    // certificate's next encoding. An empty Ref comes back if the getter or the query fails, so
    // callers test it before use.
    Ref<IQmkInterface> name;
    Ref<IX509Name> typed;
    if (cert->X509Certificate::GetSubjectName(name.Out()) == QMK_OK)
        typed.Query(name.Get(), QMK_IID_IX509Name);
    return typed;
}

// The serial number (TBSCertificate's second element) with its length in
// the long form of `octets` length octets.
Bytes WithLongSerialLength(const Bytes& der, int octets) {
    // With `octets` 1 the element 02 01 2A becomes 02 81 01 2A, with 2 it becomes 02 82 00 01 2A,
    // and 0 asks for the short form again. The value is the same in all three; the bytes, and with
    // them the hash of TBSCertificate, are not. Without a serial number the result is empty.
    const auto serial = test::ElementAtPath(der, {0, 1});
    if (!serial) return {};
    const Bytes content = serial->Content(der);
    return test::ReplaceElement(der, {0, 1}, test::WithLengthOctets(0x02, content, octets));
}

TEST_F(SignedCertificate, EveryAcceptedFormIsWrittenBackByteForByte) {
    // Declared first so that it is destroyed last, after the Refs below have given up their
    // objects. The same order is kept in the other tests.
    test::LiveObjectGuard live;
    const auto tbs = test::ElementAtPath(der_, {0});
    ASSERT_TRUE(tbs);
    // [3] { SEQUENCE {} } at the end of TBSCertificate.
    const Bytes emptyExtensions = test::ReplaceElement(
        der_, {0}, test::WithLengthOctets(0x30, Cat({tbs->Content(der_), FromHex("A3023000")}), 0));
    // Each row is an input that an encoder working from values alone would write differently. The
    // integer 02 82 00 01 05 would shrink to 02 01 05, an empty optional list would vanish, and
    // C1, a T.61 accent with no letter after it, has no character to be rebuilt from. The
    // certificates here are not signed again, as the test compares bytes and verifies nothing.
    const struct {
        const char* name;
        QmkCreateFunction create;
        Bytes input;
    } rows[] = {
        {"serial length in one long-form octet", asn1::FactoryOf<UACertificate>(),
         WithLongSerialLength(der_, 1)},
        {"serial length in two long-form octets", asn1::FactoryOf<UACertificate>(),
         WithLongSerialLength(der_, 2)},
        {"empty extension list present", asn1::FactoryOf<UACertificate>(), emptyExtensions},
        {"plain certificate class, empty extension list", asn1::FactoryOf<structures::X509Certificate>(),
         emptyExtensions},
        {"T.61 value ending in a lone accent", asn1::FactoryOf<structures::X509Name>(),
         FromHex("300D310B30090603550403140241C1")},
        {"name attribute with a long-form length", asn1::FactoryOf<structures::X509Name>(),
         FromHex("300E310C300A06035504030C81024142")},
        {"integer with a long-form length", asn1::FactoryOf<asn1::ASN1Integer>(),
         FromHex("0282000105")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.input.empty());
        Ref<IASN1Type> value = Create(row.create);
        ASSERT_EQ(test::DecodeAll(value.Get(), row.input), QMK_OK);
        EXPECT_EQ(Encoding(value.Get()), ToHex(row.input));
        // A second call catches an encoder that uses up or alters the kept bytes during the first.
        EXPECT_EQ(Encoding(value.Get()), ToHex(row.input)) << "and again";
        // A change of another object makes the next encoding look at every
        // member again: the same bytes.
        Ref<IASN1Type> other = Create(asn1::FactoryOf<asn1::ASN1Integer>());
        ASSERT_EQ(other->SetTag(0x81), QMK_OK);
        EXPECT_EQ(Encoding(value.Get()), ToHex(row.input)) << "after a change elsewhere";
    }
}

TEST_F(SignedCertificate, SignatureOverALongFormLengthVerifies) {
    test::LiveObjectGuard live;
    std::string encoding;
    // The unchanged certificate must verify first; otherwise a failure in the loop would say
    // nothing about the length form.
    ASSERT_EQ(VerifyDer(der_, &encoding), QMK_OK);
    for (int octets : {1, 2, 4}) {
        SCOPED_TRACE(octets);
        // The order matters: the length is changed first and the signature made over the result.
        // Signing first would leave a signature over bytes that are no longer there.
        const Bytes signedDer = Resigned(WithLongSerialLength(der_, octets));
        EXPECT_EQ(VerifyDer(signedDer, &encoding), QMK_OK);
        EXPECT_EQ(encoding, ToHex(signedDer));
        // The same bytes with the short form verify no more: the signature
        // covers the bytes as they came.
        EXPECT_EQ(VerifyDer(WithLongSerialLength(signedDer, 0), &encoding), QMK_E_PROVIDER);
    }
}

TEST(RoundTripSamples, LongFormSerialLengthOfTheSampleComesBackWhole) {
    QMK_REQUIRE_SHARED(kSample);
    test::LiveObjectGuard live;
    const Bytes sample = *test::ReadFile(test::SharedPath(kSample));
    for (int octets : {1, 2}) {
        SCOPED_TRACE(octets);
        const Bytes input = WithLongSerialLength(sample, octets);
        // One length octet turns 02 nn into 02 81 nn and adds a byte; two give 02 82 00 nn and add
        // two. An exact match also shows that the lengths of the enclosing sequences kept their
        // width and that a serial number was found at all.
        ASSERT_EQ(input.size(), sample.size() + static_cast<size_t>(octets));
        Ref<IASN1Type> cert = Create(asn1::FactoryOf<UACertificate>());
        ASSERT_EQ(test::DecodeAll(cert.Get(), input), QMK_OK);
        EXPECT_EQ(Encoding(cert.Get()), ToHex(input));
    }
}

// The number of elements inside the element at `path`.
size_t ChildCount(const Bytes& der, std::initializer_list<int> path) {
    const auto parent = test::ElementAtPath(der, path);
    size_t count = 0;
    // Starts at the first content byte and jumps from the end of one child to the start of the
    // next, so nested elements are not counted. The path must name an existing element.
    for (size_t at = parent->offset + parent->header; at < parent->End(); ++count) {
        const auto child = test::ElementAt(der, at, parent->End());
        // Leaving the loop here skips the increment, so a child that cannot be read is not counted
        // and the caller's check of the total notices it.
        if (!child) break;
        at = child->End();
    }
    return count;
}

TEST(RoundTripCrl, EmptyListsPresentInTheInputAreWrittenBack) {
    test::LiveObjectGuard live;
    test::OpensslCrl crl;
    if (!test::MakeOpensslCrl("round_trip_crl", test::CaKey::kEc, true, test::kCrlIndex, &crl))
        GTEST_SKIP() << "openssl could not make the CRL";
    // TBSCertList: version, signature, issuer, thisUpdate, nextUpdate,
    // revokedCertificates, [0] crlExtensions.
    const int last = static_cast<int>(ChildCount(crl.der, {0})) - 1;
    // A last index of 6 means that all seven elements are present. Were an optional one such as
    // nextUpdate left out, indexes 5 and 6 would point at other elements and the replacements
    // below would hit the wrong ones.
    ASSERT_EQ(last, 6);
    // A0 02 30 00 is the tag [0] around an empty SEQUENCE, while the revoked list has no outer tag
    // and is just 30 00. Both lists are optional, so present but empty and absent are different
    // bytes for the same meaning.
    const Bytes emptyExtensions = test::ReplaceElement(crl.der, {0, last}, FromHex("A0023000"));
    const Bytes emptyRevoked = test::ReplaceElement(crl.der, {0, 5}, FromHex("3000"));
    for (const Bytes& input : {emptyExtensions, emptyRevoked}) {
        ASSERT_FALSE(input.empty());
        Ref<IASN1Type> value = Create(asn1::FactoryOf<UACRL>());
        ASSERT_EQ(test::DecodeAll(value.Get(), input), QMK_OK);
        EXPECT_EQ(Encoding(value.Get()), ToHex(input));
    }
}

// ---- Changes after a decode -------------------------------------------------

TEST_F(SignedCertificate, AChangeAnywhereIsInTheNextEncoding) {
    test::LiveObjectGuard live;
    Ref<UACertificate> cert;
    ASSERT_EQ(MakeObject(&cert), QMK_OK);
    // The long-form serial number works as a marker: it can survive a later encoding only if the
    // decoded bytes of that member are kept, as a rewritten one would come out in the short form.
    const Bytes input = WithLongSerialLength(der_, 1);
    ASSERT_EQ(test::DecodeAll(cert->Value(), input), QMK_OK);

    // A name the host holds, changed after the decode.
    Ref<IX509Name> subject = SubjectOf(cert.Get());
    ASSERT_TRUE(subject);
    ASSERT_EQ(subject->SetText(u"O=Other;CN=Changed"), QMK_OK);
    qmk_wchar_t text[64];
    // Goes in as the room in `text`, counted in characters. Tests that use the variable for a
    // second call set it to 64 again first.
    uint32_t size = 64;
    ASSERT_EQ(cert->GetSubjectText(text, &size), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"O=Other;CN=Changed");
    const Bytes changed = test::EncodeBytes(cert->Value());
    EXPECT_NE(changed, input);
    // What did not change keeps its bytes: the serial's long-form length.
    EXPECT_EQ(test::ElementAtPath(changed, {0, 1})->Whole(changed),
              test::ElementAtPath(input, {0, 1})->Whole(input));
    // With a null buffer the first call reports the size needed, and the second fills a buffer of
    // that size. The result must equal the first element of the whole encoding, since this is the
    // part a signature covers.
    uint32_t n = 0;
    ASSERT_EQ(cert->EncodeTBSCertificate(nullptr, &n), QMK_OK);
    Bytes tbs(n);
    ASSERT_EQ(cert->EncodeTBSCertificate(tbs.data(), &n), QMK_OK);
    EXPECT_EQ(tbs, test::ElementAtPath(changed, {0})->Whole(changed));
    // The changed certificate reads back with the new name.
    Ref<IASN1Type> again = Create(asn1::FactoryOf<UACertificate>());
    ASSERT_EQ(test::DecodeAll(again.Get(), changed), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(again.Get()), changed);

    // Decoding the held name directly changes the certificate too.
    ASSERT_EQ(test::DecodeAll(cert->Value(), input), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(cert->Value()), input) << "decode into a used object";
    Ref<IX509Name> held = SubjectOf(cert.Get());
    ASSERT_TRUE(held);
    Ref<IASN1Type> heldType;
    // Asks the held name for its ASN.1 interface, so the decode below goes into the certificate's
    // member without any call on the certificate.
    ASSERT_EQ(heldType.Query(held.Get(), QMK_IID_IASN1Type), QMK_OK);
    const Bytes name = FromHex("3011310F300D06035504030C065A6D696E6121");
    ASSERT_EQ(test::DecodeAll(heldType.Get(), name), QMK_OK);
    const Bytes withName = test::EncodeBytes(cert->Value());
    // Path {0, 5} is the subject: version, serial number, signature identifier, issuer and
    // validity come before it as 0 to 4.
    EXPECT_EQ(test::ElementAtPath(withName, {0, 5})->Whole(withName), name);
}

TEST_F(SignedCertificate, AlgorithmsReadAfterADecodeAndAFailedOne) {
    test::LiveObjectGuard live;
    Ref<UACertificate> cert;
    ASSERT_EQ(MakeObject(&cert), QMK_OK);
    const Bytes input = WithLongSerialLength(der_, 1);
    ASSERT_EQ(test::DecodeAll(cert->Value(), input), QMK_OK);
    Bytes version1 = der_;
    // The version is an INTEGER inside [0], so the last byte of the element is its value. Changing
    // that byte keeps all lengths right: the input is still well-formed and is refused for its
    // version.
    version1[test::ElementAtPath(der_, {0, 0})->End() - 1] = 0x01;
    // The second pass starts after the refused decode that ends the first, so it shows that the
    // identifier can still be read and the bytes are still those of `input`.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The identifiers read from the decoded bytes, and reading them
        // changes nothing that is written.
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(cert->GetSignatureAlgorithm(algorithm.Out()), QMK_OK);
        char oid[64];
        int32_t size = sizeof oid;
        ASSERT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
        EXPECT_STREQ(oid, "1.2.804.2.1.1.1.1.3.1.1");
        EXPECT_EQ(test::EncodeBytes(cert->Value()), input);
        // A decode refused after its members decoded leaves them as they were.
        EXPECT_EQ(test::DecodeAll(cert->Value(), version1), QMK_E_ENCODING);
        EXPECT_EQ(test::EncodeBytes(cert->Value()), input);
    }
}

TEST_F(SignedCertificate, ReadingMembersMadeWhenReachedChangesNoByte) {
    test::LiveObjectGuard live;
    // Long-form lengths on the name lists and an algorithm identifier, whose
    // elements and value are made only when a slot reaches them.
    Bytes input = der_;
    // The paths are indexes, not offsets, and each element is looked up again in the current
    // `input`. A replacement moves what follows it, so positions taken from der_ would be wrong
    // after the first round.
    for (std::initializer_list<int> path :
         {std::initializer_list<int>{0, 5}, {0, 3}, {0, 2}, {1}}) {
        const auto e = test::ElementAtPath(input, path);
        ASSERT_TRUE(e);
        input = test::ReplaceElement(input, std::vector<int>(path),
                                     test::WithLengthOctets(e->tag, e->Content(input), 1));
        ASSERT_FALSE(input.empty());
    }
    Ref<UACertificate> cert;
    ASSERT_EQ(MakeObject(&cert), QMK_OK);
    ASSERT_EQ(test::DecodeAll(cert->Value(), input), QMK_OK);
    qmk_wchar_t text[64];
    uint32_t size = 64;
    ASSERT_EQ(cert->GetSubjectText(text, &size), QMK_OK);
    size = 64;
    ASSERT_EQ(cert->GetIssuerText(text, &size), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(cert->GetSignatureAlgorithm(algorithm.Out()), QMK_OK);
    // The getters above create objects from the decoded bytes. If creating them counted as a
    // change, the long-form lengths would be written in the short form here.
    EXPECT_EQ(test::EncodeBytes(cert->Value()), input);
    // Through the certificate's other view: the same.
    Ref<IX509Algorithm> inner;
    ASSERT_EQ(cert->GetPublicKeyAlgorithm(inner.Out()), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(cert->Value()), input);
}

TEST_F(SignedCertificate, ReplacedRemovedAndClearedMembersAreWritten) {
    test::LiveObjectGuard live;
    Ref<UACertificate> cert;
    ASSERT_EQ(MakeObject(&cert), QMK_OK);
    const Bytes input = WithLongSerialLength(der_, 1);
    ASSERT_EQ(test::DecodeAll(cert->Value(), input), QMK_OK);
    // Replaced: a new subject name object.
    Ref<structures::X509Name> name;
    ASSERT_EQ(MakeObject(&name), QMK_OK);
    ASSERT_EQ(name->SetText(u"CN=New"), QMK_OK);
    ASSERT_EQ(cert->SetSubjectName(static_cast<IX509Name*>(name.Get())), QMK_OK);
    Bytes out = test::EncodeBytes(cert->Value());
    EXPECT_EQ(test::ElementAtPath(out, {0, 5})->Whole(out), test::EncodeBytes(name->Value()));
    // Added and removed: an issuer unique id comes and goes.
    const uint8_t id[] = {0xA5};
    // Eight bits fill one byte, so the element is 81 (tag [1]), 02 (length), 00 (no unused bits)
    // and A5, the text searched for below.
    ASSERT_EQ(cert->SetIssuerUniqueID(id, 8), QMK_OK);
    out = test::EncodeBytes(cert->Value());
    EXPECT_NE(ToHex(out).find("810200A5"), std::string::npos);
    ASSERT_EQ(cert->RemoveIssuerUniqueID(), QMK_OK);
    out = test::EncodeBytes(cert->Value());
    EXPECT_EQ(ToHex(out).find("810200A5"), std::string::npos);

    // Cleared: a decoded empty extension list is written back until it is
    // changed; cleared, it is left out.
    const auto tbs = test::ElementAtPath(der_, {0});
    const Bytes emptyExtensions = test::ReplaceElement(
        der_, {0}, test::WithLengthOctets(0x30, Cat({tbs->Content(der_), FromHex("A3023000")}), 0));
    ASSERT_EQ(test::DecodeAll(cert->Value(), emptyExtensions), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(cert->Value()), emptyExtensions);
    // An empty list that is emptied still counts as changed, so its kept bytes are dropped. The
    // four bytes A3 02 30 00 disappear, the enclosing lengths shrink with them, and the result is
    // der_ again, with the signature that was never touched.
    ASSERT_EQ(cert->RemoveAllExtensions(), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(cert->Value()), der_);
}

TEST(RoundTripClone, ACloneOfADecodedValueIsIndependent) {
    test::LiveObjectGuard live;
    // SEQUENCE { INTEGER 5 (long-form length), OCTET STRING AB CD EF }
    const std::string input = "3009028101050403ABCDEF";
    // The test keeps its own references to the two members so that it can change `number` directly
    // later on. These are released at the end along with the sequence.
    auto* seq = new asn1::ASN1Sequence();
    auto* number = new asn1::ASN1Integer();
    auto* octets = new asn1::ASN1OctetString();
    seq->AddMember(number, 0);
    seq->AddMember(octets, 0);
    ASSERT_EQ(test::DecodeAll(seq, FromHex(input)), QMK_OK);
    void* made = nullptr;
    ASSERT_EQ(seq->Clone(QMK_IID_IASN1Type, &made), QMK_OK);
    Ref<IASN1Type> copy(static_cast<IASN1Type*>(made));
    EXPECT_EQ(Encoding(copy.Get()), input) << "the clone writes the decoded bytes too";
    // A change to the original leaves the clone as it was, and back.
    ASSERT_EQ(number->SetInt(6), QMK_OK);
    // The integer is written anew as 02 01 06, one byte shorter than 02 81 01 05, so the outer
    // length falls from 9 to 8. The unchanged OCTET STRING keeps its bytes.
    EXPECT_EQ(Encoding(seq), "3008020106" "0403ABCDEF");
    EXPECT_EQ(Encoding(copy.Get()), input);
    // Goes from the interface back to the implementing class, because MemberAt is needed to reach
    // the clone's own OCTET STRING.
    auto* copied = dynamic_cast<asn1::ASN1Sequence*>(asn1::AsProto(copy.Get()));
    ASSERT_NE(copied, nullptr);
    Ref<IASN1OctetString> copiedOctets;
    ASSERT_EQ(copiedOctets.Query(copied->MemberAt(1), QMK_IID_IASN1OctetString), QMK_OK);
    const uint8_t one[] = {1};
    ASSERT_EQ(copiedOctets->SetValue(one, 1), QMK_OK);
    // Here the roles are swapped: the clone's integer keeps its long-form length (4 bytes) and the
    // string shrinks to 3, which makes an outer length of 7.
    EXPECT_EQ(Encoding(copy.Get()), "300702810105" "040101");
    EXPECT_EQ(Encoding(seq), "3008020106" "0403ABCDEF");
    number->Release();
    octets->Release();
    seq->Release();
}

TEST(RoundTripStream, AWholeElementThroughDecode64IsWrittenBack) {
    test::LiveObjectGuard live;
    auto* seq = new asn1::ASN1Sequence();
    auto* number = new asn1::ASN1Integer();
    seq->AddMember(number, 0);
    const Bytes input = FromHex("3081030201" "05");
    int32_t external = -1;
    uint32_t used32 = 0;
    // `needed` starts at 9 and `external` at -1, values the call is not expected to leave, so the
    // zeros checked below must have been written by it.
    uint64_t used64 = 0, needed = 9;
    ASSERT_EQ(seq->Decode64(input.data(), static_cast<uint32_t>(input.size()), &external, &used32,
                            &used64, &needed),
              QMK_OK);
    EXPECT_EQ(used32, input.size());
    EXPECT_EQ(used64, input.size());
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(external, 0);
    EXPECT_EQ(Encoding(seq), ToHex(input));
    // The streamed encoding writes the same bytes.
    uint32_t n32 = 0;
    uint64_t n64 = 0;
    ASSERT_EQ(seq->Encode64(nullptr, &n32, &n64), QMK_OK);
    ASSERT_EQ(n32, input.size());
    Bytes streamed(n32);
    ASSERT_EQ(seq->Encode64(streamed.data(), &n32, &n64), QMK_OK);
    EXPECT_EQ(streamed, input);
    EXPECT_EQ(n64, input.size());
    // A failure leaves it as it was, as Decode does.
    const Bytes bad = FromHex("3003010100");
    EXPECT_EQ(seq->Decode64(bad.data(), static_cast<uint32_t>(bad.size()), &external, &used32,
                            &used64, &needed),
              QMK_E_ENCODING);
    EXPECT_EQ(Encoding(seq), ToHex(input));
    number->Release();
    seq->Release();
}

// ---- Failed decodes -----------------------------------------------------------

struct UndoRow {
    const char* name;
    QmkCreateFunction create;
    // Must decode and be in a form that is written back unchanged, since it is compared with the
    // encoding both after a first decode and after a refused second one.
    Bytes good;
    Bytes bad;
};

void ExpectUndone(const UndoRow& row) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.good.empty());
    ASSERT_FALSE(row.bad.empty());
    // Fresh: it stays fresh.
    {
        Ref<IASN1Type> value = Create(row.create);
        // May be a "code N" text if a new object has nothing to encode; the failed decode must
        // then leave it with the same code.
        const std::string before = Encoding(value.Get());
        EXPECT_NE(test::DecodeAll(value.Get(), row.bad), QMK_OK);
        EXPECT_EQ(Encoding(value.Get()), before) << "fresh";
        EXPECT_EQ(test::DecodeAll(value.Get(), row.good), QMK_OK) << "and still usable";
        EXPECT_EQ(Encoding(value.Get()), ToHex(row.good));
    }
    // Used: it keeps what it held.
    Ref<IASN1Type> value = Create(row.create);
    ASSERT_EQ(test::DecodeAll(value.Get(), row.good), QMK_OK);
    EXPECT_NE(test::DecodeAll(value.Get(), row.bad), QMK_OK);
    EXPECT_EQ(Encoding(value.Get()), ToHex(row.good)) << "used";
}

TEST_F(SignedCertificate, AFailedDecodeLeavesTheObjectAsItWas) {
    test::LiveObjectGuard live;
    // A certificate whose members all decode, refused for its version; one
    // refused at its last field; a name whose second attribute is not UTF-8.
    Bytes version1 = der_;
    const auto version = test::ElementAtPath(der_, {0, 0});
    ASSERT_TRUE(version);
    version1[version->End() - 1] = 0x01;
    Bytes lastField = der_;
    // Turns the tag of the signature's BIT STRING into that of an OCTET STRING. TBSCertificate and
    // the algorithm are intact, so they can be read before the refusal comes.
    lastField[test::ElementAtPath(der_, {2})->offset] = 0x04;
    // The bad inputs are built so that a partial decode would show. In the name row the first
    // attribute is OB where the good input has OA, and the second fails because C3 must be
    // followed by a continuation byte and 28 is none. The ECDSA row carries 3 instead of 1 as its
    // first integer before a BOOLEAN tag stops it. The key row has 77 bytes, 616 bits, just above
    // the limit of 608.
    const UndoRow rows[] = {
        {"certificate, refused after the decode", asn1::FactoryOf<UACertificate>(), der_,
         version1},
        {"certificate, refused at the signature", asn1::FactoryOf<UACertificate>(), der_,
         lastField},
        {"certificate decoded from a long-form length", asn1::FactoryOf<UACertificate>(),
         WithLongSerialLength(der_, 1), version1},
        {"plain certificate", asn1::FactoryOf<structures::X509Certificate>(), der_, version1},
        {"name", asn1::FactoryOf<structures::X509Name>(),
         FromHex("3018310B3009060355040A0C024F41" "3109300706035504030C00"),
         FromHex("301A310B3009060355040A0C024F42" "310B300906035504030C02C328")},
        {"extension", asn1::FactoryOf<UAExtension>(),
         FromHex("300F0603551D130101FF040530030101FF"),
         FromHex("300F0603551D1301010504053003010100")},
        {"public key refused above 608 bits", asn1::FactoryOf<UAPublicKey>(), FromHex("030300ABCD"),
         Cat({FromHex("034E00"), Bytes(77, 0x11)})},
        {"ECDSA signature", asn1::FactoryOf<UAECSignature>(), FromHex("3006020101020102"),
         FromHex("3006020103010102")},
    };
    for (const auto& row : rows) ExpectUndone(row);
}

TEST_F(SignedCertificate, AFailedDecodeKeepsTheFieldsAHostReads) {
    test::LiveObjectGuard live;
    Ref<UACertificate> cert;
    ASSERT_EQ(MakeObject(&cert), QMK_OK);
    // Built through setters, never decoded.
    ASSERT_EQ(cert->SetSubjectText(u"CN=Only subject"), QMK_OK);
    Ref<IX509Name> held = SubjectOf(cert.Get());
    ASSERT_TRUE(held);
    Bytes version1 = der_;
    version1[test::ElementAtPath(der_, {0, 0})->End() - 1] = 0x01;
    // The refused input has an issuer, another subject and the serial number 2A. Each of the
    // checks below would see one of these values if a member had been taken over before the
    // refusal.
    EXPECT_EQ(test::DecodeAll(cert->Value(), version1), QMK_E_ENCODING);
    qmk_wchar_t text[64];
    uint32_t size = 64;
    ASSERT_EQ(cert->GetSubjectText(text, &size), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"CN=Only subject");
    size = 64;
    ASSERT_EQ(cert->GetIssuerText(text, &size), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"");
    uint8_t serial[QMK_SERIAL_BYTES];
    EXPECT_EQ(cert->GetSerialNumber(serial), QMK_OK);
    EXPECT_EQ(serial[19], 0) << "the serial was not taken from the refused input";
    size = 64;
    // Reads through the reference taken before the decode, so it covers the case where the
    // certificate is restored but the object the host holds is not.
    ASSERT_EQ(held->GetText(text, &size), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"CN=Only subject") << "through the name the host holds";
}

}  // namespace
}  // namespace qmk::national
