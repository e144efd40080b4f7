// The CAdES reference values byte by byte: the two hash kinds as the
// references write them, the forms other writers use (otherHash under
// SHA-1, GeneralNames issuers), the flat getters of the revocation
// references, and what a refused set or add leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/integer.h"
#include "frame/ref.h"
#include "national/cms/cades_refs.h"
#include "structures/x509/name.h"
#include "cms_national_util.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::DecodeInto;
using test::DerOf;
using test::FromHex;
using test::ToHex;

template <class T, class I>
Ref<I> New(int32_t iid) {
    Ref<I> object;
    EXPECT_EQ(object.Create(asn1::FactoryOf<T>(), iid), QMK_OK);
    return object;
}

// Bytes that count up from a given start, so a reversed, shifted or shortened copy differs from
// the original. The cast wraps past 0xFF.
std::vector<uint8_t> Pattern(size_t n, uint8_t from) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(from + i);
    return bytes;
}

// Runs from 0x10 to 0x2F, while the 20-byte hash below runs from 0x60 to 0x73. They share no byte,
// so a getter that returns the wrong hash cannot pass.
const std::vector<uint8_t> kHash32 = Pattern(32, 0x10);
const std::vector<uint8_t> kHash20 = Pattern(20, 0x60);
// Each of these is a whole AlgorithmIdentifier that holds the object identifier and no parameters,
// not even NULL. Here 0x0C = 12 covers the 06 0A header and ten bytes.
const std::string kGostAlgorithm = "300C060A2A862402010101010201";
const std::string kSha1Algorithm = "300706052B0E03021A";
const std::string kSha256Algorithm = "300B0609608648016503040201";
// Name { CN = "I" } as the name text writes it, and a 20-byte serial 0x85.
const std::string kNameCnI = "300C310A300806035504030C0149";
// Serials cross the interface as 20 bytes, highest first, with zeros in front. 0x85 has its top
// bit set, so as an INTEGER it needs a leading zero byte: 02 02 00 85.
const std::vector<uint8_t> kSerial85 = [] {
    std::vector<uint8_t> serial(20, 0);
    serial[19] = 0x85;
    return serial;
}();

// The day of the week and the milliseconds stay zero. The comparisons below do not depend on them.
SYSTEMTIME Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                uint16_t second) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// ---- Certificate references ----------------------------------------------------

