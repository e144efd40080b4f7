// The extensions a request asks for, carried as the single value of its
// extensionRequest attribute; the PKCS #10 structure's attribute tagging;
// and the road of a request to a certificate: a CA copies the subject, key
// and requested extensions into a certificate, signs it, and
// qmk-verify-cert verifies it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/alt_name.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_request.h"
#include "national/certs/certificate.h"
#include "national/certs/extension_request.h"
#include "national/certs/key_usage.h"
#include "national/params/algorithm_id.h"
#include "national/params/dstu4145_params.h"
#include "providers/national_provider.h"
#include "structures/x509/attribute.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using Bytes = std::vector<uint8_t>;

// The tests build requests in memory and compare their DER with bytes written out by hand or with
// an earlier encoding of the same object. The fixture puts its provider into the module's global
// slot before it makes a request, and drops the request before it clears that slot. From there a
// request takes a subject, a key and extensions, and signing comes last because it covers what was
// set before. The free functions do the repeated work of encoding and of making extension values.
// The test of the plain PKCS #10 structure stands outside the fixture and runs without the
// provider.
constexpr uint32_t kCurveIndex = 6;

// The cast down to T is unchecked. It holds because the instance comes from T's own
// CreateInstance. Callers hand the result straight to a Ref, which then owns it.
template <class T>
T* New() {
    return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
}

// Encodes in two calls: with a null buffer Encode only reports the size, then it fills a buffer of
// that size. The second call reads the capacity from the same variable, so length must not be
// reset in between.
Bytes DerOf(IASN1Type* value) {
    uint32_t length = 0;
    EXPECT_EQ(value->Encode(nullptr, &length), QMK_OK);
    Bytes der(length);
    EXPECT_EQ(value->Encode(der.data(), &length), QMK_OK);
    return der;
}

// Here Encode allocates the output itself, so the bytes are copied out before FreeBuffer gives the
// allocation back.
Bytes Encoded(UACertRequest* request) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(request->Encode(&out), QMK_OK);
    Bytes der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

// A key algorithm and key bytes, so that the request info encodes.
void GiveKey(structures::PKCS10CertRequest* request) {
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(MakeAlgorithm("1.2.3.6", false, &algorithm), QMK_OK);
    ASSERT_EQ(request->SetPublicKeyAlgorithm(algorithm.Get()), QMK_OK);
    // One byte of key, with its length given in bits: 8, not 1.
    const uint8_t key[] = {0x01};
    ASSERT_EQ(request->SetPublicKeyBits(key, 8), QMK_OK);
}

// The same two calls as in DerOf, but for the request info alone: the part a signature covers,
// without the signature algorithm and value. This makes the attributes the last bytes of the
// result.
Bytes RequestInfo(structures::PKCS10CertRequest* request) {
    uint32_t length = 0;
    EXPECT_EQ(request->EncodeRequestInfo(nullptr, &length), QMK_OK);
    Bytes der(length);
    EXPECT_EQ(request->EncodeRequestInfo(der.data(), &length), QMK_OK);
    return der;
}

// The size test must come first, since stepping back by more than bytes.size() would leave the
// vector. An empty tail matches anything.
bool EndsWith(const Bytes& bytes, const Bytes& tail) {
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - tail.size());
}

// Bit 0 of the argument becomes the first bit of the DER BIT STRING: 0x01 is written as 03 02 07
// 80, seven unused bits and then the top bit.
Ref<IUAKeyUsage> KeyUsage(int32_t bits) {
    Ref<IUAKeyUsage> usage;
    EXPECT_EQ(usage.Create(asn1::FactoryOf<UAKeyUsage>(), QMK_IID_IUAKeyUsage), QMK_OK);
    EXPECT_EQ(usage->SetKeyUsage(bits), QMK_OK);
    return usage;
}

// The argument is the CA flag. The tests here pass 0, so the extension is present but names no
// authority.
Ref<IUABasicConstraints> Constraints(int32_t ca) {
    Ref<IUABasicConstraints> value;
    EXPECT_EQ(value.Create(asn1::FactoryOf<UABasicConstraints>(), QMK_IID_IUABasicConstraints),
              QMK_OK);
    EXPECT_EQ(value->SetCA(ca), QMK_OK);
    return value;
}

