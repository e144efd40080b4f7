// X509CertificateList and X509Revoked against CRLs written by `openssl ca`,
// and the edge cases of the member list: presence of the two lists, the one
// algorithm object, entries kept as bytes, serials and UTCTime bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "asn1/sequence.h"
#include "crl_test_util.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/crl.h"
#include "structures/x509/revoked.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"
#include "x509_test_util.h"

namespace qmk::test {

// Calls of operator new in this test program so far (crl_allocations.cpp).
size_t AllocationCount();

namespace {

using structures::X509Algorithm;
using structures::X509CertificateList;
using structures::X509Revoked;

// The caller owns the reference it gets and gives it back with Release. Tests that also take the
// IASN1Type interface of the list hold a second reference and release both.
IX509CertificateList* NewList() {
    return Make<X509CertificateList, IX509CertificateList>(QMK_IID_IX509CertificateList);
}

// The first call only asks for the length; the second fills a 20-byte buffer in which the serial
// stands right-aligned behind padding. Cutting everything before the last `length` bytes leaves
// the serial itself: for 7FFF the length is 2, so 18 bytes go. It suits serials of up to 20 bytes;
// ViewOf reads wider ones.
std::vector<uint8_t> SerialOf(IX509Revoked* entry) {
    uint32_t length = 0;
    EXPECT_EQ(entry->GetSerialNumber(nullptr, &length, 20), QMK_OK);
    std::vector<uint8_t> serial(20);
    EXPECT_EQ(entry->GetSerialNumber(serial.data(), &length, 20), QMK_OK);
    serial.erase(serial.begin(), serial.end() - length);
    return serial;
}

// Asks for the size with a null buffer, then reads into one of exactly that size. What comes back
// is the content of the extnValue OCTET STRING, itself a DER element, so callers compare it with
// its tag and length included.
std::vector<uint8_t> ValueOf(IX509Extension* extension) {
    uint32_t length = 0;
    EXPECT_EQ(extension->GetValue(nullptr, &length), QMK_OK);
    std::vector<uint8_t> value(length);
    EXPECT_EQ(extension->GetValue(value.data(), &length), QMK_OK);
    return value;
}

// `size` goes in as the capacity of `oid`. The text is copied into the returned string, and the
// algorithm object is released before that, so nothing of it outlives the call.
std::string SignatureOid(IX509CertificateList* list) {
    IX509Algorithm* algorithm = nullptr;
    EXPECT_EQ(list->GetSignatureAlgorithm(&algorithm), QMK_OK);
    char oid[64];
    int32_t size = sizeof oid;
    EXPECT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
    algorithm->Release();
    return oid;
}

// A failing ASSERT here leaves only this helper, not the calling test, which then goes on with
// whatever algorithm the list had.
void SetAlgorithm(IX509CertificateList* list, const char* oid) {
    auto* algorithm = Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    ASSERT_EQ(algorithm->SetAlgorithmOID(oid), QMK_OK);
    ASSERT_EQ(list->SetSignatureAlgorithm(algorithm), QMK_OK);
    algorithm->Release();
}

// The bytes a signature would be computed over: the whole TBSCertList element, header included,
// which is why tests compare it with FirstInner of the full encoding.
std::vector<uint8_t> TbsOf(IX509CertificateList* list) {
    uint32_t length = 0;
    EXPECT_EQ(list->EncodeTBSCertList(nullptr, &length), QMK_OK);
    std::vector<uint8_t> tbs(length);
    EXPECT_EQ(list->EncodeTBSCertList(tbs.data(), &length), QMK_OK);
    return tbs;
}

// Number of elements inside the first element of `der`'s outer SEQUENCE.
size_t TbsFieldCount(const std::vector<uint8_t>& der) {
    // FirstInner gives the TBSCertList with its own header, so the count below covers the fields
    // of the TBSCertList and not the three parts of the CertificateList around it.
    std::vector<uint8_t> tbs = FirstInner(der);
    Element outer, item;
    if (!ParseElement(tbs, 0, &outer)) return 0;
    size_t count = 0;
    // Starts behind the outer header and steps over whole elements, so nested elements are not
    // counted: a revokedCertificates list adds one, however many entries it has. An element that
    // does not parse turns the result into 0, which no caller expects as a count.
    for (size_t at = outer.header; at < tbs.size(); at += item.Size(), ++count) {
        if (!ParseElement(tbs, at, &item)) return 0;
    }
    return count;
}

// `name` serves both as the suffix of the test name and as the name of the CA's directory, so it
// has to be unique among the rows and made of characters that googletest allows in a test name.
struct CaseRow {
    const char* name;
    CaKey key;
    const char* signatureOid;
};

class OpensslCrlTest : public ::testing::TestWithParam<CaseRow> {};

// Every field and entry reads back as `openssl crl -text` prints it, and the
// list encodes back to the file byte for byte.
TEST_P(OpensslCrlTest, DecodesFieldsEntriesAndReencodesExactly) {
    LiveObjectGuard guard;
    OpensslCrl crl;
    ASSERT_TRUE(MakeOpensslCrl(GetParam().name, GetParam().key, true, kCrlIndex, &crl));

    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    ASSERT_EQ(DecodeAll(type, crl.der), QMK_OK);
    // Byte equality is the strong check here; the getters below then show that the fields were
    // also understood and not merely carried along.
    EXPECT_EQ(EncodeOf(type), crl.der);
    EXPECT_EQ(TbsOf(list), FirstInner(crl.der));

    int32_t version = -1;
    EXPECT_EQ(list->GetVersion(&version), QMK_OK);
    // The encoded version is one less than the version it names, so a version 2 list holds the
    // value 1.
    EXPECT_EQ(version, 1);
    EXPECT_EQ(SignatureOid(list), GetParam().signatureOid);

    uint32_t size = 0;
    ASSERT_EQ(list->GetIssuerText(nullptr, &size), QMK_OK);
    std::u16string issuer(size, u'\0');
    ASSERT_EQ(list->GetIssuerText(issuer.data(), &size), QMK_OK);
    // Searching for the parts, rather than comparing the whole text, leaves open the order and the
    // separators of the name and whether `size` counts a terminator.
    EXPECT_NE(issuer.find(u"CN=CRL Test CA"), std::u16string::npos);
    EXPECT_NE(issuer.find(u"O=QMK Test"), std::u16string::npos);
    EXPECT_NE(issuer.find(u"C=UA"), std::u16string::npos);

    SYSTEMTIME expected{}, got{};
    // `at(0)` throws when openssl's text lacks the label, so a changed text format fails the test
    // instead of reading past the vector.
    ASSERT_TRUE(ParseOpensslTime(TextValues(crl.text, "Last Update:").at(0), &expected));
    ASSERT_EQ(list->GetThisUpdate(&got), QMK_OK);
    // Compared through TimeText because ParseOpensslTime leaves the day of week at 0, while the
    // list may fill it in; a comparison of the whole structures would differ there.
    EXPECT_EQ(TimeText(got), TimeText(expected));
    ASSERT_TRUE(ParseOpensslTime(TextValues(crl.text, "Next Update:").at(0), &expected));
    int32_t present = 0;
    EXPECT_EQ(list->HasNextUpdate(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(list->GetNextUpdate(&got), QMK_OK);
    EXPECT_EQ(TimeText(got), TimeText(expected));

    // CRL extensions: the authority key identifier and the number 4096.
    int32_t count = 0;
    EXPECT_EQ(list->GetExtensionCount(&count), QMK_OK);
    // Two, because MakeOpensslCrl with `v2` set asks for the authority key identifier in its
    // configuration and gives a crlnumber file, from which openssl adds the CRL number.
    EXPECT_EQ(count, 2);
    int32_t index = -1;
    EXPECT_EQ(list->FindExtension("2.5.29.20", &index), QMK_OK);
    IX509Extension* number = nullptr;
    ASSERT_EQ(list->GetExtension(index, &number), QMK_OK);
    // The crlnumber file holds the hex text 1000, which is 4096 in decimal as openssl prints it
    // and 02 02 10 00 as a DER INTEGER.
    EXPECT_EQ(TextValues(crl.text, "X509v3 CRL Number:", true).at(0), "4096");
    EXPECT_EQ(ValueOf(number), FromHex("02021000"));
    number->Release();
    IX509Extension* keyId = nullptr;
    ASSERT_EQ(list->GetExtensionByOID("2.5.29.35", &keyId), QMK_OK);
    std::string keyIdText = TextValues(crl.text, "Authority Key Identifier:", true).at(0);
    keyIdText.erase(std::remove(keyIdText.begin(), keyIdText.end(), ':'), keyIdText.end());
    // The value is a SEQUENCE around a context-tagged key identifier. Dropping 8 hex digits
    // removes the two headers of two bytes each and leaves the identifier alone, which the text
    // shows with colons between its bytes; these were erased above.
    EXPECT_EQ(ToHex(ValueOf(keyId)).substr(8), keyIdText);
    keyId->Release();

    // Entries, in the order openssl wrote them.
    std::vector<std::string> serials = TextValues(crl.text, "Serial Number:");
    std::vector<std::string> dates = TextValues(crl.text, "Revocation Date:");
    ASSERT_EQ(list->GetRevokedCount(&count), QMK_OK);
    // Has to be an ASSERT: the loop below indexes `serials` and `dates` by the list's own count.
    // Position i of the text is matched with entry i of the list, so the order of the rows in
    // kCrlIndex plays no part.
    ASSERT_EQ(static_cast<size_t>(count), serials.size());
    ASSERT_EQ(serials.size(), 4u);
    std::vector<std::string> reasons = TextValues(crl.text, "CRL Reason Code:", true);
    std::vector<std::string> invalidity = TextValues(crl.text, "Invalidity Date:", true);
    // A cursor of its own for the reasons, since the entry with serial 7FFF has none. The text
    // gives three reasons for four entries, so the entry index would run ahead of them.
    size_t reasonAt = 0;
    for (int32_t i = 0; i < count; ++i) {
        IX509Revoked* entry = nullptr;
        ASSERT_EQ(list->GetRevoked(i, &entry), QMK_OK);
        EXPECT_EQ(ToHex(SerialOf(entry)), serials[i]);
        ASSERT_TRUE(ParseOpensslTime(dates[i], &expected));
        ASSERT_EQ(entry->GetRevocationDate(&got), QMK_OK);
        EXPECT_EQ(TimeText(got), TimeText(expected));

        int32_t extensions = 0;
        EXPECT_EQ(entry->GetExtensionCount(&extensions), QMK_OK);
        int32_t at = -1;
        if (entry->FindExtension("2.5.29.21", &at) == QMK_OK) {
            IX509Extension* reason = nullptr;
            ASSERT_EQ(entry->GetExtension(at, &reason), QMK_OK);
            std::vector<uint8_t> value = ValueOf(reason);
            // The value is an ENUMERATED of one content byte, 0A 01 and the code. Code 1 picks
            // "Key Compromise" and code 4 "Superseded" from the names, which stand in the order of
            // the codes.
            ASSERT_EQ(value.size(), 3u);
            const char* names[] = {"Unspecified", "Key Compromise", "CA Compromise",
                                   "Affiliation Changed", "Superseded"};
            // Keeps the lookup in `names` within its five elements, should a row with a higher
            // reason code be added to kCrlIndex.
            ASSERT_LT(value[2], 5);
            EXPECT_EQ(reasons.at(reasonAt++), names[value[2]]);
            reason->Release();
        }
        // The keyTime row of kCrlIndex gives its entry two extensions, the reason code and the
        // invalidity date. The latter is a GeneralizedTime, tag 18 and length 0F, followed by the
        // ASCII text 20231231101112Z.
        if (serials[i] == "80A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3") {
            EXPECT_EQ(extensions, 2);
            IX509Extension* date = nullptr;
            ASSERT_EQ(entry->GetExtensionByOID("2.5.29.24", &date), QMK_OK);
            EXPECT_EQ(invalidity.at(0), "Dec 31 10:11:12 2023 GMT");
            EXPECT_EQ(ValueOf(date), FromHex("180F32303233313233313130313131325A"));
            date->Release();
        }
        if (serials[i] == "7FFF") {
            EXPECT_EQ(extensions, 0);
            // An entry without any extensions answers a search with QMK_E_ABSENT, the same code
            // the `if` above takes to mean that this entry simply has no reason.
            EXPECT_EQ(entry->FindExtension("2.5.29.21", &at), QMK_E_ABSENT);
        }
        entry->Release();
    }
    // Shows that the cursor reached the end: a reason that openssl printed but that no entry of
    // the list yielded would leave `reasonAt` short.
    EXPECT_EQ(reasonAt, reasons.size());
    type->Release();
    list->Release();
}

// The OIDs are sha256WithRSAEncryption and ecdsa-with-SHA256. They follow from `default_md =
// sha256` in the CA configuration together with the type of the key.
INSTANTIATE_TEST_SUITE_P(Issuers, OpensslCrlTest,
                         ::testing::Values(CaseRow{"rsa", CaKey::kRsa, "1.2.840.113549.1.1.11"},
                                           CaseRow{"ec", CaKey::kEc, "1.2.840.10045.4.3.2"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A version 1 list carries no version field in its TBSCertList. Such a list is answered with
// QMK_E_ENCODING, even though openssl reads it without complaint.
TEST(CrlStructure, VersionOneListIsRefused) {
    LiveObjectGuard guard;
    OpensslCrl crl;
    ASSERT_TRUE(MakeOpensslCrl("v1", CaKey::kEc, false, kCrlIndexV1, &crl));
    // Checks the premise first: had openssl written a version 2 list here, the refusal below would
    // have some other cause and the test would prove nothing about the version.
    ASSERT_NE(crl.text.find("Version 1 (0x0)"), std::string::npos) << crl.text;
    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    EXPECT_EQ(DecodeAll(type, crl.der), QMK_E_ENCODING);
    type->Release();
    list->Release();
}

// A new list encodes version 1 and leaves out nextUpdate and both lists;
// revokedCertificates appears with an entry and goes with the last one.
TEST(CrlStructure, OptionalFieldsFollowPresence) {
    LiveObjectGuard guard;
    IX509CertificateList* list = NewList();
    SetAlgorithm(list, "1.2.840.113549.1.1.11");
    std::vector<uint8_t> fresh = DerOf(list);
    EXPECT_EQ(TbsFieldCount(fresh), 4u);  // version, signature, issuer, thisUpdate
    std::vector<uint8_t> tbs = FirstInner(fresh);
    ASSERT_GE(tbs.size(), 5u);
    // Skips the tag and the single length byte of the TBSCertList, which is short enough for that
    // here, and so lands on its first field, the INTEGER 1.
    EXPECT_EQ(std::vector<uint8_t>(tbs.begin() + 2, tbs.begin() + 5), FromHex("020101"));

    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    const uint8_t one = 1;
    // Only the serial is set; the entry encodes with the date it was constructed with, so a date
    // is not needed before it is added.
    ASSERT_EQ(entry->SetSerialNumber(&one, 1), QMK_OK);
    ASSERT_EQ(list->AddRevoked(entry), QMK_OK);
    std::vector<uint8_t> entryDer = DerOf(entry);
    std::vector<uint8_t> withEntry = DerOf(list);
    // One field more than the fresh list, because the new SEQUENCE counts once. The entry stands
    // inside it with exactly the bytes it encodes to on its own.
    EXPECT_EQ(TbsFieldCount(withEntry), 5u);
    EXPECT_TRUE(Contains(withEntry, entryDer));

    // A copy was stored: changing the entry later does not reach the list.
    const uint8_t two = 2;
    ASSERT_EQ(entry->SetSerialNumber(&two, 1), QMK_OK);
    EXPECT_EQ(DerOf(list), withEntry);

    ASSERT_EQ(list->RemoveRevoked(0), QMK_OK);
    // Equality with the first encoding shows that the field is gone altogether, not left behind as
    // an empty SEQUENCE, which would add two bytes.
    EXPECT_EQ(DerOf(list), fresh);
    // With no entries left, index 0 is out of range and is refused instead of being ignored.
    EXPECT_EQ(list->RemoveRevoked(0), QMK_E_INVALIDARG);
    entry->Release();
    list->Release();
}

// Starts from a CRL that openssl wrote from an empty index, in which revokedCertificates is
// absent, and checks that a decoded list can be edited like a new one.
TEST(CrlStructure, DecodedListTakesNewEntriesAndExtensions) {
    LiveObjectGuard guard;
    OpensslCrl crl;
    ASSERT_TRUE(MakeOpensslCrl("noentries", CaKey::kEc, true, "", &crl));
    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    ASSERT_EQ(DecodeAll(type, crl.der), QMK_OK);
    EXPECT_EQ(EncodeOf(type), crl.der);
    int32_t count = -1;
    EXPECT_EQ(list->GetRevokedCount(&count), QMK_OK);
    // The absent field reads as a list of zero entries and not as an error.
    EXPECT_EQ(count, 0);

    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    const uint8_t serial[] = {0x12, 0x34};
    ASSERT_EQ(entry->SetSerialNumber(serial, 2), QMK_OK);
    ASSERT_EQ(list->InsertRevoked(entry, 0), QMK_OK);
    // Insert positions run from 0 up to the count, so that inserting at the count appends. With
    // one entry in the list, 1 would still be allowed and 2 is not. The next call puts the same
    // entry in a second time, and the list does not refuse the duplicate.
    EXPECT_EQ(list->InsertRevoked(entry, 2), QMK_E_INVALIDARG);
    ASSERT_EQ(list->InsertRevoked(entry, 0), QMK_OK);
    std::vector<uint8_t> der = EncodeOf(type);
    EXPECT_TRUE(Contains(der, DerOf(entry)));
    // Both entries share the one revokedCertificates field, hence a single field more than in
    // openssl's list.
    EXPECT_EQ(TbsFieldCount(der), TbsFieldCount(crl.der) + 1);

    // Decoding again drops what was added.
    ASSERT_EQ(DecodeAll(type, crl.der), QMK_OK);
    EXPECT_EQ(list->GetRevokedCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(list->RemoveAllExtensions(), QMK_OK);
    // Removing the extensions takes the whole crlExtensions field away, hence one field fewer, and
    // not a field with an empty list.
    EXPECT_EQ(TbsFieldCount(EncodeOf(type)), TbsFieldCount(crl.der) - 1);
    entry->Release();
    type->Release();
    list->Release();
}

// The list hands out a fresh object per call, made from the entry it stores. A host that edits
// such an object edits its own copy, and has to insert it again to change the list.
TEST(CrlStructure, EntriesAreNewObjectsEachTime) {
    LiveObjectGuard guard;
    IX509CertificateList* list = NewList();
    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    const uint8_t seven = 7;
    ASSERT_EQ(entry->SetSerialNumber(&seven, 1), QMK_OK);
    ASSERT_EQ(list->AddRevoked(entry), QMK_OK);
    IX509Revoked* first = nullptr;
    IX509Revoked* second = nullptr;
    ASSERT_EQ(list->GetRevoked(0, &first), QMK_OK);
    ASSERT_EQ(list->GetRevoked(0, &second), QMK_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(DerOf(first), DerOf(second));
    const uint8_t nine = 9;
    ASSERT_EQ(first->SetSerialNumber(&nine, 1), QMK_OK);
    IX509Revoked* third = nullptr;
    ASSERT_EQ(list->GetRevoked(0, &third), QMK_OK);
    // `third` is made after `first` was changed, so its equality with the untouched `second` shows
    // that the change did not travel back into the list.
    EXPECT_EQ(DerOf(third), DerOf(second));
    third->Release();
    // `third` still holds the address released just above, so the null seen afterwards shows that
    // the failing call cleared the pointer itself.
    EXPECT_EQ(list->GetRevoked(1, &third), QMK_E_INVALIDARG);
    EXPECT_EQ(third, nullptr);
    first->Release();
    second->Release();
    entry->Release();
    list->Release();
}

// The algorithm is set once on the list and has to come out twice in the encoding, within the
// TBSCertList and again behind it.
TEST(CrlStructure, OneAlgorithmObjectStandsInBothFields) {
    LiveObjectGuard guard;
    IX509CertificateList* list = NewList();
    SetAlgorithm(list, "1.2.840.113549.1.1.5");
    std::vector<uint8_t> sha1 = FromHex("06092A864886F70D010105");
    std::vector<uint8_t> der = DerOf(list);
    EXPECT_TRUE(Contains(FirstInner(der), sha1));
    // Cuts off the TBSCertList, so that the match below can only come from the outer
    // signatureAlgorithm. The 4 covers an outer header of up to four bytes. With a header of two
    // bytes the cut lands two bytes further on, past the header of the algorithm's SEQUENCE and
    // right at the OID.
    std::vector<uint8_t> tail(der.begin() + static_cast<long>(FirstInner(der).size()) + 4,
                              der.end());
    EXPECT_TRUE(Contains(tail, sha1));
    EXPECT_EQ(SignatureOid(list), "1.2.840.113549.1.1.5");
    list->Release();
}

// A list whose two algorithm fields differ could not be written back as it
// was read, so its signature could not be checked over its own bytes.
TEST(CrlStructure, DifferingAlgorithmFieldsAreRefused) {
    LiveObjectGuard guard;
    OpensslCrl crl;
    ASSERT_TRUE(MakeOpensslCrl("mismatch", CaKey::kRsa, true, kCrlIndex, &crl));
    std::vector<uint8_t> sha256 = FromHex("06092A864886F70D01010B");
    // The last occurrence is the outer signatureAlgorithm: make it SHA-1.
    auto at = std::find_end(crl.der.begin(), crl.der.end(), sha256.begin(), sha256.end());
    ASSERT_NE(at, crl.der.end());
    // Index 10 is the last of the OID's 11 bytes, here 0B. Overwriting it changes no length, so
    // the list still parses as DER throughout and only the disagreement of the two fields is left
    // to refuse.
    at[10] = 0x05;
    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    EXPECT_EQ(DecodeAll(type, crl.der), QMK_E_ENCODING);
    type->Release();
    list->Release();
}

// A value that is no entry still joins the list through InsertRevoked and
// shows when it is asked for; in decoded bytes it is refused at once.
TEST(CrlStructure, EntriesAreCheckedWholeWhenDecodedAndWhenAskedFor) {
    LiveObjectGuard guard;
    IX509CertificateList* list = NewList();
    SetAlgorithm(list, "1.2.840.113549.1.1.11");
    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    const uint8_t seven = 7;
    ASSERT_EQ(entry->SetSerialNumber(&seven, 1), QMK_OK);
    ASSERT_EQ(list->AddRevoked(entry), QMK_OK);
    std::vector<uint8_t> der = DerOf(list);
    std::vector<uint8_t> entryDer = DerOf(entry);
    // Finds where the entry stands in the encoded list. Its first byte is the tag and the next one
    // its length, and the two damaged copies below change one of them each.
    auto at = std::search(der.begin(), der.end(), entryDer.begin(), entryDer.end());
    ASSERT_NE(at, der.end());

    // An INTEGER in place of the entry's SEQUENCE does not decode, and the
    // list stays as it was...
    std::vector<uint8_t> foreign = der;
    foreign[static_cast<size_t>(at - der.begin())] = 0x02;
    IASN1Type* type = TypeOf(list);
    // The good bytes go in first, so that there is a known value which the failed decode must
    // leave in place.
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);
    EXPECT_EQ(DecodeAll(type, foreign), QMK_E_ENCODING);
    EXPECT_EQ(EncodeOf(type), der);
    int32_t count = 0;
    EXPECT_EQ(list->GetRevokedCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);

    // ...nor an entry whose length runs past the list.
    std::vector<uint8_t> truncated = der;
    // Raises the entry's one-byte length by one. The entry is the only one in its list, so the
    // claimed end lies one byte past the list's end.
    truncated[static_cast<size_t>(at - der.begin()) + 1] += 1;
    EXPECT_EQ(DecodeAll(type, truncated), QMK_E_ENCODING);

    // Inserted, the INTEGER is kept and refused when asked for.
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);
    asn1::ASN1Integer* integer = NewInteger(5);
    // InsertRevoked takes an element without looking at what it is, which makes GetRevoked the
    // place where a wrong one is noticed. Code that inserts anything but an X509Revoked gets no
    // error at the time.
    ASSERT_EQ(list->InsertRevoked(asn1::TypeOf(integer), 0), QMK_OK);
    IX509Revoked* bad = nullptr;
    EXPECT_EQ(list->GetRevoked(0, &bad), QMK_E_ENCODING);
    EXPECT_EQ(bad, nullptr);
    // The INTEGER at index 0 pushed the real entry to index 1, where it still reads normally: one
    // bad element does not spoil its neighbours.
    ASSERT_EQ(list->GetRevoked(1, &bad), QMK_OK);
    EXPECT_EQ(DerOf(bad), entryDer);
    bad->Release();
    integer->Release();
    type->Release();
    entry->Release();
    list->Release();
}

// Macros and not constants, so that the preprocessor can place them between the hex literals of
// the rows, which the compiler then joins into one string. Here the tag 17 and the length 0D come
// before 13 ASCII characters, 15 bytes in all.
#define QMK_DATE "170D3234303130313132303030305A"  // UTCTime 240101120000Z
#define QMK_REASON "300A0603551D1504030A0101"       // reasonCode keyCompromise

// `content` leaves out the entry's own header, because the test wraps it with Tlv under `id`. A
// row thus states only the inner lengths by hand, and the outer length is right even where an
// inner one is wrong on purpose.
struct EntryRow {
    const char* name;
    uint8_t id;           // the entry's identifier
    const char* content;  // the entry's content, hex
    bool decodes;         // as an X509Revoked
};

class CrlEntryCheckTest : public ::testing::TestWithParam<EntryRow> {};

// A list decodes exactly when each of its entries decodes as an X509Revoked
// (the entry checked stands second, after a plain one).
TEST_P(CrlEntryCheckTest, ListDecodesIffEveryEntryDoes) {
    LiveObjectGuard guard;
    // Shared by all rows that run in one process, so openssl makes the CA only once.
    // MakeOpensslCrl fills `der` last, so after a failure it is still empty and the next row tries
    // again.
    static OpensslCrl base;
    if (base.der.empty()) {
        ASSERT_TRUE(MakeOpensslCrl("entrycheck", CaKey::kEc, true, "", &base));
    }
    const EntryRow& row = GetParam();
    const std::vector<uint8_t> plain = Tlv(0x30, FromHex("020101" QMK_DATE));
    const std::vector<uint8_t> entry = Tlv(row.id, FromHex(row.content));

    auto* revoked = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    IASN1Type* entryType = TypeOf(revoked);
    // The same verdict is taken twice, from the entry decoded alone and from the list below. This
    // ties the check the list makes to the decoder of X509Revoked, so a rule changed in one of
    // them alone makes a row fail.
    EXPECT_EQ(DecodeAll(entryType, entry) == QMK_OK, row.decodes);
    entryType->Release();
    revoked->Release();

    // WithRevokedList puts the list behind five fields, so the base CRL needs its nextUpdate. The
    // plain entry comes first to show that the check goes on past an entry that passes.
    const std::vector<uint8_t> der = WithRevokedList(base.der, {plain, entry});
    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    ASSERT_EQ(DecodeAll(type, der), row.decodes ? QMK_OK : QMK_E_ENCODING);
    if (row.decodes) {
        EXPECT_EQ(EncodeOf(type), der);
        IX509Revoked* got = nullptr;
        // Decoding accepted the entry, so handing it out must work too; index 1 is the row's
        // entry, behind the plain one.
        ASSERT_EQ(list->GetRevoked(1, &got), QMK_OK);
        got->Release();
    }
    type->Release();
    list->Release();
}

// The accepted rows show where the decoder is looser than DER: a critical flag written out as
// FALSE, a length in long form, an empty extension list, and serials that are negative or 21
// octets wide. It stays strict on a BOOLEAN other than 00 or FF, on a padded OID arc and on order.
// The rows with overrunning lengths each claim more than is there: serial_runs_past_entry
// announces 20 octets (14) where 16 follow.
INSTANTIATE_TEST_SUITE_P(
    Rows, CrlEntryCheckTest,
    ::testing::Values(
        EntryRow{"plain", 0x30, "020105" QMK_DATE, true},
        EntryRow{"reason_code", 0x30, "020105" QMK_DATE "300C" QMK_REASON, true},
        EntryRow{"explicit_false", 0x30, "020105" QMK_DATE "300F300D0603551D1501010004030A0101",
                 true},
        EntryRow{"critical_true", 0x30, "020105" QMK_DATE "300F300D0603551D150101FF04030A0101",
                 true},
        EntryRow{"empty_extension_list", 0x30, "020105" QMK_DATE "3000", true},
        EntryRow{"negative_serial", 0x30, "0201FF" QMK_DATE, true},
        EntryRow{"wide_serial", 0x30, "0215010203040506070809101112131415161718192021" QMK_DATE,
                 true},
        EntryRow{"long_form_length", 0x30, "02810105" QMK_DATE, true},
        EntryRow{"entry_is_integer", 0x02, "05", false},
        EntryRow{"primitive_sequence", 0x10, "020105" QMK_DATE, false},
        EntryRow{"empty_entry", 0x30, "", false},
        EntryRow{"empty_serial", 0x30, "0200" QMK_DATE, false},
        EntryRow{"constructed_serial", 0x30, "2203020105" QMK_DATE, false},
        EntryRow{"no_date", 0x30, "020105", false},
        EntryRow{"serial_runs_past_entry", 0x30, "021405" QMK_DATE, false},
        EntryRow{"date_runs_past_entry", 0x30, "020105170E3234303130313132303030305A", false},
        EntryRow{"extensions_run_past_entry", 0x30, "020105" QMK_DATE "300D" QMK_REASON, false},
        EntryRow{"extension_runs_past_list", 0x30, "020105" QMK_DATE "300C300B0603551D1504030A0101",
                 false},
        EntryRow{"date_before_serial", 0x30, QMK_DATE "020105", false},
        EntryRow{"generalized_time", 0x30, "020105180F32303234303130313132303030305A", false},
        EntryRow{"date_without_z", 0x30, "020105170D32343031303131323030303030", false},
        EntryRow{"date_with_letter", 0x30, "020105170D32344F3130313132303030305A", false},
        EntryRow{"element_after_extensions", 0x30, "020105" QMK_DATE "30000500", false},
        EntryRow{"extensions_as_set", 0x30, "020105" QMK_DATE "3100", false},
        EntryRow{"extension_not_sequence", 0x30, "020105" QMK_DATE "30020500", false},
        EntryRow{"empty_oid", 0x30, "020105" QMK_DATE "300930070600" "04030A0101", false},
        EntryRow{"padded_oid_arc", 0x30, "020105" QMK_DATE "300D300B060455801D1504030A0101",
                 false},
        EntryRow{"no_extn_value", 0x30, "020105" QMK_DATE "300730050603551D15", false},
        EntryRow{"critical_not_der", 0x30, "020105" QMK_DATE "300F300D0603551D1501010504030A0101",
                 false},
        EntryRow{"critical_after_value", 0x30,
                 "020105" QMK_DATE "300F300D0603551D1504030A0101010100", false},
        EntryRow{"constructed_extn_value", 0x30, "020105" QMK_DATE "300C300A0603551D152403040101",
                 false},
        EntryRow{"element_after_extn_value", 0x30,
                 "020105" QMK_DATE "300E300C0603551D1504030A01010500", false}),
    [](const auto& row) { return std::string(row.param.name); });

// An entry handed out by a decoded list reads its bytes in the list's copy:
// it writes them back as they stand (a long-form length included) while it
// is unchanged, also once the list is gone, and a change to it stays its
// own.
TEST(CrlStructure, EntryOfADecodedListKeepsItsBytesAndChangesAlone) {
    LiveObjectGuard guard;
    OpensslCrl crl;
    ASSERT_TRUE(MakeOpensslCrl("keptentry", CaKey::kEc, true, "", &crl));
    const std::vector<uint8_t> plain = Tlv(0x30, FromHex("020101" QMK_DATE));
    // The serial 5 is written as 02 81 01 05, with a length octet more than DER needs. Writing the
    // entry afresh would shorten it, so the extra octet tells kept bytes from new ones.
    const std::vector<uint8_t> longForm = Tlv(0x30, FromHex("02810105" QMK_DATE "300C" QMK_REASON));
    const std::vector<uint8_t> der = WithRevokedList(crl.der, {plain, longForm});
    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);

    IX509Revoked* got = nullptr;
    ASSERT_EQ(list->GetRevoked(1, &got), QMK_OK);
    EXPECT_EQ(DerOf(got), longForm);
    EXPECT_EQ(SerialOf(got), std::vector<uint8_t>{5});
    // A change anywhere else moves the change epoch: the entry is unchanged.
    auto* other = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    const uint8_t seven = 7;
    ASSERT_EQ(other->SetSerialNumber(&seven, 1), QMK_OK);
    // Encoding an unchanged entry must return its original bytes even though some other object was
    // modified in between. A stale check that took any change anywhere as its own would rewrite
    // the serial in short form here.
    EXPECT_EQ(DerOf(got), longForm);

    // Changed, the entry is written afresh; the list and its next entry
    // object keep the bytes as they came.
    const uint8_t nine = 9;
    ASSERT_EQ(got->SetSerialNumber(&nine, 1), QMK_OK);
    // The long form is gone along with the old serial: the length 81 01 became 01, and the entry
    // is one byte shorter. The date and the extension come out with the same bytes as before.
    EXPECT_EQ(DerOf(got), Tlv(0x30, FromHex("020109" QMK_DATE "300C" QMK_REASON)));
    EXPECT_EQ(EncodeOf(type), der);
    IX509Revoked* again = nullptr;
    ASSERT_EQ(list->GetRevoked(1, &again), QMK_OK);
    EXPECT_EQ(DerOf(again), longForm);

    // The list released, its entries still stand on the bytes they read.
    type->Release();
    list->Release();
    EXPECT_EQ(DerOf(again), longForm);
    EXPECT_EQ(SerialOf(again), std::vector<uint8_t>{5});
    again->Release();
    got->Release();
    other->Release();
}

#define QMK_INVALIDITY "30180603551D180411180F32303233313233313130313131325A"  // invalidityDate

// `list` is the whole crlEntryExtensions field with its own header, while `extensions` gives the
// elements expected inside it, in order. Length forms in either may differ from DER, and the test
// wants them back unchanged.
struct EntryExtensionsRow {
    const char* name;
    const char* list;  // the entry's crlEntryExtensions, hex
    std::vector<const char*> extensions;  // each extension element, hex
};

class CrlEntryExtensionsTest : public ::testing::TestWithParam<EntryExtensionsRow> {};

// An entry handed out by a decoded list holds its extensions as they came,
// in every length form: each reads back as its own element, the entry and
// the list write back their bytes, and the entry changed through its serial
// or its extension list is written afresh without the list changing.
TEST_P(CrlEntryExtensionsTest, EntryHoldsItsExtensionsAsTheyCame) {
    LiveObjectGuard guard;
    static OpensslCrl base;
    if (base.der.empty()) {
        ASSERT_TRUE(MakeOpensslCrl("entryextensions", CaKey::kEc, true, "", &base));
    }
    const EntryExtensionsRow& row = GetParam();
    const std::vector<uint8_t> plain = Tlv(0x30, FromHex("020101" QMK_DATE));
    const std::string content = std::string("020105" QMK_DATE) + row.list;
    const std::vector<uint8_t> entry = Tlv(0x30, FromHex(content.c_str()));
    const std::vector<uint8_t> der = WithRevokedList(base.der, {plain, entry});
    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);

    // Twice: the second entry object reads the same bytes again.
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass takes a new object from the list. The first is then changed through its serial
        // and the second through its extensions, so neither change can hide the effect of the
        // other.
        IX509Revoked* got = nullptr;
        ASSERT_EQ(list->GetRevoked(1, &got), QMK_OK);
        EXPECT_EQ(DerOf(got), entry);
        int32_t count = -1;
        ASSERT_EQ(got->GetExtensionCount(&count), QMK_OK);
        ASSERT_EQ(count, static_cast<int32_t>(row.extensions.size()));
        for (int32_t i = 0; i < count; ++i) {
            IX509Extension* extension = nullptr;
            ASSERT_EQ(got->GetExtension(i, &extension), QMK_OK);
            EXPECT_EQ(DerOf(extension), FromHex(row.extensions[static_cast<size_t>(i)]));
            extension->Release();
        }
        // Asked again after the extensions were handed out: reading them may create objects, but
        // must not mark the entry as changed.
        EXPECT_EQ(DerOf(got), entry);
        if (pass == 0) {
            const uint8_t nine = 9;
            ASSERT_EQ(got->SetSerialNumber(&nine, 1), QMK_OK);
            // Index 4 is the serial's content, after the entry's two header bytes and the 02 01 of
            // the INTEGER. It holds while the entry is written with a one-byte length, as these
            // short rows are.
            EXPECT_EQ(DerOf(got)[4], 9);
        } else if (count != 0) {
            // The row without extensions skips this step, since there is nothing to remove. For
            // the others, one extension fewer also has to change the encoding, which shows that
            // the kept bytes were given up.
            ASSERT_EQ(got->RemoveExtension(0), QMK_OK);
            ASSERT_EQ(got->GetExtensionCount(&count), QMK_OK);
            EXPECT_EQ(count, static_cast<int32_t>(row.extensions.size()) - 1);
            EXPECT_NE(DerOf(got), entry);
        }
        // Runs after the change in either pass, so it covers both the edited serial and the
        // removed extension.
        EXPECT_EQ(EncodeOf(type), der);
        got->Release();
    }

    // Decoded again from the same bytes, the list hands out the same entry.
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);
    IX509Revoked* again = nullptr;
    ASSERT_EQ(list->GetRevoked(1, &again), QMK_OK);
    EXPECT_EQ(DerOf(again), entry);
    again->Release();
    type->Release();
    list->Release();
}

// The lengths add up by hand: QMK_REASON is 12 bytes and QMK_INVALIDITY 26, so the list of both
// has the length 38, hex 26. A row that needs a long form inside an extension spells it out in
// hex, because the macros hold only short forms.
INSTANTIATE_TEST_SUITE_P(
    Rows, CrlEntryExtensionsTest,
    ::testing::Values(
        EntryExtensionsRow{"one", "300C" QMK_REASON, {QMK_REASON}},
        EntryExtensionsRow{"two", "3026" QMK_REASON QMK_INVALIDITY, {QMK_REASON, QMK_INVALIDITY}},
        EntryExtensionsRow{"list_long_form", "30810C" QMK_REASON, {QMK_REASON}},
        EntryExtensionsRow{"list_two_length_octets", "3082000C" QMK_REASON, {QMK_REASON}},
        EntryExtensionsRow{"extension_long_form",
                           "300D30810A0603551D1504030A0101",
                           {"30810A0603551D1504030A0101"}},
        EntryExtensionsRow{"value_long_form",
                           "300D300B0603551D150481030A0101",
                           {"300B0603551D150481030A0101"}},
        EntryExtensionsRow{"critical", "300F300D0603551D150101FF04030A0101",
                           {"300D0603551D150101FF04030A0101"}},
        EntryExtensionsRow{"empty", "3000", {}}),
    [](const auto& row) { return std::string(row.param.name); });

// What a host reads of an entry: the serial, the revocation date (the
// milliseconds aside, which a decoded time keeps from its construction),
// each extension and the encoding.
struct EntryView {
    std::vector<uint8_t> serial;
    std::vector<uint16_t> date;
    std::vector<std::vector<uint8_t>> extensions;
    std::vector<uint8_t> der;
    // The defaulted comparison goes through the members in order, so a field added to the view is
    // compared without further work.
    bool operator==(const EntryView&) const = default;
};

EntryView ViewOf(IX509Revoked* entry) {
    EntryView view;
    uint32_t length = 0;
    // Unlike SerialOf, this passes no fixed width: the length is asked for with 0 and the buffer
    // then sized to match. Serials of 21 octets can be read this way, and no padding has to be cut
    // off.
    EXPECT_EQ(entry->GetSerialNumber(nullptr, &length, 0), QMK_OK);
    view.serial.resize(length);
    EXPECT_EQ(entry->GetSerialNumber(view.serial.data(), &length, length), QMK_OK);
    SYSTEMTIME t{};
    EXPECT_EQ(entry->GetRevocationDate(&t), QMK_OK);
    // The day of week is part of the comparison here, since both sides come from the library and
    // should fill it in alike.
    view.date = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond};
    int32_t count = -1;
    EXPECT_EQ(entry->GetExtensionCount(&count), QMK_OK);
    for (int32_t i = 0; i < count; ++i) {
        IX509Extension* extension = nullptr;
        EXPECT_EQ(entry->GetExtension(i, &extension), QMK_OK);
        // EXPECT does not stop the function, so a failed GetExtension has to end the loop before
        // the null pointer is used.
        if (extension == nullptr) break;
        view.extensions.push_back(DerOf(extension));
        extension->Release();
    }
    // Taken last on purpose: the encoding then also shows whether reading the serial, the date and
    // the extensions disturbed the entry.
    view.der = DerOf(entry);
    return view;
}

struct HandedOutRow {
    const char* name;
    const char* entry;  // the whole entry, hex
};

class CrlHandedOutEntryTest : public ::testing::TestWithParam<HandedOutRow> {};

// An entry a list hands out answers every slot as the entry's bytes decoded
// into a new X509Revoked alone, and takes a change (through its date, or
// through an extension the host holds) as that one does, without the list
// changing: as decoded, after AddRevoked and after RemoveRevoked (the list
// then keeps the entries in a block of its own).
TEST_P(CrlHandedOutEntryTest, AnswersAsTheEntryDecodedAlone) {
    LiveObjectGuard guard;
    static OpensslCrl base;
    if (base.der.empty()) {
        ASSERT_TRUE(MakeOpensslCrl("handedout", CaKey::kEc, true, "", &base));
    }
    const std::vector<uint8_t> entry = FromHex(GetParam().entry);
    const std::vector<uint8_t> plain = Tlv(0x30, FromHex("020101" QMK_DATE));
    // The row's entry stands between two plain ones, so reading it at a wrong offset, or with a
    // length too long, would bring in bytes of a neighbour.
    const std::vector<uint8_t> der = WithRevokedList(base.der, {plain, entry, plain});
    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);
    auto* added = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    const uint8_t seven = 7;
    ASSERT_EQ(added->SetSerialNumber(&seven, 1), QMK_OK);

