// PFX, MacData, PBE parameters, safe contents and safe bags against files
// written by `openssl pkcs12 -export`: fields read as `openssl asn1parse`
// shows them, every level written back byte for byte, and a file built from
// the same values equal to openssl's; then the edge cases as tables.
#include "structures/pkcs/pfx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/params/algorithm_id.h"
#include "pkcs_test_util.h"
#include "structures/cms/content_info.h"
#include "structures/oids.h"
#include "structures/pkcs/pbes2_params.h"
#include "structures/pkcs/private_key_info.h"
#include "structures/pkcs/safe_bags.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"

namespace qmk::structures {
namespace {

using test::Asn1Parse;
using test::BytesFrom;
using test::DecodeAll;
using test::DerOf;
using test::FromHex;
using test::Make;
using test::OidOf;
using test::OidOfName;
using test::ParsedLine;
using test::ToHex;

// Object identifiers from the PKCS standards, spelled out here so that the expected values do not
// come from the code under test: the bag type of an encrypted key, the localKeyID attribute, and
// the PKCS #12 scheme of SHA-1 with three-key Triple-DES.
constexpr char kShroudedKeyBag[] = "1.2.840.113549.1.12.10.1.2";
constexpr char kLocalKeyId[] = "1.2.840.113549.1.9.21";
constexpr char kPbeSha1TripleDes[] = "1.2.840.113549.1.12.1.3";

// The New helpers hand back a raw interface pointer. Callers put it into a Ref at once, so that
// the object is released even when an ASSERT leaves the test early.
IPKCS12PFX* NewPfx() {
    return Make<PKCS12PFX, IPKCS12PFX>(QMK_IID_IPKCS12PFX);
}
IPKCS12MacData* NewMacData() {
    return Make<PKCS12MacData, IPKCS12MacData>(QMK_IID_IPKCS12MacData);
}
IPKCS12SafeBag* NewBag() {
    return Make<PKCS12SafeBag, IPKCS12SafeBag>(QMK_IID_IPKCS12SafeBag);
}
IPKCS12SafeContents* NewContents() {
    return Make<PKCS12SafeContents, IPKCS12SafeContents>(QMK_IID_IPKCS12SafeContents);
}
ICMSContentInfo* NewContentInfo() {
    return Make<CMSContentInfo, ICMSContentInfo>(QMK_IID_ICMSContentInfo);
}

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns a string. The text starts zeroed, so a call that fails without writing
// gives an empty string, and the caller's comparison then fails too.
std::string ContentTypeOf(ICMSContentInfo* info) {
    char text[200] = {};
    int32_t size = sizeof text;
    EXPECT_EQ(info->GetContentType(text, &size), QMK_OK);
    return text;
}

// Works like ContentTypeOf, for the bagId: size goes in as the room in text, and a failed call is
// reported here while the caller goes on with what text holds.
std::string BagIdOf(IPKCS12SafeBag* bag) {
    char text[200] = {};
    int32_t size = sizeof text;
    EXPECT_EQ(bag->GetBagId(text, &size), QMK_OK);
    return text;
}

// The content of a ContentInfo holding an OCTET STRING (id-data).
std::vector<uint8_t> DataOf(ICMSContentInfo* info) {
    // GetContentAs reads the content as the class whose factory is passed, and fails if the
    // content is something else. The null check after it is needed because EXPECT does not stop
    // the function, and the octets are used next.
    Ref<asn1::ASN1OctetString> octets;
    EXPECT_EQ(info->GetContentAs(asn1::FactoryOf<asn1::ASN1OctetString>(), 0,
                                 QMK_IID_IASN1OctetString, octets.Out()),
              QMK_OK);
    if (!octets) return {};
    return BytesFrom([&](uint8_t* b, uint32_t* l) { return octets->GetValue(b, l); });
}

// What asn1parse shows of a PFX's outer levels and of the safe contents of
// its id-data ContentInfo (read with -strparse).
struct PfxPrint {
    // Lines of the whole file. Values are picked from them by position: INTEGERs start with the
    // version, and OCTET STRINGs start with the authSafe octets, followed by the digest and the
    // salt if there is a MacData.
    std::vector<ParsedLine> outer;
    std::vector<ParsedLine> keyBags;  // the SafeContents of the key
};

// Runs asn1parse three times, since it does not look inside an OCTET STRING by itself: over the
// file, over the authSafe octets, and over the key's SafeContents within those. The offsets found
// in one run are the -strparse arguments of the next.
PfxPrint Print(const std::string& path) {
    PfxPrint print;
    print.outer = Asn1Parse(path);
    // The authSafe octets, then the key bag's SafeContents inside the last
    // ContentInfo's OCTET STRING.
    // The offset of the first (or last) OCTET STRING at depth 3.
    auto octetsAt = [](const std::vector<ParsedLine>& lines, bool last) -> size_t {
        // Zero can stand for "not found" because offset 0 is the outermost element, which has
        // depth 0 and so is never a match.
        size_t found = 0;
        for (const ParsedLine& l : lines) {
            if (l.type != "OCTET STRING" || l.depth != 3) continue;
            found = l.offset;
            if (!last) break;
        }
        EXPECT_NE(found, 0u) << "no OCTET STRING at depth 3";
        return found;
    };
    // Depth 3 is PFX, authSafe, [0], OCTET STRING. The digest in MacData lies at depth 3 as well
    // (MacData, DigestInfo, digest), but after the authSafe, so the first match has to be taken.
    const size_t octets = octetsAt(print.outer, false);
    const auto safe = Asn1Parse(path, "-strparse " + std::to_string(octets));
    // In the AuthenticatedSafe an id-data ContentInfo has its octets at depth 3, while encrypted
    // data has a SEQUENCE there and its octets deeper. When both ContentInfos are plain data, the
    // first match would be the certificates, so the last is taken for the key.
    const size_t keyOctets = octetsAt(safe, true);
    // openssl applies repeated -strparse options one inside the other, so keyOctets counts from
    // the start of the authSafe content and not from the start of the file. The two options must
    // keep this order.
    print.keyBags = Asn1Parse(
        path, "-strparse " + std::to_string(octets) + " -strparse " + std::to_string(keyOctets));
    return print;
}

struct PfxFile {
    const char* name;
    bool mac;
    // Null in the row without a MAC; the test reads it only after checking mac.
    const char* macAlgorithmName;
    bool pbes2Key;               // the key bag under PBES2 (else the PKCS #12 Triple-DES scheme)
    bool encryptedCertificates;  // the first ContentInfo is encrypted data
};

class OpensslPfx : public ::testing::TestWithParam<PfxFile> {};

// The PFX decodes and writes back byte for byte; its version, authSafe type,
// ContentInfo count and MacData read as asn1parse shows; the AuthenticatedSafe
// encodes to the authSafe octets; the key bag and its encrypted key read and
// write back.
TEST_P(OpensslPfx, ReadAsAsn1ParseShowsAndWriteBack) {
    const auto& files = test::OpensslFiles::Get();
    ASSERT_TRUE(files.ok);
    const std::vector<uint8_t> der = files.Read(GetParam().name);
    const PfxPrint print = Print(files.Path(GetParam().name));

    // Declared before the first Ref so that it is destroyed after them, locals being destroyed in
    // reverse order. Placed further down, it would end while earlier objects were still alive.
    test::LiveObjectGuard guard;
    Ref<IPKCS12PFX> pfx(NewPfx());
    // A second interface of the same object: what is decoded through type is read back through
    // pfx.
    Ref<IASN1Type> type(test::TypeOf(pfx.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), der), QMK_OK);
    EXPECT_EQ(test::EncodeOf(type.Get()), der);