// The list of the request's extensionRequest attribute.
Ref<IUAExtensionRequestEx> RequestedList(UACertRequest* request) {
    // A request without the attribute gives an empty Ref, which callers dereference directly. Use
    // this on requests known to hold an extension request.
    Ref<IQmkInterface> value;
    EXPECT_EQ(request->GetExtensionRequestAttribute(value.Out()), QMK_OK);
    Ref<IUAExtensionRequestEx> list;
    if (value) {
        EXPECT_EQ(list.Query(value.Get(), QMK_IID_IUAExtensionRequestEx), QMK_OK);
    }
    return list;
}

// Members are destroyed in reverse order, so live_, declared first, is built before the provider
// and the request and outlives both. Keep it first, or it no longer spans their lifetimes.
class RequestExtensions : public ::testing::Test {
protected:
    void SetUp() override {
        // The provider must be in place before the request is made, because creating a
        // UACertRequest asks it for the default S-box.
        frame::Module().national = provider_.Csp();
        request_ = Ref<UACertRequest>(New<UACertRequest>());
        ASSERT_TRUE(request_);
    }
    void TearDown() override {
        // The request goes while its provider is still reachable. The global pointer is then
        // cleared because provider_ dies with the fixture and would leave it dangling.
        request_.Reset();
        frame::Module().national = nullptr;
    }

    test::LiveObjectGuard live_;
    testing::NationalProvider provider_;
    Ref<UACertRequest> request_;
};