    // The states build on one another with the same list: as decoded with three entries, with a
    // fourth appended, then with the first removed. Only the last step moves the row's entry, from
    // index 1 to 0.
    for (int state = 0; state < 3; ++state) {
        int32_t index = 1;
        if (state == 1) {
            ASSERT_EQ(list->AddRevoked(added), QMK_OK);
        }
        if (state == 2) {
            ASSERT_EQ(list->RemoveRevoked(0), QMK_OK);
            index = 0;
        }
        // Taken anew in each state, because the step above may have changed the list; the
        // comparison at the end of the loop must see only what happened after this point.
        const std::vector<uint8_t> listDer = EncodeOf(type);
        auto* alone = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
        IASN1Type* aloneType = TypeOf(alone);
        ASSERT_EQ(DecodeAll(aloneType, entry), QMK_OK);
        IX509Revoked* got = nullptr;
        ASSERT_EQ(list->GetRevoked(index, &got), QMK_OK);
        const EntryView view = ViewOf(alone);
        EXPECT_EQ(ViewOf(got), view) << "state " << state;
        // Ties both views to the input. Without it the test would pass if the entry from the list
        // and the one decoded alone were both rewritten in the same way.
        EXPECT_EQ(view.der, entry);

        // The same change on both: an extension the host holds, or the date.
        if (!view.extensions.empty()) {
            IX509Extension* held[2] = {};
            ASSERT_EQ(got->GetExtension(0, &held[0]), QMK_OK);
            ASSERT_EQ(alone->GetExtension(0, &held[1]), QMK_OK);
            int32_t critical = 0;
            // Read from one of the two only, as the views compared above already showed them
            // alike. Flipping the flag, rather than setting it, makes sure that the change is a
            // real one for rows with either value.
            ASSERT_EQ(held[0]->GetCritical(&critical), QMK_OK);
            for (IX509Extension* extension : held) {
                ASSERT_EQ(extension->SetCritical(critical == 0 ? 1 : 0), QMK_OK);
                // Released before the entries are viewed again, so the change has to have reached
                // the entry that the extension belongs to and cannot rest on the object the host
                // held.
                extension->Release();
            }
        } else {
            // The third member is the day of week, so this reads as 6 May 2031, 07:08:09. It lies
            // inside the years that a UTCTime can hold and matches the date of no row.
            const SYSTEMTIME later{2031, 5, 0, 6, 7, 8, 9, 0};
            ASSERT_EQ(got->SetRevocationDate(&later), QMK_OK);
            ASSERT_EQ(alone->SetRevocationDate(&later), QMK_OK);
        }
        const EntryView changed = ViewOf(alone);
        // Rules out that the change did nothing, in which case the two entries would agree without
        // showing anything.
        EXPECT_NE(changed.der, entry);
        EXPECT_EQ(ViewOf(got), changed) << "state " << state;
        EXPECT_EQ(EncodeOf(type), listDer);
        got->Release();
        aloneType->Release();
        alone->Release();
    }
    added->Release();
    type->Release();
    list->Release();
}

// The rows are whole entries, so their outer length is written by hand: a 3-byte serial and a
// 15-byte date make 18, hex 12. In every_length_long_form the parts are 4, 16 and 17 bytes, which
// make 37, hex 25. A split literal such as "30130281010" "5" is one run of digits once joined.
// Two-digit years from 50 on belong to the 1900s and those below to the 2000s, so 49 is 2049 and
// 50 is 1950.
INSTANTIATE_TEST_SUITE_P(
    Rows, CrlHandedOutEntryTest,
    ::testing::Values(
        HandedOutRow{"no_extensions", "3012020105" QMK_DATE},
        HandedOutRow{"entry_long_form", "308112020105" QMK_DATE},
        HandedOutRow{"entry_two_length_octets", "30820012020105" QMK_DATE},
        HandedOutRow{"serial_long_form", "30130281010" "5" QMK_DATE},
        HandedOutRow{"date_long_form", "3013020105" "17810D3234303130313132303030305A"},
        // The date's every field read: the last and first years of the
        // window, fields past their ranges (not checked), every digit.
        HandedOutRow{"date_last_year", "3012020105" "170D3439313233313233353935395A"},
        HandedOutRow{"date_first_year", "3012020105" "170D3530303130313030303030305A"},
        HandedOutRow{"date_fields_past_ranges", "3012020105" "170D3939313339393939393939395A"},
        HandedOutRow{"date_every_digit", "3012020105" "170D3132333435363738393031325A"},
        HandedOutRow{"negative_serial", "30120201FF" QMK_DATE},
        HandedOutRow{"largest_serial", "3026021500FFEEDDCCBBAA99887766554433221100FFEEDDCC" QMK_DATE},
        HandedOutRow{"wide_serial",
                     "302602150102030405060708091011121314151617181920" "21" QMK_DATE},
        HandedOutRow{"empty_extension_list", "3014020105" QMK_DATE "3000"},
        HandedOutRow{"one_extension", "3020020105" QMK_DATE "300C" QMK_REASON},
        HandedOutRow{"two_extensions",
                     "303A020105" QMK_DATE "3026" QMK_REASON QMK_INVALIDITY},
        HandedOutRow{"critical_extension",
                     "3023020105" QMK_DATE "300F300D0603551D150101FF04030A0101"},
        HandedOutRow{"list_long_form", "3021020105" QMK_DATE "30810C" QMK_REASON},
        HandedOutRow{"every_length_long_form",
                     "308125" "02810105" "17810D3234303130313132303030305A"
                     "30810E" "30810B" "0603551D15" "048103" "0A0101"}),
    [](const auto& row) { return std::string(row.param.name); });

// An empty revokedCertificates in the input is written back while the list
// is unchanged; once entries come and go, it is left out again.
TEST(CrlStructure, DecodedEmptyRevokedListStaysUntilTheListChanges) {
    LiveObjectGuard guard;
    OpensslCrl crl;
    ASSERT_TRUE(MakeOpensslCrl("emptylist", CaKey::kEc, true, "", &crl));
    const std::vector<uint8_t> der = WithRevokedList(crl.der, {});
    // The empty list is just 30 00, two bytes. The lengths of the elements around it keep their
    // width, so nothing else grows.
    ASSERT_EQ(der.size(), crl.der.size() + 2);
    IX509CertificateList* list = NewList();
    IASN1Type* type = TypeOf(list);
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);
    EXPECT_EQ(EncodeOf(type), der);
    EXPECT_EQ(TbsOf(list), FirstInner(der));
    int32_t count = -1;
    EXPECT_EQ(list->GetRevokedCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    const uint8_t seven = 7;
    ASSERT_EQ(entry->SetSerialNumber(&seven, 1), QMK_OK);
    ASSERT_EQ(list->AddRevoked(entry), QMK_OK);
    ASSERT_EQ(list->RemoveRevoked(0), QMK_OK);
    // The list holds no entries, just as after decoding, yet it encodes differently: presence of
    // the empty field belongs to the untouched input and does not survive an edit. The result
    // equals openssl's own bytes, so the other fields come out as they were.
    EXPECT_EQ(EncodeOf(type), crl.der);

    ASSERT_EQ(DecodeAll(type, der), QMK_OK);
    EXPECT_EQ(EncodeOf(type), der);
    ASSERT_EQ(list->RemoveAllRevoked(), QMK_OK);
    // RemoveAllRevoked found no entry to remove but still drops the empty field, so a call without
    // effect on the count can change the encoding.
    EXPECT_EQ(EncodeOf(type), crl.der);

    // A list without entries read from bytes that have none stays left out.
    ASSERT_EQ(DecodeAll(type, crl.der), QMK_OK);
    EXPECT_EQ(EncodeOf(type), crl.der);
    entry->Release();
    type->Release();
    list->Release();
}

// Appending takes amortised constant work: the offsets and the block grow
// geometrically and each entry is encoded straight into the block, so the
// allocations of a run of appends grow with its logarithm.
TEST(CrlStructure, AppendingEntriesAllocatesLogarithmically) {
    LiveObjectGuard guard;
    IX509CertificateList* list = NewList();
    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    // With this serial an entry is 22 bytes long: 5 for the serial, 15 for the date and 2 for its
    // header.
    const uint8_t serial[] = {0x12, 0x34, 0x56};
    ASSERT_EQ(entry->SetSerialNumber(serial, sizeof serial), QMK_OK);
    constexpr int32_t kEntries = 4000;
    uint32_t rc = QMK_OK;
    const size_t before = AllocationCount();
    // The result is gathered in `rc` and asserted after the count is taken, so no test macro runs
    // inside the measured stretch. The first failure ends the loop.
    for (int32_t i = 0; i < kEntries && rc == QMK_OK; ++i) rc = list->AddRevoked(entry);
    const size_t allocations = AllocationCount() - before;
    ASSERT_EQ(rc, QMK_OK);
    // A capacity that doubles gets from 1 to 4096 in 12 steps, so two growing buffers stay well
    // below the bound, while a single allocation per append would already give 4000. The bound
    // leaves room for another growth factor.
    EXPECT_LT(allocations, 100u);
    int32_t count = 0;
    EXPECT_EQ(list->GetRevokedCount(&count), QMK_OK);
    EXPECT_EQ(count, kEntries);
    IX509Revoked* last = nullptr;
    ASSERT_EQ(list->GetRevoked(kEntries - 1, &last), QMK_OK);
    EXPECT_EQ(DerOf(last), DerOf(entry));
    last->Release();
    entry->Release();
    list->Release();
}

TEST(CrlStructure, RevokedFactoryChoosesTheEntryClass) {
    // Adds nothing to its base, so it encodes and behaves the same; only its dynamic type tells
    // which factory made the entry.
    class MarkedRevoked final : public X509Revoked {};
    LiveObjectGuard guard;
    void* made = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<X509CertificateList>(),
                                QMK_IID_IX509CertificateList, &made),
              QMK_OK);
    auto* list = static_cast<IX509CertificateList*>(made);
    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    const uint8_t seven = 7;
    ASSERT_EQ(entry->SetSerialNumber(&seven, 1), QMK_OK);
    ASSERT_EQ(list->AddRevoked(entry), QMK_OK);
    // SetRevokedFactory is called through the class and not through the interface, so the test has
    // to get back to the class first.
    auto* object = dynamic_cast<X509CertificateList*>(list);
    ASSERT_NE(object, nullptr);
    // Set after the entry was added as a plain X509Revoked. That it still comes out as a
    // MarkedRevoked shows that the class is chosen when an entry is asked for and not when it is
    // stored.
    object->SetRevokedFactory(asn1::FactoryOf<MarkedRevoked>());
    IX509Revoked* got = nullptr;
    ASSERT_EQ(list->GetRevoked(0, &got), QMK_OK);
    EXPECT_NE(dynamic_cast<MarkedRevoked*>(got), nullptr);
    got->Release();
    entry->Release();
    list->Release();
}