    // asn1parse prints INTEGER values in hexadecimal, so version 3 shows as "03". It is the first
    // field of the PFX and therefore the first INTEGER listed.
    const auto integers = test::ValuesOf(print.outer, "INTEGER");
    EXPECT_EQ(integers.front(), "03");
    char text[200] = {};
    int32_t size = sizeof text;
    ASSERT_EQ(pfx->GetAuthSafeContentType(text, &size), QMK_OK);
    EXPECT_EQ(std::string(text), OidOfName(test::ValuesOf(print.outer, "OBJECT").front()));

    // The AuthenticatedSafe: encrypted certificates, then the key as data.
    int32_t count = 0;
    ASSERT_EQ(pfx->GetContentInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 2);
    // EncodeAuthenticatedSafe fills the buffer and the caller frees it. The comparison before
    // FreeBuffer is an EXPECT, because a failing ASSERT would return and leave the buffer behind.
    ByteBuffer authSafe{0, nullptr};
    ASSERT_EQ(pfx->EncodeAuthenticatedSafe(&authSafe), QMK_OK);
    const auto outerOctets = test::ValuesOf(print.outer, "OCTET STRING");
    EXPECT_EQ(ToHex(authSafe.data, authSafe.length), outerOctets.front());
    frame::FreeBuffer(&authSafe);
    // With encrypted certificates only the key's ContentInfo is id-data; otherwise both are. The
    // number also serves as an occurrence below, where counting starts at 0.
    const int32_t dataInfos = GetParam().encryptedCertificates ? 1 : 2;
    int32_t dataCount = 0;
    EXPECT_EQ(pfx->CountContentInfos(kOidCmsData, &dataCount), QMK_OK);
    EXPECT_EQ(dataCount, dataInfos);
    Ref<ICMSContentInfo> first;
    ASSERT_EQ(pfx->GetContentInfo(0, first.Out()), QMK_OK);
    EXPECT_EQ(ContentTypeOf(first.Get()),
              GetParam().encryptedCertificates ? "1.2.840.113549.1.7.6" : kOidCmsData);
    Ref<ICMSContentInfo> data;
    // Asks one past the last match, then for the last match itself. With two id-data entries,
    // occurrence 2 gives QMK_E_NOELEMENT and occurrence 1 is the key; with one entry these are 1
    // and 0.
    EXPECT_EQ(pfx->GetContentInfoByType(kOidCmsData, dataInfos, data.Out()), QMK_E_NOELEMENT);
    ASSERT_EQ(pfx->GetContentInfoByType(kOidCmsData, dataInfos - 1, data.Out()), QMK_OK);

    // MacData.
    int32_t hasMac = -1;
    ASSERT_EQ(pfx->HasMacData(&hasMac), QMK_OK);
    EXPECT_EQ(hasMac, GetParam().mac ? 1 : 0);
    if (GetParam().mac) {
        Ref<IPKCS12MacData> mac;
        ASSERT_EQ(pfx->GetMacData(mac.Out()), QMK_OK);
        // digestLength goes in as 0 and comes back as the digest's length, so the call is not told
        // how much room there is. The array has to be large enough by itself: SHA-1 needs 20 bytes
        // and SHA-256 needs 32.
        uint8_t digest[64];
        uint32_t digestLength = 0;
        Ref<IX509Algorithm> digestAlgorithm;
        ASSERT_EQ(mac->GetMac(digest, &digestLength, digestAlgorithm.Out()), QMK_OK);
        EXPECT_EQ(OidOf(digestAlgorithm.Get()), OidOfName(GetParam().macAlgorithmName));
        // After the authSafe octets: the digest, then the salt.
        EXPECT_EQ(ToHex(digest, digestLength), outerOctets.at(1));
        EXPECT_EQ(ToHex(BytesFrom([&](uint8_t* b, uint32_t* l) { return mac->GetMacSalt(b, l); })),
                  outerOctets.at(2));
        int32_t iterations = 0;
        ASSERT_EQ(mac->GetIterations(&iterations), QMK_OK);
        // The count is the last field of MacData, which ends the PFX, so it is the last INTEGER
        // printed. This holds only inside this branch: without a MacData the last INTEGER would be
        // the version.
        EXPECT_EQ(iterations, test::IntOfHex(integers.back()));
    }