TEST(UACompleteCertRefs, ReferencesWriteTheirHashKindsAndIssuers) {
    test::LiveObjectGuard live;
    auto refs = New<UACompleteCertRefs, IUACompleteCertRefs>(QMK_IID_IUACompleteCertRefs);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3000");
    ASSERT_EQ(refs->AddRefGOST(kHash32.data()), QMK_OK);
    ASSERT_EQ(refs->AddRefSHA1(kHash20.data()), QMK_OK);
    // Algorithm and hash take 14 + 34 = 0x30 bytes, and the enclosing SEQUENCE 0x32. With its
    // header this reference has 52 bytes and the SHA-1 one 24, together the 0x4C of the list.
    const std::string gostRef = "3032" "3030" + kGostAlgorithm + "0420" + ToHex(kHash32);
    const std::string sha1Ref = "3016" "0414" + ToHex(kHash20);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "304C" + gostRef + sha1Ref)
        << "kind 1 as otherHash under GOST 34.311, kind 2 as a bare sha1Hash, no issuerSerial";

    int32_t kind = 0;
    ASSERT_EQ(refs->GetRefHashKind(0, &kind), QMK_OK);
    EXPECT_EQ(kind, QMK_CADES_HASH_GOST);
    ASSERT_EQ(refs->GetRefHashKind(1, &kind), QMK_OK);
    EXPECT_EQ(kind, QMK_CADES_HASH_SHA1);
    EXPECT_EQ(refs->GetRefHashKind(2, &kind), QMK_E_INVALIDARG);

    uint8_t out[64];
    ASSERT_EQ(refs->GetRefGOSTHash(0, out), QMK_OK);
    EXPECT_EQ(ToHex(out, 32), ToHex(kHash32));
    EXPECT_EQ(refs->GetRefGOSTHash(1, out), QMK_E_ENCODING);
    // The getter fills 64 bytes and not 20: the hash, then zeros, which are the 88 hex digits
    // compared below. The caller's buffer must therefore have room for 64 bytes.
    std::fill(out, out + 64, 0xEE);
    ASSERT_EQ(refs->GetRefSHA1Hash(1, out), QMK_OK);
    EXPECT_EQ(ToHex(out, 64), ToHex(kHash20) + std::string(88, '0'));

    // Nothing read without `present`; absent issuerSerial reads as absent.
    qmk_wchar_t issuer[16] = {u'x'};
    uint32_t size = 16;
    EXPECT_EQ(refs->GetRefIssuerSerial(0, nullptr, issuer, &size, nullptr), QMK_OK);
    EXPECT_EQ(issuer[0], u'x');
    int32_t present = -1;
    ASSERT_EQ(refs->GetRefIssuerSerial(0, &present, issuer, &size, nullptr), QMK_OK);
    EXPECT_EQ(present, 0);

    // Adding issuer and serial to an existing reference makes only that one longer. The name takes
    // 14 bytes and the serial 4, so the new part is 30 12, the reference grows from 0x16 to 0x2A
    // and the list from 0x4C to 0x60.
    ASSERT_EQ(refs->SetRefIssuerSerialText(1, u"CN=I", kSerial85.data()), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(refs.Get())),
              "3060" + gostRef + "302A" "0414" + ToHex(kHash20) + "3012" + kNameCnI + "02020085")
        << "the issuer as a Name, the serial as a positive INTEGER";
    uint8_t serial[20];
    // The pass without a text buffer leaves the needed size in the variable, and the next call
    // hands it back as the capacity.
    ASSERT_EQ(refs->GetRefIssuerSerial(1, &present, nullptr, &size, nullptr), QMK_OK);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(refs->GetRefIssuerSerial(1, &present, issuer, &size, serial), QMK_OK);
    EXPECT_EQ(std::u16string(issuer), u"CN=I");
    // The serial comes back in its full 20 bytes, so the sign byte of the INTEGER and the missing
    // leading zeros are not seen by the caller.
    EXPECT_EQ(ToHex(serial, 20), ToHex(kSerial85));

    ASSERT_EQ(refs->RemoveRef(0), QMK_OK);
    // After the first removal the second reference has moved to index 0, so index 1 no longer
    // exists.
    EXPECT_EQ(refs->RemoveRef(1), QMK_E_INVALIDARG);
    ASSERT_EQ(refs->RemoveAll(), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3000");
}

// The second pass of a two-pass text getter takes the size as the capacity
// of the caller's buffer.
TEST(UACompleteCertRefs, IssuerTextBeyondTheGivenSizeIsNotWritten) {
    test::LiveObjectGuard live;
    auto refs = New<UACompleteCertRefs, IUACompleteCertRefs>(QMK_IID_IUACompleteCertRefs);
    ASSERT_EQ(refs->AddRefSHA1(kHash20.data()), QMK_OK);
    ASSERT_EQ(refs->SetRefIssuerSerialText(0, u"O=Org;CN=Name", kSerial85.data()), QMK_OK);
    int32_t present = 0;
    uint32_t needed = 0;
    ASSERT_EQ(refs->GetRefIssuerSerial(0, &present, nullptr, &needed, nullptr), QMK_OK);
    qmk_wchar_t issuer[32];
    std::fill(issuer, issuer + 32, u'#');
    // The text has 13 units and a NUL, far more than 4. A refused call puts the needed size here,
    // so the same variable serves for the second try further down.
    uint32_t size = 4;
    EXPECT_EQ(refs->GetRefIssuerSerial(0, &present, issuer, &size, nullptr), QMK_E_SIZE);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::u16string(issuer, 32), std::u16string(32, u'#')) << "nothing written";
    ASSERT_EQ(refs->GetRefIssuerSerial(0, &present, issuer, &size, nullptr), QMK_OK);
    EXPECT_EQ(std::u16string(issuer), u"O=Org;CN=Name");
}