struct SerialRow {
    const char* name;
    const char* serial;  // hex as set
    const char* der;     // userCertificate as encoded
    const char* back;    // hex as read back (unsigned, minimal)
};

class RevokedSerialTest : public ::testing::TestWithParam<SerialRow> {};

TEST_P(RevokedSerialTest, SerialsArePositiveIntegers) {
    LiveObjectGuard guard;
    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    std::vector<uint8_t> serial = FromHex(GetParam().serial);
    ASSERT_EQ(entry->SetSerialNumber(serial.data(), static_cast<uint32_t>(serial.size())), QMK_OK);
    std::vector<uint8_t> der = DerOf(entry);
    Element outer;
    ASSERT_TRUE(ParseElement(der, 0, &outer));
    std::vector<uint8_t> expected = FromHex(GetParam().der);
    // The serial is the first field of the entry, so it starts right behind the entry's header.
    // Comparing as many bytes as the row expects covers its tag, length and content and leaves the
    // date aside.
    EXPECT_EQ(std::vector<uint8_t>(der.begin() + static_cast<long>(outer.header),
                                   der.begin() + static_cast<long>(outer.header + expected.size())),
              expected);
    EXPECT_EQ(ToHex(SerialOf(entry)), GetParam().back);
    entry->Release();
}

