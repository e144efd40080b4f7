// The bags of the national PKCS #12 file: the key and certificate bags of
// a file `openssl pkcs12 -export` writes read as openssl's own key and
// certificate, bags the library writes, their localKeyId, and the refusals
// of bags of another shape.
#include "national/keystore/pfx_bags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "keystore/pfx_test_util.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/certificate.h"
#include "national/certs/key_id.h"
#include "national/cms/encrypted_data.h"
#include "national/cms/small_values.h"
#include "national/keystore/enc_priv_key.h"
#include "national/keystore/private_key_info.h"
#include "national/params/algorithm_id.h"
#include "qmk/ids.h"
#include "qmk/national_attributes.h"
#include "structures/oids.h"
#include "structures/pkcs/pfx.h"
#include "support/asn1_test_util.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using namespace pfx_test;

// Non-void helpers can't use ASSERT_EQ, which returns without a value, so a failed creation is
// only recorded here and the caller goes on with whatever the reference holds.
Ref<UASafeContents> NewSafe() {
    Ref<UASafeContents> safe;
    EXPECT_EQ(structures::MakeObject(&safe), QMK_OK);
    return safe;
}

Ref<UACertificate> CertificateOf(const Bytes& der) {
    Ref<UACertificate> cert;
    EXPECT_EQ(structures::MakeObject(&cert), QMK_OK);
    ByteBuffer in = View(der);
    EXPECT_EQ(cert->Decode(&in), QMK_OK);
    return cert;
}

// Both tests on this fixture need files made by the openssl command. A skip raised in SetUp keeps
// the test body from running, so a machine without the command reports them as skipped instead of
// failed.
class SafeBagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OpensslPfxFiles::Get().ok) GTEST_SKIP() << "openssl command not available";
    }
    // Bound while the fixture is constructed, before SetUp looks at ok, so Get() has to be
    // callable even when the files could not be made.
    const OpensslPfxFiles& files_ = OpensslPfxFiles::Get();
    // gtest builds a new fixture for each test, so both registrations are made anew per test and
    // end with it, intl_ first because members are destroyed in reverse order.
    test::RegisteredNationalProvider national_;
    test::RegisteredIntlProvider intl_;
};