// References as other writers put them decode, read and write back as they
// came.
TEST(UACompleteCertRefs, DecodedForms) {
    test::LiveObjectGuard live;
    struct Row {
        const char* name;
        std::string der;
        // Reading the kind can fail by itself: a reference under SHA-256 is decoded and written
        // back, but it belongs to neither kind.
        uint32_t kindCode;  // GetRefHashKind
        int32_t kind;
        // Two refusals are kept apart. QMK_E_ENCODING says the hash is not under the GOST
        // identifier; QMK_E_HEADER says it is, but does not have 32 bytes.
        uint32_t gostCode;  // GetRefGOSTHash
        // Null means that the reference has no issuerSerial. An empty text means that there is
        // one, but its GeneralNames holds no name to show, as in the last row, where 3000 stands
        // for the issuer.
        const char16_t* issuer;
    } rows[] = {
        {"otherHash under SHA-1", "3023" "3021" "301F" + kSha1Algorithm + "0414" + ToHex(kHash20),
         QMK_OK, QMK_CADES_HASH_SHA1, QMK_E_ENCODING, nullptr},
        {"GOST identifier with 20 bytes",
         "3028" "3026" "3024" + kGostAlgorithm + "0414" + ToHex(kHash20), QMK_OK,
         QMK_CADES_HASH_GOST, QMK_E_HEADER, nullptr},
        {"another algorithm", "3033" "3031" "302F" + kSha256Algorithm + "0420" + ToHex(kHash32),
         QMK_E_ENCODING, 0, QMK_E_ENCODING, nullptr},
        {"issuer as GeneralNames",
         "302F" "302D" "0414" + ToHex(kHash20) + "3015" "3010" "A40E" + kNameCnI + "020105",
         QMK_OK, QMK_CADES_HASH_SHA1, QMK_E_ENCODING, u"CN=I"},
        {"issuer with issuerUID",
         "3023" "3021" "0414" + ToHex(kHash20) + "3009" "3000" "020105" "03020780", QMK_OK,
         QMK_CADES_HASH_SHA1, QMK_E_ENCODING, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto refs = New<UACompleteCertRefs, IUACompleteCertRefs>(QMK_IID_IUACompleteCertRefs);
        const std::vector<uint8_t> der = FromHex(row.der);
        ASSERT_EQ(DecodeInto(refs.Get(), der), QMK_OK);
        // Written back exactly as read: an otherHash under SHA-1 is not turned into the short form
        // that AddRefSHA1 would write.
        EXPECT_EQ(DerOf(refs.Get()), der);
        int32_t kind = 0;
        EXPECT_EQ(refs->GetRefHashKind(0, &kind), row.kindCode);
        if (row.kindCode == QMK_OK) {
            EXPECT_EQ(kind, row.kind);
        }
        uint8_t out[32];
        EXPECT_EQ(refs->GetRefGOSTHash(0, out), row.gostCode);
        int32_t present = 0;
        // The x in front makes the row with the empty text count, as the getter must overwrite it
        // with a NUL.
        qmk_wchar_t issuer[32] = {u'x'};
        uint32_t size = 32;
        uint8_t serial[20];
        ASSERT_EQ(refs->GetRefIssuerSerial(0, &present, issuer, &size, serial), QMK_OK);
        EXPECT_EQ(present, row.issuer != nullptr ? 1 : 0);
        // The remaining checks read the issuer and serial outputs, which mean something only when
        // an issuerSerial is present.
        if (row.issuer == nullptr) continue;
        EXPECT_EQ(std::u16string(issuer), std::u16string(row.issuer));
        EXPECT_EQ(serial[19], 0x05);
    }
}

TEST(UAOtherCertID, HashKindsAndTheirRefusals) {
    test::LiveObjectGuard live;
    auto id = New<UAOtherCertID, IUAOtherCertID>(QMK_IID_IUAOtherCertID);
    // Tried once on an empty object and again after a valid hash was set. The refusal must neither
    // choose a kind in the first case nor drop the chosen one in the second.
    EXPECT_EQ(id->SetHash(3, kHash20.data(), 20), QMK_E_NOTSUPPORTED);
    int32_t kind = 0;
    EXPECT_EQ(id->GetHash(&kind, nullptr, nullptr), QMK_E_NOVALUE) << "nothing chosen yet";
    ASSERT_EQ(id->SetHash(QMK_CADES_HASH_GOST, kHash32.data(), 32), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(id.Get())), "3032" "3030" + kGostAlgorithm + "0420" + ToHex(kHash32));
    EXPECT_EQ(id->SetHash(3, kHash20.data(), 20), QMK_E_NOTSUPPORTED);
    uint32_t len = 0;
    ASSERT_EQ(id->GetHash(&kind, nullptr, &len), QMK_OK);
    EXPECT_EQ(kind, QMK_CADES_HASH_GOST);
    EXPECT_EQ(len, 32u) << "the refused kind changed nothing";
    uint8_t small[8];
    len = sizeof small;
    EXPECT_EQ(id->GetHash(&kind, small, &len), QMK_E_SIZE) << "the length is the capacity";
    EXPECT_EQ(len, 32u);
}