    // The key's SafeContents and its shrouded key bag.
    const std::vector<uint8_t> safeDer = DataOf(data.Get());
    Ref<IPKCS12SafeContents> contents(NewContents());
    Ref<IASN1Type> contentsType(test::TypeOf(contents.Get()));
    ASSERT_EQ(DecodeAll(contentsType.Get(), safeDer), QMK_OK);
    EXPECT_EQ(test::EncodeOf(contentsType.Get()), safeDer);
    int32_t bags = 0;
    ASSERT_EQ(contents->CountBags(kShroudedKeyBag, &bags), QMK_OK);
    EXPECT_EQ(bags, 1);
    Ref<IPKCS12SafeBag> bag;
    ASSERT_EQ(contents->GetBagById(kShroudedKeyBag, 0, bag.Out()), QMK_OK);
    const auto objects = test::ValuesOf(print.keyBags, "OBJECT");
    // A bag begins with its bagId, so the first OBJECT in the listing of the key's SafeContents is
    // the identifier of the first bag.
    EXPECT_EQ(BagIdOf(bag.Get()), OidOfName(objects.front()));
    Ref<IX509Attribute> localKeyId;
    ASSERT_EQ(bag->GetAttributeByOID(kLocalKeyId, 0, localKeyId.Out()), QMK_OK);
    int32_t attributes = 0;
    ASSERT_EQ(bag->GetAttributeCount(&attributes), QMK_OK);
    // -name adds a friendlyName beside the localKeyID.
    EXPECT_EQ(attributes, std::string(GetParam().name) == "aes.p12" ? 2 : 1);

    // The bag holds its value without knowing the class; the factory passed here decides what it
    // is decoded as, and the interface identifier must be one that class offers.
    Ref<IPKCS8EncPrivKeyInfo> key;
    ASSERT_EQ(bag->GetBagValueAs(asn1::FactoryOf<PKCS8EncPrivKeyInfo>(), 0,
                                 QMK_IID_IPKCS8EncPrivKeyInfo, key.Out()),
              QMK_OK);
    Ref<IX509Algorithm> scheme;
    ASSERT_EQ(key->GetEncryptionAlgorithm(scheme.Out()), QMK_OK);
    // In file order, the Triple-DES bag shows salt, encrypted key and local key id. Under PBES2
    // the cipher's initialization vector comes in between: salt, vector, encrypted key, local key
    // id.
    const auto keyOctets = test::ValuesOf(print.keyBags, "OCTET STRING");
    if (GetParam().pbes2Key) {
        EXPECT_EQ(OidOf(scheme.Get()), kOidPbes2);
    } else {
        // pkcs-12PbeParams: salt and count as printed.
        EXPECT_EQ(OidOf(scheme.Get()), kPbeSha1TripleDes);
        // The parameters are read the same way as the bag value: the AlgorithmIdentifier is told
        // which class to decode them as, and that class must fit the scheme checked just above.
        Ref<IPKCS12PBEParams> pbe;
        ASSERT_EQ(scheme->GetParametersAs(asn1::FactoryOf<PKCS12PBEParams>(), 0,
                                          QMK_IID_IPKCS12PBEParams, pbe.Out()),
                  QMK_OK);
        EXPECT_EQ(ToHex(BytesFrom([&](uint8_t* b, uint32_t* l) { return pbe->GetSalt(b, l); })),
                  keyOctets.front());
        int32_t iterations = 0;
        ASSERT_EQ(pbe->GetIterations(&iterations), QMK_OK);
        EXPECT_EQ(iterations, test::IntOfHex(test::ValuesOf(print.keyBags, "INTEGER").front()));
    }
    // Counting from the end works for both schemes: with three strings the index is 1, with four
    // it is 2. A friendlyName does not shift it, being a BMPString and not an OCTET STRING.
    EXPECT_EQ(
        ToHex(BytesFrom([&](uint8_t* b, uint32_t* l) { return key->GetEncryptedData(b, l); })),
        keyOctets.at(keyOctets.size() - 2));  // the last is the local key id
}

INSTANTIATE_TEST_SUITE_P(Files, OpensslPfx,
                         ::testing::Values(PfxFile{"aes.p12", true, "sha256", true, true},
                                           PfxFile{"des3.p12", true, "sha1", false, true},
                                           PfxFile{"nomac.p12", false, nullptr, true, false}),
                         [](const auto& row) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so the part from the dot on is cut off: "aes.p12" becomes "aes".
                             std::string name = row.param.name;
                             return name.substr(0, name.find('.'));
                         });