// openssl's file: the data safe's shrouded key bag opens to openssl's own
// PKCS #8 key, and the encrypted safe's certificate bag reads as its
// certificate; the key bag's localKeyId is the one openssl wrote.
TEST_F(SafeBagsTest, OpensslFileBagsReadAsItsKeyAndCertificate) {
    test::Owned<structures::PKCS12PFX> pfx;
    ASSERT_EQ(test::DecodeAll(pfx->Value(), files_.Read("des3.p12")), QMK_OK);

    Ref<ICMSContentInfo> dataInfo;
    ASSERT_EQ(pfx->GetContentInfoByType(kOidCmsData, 0, dataInfo.Out()), QMK_OK);
    // The data content is an octet string whose bytes are themselves the DER of the safe. It
    // therefore takes two decodes: first into this octet string, then from its bytes into a
    // UASafeContents.
    Ref<UASimpleData> octets;
    ASSERT_EQ(structures::MakeObject(&octets), QMK_OK);
    Ref<IASN1Type> octetsType;
    ASSERT_EQ(octetsType.Query(static_cast<IUASimpleData*>(octets.Get()), QMK_IID_IASN1Type),
              QMK_OK);
    ASSERT_EQ(dataInfo->DecodeContentInto(octetsType.Get()), QMK_OK);
    ByteBuffer keySafeDer{};
    ASSERT_EQ(octets->GetData(&keySafeDer), QMK_OK);
    // Kept in a named vector because the bytes are used twice, as decoder input and as the
    // expected result when the safe is encoded again.
    const Bytes keySafeBytes = Take(&keySafeDer);
    Ref<UASafeContents> keySafe = NewSafe();
    ByteBuffer in = View(keySafeBytes);
    ASSERT_EQ(keySafe->Decode(&in), QMK_OK);
    // The safe has to encode back to exactly the bytes openssl wrote, so nothing in it may be
    // dropped, reordered or normalised on decoding.
    EXPECT_EQ(DerOf(keySafe.Get()), keySafeBytes);
    int32_t count = 0;
    ASSERT_EQ(keySafe->GetKeyBagCount(&count), QMK_OK);
    ASSERT_EQ(count, 1);
    Ref<IUAEncPrivKeyInfo> key;
    // Starts at 0, so the 1 expected below can only have come from the call.
    int32_t hasKeyId = 0;
    Ref<IUAPublicKeyID> keyId;
    ASSERT_EQ(keySafe->GetKeyBag(0, key.Out(), &hasKeyId, keyId.Out()), QMK_OK);
    EXPECT_EQ(hasKeyId, 1);
    ASSERT_TRUE(keyId);
    Ref<IUAPrivateKeyInfo> opened;
    ASSERT_EQ(key->Decrypt("secret", opened.Out()), QMK_OK);
    // The key is compared as the complete PKCS #8 encoding, so the algorithm identifier has to
    // match along with the key itself.
    EXPECT_EQ(DerOf(opened.Get()), files_.Read("ec.p8"));

    Ref<ICMSContentInfo> encryptedInfo;
    ASSERT_EQ(pfx->GetContentInfoByType(kOidCmsEncryptedData, 0, encryptedInfo.Out()), QMK_OK);
    Ref<UAEncryptedData> encrypted;
    ASSERT_EQ(structures::MakeObject(&encrypted), QMK_OK);
    ASSERT_EQ(encryptedInfo->DecodeContentInto(encrypted->Value()), QMK_OK);
    ByteBuffer cipher{};
    // Decryption takes the ciphertext as an argument, so it is first read out of the structure and
    // then handed back to the same object through a view.
    ASSERT_EQ(encrypted->GetEncryptedContent(&cipher), QMK_OK);
    const Bytes cipherBytes = Take(&cipher);
    ByteBuffer cipherView = View(cipherBytes);
    ByteBuffer plain{};
    ASSERT_EQ(encrypted->DecryptWithPassword("secret", &cipherView, &plain), QMK_OK);
    const Bytes certSafeBytes = Take(&plain);
    // Here the plaintext is the DER of the safe directly, with no octet string around it as there
    // was in the data safe.
    Ref<UASafeContents> certSafe = NewSafe();
    in = View(certSafeBytes);
    ASSERT_EQ(certSafe->Decode(&in), QMK_OK);
    ASSERT_EQ(certSafe->GetCertificateCount(&count), QMK_OK);
    ASSERT_EQ(count, 1);
    Ref<IUACertificateEx> cert;
    ASSERT_EQ(certSafe->GetCertificate(0, cert.Out()), QMK_OK);
    EXPECT_EQ(DerOf(cert.Get()), files_.Read("ec.der"));

    // openssl gives the certificate's bag the same localKeyId.
    Ref<IPKCS12SafeBag> certBag;
    ASSERT_EQ(certSafe->GetBag(0, certBag.Out()), QMK_OK);
    // GetBag hands out the standard PKCS #12 view. Lookup of an attribute by its OID goes through
    // the national interface, so the same bag is queried for it.
    Ref<IUASafeBag> national;
    ASSERT_EQ(national.Query(certBag.Get(), QMK_IID_IUASafeBag), QMK_OK);
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(national->GetAttributeByOID("1.2.840.113549.1.9.21", 0, attribute.Out()), QMK_OK);
    Ref<IUAPublicKeyID> certKeyId;
    ASSERT_EQ(attribute->GetValueAt(0, certKeyId.Out()), QMK_OK);
    uint8_t a[64] = {}, b[64] = {};
    // The lengths go in as the capacity of the arrays, 64, and come back as the number of bytes
    // written. Only that many bytes are compared, which also makes identifiers of different length
    // unequal.
    uint32_t aLength = sizeof a, bLength = sizeof b;
    ASSERT_EQ(keyId->GetKeyIDBytes(a, &aLength), QMK_OK);
    ASSERT_EQ(certKeyId->GetKeyIDBytes(b, &bLength), QMK_OK);
    EXPECT_EQ(Bytes(a, a + aLength), Bytes(b, b + bLength));
}