// ---- Revocation references -----------------------------------------------------

TEST(UACRLOCSPRefs, CrlReferencesAndTheirListMember) {
    test::LiveObjectGuard live;
    auto refs = New<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3000");
    ASSERT_EQ(refs->AddCRLRefSHA1(kHash20.data()), QMK_OK);
    // Five headers wrap the 22-byte hash: the reference 3016, its entry 3018, the list 301A, the
    // member A01C with context tag 0 and the whole 301E. Each length is two more than the one
    // inside it.
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "301EA01C301A30183016" "0414" + ToHex(kHash20));
    int32_t kind = 0;
    ASSERT_EQ(refs->GetCRLRefHashKind(0, &kind), QMK_OK);
    EXPECT_EQ(kind, QMK_CADES_HASH_SHA1);
    uint8_t out[64];
    EXPECT_EQ(refs->GetCRLRefGOSTHash(0, out), QMK_E_ENCODING);
    ASSERT_EQ(refs->RemoveCRLRef(0), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3006A00430023000") << "crlids stays, its list empty";
    // Removing the last reference and removing all of them differ in the encoding. The first
    // leaves the member with an empty list, the second drops the member too.
    ASSERT_EQ(refs->RemoveAllCRLRefs(), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3000");

    // Identifier: issuer, time and number; the issued time is a UTCTime.
    ASSERT_EQ(refs->AddCRLRefGOST(kHash32.data()), QMK_OK);
    const SYSTEMTIME issued = Time(2049, 12, 31, 23, 59, 58);
    // Twenty bytes, highest first, like a serial. 0x10 in the last place but one makes 0x1000,
    // whose top bit is clear, so it is written as 02 02 10 00 with no zero in front.
    std::vector<uint8_t> number(20, 0);
    number[18] = 0x10;
    ASSERT_EQ(refs->SetCRLRefIdentifier(0, u"CN=I", &issued, number.data()), QMK_OK);
    // The name has 14 bytes, the time 15 and the number 4, together 0x21 = 33. 2049 is the last
    // year that two digits can carry in a UTCTime, written as 49.
    const std::string identifier = "3021" + kNameCnI + "170D3439313233313233353935385A" "02021000";
    EXPECT_NE(ToHex(DerOf(refs.Get())).find(identifier), std::string::npos)
        << ToHex(DerOf(refs.Get()));
    int32_t present = 0, hasNumber = 0;
    qmk_wchar_t issuer[16];
    uint32_t size = 16;
    SYSTEMTIME back{};
    uint8_t numberBack[20];
    ASSERT_EQ(refs->GetCRLRefIdentifier(0, &present, issuer, &size, &back, &hasNumber,
                                        numberBack),
              QMK_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(std::u16string(issuer), u"CN=I");
    EXPECT_EQ(back.wYear, 2049);
    EXPECT_EQ(hasNumber, 1);
    EXPECT_EQ(ToHex(numberBack, 20), ToHex(number));
    EXPECT_EQ(refs->GetCRLRefIdentifier(0, &present, nullptr, nullptr, nullptr, nullptr, nullptr),
              QMK_OK)
        << "with no outputs nothing is read";
}

// A time a UTCTime cannot hold is refused and changes nothing: 2050 is
// never written as 50, which reads back as 1950.
TEST(UACRLOCSPRefs, IssuedTimesOutsideUtcYearsAreRefused) {
    test::LiveObjectGuard live;
    auto refs = New<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    ASSERT_EQ(refs->AddCRLRefSHA1(kHash20.data()), QMK_OK);
    const std::vector<uint8_t> before = DerOf(refs.Get());
    // The first two lie one year outside the range on either side. 2100 would be written as 00 and
    // read back as 2000.
    for (uint16_t year : {2050, 1949, 2100}) {
        SCOPED_TRACE(year);
        const SYSTEMTIME issued = Time(year, 1, 2, 3, 4, 5);
        EXPECT_EQ(refs->SetCRLRefIdentifier(0, u"CN=I", &issued, nullptr), QMK_E_INVALIDARG);
        EXPECT_EQ(DerOf(refs.Get()), before);
    }
    // The first year in the range is accepted, and a null number is allowed, since a CRL reference
    // may go without one.
    const SYSTEMTIME ok = Time(1950, 1, 2, 3, 4, 5);
    ASSERT_EQ(refs->SetCRLRefIdentifier(0, u"CN=I", &ok, nullptr), QMK_OK);
    EXPECT_NE(ToHex(DerOf(refs.Get())).find("170D3530303130323033303430355A"), std::string::npos);
}

TEST(UACRLOCSPRefs, HashLengthsOfCrlAndOcspReferences) {
    test::LiveObjectGuard live;
    // A CRL reference under the GOST identifier with 20 bytes: 258; an OCSP
    // reference with a 20-byte hash read as GOST: 259.
    auto refs = New<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    // The lengths are consistent (the hash takes 0x14 = 20 bytes, and the headers around it add up
    // to 0x2E), so the decoder accepts the value. Only the getter, which has to fill 32 bytes,
    // looks at the length of the hash.
    const std::vector<uint8_t> der =
        FromHex("302EA02C302A3028" "3026" "3024" + kGostAlgorithm + "0414" + ToHex(kHash20));
    ASSERT_EQ(DecodeInto(refs.Get(), der), QMK_OK);
    EXPECT_EQ(DerOf(refs.Get()), der);
    uint8_t out[64];
    EXPECT_EQ(refs->GetCRLRefGOSTHash(0, out), QMK_E_HEADER);

    const SYSTEMTIME produced = Time(2024, 1, 2, 3, 4, 5);
    ASSERT_EQ(refs->AddOCSPRefByKeyHash(kHash32.data(), &produced), QMK_OK);
    int32_t kind = -1;
    ASSERT_EQ(refs->GetOCSPRefHashKind(0, &kind), QMK_OK);
    // A missing hash is an answer and not an error: the call succeeds with kind 0, which is
    // neither of the two hash constants.
    EXPECT_EQ(kind, 0) << "no ocspRepHash";
    ASSERT_EQ(refs->SetOCSPRefSHA1Hash(0, kHash20.data()), QMK_OK);
    ASSERT_EQ(refs->GetOCSPRefHashKind(0, &kind), QMK_OK);
    EXPECT_EQ(kind, QMK_CADES_HASH_SHA1);
    EXPECT_EQ(refs->GetOCSPRefGOSTHash(0, out), QMK_E_ENCODING);
    std::fill(out, out + 64, 0xEE);
    // This getter also fills 64 bytes, the hash and then zeros, as the one for certificate
    // references does.
    ASSERT_EQ(refs->GetOCSPRefSHA1Hash(0, out), QMK_OK);
    EXPECT_EQ(ToHex(out, 64), ToHex(kHash20) + std::string(88, '0'));
}

TEST(UACRLOCSPRefs, OcspReferencesByKeyAndByName) {
    test::LiveObjectGuard live;
    auto refs = New<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    const SYSTEMTIME produced = Time(2024, 1, 2, 3, 4, 5);
    ASSERT_EQ(refs->AddOCSPRefByKeyHash(kHash32.data(), &produced), QMK_OK);
    // A2 22 holds the key hash, as choice 2 of the responder id. The time after it is a
    // GeneralizedTime (tag 18) with a four-digit year, unlike the UTCTime in CRL references, so
    // the year limits of those do not come from this form.
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "303FA13D303B30393037" "3035" "A2220420" +
                                            ToHex(kHash32) + "180F32303234303130323033303430355A");
    uint8_t out[64];
    SYSTEMTIME back{};
    ASSERT_EQ(refs->GetOCSPRefResponderKeyHash(0, out, &back), QMK_OK);
    EXPECT_EQ(ToHex(out, 32), ToHex(kHash32));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wSecond, 5);
    // The responder is given by key, but 32 bytes are no SHA-1 hash, so this is the refusal for a
    // wrong length. Asking for a name, just below, is a refusal for the wrong choice and has
    // another code.
    EXPECT_EQ(refs->GetOCSPRefResponderKeyHashSHA1(0, out, &back), QMK_E_HEADER);
    qmk_wchar_t name[2048];
    EXPECT_EQ(refs->GetOCSPRefResponderName(0, name, &back), QMK_E_ENCODING);

    ASSERT_EQ(refs->AddOCSPRefByName(u"CN=I", &produced), QMK_OK);
    int32_t kind = 0;
    ASSERT_EQ(refs->GetOCSPRefResponderKind(1, &kind), QMK_OK);
    EXPECT_EQ(kind, QMK_CADES_RESPONDER_BY_NAME);
    ASSERT_EQ(refs->GetOCSPRefResponderName(1, name, &back), QMK_OK);
    EXPECT_EQ(std::u16string(name), u"CN=I");
    EXPECT_EQ(refs->GetOCSPRefResponderKeyHash(1, out, &back), QMK_E_ENCODING);
    // A1 is the choice by name, wrapped around the 0x0E = 14 bytes of the Name.
    EXPECT_NE(ToHex(DerOf(refs.Get())).find("A10E" + kNameCnI), std::string::npos);

    ASSERT_EQ(refs->RemoveOCSPRef(0), QMK_OK);
    // Here the reference by name is still left. Removing all drops the member with it, so the
    // encoding goes back to an empty SEQUENCE.
    ASSERT_EQ(refs->RemoveAllOCSPRefs(), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3000");
}

// A responder id given as an object is copied under the reference's own
// tag; anything other than a name or an OCTET STRING is refused and the
// references stay as they were (ocspids is not marked present).
TEST(UACRLOCSPRefs, ResponderIdObjects) {
    test::LiveObjectGuard live;
    auto refs = New<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    const SYSTEMTIME produced = Time(2024, 1, 2, 3, 4, 5);
    Ref<asn1::ASN1Integer> integer;
    ASSERT_EQ(structures::MakeObject(&integer), QMK_OK);
    ASSERT_EQ(integer->SetInt(5), QMK_OK);
    // The parameter takes any ASN.1 value, so the kind of responder id has to be found out at run
    // time from the object given.
    EXPECT_EQ(refs->AddOCSPRefByID(static_cast<IASN1Type*>(integer.Get()), &produced), QMK_E_INVALIDARG);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3000");

    Ref<structures::X509Name> name;
    ASSERT_EQ(structures::MakeObject(&name), QMK_OK);
    ASSERT_EQ(name->SetText(u"CN=I"), QMK_OK);
    // Inside the reference the name stands under A1, so using the caller's object itself would
    // change how that object encodes. The check that follows encodes the original again to show
    // that it was left alone.
    ASSERT_EQ(refs->AddOCSPRefByID(name->Value(), &produced), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(name->Value())), kNameCnI) << "the caller's name keeps its tag";
    qmk_wchar_t text[2048];
    SYSTEMTIME back{};
    ASSERT_EQ(refs->GetOCSPRefResponderName(0, text, &back), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"CN=I");
    EXPECT_NE(ToHex(DerOf(refs.Get())).find("A10E" + kNameCnI), std::string::npos);
}