// A PFX built from the values of openssl's Triple-DES file (the key bag
// built field by field, the certificates' ContentInfo taken as decoded)
// equals the file, and openssl reads it with the password.
TEST(PFX, BuiltFromTheSameValuesEqualsOpenssl) {
    const auto& files = test::OpensslFiles::Get();
    ASSERT_TRUE(files.ok);
    const std::vector<uint8_t> der = files.Read("des3.p12");
    test::LiveObjectGuard guard;
    Ref<IPKCS12PFX> decoded(NewPfx());
    Ref<IASN1Type> decodedType(test::TypeOf(decoded.Get()));
    ASSERT_EQ(DecodeAll(decodedType.Get(), der), QMK_OK);

    // The values, read through the decoded objects.
    Ref<ICMSContentInfo> certificates, keyData;
    // The order in the file is fixed by openssl: the certificates at index 0, the key at index 1.
    // They are added in the same order below, since the list's order is part of the encoding.
    ASSERT_EQ(decoded->GetContentInfo(0, certificates.Out()), QMK_OK);
    ASSERT_EQ(decoded->GetContentInfo(1, keyData.Out()), QMK_OK);
    Ref<IPKCS12SafeContents> keyContents(NewContents());
    Ref<IASN1Type> keyContentsType(test::TypeOf(keyContents.Get()));
    ASSERT_EQ(DecodeAll(keyContentsType.Get(), DataOf(keyData.Get())), QMK_OK);
    Ref<IPKCS12SafeBag> keyBag;
    ASSERT_EQ(keyContents->GetBag(0, keyBag.Out()), QMK_OK);
    Ref<IX509Attribute> localKeyId;
    ASSERT_EQ(keyBag->GetAttribute(0, localKeyId.Out()), QMK_OK);
    Ref<IPKCS8EncPrivKeyInfo> key;
    ASSERT_EQ(keyBag->GetBagValueAs(asn1::FactoryOf<PKCS8EncPrivKeyInfo>(), 0,
                                    QMK_IID_IPKCS8EncPrivKeyInfo, key.Out()),
              QMK_OK);
    Ref<IX509Algorithm> scheme;
    ASSERT_EQ(key->GetEncryptionAlgorithm(scheme.Out()), QMK_OK);
    Ref<IPKCS12PBEParams> pbe;
    ASSERT_EQ(scheme->GetParametersAs(asn1::FactoryOf<PKCS12PBEParams>(), 0,
                                      QMK_IID_IPKCS12PBEParams, pbe.Out()),
              QMK_OK);
    Ref<IPKCS12MacData> mac;
    ASSERT_EQ(decoded->GetMacData(mac.Out()), QMK_OK);

    // The key bag built field by field.
    Ref<IPKCS12PBEParams> builtPbe(
        Make<PKCS12PBEParams, IPKCS12PBEParams>(QMK_IID_IPKCS12PBEParams));
    // The key bag is built from the inside out: parameters, algorithm, encrypted key, bag,
    // SafeContents, octets, ContentInfo. Each object gets its values before the next one takes it,
    // so the result does not depend on whether a holder copies or shares.
    const auto pbeSalt = BytesFrom([&](uint8_t* b, uint32_t* l) { return pbe->GetSalt(b, l); });
    ASSERT_EQ(builtPbe->SetSalt(pbeSalt.data(), static_cast<uint32_t>(pbeSalt.size())), QMK_OK);
    int32_t iterations = 0;
    ASSERT_EQ(pbe->GetIterations(&iterations), QMK_OK);
    ASSERT_EQ(builtPbe->SetIterations(iterations), QMK_OK);
    Ref<IX509Algorithm> builtScheme;
    ASSERT_EQ(national::MakeAlgorithmWith(kPbeSha1TripleDes, builtPbe.Get(), &builtScheme), QMK_OK);
    Ref<IPKCS8EncPrivKeyInfo> builtKey(
        Make<PKCS8EncPrivKeyInfo, IPKCS8EncPrivKeyInfo>(QMK_IID_IPKCS8EncPrivKeyInfo));
    // The encrypted bytes are carried over as they are and nothing is decrypted or encrypted here,
    // which is why the rebuilt file can be equal to the original.
    ASSERT_EQ(builtKey->SetEncryptionAlgorithm(builtScheme.Get()), QMK_OK);
    const auto encrypted =
        BytesFrom([&](uint8_t* b, uint32_t* l) { return key->GetEncryptedData(b, l); });
    ASSERT_EQ(builtKey->SetEncryptedData(encrypted.data(), static_cast<uint32_t>(encrypted.size())),
              QMK_OK);
    Ref<IPKCS12SafeBag> builtBag(NewBag());
    ASSERT_EQ(builtBag->SetBagId(kShroudedKeyBag), QMK_OK);
    ASSERT_EQ(builtBag->SetBagValue(builtKey.Get()), QMK_OK);
    Ref<IX509Attribute> builtKeyId(Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute));
    ASSERT_EQ(builtKeyId->SetType(kLocalKeyId), QMK_OK);
    // The local key id is read as an OCTET STRING and the object obtained is added to the new
    // attribute, so its bytes are taken over and not computed.
    Ref<asn1::ASN1OctetString> keyIdValue;
    ASSERT_EQ(localKeyId->GetValueAs(0, asn1::FactoryOf<asn1::ASN1OctetString>(), 0,
                                     QMK_IID_IASN1OctetString, keyIdValue.Out()),
              QMK_OK);
    ASSERT_EQ(builtKeyId->AddValue(static_cast<IASN1TypeEx*>(keyIdValue.Get())), QMK_OK);
    ASSERT_EQ(builtBag->AddAttribute(builtKeyId.Get()), QMK_OK);
    Ref<IPKCS12SafeContents> builtContents(NewContents());
    ASSERT_EQ(builtContents->AddBag(builtBag.Get()), QMK_OK);
    // A ContentInfo of type id-data carries an OCTET STRING, so the SafeContents is encoded first
    // and its DER becomes the string's value. DataOf undoes this step when reading.
    Ref<asn1::ASN1OctetString> safeOctets;
    ASSERT_EQ(MakeObject(&safeOctets), QMK_OK);
    const std::vector<uint8_t> safeDer = DerOf(builtContents.Get());
    ASSERT_EQ(safeOctets->SetValue(safeDer.data(), static_cast<uint32_t>(safeDer.size())), QMK_OK);
    Ref<ICMSContentInfo> builtData(NewContentInfo());
    ASSERT_EQ(builtData->SetContentType(kOidCmsData), QMK_OK);
    ASSERT_EQ(builtData->SetContentFromType(static_cast<IASN1TypeEx*>(safeOctets.Get())), QMK_OK);

    // The MacData built from its values.
    Ref<IPKCS12MacData> builtMac(NewMacData());
    uint8_t digest[64];
    uint32_t digestLength = 0;
    Ref<IX509Algorithm> digestAlgorithm;
    ASSERT_EQ(mac->GetMac(digest, &digestLength, digestAlgorithm.Out()), QMK_OK);
    // The digest algorithm is made anew from its identifier. Passing true writes NULL parameters
    // (05 00); with false the AlgorithmIdentifier would be two bytes shorter and the rebuilt file
    // would differ from openssl's.
    Ref<IX509Algorithm> builtDigestAlgorithm;
    ASSERT_EQ(
        national::MakeAlgorithm(OidOf(digestAlgorithm.Get()).c_str(), true, &builtDigestAlgorithm),
        QMK_OK);
    ASSERT_EQ(builtMac->SetMac(digest, digestLength, builtDigestAlgorithm.Get()), QMK_OK);
    const auto macSalt = BytesFrom([&](uint8_t* b, uint32_t* l) { return mac->GetMacSalt(b, l); });
    ASSERT_EQ(builtMac->SetMacSalt(macSalt.data(), static_cast<uint32_t>(macSalt.size())), QMK_OK);
    // The variable still holds the key's iteration count at this point. It has to be read again,
    // because the MAC has a count of its own.
    ASSERT_EQ(mac->GetIterations(&iterations), QMK_OK);
    ASSERT_EQ(builtMac->SetIterations(iterations), QMK_OK);

    Ref<IPKCS12PFX> built(NewPfx());
    // No version is set anywhere in the test: the PFX writes 3 by itself. The authSafe type does
    // have to be set.
    ASSERT_EQ(built->SetAuthSafeContentType(kOidCmsData), QMK_OK);
    ASSERT_EQ(built->AddContentInfo(certificates.Get()), QMK_OK);
    ASSERT_EQ(built->AddContentInfo(builtData.Get()), QMK_OK);
    ASSERT_EQ(built->SetMacData(builtMac.Get()), QMK_OK);
    const std::vector<uint8_t> rebuilt = DerOf(built.Get());
    // Byte equality covers what reading the fields back could miss, such as the order of elements,
    // optional fields and the form of lengths.
    EXPECT_EQ(rebuilt, der);

    const std::string path = files.Path("built-des3.p12");
    ASSERT_TRUE(test::WriteFile(path, rebuilt));
    // The exit status is compared with 0. With -noout openssl prints no keys or certificates, but
    // it still has to parse the file and verify its MAC with the password.
    EXPECT_EQ(test::RunCommand("openssl pkcs12 -in " + path + " -passin pass:secret -noout 2>&1"),
              0);
}