// Bags the library writes: a key bag with and without a localKeyId, a
// certificate bag whose localKeyId is the subject key identifier, all back
// after DER; removal by kind keeps the other bags in order.
TEST_F(SafeBagsTest, WrittenBagsReadBackAndRemoveByKind) {
    Ref<UACertificate> cert = CertificateOf(files_.Read("ec.der"));
    Ref<IQmkInterface> ski;
    ASSERT_EQ(cert->GetSubjectKeyIDExt(ski.Out()), QMK_OK);
    Ref<IUAPublicKeyID> skiId;
    ASSERT_EQ(skiId.Query(ski.Get(), QMK_IID_IUAPublicKeyID), QMK_OK);

    Ref<UAEncPrivKeyInfo> key;
    ASSERT_EQ(structures::MakeObject(&key), QMK_OK);
    Ref<IX509Algorithm> scheme;
    ASSERT_EQ(MakeAlgorithm(kOidPbeSha1TripleDes, true, &scheme), QMK_OK);
    ASSERT_EQ(key->SetEncryptionAlgorithm(scheme.Get()), QMK_OK);
    // Filler in place of real ciphertext: this test never decrypts the key and only compares its
    // encoding before and after.
    const Bytes keyData(40, 0x5A);
    ASSERT_EQ(key->SetEncryptedData(keyData.data(), 40), QMK_OK);

    // Kinds are interleaved on purpose: key, certificate, key with identifier, certificate. An
    // index passed to GetKeyBag or GetCertificate counts within its kind, so key 1 is bag 2 and
    // certificate 1 is bag 3 of the whole safe.
    Ref<UASafeContents> safe = NewSafe();
    ASSERT_EQ(safe->AddKeyBag(static_cast<IUAEncPrivKeyInfo*>(key.Get()), nullptr), QMK_OK);
    // No identifier is passed for a certificate; the safe takes it from the certificate's own
    // subject key identifier, as the check on the bag's attribute below shows.
    ASSERT_EQ(safe->AddCertificate(static_cast<IUACertificateEx*>(cert.Get())), QMK_OK);
    ASSERT_EQ(safe->AddKeyBag(static_cast<IUAEncPrivKeyInfo*>(key.Get()), skiId.Get()), QMK_OK);
    ASSERT_EQ(safe->AddCertificate(static_cast<IUACertificateEx*>(cert.Get())), QMK_OK);

    const Bytes der = DerOf(safe.Get());
    Ref<UASafeContents> read = NewSafe();
    ByteBuffer in = View(der);
    ASSERT_EQ(read->Decode(&in), QMK_OK);
    // 7 is neither valid answer, so the 0 expected below proves that the call writes the flag when
    // there is no localKeyId. The null first argument shows that a caller may leave out the key.
    int32_t hasKeyId = 7;
    Ref<IUAPublicKeyID> keyId;
    ASSERT_EQ(read->GetKeyBag(0, nullptr, &hasKeyId, keyId.Out()), QMK_OK);
    EXPECT_EQ(hasKeyId, 0);
    EXPECT_FALSE(keyId);
    Ref<IUAEncPrivKeyInfo> readKey;
    ASSERT_EQ(read->GetKeyBag(1, readKey.Out(), &hasKeyId, keyId.Out()), QMK_OK);
    EXPECT_EQ(hasKeyId, 1);
    ASSERT_TRUE(keyId);
    EXPECT_EQ(DerOf(readKey.Get()), DerOf(key.Get()));
    uint8_t a[64] = {}, b[64] = {};
    uint32_t aLength = sizeof a, bLength = sizeof b;
    ASSERT_EQ(keyId->GetKeyIDBytes(a, &aLength), QMK_OK);
    ASSERT_EQ(skiId->GetKeyIDBytes(b, &bLength), QMK_OK);
    EXPECT_EQ(Bytes(a, a + aLength), Bytes(b, b + bLength));

    // The certificate bag's localKeyId value is the identifier's DER.
    Ref<IPKCS12SafeBag> certBag;
    ASSERT_EQ(read->GetBagById(kOidPkcs12CertBag, 0, certBag.Out()), QMK_OK);
    Ref<IUASafeBag> national;
    ASSERT_EQ(national.Query(certBag.Get(), QMK_IID_IUASafeBag), QMK_OK);
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(national->GetAttributeByOID("1.2.840.113549.1.9.21", 0, attribute.Out()), QMK_OK);
    ByteBuffer value{};
    ASSERT_EQ(attribute->GetValueEncoded(0, &value), QMK_OK);
    Ref<IASN1Type> skiType;
    ASSERT_EQ(skiType.Query(skiId.Get(), QMK_IID_IASN1Type), QMK_OK);
    // Compares the encoded attribute value with the encoding of the identifier object, which
    // covers the tag and length as well as the identifier bytes.
    EXPECT_EQ(Take(&value), test::EncodeBytes(skiType.Get()));

    for (int32_t i = 0; i < 2; ++i) {
        Ref<IUACertificateEx> back;
        ASSERT_EQ(read->GetCertificate(i, back.Out()), QMK_OK);
        EXPECT_EQ(DerOf(back.Get()), files_.Read("ec.der"));
    }

    ASSERT_EQ(read->RemoveCertificate(1), QMK_OK);
    // One certificate is left after the first removal, at index 0, so the same index no longer
    // exists and the call reports that without touching the other bags.
    EXPECT_EQ(read->RemoveCertificate(1), QMK_E_NOELEMENT);
    // What remains of key, certificate, key, certificate once certificate 1, the last bag, is
    // gone.
    const char* order[] = {kOidPkcs12ShroudedKeyBag, kOidPkcs12CertBag, kOidPkcs12ShroudedKeyBag};
    int32_t count = 0;
    ASSERT_EQ(read->GetCount(&count), QMK_OK);
    ASSERT_EQ(count, 3);
    for (int32_t i = 0; i < 3; ++i) {
        Ref<IPKCS12SafeBag> bag;
        ASSERT_EQ(read->GetBag(i, bag.Out()), QMK_OK);
        char id[80] = {};
        // Set again on every turn, since the call receives it by address along with the buffer
        // capacity.
        int32_t size = sizeof id;
        ASSERT_EQ(bag->GetBagId(id, &size), QMK_OK);
        EXPECT_STREQ(id, order[i]) << i;
    }
    ASSERT_EQ(read->GetKeyBag(1, readKey.Out(), &hasKeyId, nullptr), QMK_OK);
    EXPECT_EQ(hasKeyId, 1) << "the second key bag is still the one with the identifier";
    // Two key bags remain, at indexes 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(read->GetKeyBag(2, nullptr, nullptr, nullptr), QMK_E_NOELEMENT);
}