// Serials are given as 20 bytes, most significant first, and their leading zeros are dropped. If
// the top bit of what remains is set, a 00 goes in front to keep the INTEGER positive: 80 is
// encoded as 02 02 00 80 and reads back as 80. Zero keeps one octet, both encoded and read back.
INSTANTIATE_TEST_SUITE_P(
    Rows, RevokedSerialTest,
    ::testing::Values(
        SerialRow{"one", "0000000000000000000000000000000000000001", "020101", "01"},
        SerialRow{"top_bit_low", "0000000000000000000000000000000000000080", "02020080", "80"},
        SerialRow{"top_bit_20_bytes", "80A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3",
                  "02150080A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3",
                  "80A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3"},
        SerialRow{"zero", "0000000000000000000000000000000000000000", "020100", "00"}),
    [](const auto& row) { return std::string(row.param.name); });

// UTCTime members refuse years outside 1950-2049 and keep their value.
TEST(CrlStructure, UtcTimeMembersRefuseOtherYears) {
    LiveObjectGuard guard;
    IX509CertificateList* list = NewList();
    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    // Lies in the last year allowed, so accepting it checks the upper edge of the range, and it
    // differs from anything the refused calls below would have stored.
    SYSTEMTIME kept{2049, 12, 0, 31, 23, 59, 58, 0};
    ASSERT_EQ(list->SetThisUpdate(&kept), QMK_OK);
    ASSERT_EQ(entry->SetRevocationDate(&kept), QMK_OK);
    // The years directly outside the range on either side. The list has no nextUpdate yet, so its
    // refusal must also leave the field absent, which is checked further down.
    for (uint16_t year : {uint16_t{1949}, uint16_t{2050}}) {
        SYSTEMTIME outside{year, 1, 0, 1, 0, 0, 0, 0};
        EXPECT_EQ(list->SetThisUpdate(&outside), QMK_E_INVALIDARG);
        EXPECT_EQ(list->SetNextUpdate(&outside), QMK_E_INVALIDARG);
        EXPECT_EQ(entry->SetRevocationDate(&outside), QMK_E_INVALIDARG);
    }
    SYSTEMTIME got{};
    ASSERT_EQ(list->GetThisUpdate(&got), QMK_OK);
    EXPECT_EQ(TimeText(got), TimeText(kept));
    ASSERT_EQ(entry->GetRevocationDate(&got), QMK_OK);
    EXPECT_EQ(TimeText(got), TimeText(kept));
    // Starts at 1 so that the 0 expected below has to come from the call.
    int32_t present = 1;
    EXPECT_EQ(list->HasNextUpdate(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(list->GetNextUpdate(&got), QMK_E_ABSENT);

    // The first moment of the first year allowed, the lower edge of the range. Reading it back as
    // 1950 and not 2050 shows that the two-digit year is resolved the right way.
    SYSTEMTIME first{1950, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_EQ(list->SetNextUpdate(&first), QMK_OK);
    ASSERT_EQ(list->GetNextUpdate(&got), QMK_OK);
    EXPECT_EQ(TimeText(got), TimeText(first));
    ASSERT_EQ(list->RemoveNextUpdate(), QMK_OK);
    EXPECT_EQ(list->GetNextUpdate(&got), QMK_E_ABSENT);
    entry->Release();
    list->Release();
}

TEST(CrlStructure, InterfacesAndCloneFollowThePattern) {
    LiveObjectGuard guard;
    IX509CertificateList* list = NewList();
    // Any value other than null will do, and it is never followed. It makes visible that a refused
    // QueryInterface clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(list->QueryInterface(QMK_IID_IASN1TypeEx, &out), QMK_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    IASN1Type* type = TypeOf(list);
    // The call is answered with QMK_E_NOTSUPPORTED, so a caller that wants a second list has to
    // encode this one and decode the bytes into a new object.
    EXPECT_EQ(type->Clone(QMK_IID_IASN1Type, &out), QMK_E_NOTSUPPORTED);
    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    EXPECT_EQ(entry->QueryInterface(QMK_IID_IX509CertificateList, &out), QMK_E_NOINTERFACE);
    int32_t count = -1;
    // Goes by the position in the interface's method table and not by name. A method added or
    // moved ahead of GetRevokedCount would still compile everywhere else, but would break callers
    // built against the old order, and shows up here.
    EXPECT_EQ(CallSlot<uint32_t>(list, 11, &count), QMK_OK);  // GetRevokedCount
    EXPECT_EQ(count, 0);
    entry->Release();
    type->Release();
    list->Release();
}

}  // namespace
}  // namespace qmk::test