// A decoded PFX whose list then changes writes the new list into the
// authSafe octets; one whose octets do not hold a list of ContentInfo does
// not decode, and the object stays as it was.
TEST(PFX, ListChangesReachTheOctetsAndBadOctetsUndo) {
    test::LiveObjectGuard guard;
    Ref<IPKCS12PFX> pfx(NewPfx());
    ASSERT_EQ(pfx->SetAuthSafeContentType(kOidCmsData), QMK_OK);
    // version 3, authSafe { id-data, [0] { OCTET STRING { 30 00 } } }, no macData.
    const std::string empty =
        "3016020103"
        "3011"
        "06092A864886F70D010701"
        "A004"
        "0402"
        "3000";
    // An empty list is still written, as 30 00 inside the octets. The lengths add up from the
    // inside: 04 02 30 00 is 4 bytes, [0] makes 6, the 11-byte identifier brings 17 (0x11), and 19
    // with the header plus 3 for the version gives 22 (0x16).
    EXPECT_EQ(ToHex(DerOf(pfx.Get())), empty);
    ByteBuffer list{0, nullptr};
    ASSERT_EQ(pfx->EncodeAuthenticatedSafe(&list), QMK_OK);
    EXPECT_EQ(ToHex(list.data, list.length), "3000");
    frame::FreeBuffer(&list);
    // Asking for the MacData of a PFX that has none answers QMK_OK, but it must not make one
    // appear: HasMacData still says 0 and the encoding keeps its length.
    Ref<IPKCS12MacData> mac;
    int32_t present = -1;
    ASSERT_EQ(pfx->GetMacData(mac.Out()), QMK_OK);
    ASSERT_EQ(pfx->HasMacData(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(ToHex(DerOf(pfx.Get())), empty);

    Ref<IASN1Type> type(test::TypeOf(pfx.Get()));
    // Decodes the same bytes into the object so that the next change starts from a decoded state.
    // If the octets as decoded were simply written back, the added ContentInfo would be missing
    // from the output.
    ASSERT_EQ(DecodeAll(type.Get(), FromHex(empty)), QMK_OK);
    Ref<ICMSContentInfo> info(NewContentInfo());
    ASSERT_EQ(info->SetContentType("1.2.3"), QMK_OK);
    Ref<asn1::ASN1OctetString> octets;
    ASSERT_EQ(MakeObject(&octets), QMK_OK);
    ASSERT_EQ(info->SetContentFromType(static_cast<IASN1TypeEx*>(octets.Get())), QMK_OK);
    ASSERT_EQ(pfx->AddContentInfo(info.Get()), QMK_OK);
    // The new entry 30 08 takes 10 bytes, and each level around it grows to match: list 0x0A,
    // octets 0x0C, [0] 0x0E, authSafe 11 + 16 = 0x1B, PFX 3 + 29 = 0x20. A stale length at one
    // level would show here.
    const std::string one =
        "3020020103"
        "301B"
        "06092A864886F70D010701"
        "A00E"
        "040C"
        "300A"
        "3008"
        "06022A03"
        "A0020400";
    // Kept as bytes for the comparison after the failed decode below, where the object must encode
    // to exactly this again.
    const std::vector<uint8_t> withOne = DerOf(pfx.Get());
    EXPECT_EQ(ToHex(withOne), one);

    // The octets hold an INTEGER: 259, and the PFX keeps its one ContentInfo.
    EXPECT_EQ(DecodeAll(type.Get(), FromHex("3017020103"
                                            "3012"
                                            "06092A864886F70D010701"
                                            "A005"
                                            "0403"
                                            "020101")),
              QMK_E_ENCODING);
    int32_t count = 0;
    ASSERT_EQ(pfx->GetContentInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    // The count alone would not show whether the stored octets had been replaced by the refused
    // ones, so the whole encoding is compared as well.
    EXPECT_EQ(test::EncodeOf(type.Get()), withOne);
}

// A ContentInfo the host holds stays the PFX's own across a decode into the
// PFX that fails after its AuthenticatedSafe was decoded anew: the PFX
// answers with its earlier list, and a change through the held ContentInfo
// still reaches the PFX's slots and its encoding. The decode fails in the
// PFX's own check (octets that hold no list), in the MacData after the
// authSafe, or in a container after the PFX; the container is decoded (it is
// recorded by its bytes and decoded again) or built through setters.
TEST(PFX, FailedDecodeKeepsTheContentInfoAHostHolds) {
    test::LiveObjectGuard guard;
    // version 3, authSafe { id-data, [0] { OCTET STRING { list } } }, then
    // what follows the authSafe (a MacData).
    auto pfxDer = [](const std::string& listHex, const std::string& tailHex) {
        const std::vector<uint8_t> octets =
            test::WithLengthOctets(0x04, FromHex(listHex), 0);
        std::vector<uint8_t> authSafe = FromHex("06092A864886F70D010701");
        const std::vector<uint8_t> wrapped = test::WithLengthOctets(0xA0, octets, 0);
        authSafe.insert(authSafe.end(), wrapped.begin(), wrapped.end());
        std::vector<uint8_t> content = FromHex("020103");
        const std::vector<uint8_t> safe = test::WithLengthOctets(0x30, authSafe, 0);
        content.insert(content.end(), safe.begin(), safe.end());
        const std::vector<uint8_t> tail = FromHex(tailHex);
        content.insert(content.end(), tail.begin(), tail.end());
        return test::WithLengthOctets(0x30, content, 0);
    };
    // SEQUENCE { PFX, last }.
    auto containerDer = [](const std::vector<uint8_t>& pfx, const std::string& lastHex) {
        // The PFX is the first member, so it has been decoded completely when the second one is
        // refused.
        std::vector<uint8_t> content = pfx;
        const std::vector<uint8_t> last = FromHex(lastHex);
        content.insert(content.end(), last.begin(), last.end());
        return test::WithLengthOctets(0x30, content, 0);
    };
    // One ContentInfo { 1.2.3, [0] OCTET STRING {} }; another of 1.2.5.
    const std::vector<uint8_t> first = pfxDer("300A300806022A03A0020400", "");
    // Differs from the first list in the last arc of the type alone (05 in place of 03). If
    // something of a refused decode stayed behind, the encoding would show 1.2.5 where 1.2.3 is
    // expected.
    const std::string otherList = "300A300806022A05A0020400";
    enum class Container { kNone, kDecoded, kBuilt };
    struct Row {
        const char* name;
        Container container;
        std::vector<uint8_t> refused;  // the failing input (the PFX's, or the container's)
    };
    // The inputs are well formed as DER and fail by type or content: 02 01 01 is an INTEGER where
    // a list belongs, 30 00 is a MacData without its digest, and 04 00 is an OCTET STRING where
    // the container has an INTEGER.
    const Row rows[] = {
        {"octets hold an INTEGER", Container::kNone, pfxDer("020101", "")},
        {"MacData refused", Container::kNone, pfxDer(otherList, "3000")},
        {"container decoded, refused after the PFX", Container::kDecoded,
         containerDer(pfxDer(otherList, ""), "0400")},
        {"container built, refused after the PFX", Container::kBuilt,
         containerDer(pfxDer(otherList, ""), "0400")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IPKCS12PFX> pfx(NewPfx());
        Ref<IASN1Type> type(test::TypeOf(pfx.Get()));
        // The PFX is a member of the container in every row. What differs is which object the
        // failing decode is called on, and whether the container itself was decoded before.
        Ref<asn1::ASN1Sequence> outer(new asn1::ASN1Sequence());
        Ref<asn1::ASN1Integer> last(test::NewInteger(3));
        ASSERT_EQ(outer->AddMember(type.Get(), 0), QMK_OK);
        ASSERT_EQ(outer->AddMember(last.Get(), 0), QMK_OK);
        // Rows without a container decode straight into the PFX; the others go through the outer
        // SEQUENCE and reach the same PFX as its first member.
        IASN1Type* top = row.container == Container::kNone ? type.Get() : outer.Get();
        if (row.container == Container::kDecoded) {
            ASSERT_EQ(DecodeAll(outer.Get(), containerDer(first, "020103")), QMK_OK);
        } else {
            // For kBuilt this fills the PFX and leaves the container as its AddMember calls made
            // it, so it has no decoded bytes of its own to go back to.
            ASSERT_EQ(DecodeAll(type.Get(), first), QMK_OK);
        }
        // Must be taken before the failing decode: the test is about whether this very object is
        // still the one in the PFX's list afterwards.
        Ref<ICMSContentInfo> held;
        ASSERT_EQ(pfx->GetContentInfo(0, held.Out()), QMK_OK);

        EXPECT_EQ(DecodeAll(top, row.refused), QMK_E_ENCODING);
        int32_t count = 0;
        ASSERT_EQ(pfx->GetContentInfoCount(&count), QMK_OK);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(ToHex(DerOf(pfx.Get())), ToHex(first));

        // A type found in none of the inputs. It can reach the PFX only through held, so a list
        // restored with new objects in place of the old ones would still read 1.2.3.
        ASSERT_EQ(held->SetContentType("1.2.9"), QMK_OK);
        Ref<ICMSContentInfo> now;
        ASSERT_EQ(pfx->GetContentInfo(0, now.Out()), QMK_OK);
        EXPECT_EQ(ContentTypeOf(now.Get()), "1.2.9");
        // Checks the encoding through a second, fresh PFX: the one above answers from its list,
        // this one from the bytes written out of it.
        Ref<IPKCS12PFX> back(NewPfx());
        Ref<IASN1Type> backType(test::TypeOf(back.Get()));
        ASSERT_EQ(DecodeAll(backType.Get(), DerOf(pfx.Get())), QMK_OK);
        Ref<ICMSContentInfo> read;
        ASSERT_EQ(back->GetContentInfo(0, read.Out()), QMK_OK);
        EXPECT_EQ(ContentTypeOf(read.Get()), "1.2.9");
    }
}

// RemoveContentInfoByType takes the occurrence-th match only; the other
// searches answer 8 when nothing matches.
TEST(PFX, ContentInfoSearchesTable) {
    struct Row {
        const char* name;
        // The lambdas capture nothing and so convert to a plain function pointer. Each one checks
        // the return code itself, and the loop then checks what is left.
        void (*act)(IPKCS12PFX*);
        // Each type is followed by a space, also the last one, because that is how the loop below
        // joins them. An empty string stands for an empty list.
        const char* left;  // content types left, in order
    };
    // Every row starts from 1.2.1, 1.2.2, 1.2.1. Occurrences count from 0 among the matches, so
    // occurrence 1 of 1.2.1 is the entry at index 2, and occurrence 2 does not exist. An index
    // equal to the count, here 3, is already out of range and gives a different code than a search
    // without a match.
    const Row rows[] = {
        {"remove second of type A",
         [](IPKCS12PFX* p) { EXPECT_EQ(p->RemoveContentInfoByType("1.2.1", 1), QMK_OK); },
         "1.2.1 1.2.2 "},
        {"remove first of type A",
         [](IPKCS12PFX* p) { EXPECT_EQ(p->RemoveContentInfoByType("1.2.1", 0), QMK_OK); },
         "1.2.2 1.2.1 "},
        {"remove a third of type A",
         [](IPKCS12PFX* p) { EXPECT_EQ(p->RemoveContentInfoByType("1.2.1", 2), QMK_E_NOELEMENT); },
         "1.2.1 1.2.2 1.2.1 "},
        {"remove every A",
         [](IPKCS12PFX* p) { EXPECT_EQ(p->RemoveContentInfosByType("1.2.1"), QMK_OK); }, "1.2.2 "},
        {"remove all", [](IPKCS12PFX* p) { EXPECT_EQ(p->RemoveAllContentInfos(), QMK_OK); }, ""},
        {"remove by index", [](IPKCS12PFX* p) { EXPECT_EQ(p->RemoveContentInfo(1), QMK_OK); },
         "1.2.1 1.2.1 "},
        {"index out of range",
         [](IPKCS12PFX* p) { EXPECT_EQ(p->RemoveContentInfo(3), QMK_E_INVALIDARG); },
         "1.2.1 1.2.2 1.2.1 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One guard per row, so that an object left alive is reported under that row's name.
        test::LiveObjectGuard guard;
        Ref<IPKCS12PFX> pfx(NewPfx());
        for (const char* type : {"1.2.1", "1.2.2", "1.2.1"}) {
            // The Ref ends with each round of the loop, so the list has to keep the added object
            // alive by itself.
            Ref<ICMSContentInfo> info(NewContentInfo());
            ASSERT_EQ(info->SetContentType(type), QMK_OK);
            ASSERT_EQ(pfx->AddContentInfo(info.Get()), QMK_OK);
        }
        int32_t count = 0;
        // The searches run before the row acts, on the full list. They must not change it, or the
        // comparison at the end would fail.
        ASSERT_EQ(pfx->CountContentInfos("1.2.1", &count), QMK_OK);
        EXPECT_EQ(count, 2);
        Ref<ICMSContentInfo> none;
        EXPECT_EQ(pfx->GetContentInfoByType("1.2.9", 0, none.Out()), QMK_E_NOELEMENT);
        row.act(pfx.Get());
        std::string left;
        ASSERT_EQ(pfx->GetContentInfoCount(&count), QMK_OK);
        for (int32_t i = 0; i < count; ++i) {
            Ref<ICMSContentInfo> info;
            ASSERT_EQ(pfx->GetContentInfo(i, info.Out()), QMK_OK);
            left += ContentTypeOf(info.Get()) + " ";
        }
        EXPECT_EQ(left, row.left);
    }
}

// The MacData iteration count is written iff above 1; a decoded count of 1
// (not DER, but accepted) is written back as it came; an absent count reads 1.
TEST(MacData, IterationsTable) {
    struct Row {
        const char* name;
        int32_t iterations;
        const char* der;
    };
    // 3 levels: 30 04 with the identifier is 6 bytes, the empty digest 04 00 brings the DigestInfo
    // to 8, and its 10 bytes plus 4 for the salt give 0x0E. There is no iteration count in it.
    const std::string head =
        "300E"
        "3008"
        "3004"
        "06022A03"
        "0400"
        "0402"
        "AABB";
    const Row rows[] = {
        {"one", 1,
         "300E"
         "3008"
         "3004"
         "06022A03"
         "0400"
         "0402"
         "AABB"},
        {"2048", 2048,
         "3012"
         "3008"
         "3004"
         "06022A03"
         "0400"
         "0402"
         "AABB"
         "02020800"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IPKCS12MacData> mac(NewMacData());
        Ref<IX509Algorithm> algorithm;
        // Passing false leaves the parameters out, so the AlgorithmIdentifier is just 30 04 with
        // the identifier.
        ASSERT_EQ(national::MakeAlgorithm("1.2.3", false, &algorithm), QMK_OK);
        // A null pointer is accepted together with length 0 and gives an empty digest, written as
        // 04 00.
        ASSERT_EQ(mac->SetMac(nullptr, 0, algorithm.Get()), QMK_OK);
        // The vector is gone at the end of this statement, yet the salt is still encoded as AA BB
        // further down, so the call must not rely on the caller's memory afterwards.
        ASSERT_EQ(mac->SetMacSalt(FromHex("AABB").data(), 2), QMK_OK);
        int32_t iterations = 0;
        ASSERT_EQ(mac->GetIterations(&iterations), QMK_OK);
        // Before a count is set it reads 1, the default of the standard, which is also why 1 need
        // not be written.
        EXPECT_EQ(iterations, 1);
        ASSERT_EQ(mac->SetIterations(row.iterations), QMK_OK);
        EXPECT_EQ(ToHex(DerOf(mac.Get())), row.der);
    }

    Ref<IPKCS12MacData> mac(NewMacData());
    Ref<IASN1Type> type(test::TypeOf(mac.Get()));
    // substr(4) cuts off the four hex digits of the old header 300E, so that a new one can be put
    // in front: 14 bytes of content plus 3 for 02 01 01 make 17, or 0x11.
    const std::vector<uint8_t> explicitOne = FromHex("3011" + head.substr(4) + "020101");
    ASSERT_EQ(DecodeAll(type.Get(), explicitOne), QMK_OK);
    EXPECT_EQ(test::EncodeOf(type.Get()), explicitOne);
    // Decoded with 2048, then without the field: it reads 1 again.
    ASSERT_EQ(DecodeAll(type.Get(), FromHex("3012" + head.substr(4) + "02020800")), QMK_OK);
    // The same object is decoded twice: the 2048 (08 00) of the first input must not survive into
    // the second, which lacks the field.
    ASSERT_EQ(DecodeAll(type.Get(), FromHex(head)), QMK_OK);
    int32_t iterations = 0;
    ASSERT_EQ(mac->GetIterations(&iterations), QMK_OK);
    EXPECT_EQ(iterations, 1);
    EXPECT_EQ(ToHex(test::EncodeOf(type.Get())), head);
}

// A bag: bagId and [0] value, attributes only once one is added; a value
// read as a type it is not gives the decoder's code.
TEST(SafeBag, ValueAndAttributes) {
    test::LiveObjectGuard guard;
    Ref<IPKCS12SafeBag> bag(NewBag());
    ASSERT_EQ(bag->SetBagId("1.2.3"), QMK_OK);
    Ref<asn1::ASN1OctetString> value;
    ASSERT_EQ(MakeObject(&value), QMK_OK);
    ASSERT_EQ(value->SetValue(FromHex("01").data(), 1), QMK_OK);
    ASSERT_EQ(bag->SetBagValue(static_cast<IASN1TypeEx*>(value.Get())), QMK_OK);
    // Without attributes the optional SET is absent, not written as an empty 31 00: 4 bytes of
    // identifier and 5 of [0] value make the length 9.
    EXPECT_EQ(ToHex(DerOf(bag.Get())),
              "3009"
              "06022A03"
              "A003"
              "040101");

    Ref<IX509Attribute> attribute(Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute));
    ASSERT_EQ(attribute->SetType("1.2.4"), QMK_OK);
    // Takes a value that is already DER, here the two bytes of NULL, and puts it into the
    // attribute's SET as it is.
    ASSERT_EQ(attribute->AddEncodedValue(FromHex("0500").data(), 2), QMK_OK);
    ASSERT_EQ(bag->AddAttribute(attribute.Get()), QMK_OK);
    // The attribute has 4 bytes of type and 4 of values, so 30 08; the SET around it is 31 0A and
    // takes 12 bytes in all, which raises the bag from 9 to 21 (0x15).
    EXPECT_EQ(ToHex(DerOf(bag.Get())),
              "3015"
              "06022A03"
              "A003"
              "040101"
              "310A"
              "300806022A04"
              "31020500");

    // The value is an OCTET STRING and the requested class expects a SEQUENCE. Reading it
    // correctly right after shows that the failed attempt left the value usable.
    Ref<IPKCS12PBEParams> wrong;
    EXPECT_EQ(bag->GetBagValueAs(asn1::FactoryOf<PKCS12PBEParams>(), 0, QMK_IID_IPKCS12PBEParams,
                                 wrong.Out()),
              QMK_E_ENCODING);
    Ref<asn1::ASN1OctetString> right;
    ASSERT_EQ(bag->GetBagValueAs(asn1::FactoryOf<asn1::ASN1OctetString>(), 0,
                                 QMK_IID_IASN1OctetString, right.Out()),
              QMK_OK);
    Ref<IX509Attribute> found;
    // There is one such attribute, so occurrence 1 is past the end. The code is QMK_E_ABSENT here,
    // unlike the QMK_E_NOELEMENT of the searches for bags and ContentInfos.
    EXPECT_EQ(bag->GetAttributeByOID("1.2.4", 1, found.Out()), QMK_E_ABSENT);
    EXPECT_EQ(bag->GetAttributeByOID("1.2.4", 0, found.Out()), QMK_OK);
    ASSERT_EQ(bag->RemoveAllAttributes(), QMK_OK);
    // Removing the last attribute takes the SET out of the encoding again, back to the bytes from
    // before it was added.
    EXPECT_EQ(ToHex(DerOf(bag.Get())),
              "3009"
              "06022A03"
              "A003"
              "040101");
}

// Removal by bagId: the occurrence-th match only, or every match.
TEST(SafeContents, RemovalByIdTable) {
    struct Row {
        const char* name;
        // The starting bags differ per row, so that a match can come first, be repeated next to
        // itself, or be missing. Two adjacent matches would catch a removal loop that skips the
        // entry moving up into the freed place.
        std::vector<const char*> before;
        void (*act)(IPKCS12SafeContents*);
        const char* left;
    };
    const Row rows[] = {
        {"first A of A, B, A",
         {"1.2.1", "1.2.2", "1.2.1"},
         [](IPKCS12SafeContents* c) { EXPECT_EQ(c->RemoveBagById("1.2.1", 0), QMK_OK); },
         "1.2.2 1.2.1 "},
        {"every A of A, A, B",
         {"1.2.1", "1.2.1", "1.2.2"},
         [](IPKCS12SafeContents* c) { EXPECT_EQ(c->RemoveBagsById("1.2.1"), QMK_OK); },
         "1.2.2 "},
        {"no C to remove",
         {"1.2.1", "1.2.2"},
         [](IPKCS12SafeContents* c) { EXPECT_EQ(c->RemoveBagById("1.2.3", 0), QMK_E_NOELEMENT); },
         "1.2.1 1.2.2 "},
        {"all",
         {"1.2.1", "1.2.2"},
         [](IPKCS12SafeContents* c) { EXPECT_EQ(c->RemoveAllBags(), QMK_OK); },
         ""},
        {"by index",
         {"1.2.1", "1.2.2"},
         [](IPKCS12SafeContents* c) { EXPECT_EQ(c->RemoveBag(0), QMK_OK); },
         "1.2.2 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::LiveObjectGuard guard;
        Ref<IPKCS12SafeContents> contents(NewContents());
        for (const char* id : row.before) {
            Ref<IPKCS12SafeBag> bag(NewBag());
            ASSERT_EQ(bag->SetBagId(id), QMK_OK);
            ASSERT_EQ(contents->AddBag(bag.Get()), QMK_OK);
        }
        // The row checks the code of the call; what follows checks the order of the remaining
        // bags, read by index, which also shows that they moved up without a gap.
        row.act(contents.Get());
        int32_t count = 0;
        ASSERT_EQ(contents->GetCount(&count), QMK_OK);
        std::string left;
        for (int32_t i = 0; i < count; ++i) {
            Ref<IPKCS12SafeBag> bag;
            ASSERT_EQ(contents->GetBag(i, bag.Out()), QMK_OK);
            left += BagIdOf(bag.Get()) + " ";
        }
        EXPECT_EQ(left, row.left);
    }
}

// After SetBagFactory the contents are empty and take only bags of the new
// class; bags of another class are refused with 2.
TEST(SafeContents, BagFactoryEmptiesAndRestricts) {
    test::LiveObjectGuard guard;
    Ref<IPKCS12SafeContents> contents(NewContents());
    Ref<IPKCS12SafeBag> bag(NewBag());
    ASSERT_EQ(bag->SetBagId("1.2.1"), QMK_OK);
    ASSERT_EQ(contents->AddBag(bag.Get()), QMK_OK);
    // SetBagFactory is called on the class and not through the interface. The downcast holds
    // because NewContents creates exactly this class.
    auto* object = static_cast<PKCS12SafeContents*>(contents.Get());
    // PKCS12PBEParams is no bag at all; it merely serves as a class different from the default, to
    // show that the factory alone decides what is accepted.
    object->SetBagFactory(asn1::FactoryOf<PKCS12PBEParams>());
    int32_t count = -1;
    ASSERT_EQ(contents->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    // The bag that was accepted before the change is refused now, although the object itself is
    // the same and still held by the test.
    EXPECT_EQ(contents->AddBag(bag.Get()), QMK_E_INVALIDARG);
    Ref<IPKCS12PBEParams> other(Make<PKCS12PBEParams, IPKCS12PBEParams>(QMK_IID_IPKCS12PBEParams));
    EXPECT_EQ(contents->AddBag(other.Get()), QMK_OK);
}

}  // namespace
}  // namespace qmk::structures