// Bags of another shape: two localKeyIds, a certificate type other than
// x509Certificate, a certificate bag with attributes inside, and a plain
// PKCS #12 bag on the standard view.
TEST_F(SafeBagsTest, BagsOfAnotherShapeAreRefused) {
    Ref<UASafeContents> safe = NewSafe();
    Ref<UAEncPrivKeyInfo> key;
    ASSERT_EQ(structures::MakeObject(&key), QMK_OK);
    Ref<IX509Algorithm> scheme;
    ASSERT_EQ(MakeAlgorithm(kOidPbeSha1TripleDes, true, &scheme), QMK_OK);
    ASSERT_EQ(key->SetEncryptionAlgorithm(scheme.Get()), QMK_OK);
    Ref<UAPublicKeyID> id;
    ASSERT_EQ(structures::MakeObject(&id), QMK_OK);
    // The remaining 17 bytes are zero; any value would do, since the identifier matches no
    // certificate here.
    const uint8_t bytes[20] = {1, 2, 3};
    ASSERT_EQ(id->SetKeyIDBytes(bytes, 20), QMK_OK);
    ASSERT_EQ(safe->AddKeyBag(static_cast<IUAEncPrivKeyInfo*>(key.Get()),
                              static_cast<IUAPublicKeyID*>(id.Get())),
              QMK_OK);
    Ref<IPKCS12SafeBag> bag;
    ASSERT_EQ(safe->GetBag(0, bag.Out()), QMK_OK);
    Ref<IUAAttribute> second;
    // The second attribute carries the same identifier as the first, so the refusal is about there
    // being two of them, not about their values disagreeing.
    ASSERT_EQ(CreateAttributeByCode(QMK_ATTR_LOCAL_KEY_ID, second.Out()), QMK_OK);
    ASSERT_EQ(second->AddValue(static_cast<IUAPublicKeyID*>(id.Get())), QMK_OK);
    // The bag returned by GetBag is the one the safe holds, not a copy: the attribute added
    // through it is what makes the next GetKeyBag on the safe fail.
    ASSERT_EQ(bag->AddAttribute(second.Get()), QMK_OK);
    int32_t hasKeyId = 0;
    EXPECT_EQ(safe->GetKeyBag(0, nullptr, &hasKeyId, nullptr), QMK_E_ENCODING);

    // Certificate bags built by hand: another certId, then attributes.
    const Bytes certDer = files_.Read("ec.der");
    // Each turn breaks one thing only. The first has a foreign certId and no attribute; the second
    // has the right certId and an attribute, so each refusal has a single cause.
    for (bool withAttribute : {false, true}) {
        SCOPED_TRACE(withAttribute);
        Ref<UASimpleData> data;
        ASSERT_EQ(structures::MakeObject(&data), QMK_OK);
        ByteBuffer in = View(certDer);
        ASSERT_EQ(data->SetData(&in), QMK_OK);
        // A certificate bag's value is an id followed by a tagged value, the same layout as a safe
        // bag without attributes. Using the safe bag class for it makes it possible to add the
        // attributes that do not belong there.
        Ref<UASafeBag> inner;
        ASSERT_EQ(structures::MakeObject(&inner), QMK_OK);
        ASSERT_EQ(inner->SetBagId(withAttribute ? kOidPkcs9X509Certificate
                                                : "1.2.840.113549.1.9.22.2"),
                  QMK_OK);
        ASSERT_EQ(inner->SetBagValue(static_cast<IUASimpleData*>(data.Get())), QMK_OK);
        if (withAttribute) {
            ASSERT_EQ(inner->AddAttribute(second.Get()), QMK_OK);
        }
        Ref<UASafeBag> outer;
        ASSERT_EQ(structures::MakeObject(&outer), QMK_OK);
        ASSERT_EQ(outer->SetBagId(kOidPkcs12CertBag), QMK_OK);
        ASSERT_EQ(outer->SetBagValue(static_cast<IUASafeBag*>(inner.Get())), QMK_OK);
        Ref<UASafeContents> certs = NewSafe();
        // AddBag accepts the malformed bag; its content is judged only when GetCertificate reads
        // it, and the output then stays empty.
        ASSERT_EQ(certs->AddBag(static_cast<IPKCS12SafeBag*>(outer.Get())), QMK_OK);
        Ref<IUACertificateEx> cert;
        EXPECT_EQ(certs->GetCertificate(0, cert.Out()), QMK_E_ENCODING);
        EXPECT_FALSE(cert);
    }

    test::Owned<structures::PKCS12SafeBag> plain;
    ASSERT_EQ(plain->SetBagId(kOidPkcs12CertBag), QMK_OK);
    // The standard class offers IPKCS12SafeBag too, so this compiles, but the safe turns the
    // object down at run time, while the UASafeBag passed through the same interface above was
    // accepted.
    EXPECT_EQ(safe->AddBag(static_cast<IPKCS12SafeBag*>(plain.Get())), QMK_E_INVALIDARG);
    test::ExpectNoInterfaces(static_cast<IUASafeContents*>(safe.Get()), {4200});
}