// The responder name getter has no size: it writes at most a text
// buffer's 2,048 units and refuses a longer name with 260.
TEST(UACRLOCSPRefs, ResponderNamesBeyondATextBufferAreRefused) {
    test::LiveObjectGuard live;
    auto refs = New<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    const SYSTEMTIME produced = Time(2024, 1, 2, 3, 4, 5);
    // With the CN= in front this makes 2,103 units. Adding such a name succeeds; the limit belongs
    // to the getter, so a decoded or added reference can hold a name that this getter cannot
    // return.
    const std::u16string longName = u"CN=" + std::u16string(2100, u'a');
    ASSERT_EQ(refs->AddOCSPRefByName(longName.c_str(), &produced), QMK_OK);
    const std::u16string fitting = u"CN=" + std::u16string(2044, u'b');  // 2,047 units and NUL
    ASSERT_EQ(refs->AddOCSPRefByName(fitting.c_str(), &produced), QMK_OK);
    // Longer than the 2,048 units the getter may use, so that writing too much would land in the #
    // marks and be seen.
    std::vector<qmk_wchar_t> name(2100, u'#');
    SYSTEMTIME back{};
    EXPECT_EQ(refs->GetOCSPRefResponderName(0, name.data(), &back), QMK_E_SIZE);
    EXPECT_EQ(std::u16string(name.begin(), name.end()), std::u16string(2100, u'#'));
    ASSERT_EQ(refs->GetOCSPRefResponderName(1, name.data(), &back), QMK_OK);
    EXPECT_EQ(std::u16string(name.data()), fitting);
    EXPECT_EQ(name[2047], 0);
    EXPECT_EQ(name[2048], u'#') << "nothing past 2,048 units";
}