// Reading the extensions of a signed request without any, or removing one
// of them, changes nothing: the request still encodes as it was signed and
// verifies.
TEST_F(RequestExtensions, ReadingOrRemovingWithoutThemLeavesASignedRequestAsItWas) {
    Ref<IUADSTU4145Params> params(New<UADSTU4145Params>());
    // The null third argument means that the parameters carry no S-box of their own.
    ASSERT_EQ(params->SetNamedCurve(1, kCurveIndex, nullptr), QMK_OK);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    ASSERT_EQ(params->GetCurve(&curve, &point, nullptr), QMK_OK);
    uint8_t key[QMK_DSTU_FIELD_BYTES], privateKey[QMK_DSTU_FIELD_BYTES];
    // The private key is the first output and the public key the second. Success is 0.
    ASSERT_EQ(provider_.GenerateKeyPair(&curve, &point, privateKey, key), 0u);
    ASSERT_EQ(request_->SetSubjectText(u"CN=Host"), QMK_OK);
    // The key length is counted in bits, so it is the field degree m of the curve.
    ASSERT_EQ(request_->SetDSTUPublicKey(key, curve.m, params.Get()), QMK_OK);
    // The 1 selects the private key passed in, not one held by the provider.
    ASSERT_EQ(request_->Sign(privateKey, 1, params.Get()), QMK_OK);
    // The baseline for the byte comparison below. It is taken before any getter or remover has
    // run.
    const Bytes signed_ = Encoded(request_.Get());

    Ref<IQmkInterface> value;
    EXPECT_EQ(request_->GetExtensionRequestAttribute(value.Out()), QMK_E_ABSENT);
    EXPECT_EQ(request_->RemoveExtensionRequestAttribute(), QMK_E_ABSENT);
    EXPECT_EQ(request_->GetSubjectAltNameExt(value.Out()), QMK_E_ABSENT);
    EXPECT_EQ(value.Get(), nullptr);
    EXPECT_EQ(request_->RemoveBasicConstraintsExt(), QMK_E_ABSENT);
    // A null value is refused before the attribute is made. Otherwise the failed call would leave
    // an empty attribute behind and has would read 1 below.
    EXPECT_EQ(request_->SetKeyUsageExt(nullptr), QMK_E_INVALIDARG);
    uint8_t extensionKey[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    EXPECT_EQ(request_->GetDSTUPublicKeyExt(extensionKey, &bits), QMK_E_ABSENT);

    // Unlike the other getters here, this one answers QMK_OK when nothing was requested and hands
    // out a default value. That value is not stored in the request, which the later checks
    // confirm.
    ASSERT_EQ(request_->GetKeyUsageExt(value.Out()), QMK_OK) << "the key usage default";
    Ref<IUAKeyUsage> usage;
    ASSERT_EQ(usage.Query(value.Get(), QMK_IID_IUAKeyUsage), QMK_OK);
    int32_t usageBits = 0;
    ASSERT_EQ(usage->GetKeyUsage(&usageBits), QMK_OK);
    EXPECT_EQ(usageBits, 0x60);

    // Starting from -1 tells a written 0 apart from an output that was never touched.
    int32_t has = -1;
    ASSERT_EQ(request_->HasExtensionRequest(&has), QMK_OK);
    EXPECT_EQ(has, 0) << "no attribute was added";
    // A getter that quietly added an empty attribute would change the signed bytes, and the
    // verification after this would fail too.
    EXPECT_EQ(Encoded(request_.Get()), signed_);
    EXPECT_EQ(request_->Verify(key, 0, params.Get()), QMK_OK);

    // The first Set makes the attribute: SEQUENCE { 1.2.840.113549.1.9.14,
    // SET { SEQUENCE { the extension } } } at the end of the request info.
    ASSERT_EQ(request_->SetAttributesExplicit(0), QMK_OK);
    ASSERT_EQ(request_->SetKeyUsageExt(KeyUsage(0x01).Get()), QMK_OK);
    ASSERT_EQ(request_->HasExtensionRequest(&has), QMK_OK);
    EXPECT_EQ(has, 1);
    // The lengths add up from the inside. The extension is 5 (OID) + 3 (critical TRUE) + 6 (value)
    // = 14 bytes, 0E. With its header it is 16, the list's 10, and with the list's header 18, the
    // SET's 12. The attribute is 11 (OID) + 20 (SET) = 31 bytes, 1F.
    EXPECT_TRUE(EndsWith(RequestInfo(request_.Get()),
                         test::FromHex("301F06092A864886F70D01090E31123010300E0603551D0F0101FF0404"
                                       "03020780")))
        << test::ToHex(RequestInfo(request_.Get()));
}

// Setters and removers edit the list inside one attribute, so the tests count list entries and the
// attribute separately.
TEST_F(RequestExtensions, SetGetAndRemoveWorkOnTheAttributesList) {
    ASSERT_EQ(request_->SetKeyUsageExt(KeyUsage(0x03).Get()), QMK_OK);
    Ref<IQmkInterface> value;
    ASSERT_EQ(request_->GetKeyUsageExt(value.Out()), QMK_OK);
    Ref<IUAKeyUsage> usage;
    ASSERT_EQ(usage.Query(value.Get(), QMK_IID_IUAKeyUsage), QMK_OK);
    int32_t bits = 0;
    ASSERT_EQ(usage->GetKeyUsage(&bits), QMK_OK);
    EXPECT_EQ(bits, 0x03);
    Ref<IUAExtension> extension;
    ASSERT_EQ(RequestedList(request_.Get())->GetExtensionByCode(QMK_EXT_KEY_USAGE,
                                                                 extension.Out()),
              QMK_OK);
    int32_t critical = 0;
    ASSERT_EQ(extension->GetCritical(&critical), QMK_OK);
    // Key usage is marked critical by the setter itself, as nothing in the test asks for it.
    EXPECT_EQ(critical, 1);

    // A second extension comes and goes to show that removal takes out the matching entry and
    // leaves its neighbour. Removing it again finds nothing and says so.
    ASSERT_EQ(request_->SetBasicConstraintsExt(Constraints(0).Get()), QMK_OK);
    ASSERT_EQ(request_->RemoveBasicConstraintsExt(), QMK_OK);
    EXPECT_EQ(request_->RemoveBasicConstraintsExt(), QMK_E_ABSENT);
    int32_t count = 0;
    ASSERT_EQ(RequestedList(request_.Get())->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 1) << "key usage stays";
    // This takes out the last extension. The attribute is not dropped with it, so afterwards an
    // empty list and a missing attribute are two different states.
    ASSERT_EQ(request_->RemoveKeyUsageExt(), QMK_OK);
    int32_t has = 0;
    ASSERT_EQ(request_->HasExtensionRequest(&has), QMK_OK);
    EXPECT_EQ(has, 1) << "the attribute stays, with an empty list";
    ASSERT_EQ(RequestedList(request_.Get())->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    // The two attribute triples of unassigned codes.
    EXPECT_EQ(request_->GetAttr1101(value.Out()), QMK_E_INVALIDARG);
    // The value passed is a good one, so the refusal comes from the code and not from the
    // argument.
    EXPECT_EQ(request_->SetAttr1102(KeyUsage(1).Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(request_->RemoveAttr1102(), QMK_E_INVALIDARG);
}

// With two such attributes there is no telling which list is meant. Readers and writers alike
// answer QMK_E_ENCODING, and none of them picks the first.
TEST_F(RequestExtensions, TwoExtensionRequestAttributesFailEverySlot) {
    ASSERT_EQ(request_->SetKeyUsageExt(KeyUsage(0x01).Get()), QMK_OK);
    Ref<IUAAttribute> second;
    ASSERT_EQ(CreateAttributeByCode(QMK_ATTR_EXTENSION_REQUEST, second.Out()), QMK_OK);
    Ref<IQmkInterface> empty;
    ASSERT_EQ(empty.Create(asn1::FactoryOf<UAExtensionRequest>(), QMK_IID_IUAExtensionRequest),
              QMK_OK);
    // The second attribute gets one value, an empty list, so it is well formed by itself and the
    // errors below come from the duplication.
    ASSERT_EQ(second->AddValue(empty.Get()), QMK_OK);
    // AddAttribute does not look for duplicates. This is how a request reaches a state that
    // SetKeyUsageExt alone would not produce.
    ASSERT_EQ(request_->AddAttribute(second.Get()), QMK_OK);

    int32_t has = 0;
    EXPECT_EQ(request_->HasExtensionRequest(&has), QMK_E_ENCODING);
    Ref<IQmkInterface> value;
    // No default is given here, unlike for a request that has no attribute at all.
    EXPECT_EQ(request_->GetKeyUsageExt(value.Out()), QMK_E_ENCODING);
    EXPECT_EQ(request_->SetKeyUsageExt(KeyUsage(0x02).Get()), QMK_E_ENCODING);
    EXPECT_EQ(request_->RemoveKeyUsageExt(), QMK_E_ENCODING);
    EXPECT_EQ(request_->GetExtensionRequest(value.Out()), QMK_E_ENCODING);
    EXPECT_EQ(request_->SetExtensionRequestAttribute(empty.Get()), QMK_E_ENCODING);
    EXPECT_EQ(request_->RemoveExtensionRequestAttribute(), QMK_E_ENCODING);
}

// A plain TEST, as this structure needs no provider. It is the layer below UACertRequest.
TEST(PKCS10Structure, AttributesTaggingAndSearch) {
    test::LiveObjectGuard live;
    Ref<structures::PKCS10CertRequest> request;
    ASSERT_EQ(structures::MakeObject(&request), QMK_OK);
    GiveKey(request.Get());
    const Bytes info = RequestInfo(request.Get());
    // version 0, an empty subject, ..., attributes [0] { SET {} }.
    ASSERT_GE(info.size(), 7u);
    // Skipping two bytes passes the SEQUENCE tag and a one-byte length, which holds while the info
    // is shorter than 128 bytes.
    EXPECT_EQ(Bytes(info.begin() + 2, info.begin() + 7), test::FromHex("0201003000"))
        << test::ToHex(info);
    EXPECT_TRUE(EndsWith(info, test::FromHex("A0023100"))) << test::ToHex(info);
    // With 0 the inner SET is left out and [0] holds the attributes directly, so the empty form
    // shrinks from A0 02 31 00 to A0 00.
    ASSERT_EQ(request->SetAttributesExplicit(0), QMK_OK);
    EXPECT_TRUE(EndsWith(RequestInfo(request.Get()), test::FromHex("A000")));

    // Both taggings decode; each encodes back as it came.
    const struct {
        const char* name;
        const char* version;
        // The two attributes take 12 and 11 bytes, so [0] has length 23 (17). With a SET inside,
        // its two header bytes make that 25 (19).
        const char* attributes;
    } forms[] = {
        {"[0] IMPLICIT", "020100", "A017" "300A06032A0304310302010A" "300906032A030531023000"},
        {"[0] EXPLICIT", "020100", "A019" "3117" "300A06032A0304310302010A" "300906032A030531023000"},
        {"version 2 decodes too", "020102", "A017" "300A06032A0304310302010A" "300906032A030531023000"},
    };
    // Each form goes into a new object, so the tagging it encodes with can only come from what it
    // decoded.
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // SEQUENCE { info SEQUENCE { version, Name {}, SPKI { { 1.2.3.6 }, BIT STRING 00 }, attrs },
        //            { 1.2.3.7 }, BIT STRING 00 }
        const Bytes attrs = test::FromHex(form.attributes);
        // These pieces are 3 + 2 + 12 = 17 bytes. With the 25 bytes of the first form's attributes
        // the body is 42.
        Bytes body = test::FromHex(std::string(form.version) + "3000" "300A" "300506032A0306" "030100");
        body.insert(body.end(), attrs.begin(), attrs.end());
        // A single length byte is enough because the bodies stay below 128 bytes. A longer form
        // would need the multi-byte length.
        Bytes der = {0x30, static_cast<uint8_t>(body.size())};
        der.insert(der.end(), body.begin(), body.end());
        const Bytes tail = test::FromHex("300506032A0307" "030100");
        der.insert(der.end(), tail.begin(), tail.end());
        // The arguments are evaluated before anything is inserted, so size() counts the content
        // without the outer header: 44 + 10 = 54 for the first form.
        der.insert(der.begin(), {0x30, static_cast<uint8_t>(der.size())});

        Ref<structures::PKCS10CertRequest> decoded;
        ASSERT_EQ(structures::MakeObject(&decoded), QMK_OK);
        uint32_t used = 0;
        ASSERT_EQ(decoded->Value()->Decode(der.data(), static_cast<uint32_t>(der.size()), &used),
                  QMK_OK)
            << test::ToHex(der);
        // Decode reports how much it consumed. Equality means that no bytes were left over at the
        // end.
        EXPECT_EQ(used, der.size());
        EXPECT_EQ(DerOf(decoded->Value()), der);
        int32_t count = 0;
        ASSERT_EQ(decoded->GetAttributeCount(&count), QMK_OK);
        EXPECT_EQ(count, 2);
        int32_t index = -1;
        // The second argument is the occurrence wanted, counted from 0. The type occurs once, at
        // index 1, so occurrence 1 is absent.
        ASSERT_EQ(decoded->FindAttribute("1.2.3.5", 0, &index), QMK_OK);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(decoded->FindAttribute("1.2.3.5", 1, &index), QMK_E_ABSENT);
        EXPECT_EQ(decoded->FindAttribute("1.2.3.9", 0, &index), QMK_E_ABSENT);
        Ref<IX509Attribute> second;
        ASSERT_EQ(decoded->AddAttribute(nullptr), QMK_E_INVALIDARG);
        ASSERT_EQ(decoded->GetAttribute(1, second.Out()), QMK_OK);
    }
}

// The road of a request: the CA's certificate of a request holds the
// request's subject, key and requested extensions, and verifies.
TEST_F(RequestExtensions, CertificateIssuedFromARequestVerifiesWithTheExampleProgram) {
    Ref<IUADSTU4145Params> params(New<UADSTU4145Params>());
    ASSERT_EQ(params->SetNamedCurve(1, kCurveIndex, nullptr), QMK_OK);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    ASSERT_EQ(params->GetCurve(&curve, &point, nullptr), QMK_OK);
    uint8_t hostKey[QMK_DSTU_FIELD_BYTES], hostPrivate[QMK_DSTU_FIELD_BYTES];
    uint8_t caKey[QMK_DSTU_FIELD_BYTES], caPrivate[QMK_DSTU_FIELD_BYTES];
    // Host and CA get separate pairs on the same curve, so a certificate signed with the wrong key
    // would not verify against the CA.
    ASSERT_EQ(provider_.GenerateKeyPair(&curve, &point, hostPrivate, hostKey), 0u);
    ASSERT_EQ(provider_.GenerateKeyPair(&curve, &point, caPrivate, caKey), 0u);

    // The host's request.
    ASSERT_EQ(request_->SetSubjectText(u"O=QMK Test;CN=Requesting Host"), QMK_OK);
    ASSERT_EQ(request_->SetDSTUPublicKey(hostKey, curve.m, params.Get()), QMK_OK);
    ASSERT_EQ(request_->SetKeyUsageExt(KeyUsage(0x01).Get()), QMK_OK);
    ASSERT_EQ(request_->SetBasicConstraintsExt(Constraints(0).Get()), QMK_OK);
    Ref<IUAAltName> names;
    ASSERT_EQ(names.Create(asn1::FactoryOf<UAAltName>(), QMK_IID_IUAAltName), QMK_OK);
    ASSERT_EQ(names->AddName(QMK_GENERAL_NAME_DNS, "host.example.ua"), QMK_OK);
    ASSERT_EQ(request_->SetSubjectAltNameExt(names.Get()), QMK_OK);
    ASSERT_EQ(request_->Sign(hostPrivate, 1, params.Get()), QMK_OK);
    // The CA side works on a second object decoded from the bytes, so nothing reaches it that the
    // encoding does not carry.
    Ref<UACertRequest> received(New<UACertRequest>());
    const Bytes requestDer = Encoded(request_.Get());
    // ByteBuffer has no const form, hence the cast. requestDer still owns the bytes, so this
    // buffer must not go to FreeBuffer.
    ByteBuffer in{static_cast<uint32_t>(requestDer.size()), const_cast<uint8_t*>(requestDer.data())};
    ASSERT_EQ(received->Decode(&in), QMK_OK);

    // The CA checks it and copies what was asked for.
    uint8_t key[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    Ref<IUADSTU4145Params> keyParams;
    // The parameters come out of the received key, not from the test's own, and the signature is
    // checked with them.
    ASSERT_EQ(received->GetDSTUPublicKey(key, &bits, keyParams.Out()), QMK_OK);
    ASSERT_EQ(received->Verify(key, 0, keyParams.Get()), QMK_OK);
    Ref<IQmkInterface> extensions;
    ASSERT_EQ(received->GetExtensionRequest(extensions.Out()), QMK_OK);
    // A3 is the constructed context tag [3], under which X.509 places a certificate's extensions.
    // The list can therefore go into SetExtensions below as it is.
    EXPECT_EQ(DerOf(static_cast<IASN1Type*>(extensions.Get()))[0], 0xA3);

    // The third field of SYSTEMTIME is the day of the week, left at 0, and the fourth is the day
    // of the month.
    const SYSTEMTIME from{2025, 1, 0, 1, 0, 0, 0, 0};
    const SYSTEMTIME to{2027, 1, 0, 1, 0, 0, 0, 0};
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    // The counter lives outside the lambda, so the CA certificate gets serial 1 and the host's
    // gets 2. A failed ASSERT in here leaves the lambda only, and the test goes on.
    auto fields = [&](UACertificate* cert, const char16_t* issuer) {
        serial[19]++;
        ASSERT_EQ(cert->SetSerialNumber(serial), QMK_OK);
        ASSERT_EQ(cert->SetIssuerText(issuer), QMK_OK);
        ASSERT_EQ(cert->SetValidity(&from, &to), QMK_OK);
    };
    Ref<UACertificate> ca(New<UACertificate>());
    // The issuer equals the subject set next and the CA's own key signs, which makes this
    // certificate self-signed.
    fields(ca.Get(), u"O=QMK Test;CN=Test CA");
    ASSERT_EQ(ca->SetSubjectText(u"O=QMK Test;CN=Test CA"), QMK_OK);
    ASSERT_EQ(ca->SetDSTUPublicKey(caKey, curve.m, params.Get()), QMK_OK);
    ASSERT_EQ(ca->Sign(caPrivate, 1, params.Get()), QMK_OK);

    Ref<UACertificate> cert(New<UACertificate>());
    fields(cert.Get(), u"O=QMK Test;CN=Test CA");
    // The raw out pointers carry a reference of their own, so each is released once the
    // certificate has been given the object.
    IQmkInterface* subject = nullptr;
    ASSERT_EQ(received->GetSubjectName(&subject), QMK_OK);
    ASSERT_EQ(static_cast<IUACertificate*>(cert.Get())->SetSubjectName(subject), QMK_OK);
    subject->Release();
    IQmkInterface* keyInfo = nullptr;
    // The key info is copied whole, so the algorithm and curve parameters travel with the key
    // bits.
    ASSERT_EQ(received->GetPublicKeyInfo(&keyInfo), QMK_OK);
    ASSERT_EQ(cert->SetPublicKeyInfo(keyInfo), QMK_OK);
    keyInfo->Release();
    ASSERT_EQ(static_cast<IUACertificate*>(cert.Get())->SetExtensions(extensions.Get()), QMK_OK);
    // Signing comes after the last setter, since the signature covers the fields set above.
    ASSERT_EQ(cert->Sign(caPrivate, 1, params.Get()), QMK_OK);

    int32_t count = 0;
    ASSERT_EQ(cert->GetExtensionCount(&count), QMK_OK);
    EXPECT_EQ(count, 3);
    for (int32_t code : {QMK_EXT_KEY_USAGE, QMK_EXT_BASIC_CONSTRAINTS, QMK_EXT_SUBJECT_ALT_NAME}) {
        SCOPED_TRACE(code);
        Ref<IUAExtension> requested, issued;
        ASSERT_EQ(RequestedList(received.Get())->GetExtensionByCode(code, requested.Out()),
                  QMK_OK);
        ASSERT_EQ(cert->GetExtensionByCode(code, issued.Out()), QMK_OK);
        Ref<IASN1Type> a, b;
        ASSERT_EQ(a.Query(requested.Get(), QMK_IID_IASN1Type), QMK_OK);
        ASSERT_EQ(b.Query(issued.Get(), QMK_IID_IASN1Type), QMK_OK);
        // Comparing the whole encoding of an extension covers its OID, its critical flag and its
        // value at once.
        EXPECT_EQ(DerOf(a.Get()), DerOf(b.Get())) << "the same value and criticality";
    }

    const std::string program = std::string(QMK_BINARY_DIR) + "/examples/qmk-verify-cert";
    // The skip stands after the checks made in this process, so without the example program those
    // have still run.
    if (!test::ReadFile(program)) GTEST_SKIP() << program << " is not built";
    const std::string dir = test::TempDir("request-to-certificate");
    auto write = [&](UACertificate* c, const std::string& name) {
        ByteBuffer der{0, nullptr};
        EXPECT_EQ(c->Encode(&der), QMK_OK);
        EXPECT_TRUE(test::WriteFile(dir + "/" + name, Bytes(der.data, der.data + der.length)));
        frame::FreeBuffer(&der);
        return dir + "/" + name;
    };
    const std::string certPath = write(cert.Get(), "host.cer");
    const std::string caPath = write(ca.Get(), "ca.cer");
    std::string output;
    // The certificate to check comes first and its issuer second.
    EXPECT_EQ(test::RunCommand(program + " " + certPath + " " + caPath, &output), 0) << output;
    EXPECT_NE(output.find("signature: valid"), std::string::npos) << output;
    EXPECT_NE(output.find("Requesting Host"), std::string::npos) << output;
}

}  // namespace
}  // namespace qmk::national