// Needs neither openssl files nor registered providers, so it stands outside the fixture and runs
// even where the other tests are skipped.
TEST(SafeBags, ClassRowAndInterfaces) {
    void* out = nullptr;
    // Creates the object by class id, as a client would, which checks the class table row. The raw
    // pointer owns one reference, given back at the end.
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UASafeContents, QMK_IID_IUASafeContents, &out),
              QMK_OK);
    auto* safe = static_cast<IUASafeContents*>(out);
    test::ExpectSameInterface(safe, QMK_IID_IUASafeContents);
    test::ExpectNoInterfaces(safe, {QMK_IID_IUAEncryptedData, 999});
    Ref<UASafeBag> bag;
    ASSERT_EQ(structures::MakeObject(&bag), QMK_OK);
    test::ExpectSameInterface(static_cast<IUASafeBag*>(bag.Get()), QMK_IID_IUASafeBag);
    test::ExpectNoInterfaces(static_cast<IUASafeBag*>(bag.Get()), {QMK_IID_IUAEncryptedData});
    test::ExpectCloneRefused(bag->Value(), QMK_IID_IASN1Type, QMK_E_NOTSUPPORTED);
    // A count of 0 shows that this was the last reference, so the interface checks above released
    // every one they took.
    EXPECT_EQ(safe->Release(), 0u);
}

}  // namespace
}  // namespace qmk::national