TEST(UAOCSPResponsesID, ResponderChoiceAndTextCapacity) {
    test::LiveObjectGuard live;
    auto id = New<UAOCSPResponsesID, IUAOCSPResponsesID>(QMK_IID_IUAOCSPResponsesID);
    int32_t kind = 0;
    // A new object has no responder id. Reading its kind and encoding it both give QMK_E_NOVALUE,
    // so one of the setters has to be called before the object can be written.
    EXPECT_EQ(id->GetResponderIDKind(&kind), QMK_E_NOVALUE);
    Ref<IASN1Type> type;
    ASSERT_EQ(type.Query(id.Get(), QMK_IID_IASN1Type), QMK_OK);
    uint32_t length = 0;
    EXPECT_EQ(type->Encode(nullptr, &length), QMK_E_NOVALUE) << "no responder id chosen";
    ASSERT_EQ(id->SetResponderName(u"O=Org;CN=Responder"), QMK_OK);
    uint32_t needed = 0;
    ASSERT_EQ(id->GetResponderName(nullptr, &needed), QMK_OK);
    qmk_wchar_t text[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    // The name has 18 units and a NUL. The refused call must leave all eight marks in place and
    // put the same size here that the pass without a buffer reported.
    uint32_t size = 8;
    EXPECT_EQ(id->GetResponderName(text, &size), QMK_E_SIZE);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::u16string(text, 8), u"########");
    uint8_t key[32];
    uint32_t keyLength = 32;
    EXPECT_EQ(id->GetResponderKeyHash(key, &keyLength), QMK_E_ENCODING);
}

// ---- The list of revocation references -----------------------------------------

TEST(UACompleteRevocationRefs, HoldsCrlOcspRefsOnly) {
    test::LiveObjectGuard live;
    auto list = New<UACompleteRevocationRefs, IUACompleteRevocationRefs>(
        QMK_IID_IUACompleteRevocationRefs);
    EXPECT_EQ(ToHex(DerOf(list.Get())), "3000");
    auto refs = New<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    ASSERT_EQ(refs->AddCRLRefSHA1(kHash20.data()), QMK_OK);
    ASSERT_EQ(list->AddCrlOcspRef(refs.Get()), QMK_OK);
    // It answers the same base interface as the right class, so the list can refuse it only by
    // looking at the object. The encoding below has the one reference of 0x20 = 32 bytes and
    // nothing of the refused object.
    auto other = New<UACompleteCertRefs, IUACompleteCertRefs>(QMK_IID_IUACompleteCertRefs);
    EXPECT_EQ(list->AddCrlOcspRef(other.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(ToHex(DerOf(list.Get())), "3020" + ToHex(DerOf(refs.Get())));
    int32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    Ref<IUACRLOCSPRefs> back;
    ASSERT_EQ(list->GetCrlOcspRef(0, back.Out()), QMK_OK);
    // The list keeps a reference to the caller's object and makes no copy, so a later change
    // through either pointer shows in both.
    EXPECT_EQ(back.Get(), refs.Get()) << "the element itself, shared";
    EXPECT_EQ(list->GetCrlOcspRef(1, back.Out()), QMK_E_INVALIDARG);
    ASSERT_EQ(list->RemoveCrlOcspRef(0), QMK_OK);
    EXPECT_EQ(list->RemoveCrlOcspRef(0), QMK_E_INVALIDARG);
    // The list is already empty at this point, and removing all is still a success, unlike
    // removing by index.
    ASSERT_EQ(list->RemoveAll(), QMK_OK);
}

// What a new object of each class adds to the live-object total goes again
// with it; the other-revocation member takes nothing inside.
TEST(CadesReferences, OtherRevocationReferencesHoldNothing) {
    test::LiveObjectGuard live;
    auto refs = New<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    // The member with context tag 2 is accepted when its SEQUENCE is empty, and it is written back
    // as present. Dropping it would change the bytes of a decoded value.
    EXPECT_EQ(DecodeInto(refs.Get(), FromHex("3004A2023000")), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3004A2023000");
    // The same member with an INTEGER inside is refused. The object already holds the value
    // decoded above, so the check after this shows that decoding replaces the old content only
    // once the whole input was accepted.
    EXPECT_EQ(DecodeInto(refs.Get(), FromHex("3007A2053003020101")), QMK_E_ENCODING);
    EXPECT_EQ(ToHex(DerOf(refs.Get())), "3004A2023000") << "a failed decode changes nothing";
}

}  // namespace
}  // namespace qmk::national
