// The OCSP extension values, request entries and the national request:
// known encodings, the entry's hash kinds and serials, the extension search
// policies, the request's signature rules, and requests that `openssl ocsp`
// writes and answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asn1/null.h"
#include "national/certs/extension.h"
#include "national/certs/extension_registry.h"
#include "national/ocsp/basic_response.h"
#include "national/ocsp/request.h"
#include "national/ocsp/request_entry.h"
#include "national/ocsp/values.h"
#include "ocsp/ocsp_test_util.h"
#include "support/openssl_keys.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::DecodeInto;
using test::DerOf;
using test::EncodeOf;
using test::FromHex;
using test::New;
using test::ToHex;

// Hands the caller a raw interface pointer with a reference to give back, so a test ends with
// Release on what it made here. NewEntry follows the same rule.
IUAOCSPRequestEx* NewRequest() {
    return New<UAOCSPRequest, IUAOCSPRequestEx>(QMK_IID_IUAOCSPRequestEx);
}
IUAOCSPRequestEntry* NewEntry() {
    return New<UAOCSPRequestEntry, IUAOCSPRequestEntry>(QMK_IID_IUAOCSPRequestEntry);
}

// A new extension of `oid` with the given value octets.
IUAExtension* NewExtension(const char* oid, const std::vector<uint8_t>& value) {
    auto* extension = New<UAExtension, IUAExtension>(QMK_IID_IUAExtension);
    void* view = nullptr;
    // The identifier is set through the X.509 interface, a second reference to the same object
    // that is released as soon as the identifier is in place.
    EXPECT_EQ(extension->QueryInterface(QMK_IID_IX509Extension, &view), QMK_OK);
    EXPECT_EQ(static_cast<IX509Extension*>(view)->SetExtnID(oid), QMK_OK);
    static_cast<IX509Extension*>(view)->Release();
    // The buffer borrows the vector's storage without copying it. The cast only satisfies the
    // non-const field, and the vector has to live until SetValueBytes returns.
    ByteBuffer bytes{static_cast<uint32_t>(value.size()), const_cast<uint8_t*>(value.data())};
    EXPECT_EQ(extension->SetValueBytes(&bytes), QMK_OK);
    return extension;
}

// ---- Values ------------------------------------------------------------------

TEST(OcspValues, NonceIsItsBytesAndBoundedTwentyByteReads) {
    // Declared before the objects, so its destructor runs after the Release calls at the end of
    // the test.
    test::LiveObjectGuard live;
    auto* nonce = New<UAOCSPNonce, IUAOCSPNonce>(QMK_IID_IUAOCSPNonce);
    // Empty: nothing to encode.
    void* view = nullptr;
    // Encoding goes through the generic ASN.1 interface. `type` is one more reference to the nonce
    // and is released separately below.
    ASSERT_EQ(nonce->QueryInterface(QMK_IID_IASN1Type, &view), QMK_OK);
    auto* type = static_cast<IASN1Type*>(view);
    uint32_t length = 0;
    EXPECT_EQ(type->Encode(nullptr, &length), QMK_E_NOVALUE);

    uint8_t twenty[20];
    for (int i = 0; i < 20; ++i) twenty[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(nonce->SetNonce20(twenty), QMK_OK);
    // The encoding is the 20 raw bytes, A0 to B3, with no OCTET STRING header around them. A
    // caller that wants a header has to put it into the nonce bytes.
    EXPECT_EQ(DerOf(nonce), std::vector<uint8_t>(twenty, twenty + 20));

    // Eight bytes come back followed by twelve zeros; 32 bytes do not fit.
    const std::vector<uint8_t> eight = FromHex("0102030405060708");
    ASSERT_EQ(nonce->SetNonceBytes(eight.data(), 8), QMK_OK);
    uint8_t out[20];
    // Filling with EE first proves that the twelve trailing zeros are written by the getter and
    // were not there before.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(nonce->GetNonce20(out), QMK_OK);
    EXPECT_EQ(ToHex(out, 20), "0102030405060708000000000000000000000000");
    const std::vector<uint8_t> long32(32, 0x5A);
    ASSERT_EQ(nonce->SetNonceBytes(long32.data(), 32), QMK_OK);
    // The fixed-size getter pads a short nonce but does not cut a long one: 32 bytes against 20 is
    // an error.
    EXPECT_EQ(nonce->GetNonce20(out), QMK_E_ENCODING);
    uint32_t size = 0;
    // A null buffer asks for the size. With a buffer, `size` is the capacity on entry, so 31 is
    // refused for a nonce of 32 bytes.
    ASSERT_EQ(nonce->GetNonceBytes(nullptr, &size), QMK_OK);
    EXPECT_EQ(size, 32u);
    size = 31;
    uint8_t small[31];
    EXPECT_EQ(nonce->GetNonceBytes(small, &size), QMK_E_SIZE);

    // In a request the extension value is exactly the nonce.
    IUAOCSPRequestEx* request = NewRequest();
    // The nonce still holds the 32-byte value, so the 20 bytes are set again before it goes into
    // the request.
    ASSERT_EQ(nonce->SetNonce20(twenty), QMK_OK);
    ASSERT_EQ(request->SetNonce(nonce), QMK_OK);
    IUAExtension* extension = nullptr;
    ASSERT_EQ(request->GetExtensionByCode(QMK_EXT_OCSP_NONCE, &extension), QMK_OK);
    // Starts out empty because GetValueBytes supplies the storage. The caller then owns it and
    // returns it with FreeBuffer; the extension pointer is a separate reference with its own
    // Release.
    ByteBuffer value{0, nullptr};
    ASSERT_EQ(extension->GetValueBytes(&value), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(value.data, value.data + value.length),
              std::vector<uint8_t>(twenty, twenty + 20));
    frame::FreeBuffer(&value);
    extension->Release();
    type->Release();
    request->Release();
    nonce->Release();
}

TEST(OcspValues, AcceptableResponsesAndCrlIdKnownEncodings) {
    test::LiveObjectGuard live;
    auto* accept = New<UAOCSPAcceptResps, IUAOCSPAcceptResps>(QMK_IID_IUAOCSPAcceptResps);
    ASSERT_EQ(accept->AddOID("1.3.6.1.5.5.7.48.1.1"), QMK_OK);
    // A SEQUENCE of 11 bytes around one identifier of nine. The first byte, 2B, packs the arcs 1
    // and 3 as 1 * 40 + 3 = 43.
    EXPECT_EQ(ToHex(DerOf(accept)), "300B06092B0601050507300101");
    // The refused text leaves the list as it was: index 0 still gives the first identifier and
    // index 1 is out of range.
    EXPECT_EQ(accept->AddOID("not an oid"), QMK_E_INVALIDARG);
    char text[QMK_OCSP_OID_BYTES];
    ASSERT_EQ(accept->GetOID(0, text), QMK_OK);
    EXPECT_STREQ(text, "1.3.6.1.5.5.7.48.1.1");
    EXPECT_EQ(accept->GetOID(1, text), QMK_E_INVALIDARG);
    int32_t count = 0;
    ASSERT_EQ(accept->RemoveAll(), QMK_OK);
    ASSERT_EQ(accept->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    auto* crlId = New<UAOCSPCRLID, IUAOCSPCRLID>(QMK_IID_IUAOCSPCRLID);
    // All members are optional, so a new value is a valid empty SEQUENCE. This differs from the
    // empty nonce, which cannot be encoded.
    EXPECT_EQ(ToHex(DerOf(crlId)), "3000");
    uint8_t number[20] = {};
    EXPECT_EQ(crlId->GetCrlNum(number), QMK_E_ABSENT);
    // The number is 20 bytes, most significant first, so 5 goes into the last byte. The encoding
    // drops the leading zeros: 02 01 05 inside the tag A1.
    number[19] = 5;
    ASSERT_EQ(crlId->SetCrlNum(number), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(crlId)), "3005A103020105");
    ASSERT_EQ(crlId->SetCrlUrl(u"http://crl"), QMK_OK);
    qmk_wchar_t url[32];
    // The capacity is counted in UTF-16 units, not bytes. The address takes 10 of the 32, and the
    // string built from `url` below needs the terminator after them.
    int32_t units = 32;
    ASSERT_EQ(crlId->GetCrlUrl(url, &units), QMK_OK);
    EXPECT_EQ(std::u16string(url), u"http://crl");
    ASSERT_EQ(crlId->RemoveCrlUrl(), QMK_OK);
    // Removing the address leaves the number untouched, so the encoding is back to what it was
    // before the address was set.
    EXPECT_EQ(ToHex(DerOf(crlId)), "3005A103020105");
    // Points at something real beforehand, to show that a refused QueryInterface clears the
    // pointer.
    void* other = &count;
    EXPECT_EQ(crlId->QueryInterface(QMK_IID_IUAOCSPNonce, &other), QMK_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    crlId->Release();
    accept->Release();
}

// ---- Request entries ---------------------------------------------------------

TEST(OcspRequestEntry, HashKindsHashesAndSerials) {
    test::LiveObjectGuard live;
    IUAOCSPRequestEntry* entry = NewEntry();
    int32_t kind = 0;
    ASSERT_EQ(entry->GetHashKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_OCSP_HASH_GOST34311);
    uint8_t hash32[32];
    for (int i = 0; i < 32; ++i) hash32[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(entry->SetIssuerNameHash32(hash32), QMK_OK);
    ASSERT_EQ(entry->SetIssuerKeyHash32(hash32), QMK_OK);
    std::vector<uint8_t> serial = test::Serial20("05");
    ASSERT_EQ(entry->SetSerialNumber(serial.data()), QMK_OK);
    // GOST 34.311 without parameters; a one-byte serial.
    EXPECT_EQ(ToHex(DerOf(entry)), "30573055300C060A2A8624020101010102010420" + ToHex(hash32, 32) +
                                       "0420" + ToHex(hash32, 32) + "020105");
    uint8_t out20[20];
    // The getter restores the full 20 bytes, so the zeros dropped by the encoding come back in
    // front.
    ASSERT_EQ(entry->GetSerialNumber(out20), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(out20, out20 + 20), serial);

    // SHA-1: kind 2, the 32-byte getter refuses, the 64-byte one pads.
    uint8_t hash20[20];
    std::memset(hash20, 0x11, sizeof hash20);
    // The setter also chooses the algorithm: setting the name hash alone is enough to switch the
    // kind reported for the whole entry.
    ASSERT_EQ(entry->SetIssuerNameHashSHA1(hash20), QMK_OK);
    ASSERT_EQ(entry->GetHashKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_OCSP_HASH_SHA1);
    EXPECT_EQ(entry->GetIssuerNameHash32(hash32), QMK_E_ENCODING);
    uint8_t hash64[64];
    ASSERT_EQ(entry->GetIssuerNameHash64(hash64), QMK_OK);
    // Twenty bytes of 11 give 40 digits, and the 44 padding bytes give 88 zeros, 128 digits for 64
    // bytes. A caller needs the hash kind to know how many of them count.
    EXPECT_EQ(ToHex(hash64, 64), std::string(40, '1') + std::string(88, '0'));

    // A 20-byte serial with the top bit set stays positive and reads back.
    std::vector<uint8_t> high = test::Serial20(test::kGoodSerial);
    ASSERT_EQ(entry->SetSerialNumber(high.data()), QMK_OK);
    // A DER INTEGER is signed, so a top bit set in the first byte would make it negative. A zero
    // byte goes in front and the length becomes 20 + 1 = 21, hence 02 15 00.
    EXPECT_NE(ToHex(DerOf(entry)).find(std::string("021500") + test::kGoodSerial),
              std::string::npos);
    ASSERT_EQ(entry->GetSerialNumber(out20), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(out20, out20 + 20), high);
    entry->Release();
}

// The search policies as one table: the entry and the basic response pass
// over unregistered extensions, the request compares every extension's own
// identifier.
struct SearchRow {
    // Becomes part of the gtest name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    bool unknownFirst;  // an unregistered extension stands before
    bool withTarget;    // the searched extension is there
    const char* oid;    // what is searched
    uint32_t entryCode;
    // Compared only when the expected code is QMK_OK; the -1 in the failing rows is a filler. The
    // same goes for requestIndex.
    int32_t entryIndex;
    uint32_t requestCode;
    int32_t requestIndex;  // the basic response answers as the entry
};

// Must stay without a registry row: the expectations for passing over an extension rest on that.
constexpr char kUnknownOid[] = "1.2.3.4.5";

// In unregistered_before the list is the unknown extension, then the nonce. The entry skips the
// first but still counts it, so both policies give index 1. They part in the last row: the entry
// never matches the unknown identifier, while the request finds it at 0.
const SearchRow kSearchRows[] = {
    {"registered", false, true, kOidOcspNonce, QMK_OK, 0, QMK_OK, 0},
    {"unregistered_before", true, true, kOidOcspNonce, QMK_OK, 1, QMK_OK, 1},
    {"absent", true, false, kOidOcspNonce, QMK_E_ABSENT, -1, QMK_E_ABSENT, -1},
    {"unregistered_itself", true, false, kUnknownOid, QMK_E_ABSENT, -1, QMK_OK, 0},
};

class OcspSearchTest : public ::testing::TestWithParam<SearchRow> {};

TEST_P(OcspSearchTest, FindsAsTheListPolicySays) {
    const SearchRow& row = GetParam();
    test::LiveObjectGuard live;
    IUAOCSPRequestEntry* entry = NewEntry();
    IUAOCSPRequestEx* request = NewRequest();
    auto* basic = New<UAOCSPBasicResp, IUAOCSPBasicResp>(QMK_IID_IUAOCSPBasicResp);
    std::vector<IUAExtension*> made;
    // The unknown extension is pushed first and so takes index 0, moving the nonce to 1. Its value
    // is an ASN.1 NULL; the nonce holds an OCTET STRING of two bytes.
    if (row.unknownFirst) made.push_back(NewExtension(kUnknownOid, FromHex("0500")));
    if (row.withTarget) made.push_back(NewExtension(kOidOcspNonce, FromHex("0402CAFE")));
    // The same extension objects go into all three lists. `made` keeps the references from
    // NewExtension until the end of the test.
    for (IUAExtension* extension : made) {
        ASSERT_EQ(entry->AddExtension(extension), QMK_OK);
        ASSERT_EQ(request->AddExtension(extension), QMK_OK);
        ASSERT_EQ(basic->AddExtension(extension), QMK_OK);
    }
    // Set back to -1 before every search, so an index found by the previous object cannot satisfy
    // the next comparison.
    int32_t index = -1;
    EXPECT_EQ(entry->FindExtensionByOID(row.oid, &index), row.entryCode);
    if (row.entryCode == QMK_OK) {
        EXPECT_EQ(index, row.entryIndex);
    }
    index = -1;
    EXPECT_EQ(basic->FindExtensionByOID(row.oid, &index), row.entryCode);
    if (row.entryCode == QMK_OK) {
        EXPECT_EQ(index, row.entryIndex);
    }
    index = -1;
    EXPECT_EQ(request->FindExtensionByOID(row.oid, &index), row.requestCode);
    if (row.requestCode == QMK_OK) {
        EXPECT_EQ(index, row.requestIndex);
    }
    // The unknown identifier has no code to search by and no typed getter, so its row ends with
    // the searches by identifier.
    if (std::strcmp(row.oid, kOidOcspNonce) == 0) {
        // By code, and the typed nonce, follow the same policy.
        index = -1;
        EXPECT_EQ(entry->FindExtensionByCode(QMK_EXT_OCSP_NONCE, &index), row.entryCode);
        IQmkInterface* value = nullptr;
        // The cast down to the class is valid because New created exactly this class above.
        EXPECT_EQ(static_cast<UAOCSPBasicResp*>(basic)->GetNonce(&value), row.entryCode);
        if (value != nullptr) value->Release();
        EXPECT_EQ(request->GetNonce(&value), row.requestCode);
        if (value != nullptr) value->Release();
    }
    for (IUAExtension* extension : made) extension->Release();
    basic->Release();
    request->Release();
    entry->Release();
}

// Without the name function gtest would number the cases; with it a failure shows the row name.
INSTANTIATE_TEST_SUITE_P(Rows, OcspSearchTest, ::testing::ValuesIn(kSearchRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(OcspRequestEntry, CrlIdSetTwiceReplacesItsValue) {
    test::LiveObjectGuard live;
    IUAOCSPRequestEntry* entry = NewEntry();
    auto* crlId = New<UAOCSPCRLID, IUAOCSPCRLID>(QMK_IID_IUAOCSPCRLID);
    ASSERT_EQ(entry->SetCrlID(crlId), QMK_OK);
    uint8_t number[20] = {};
    number[19] = 9;
    ASSERT_EQ(crlId->SetCrlNum(number), QMK_OK);
    // The first set stored an identifier without a number. Setting again after the change must
    // update that extension and not append a second one, hence the count of 1 and the 9 read back.
    ASSERT_EQ(entry->SetCrlID(crlId), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(entry->GetExtensionCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    IQmkInterface* value = nullptr;
    ASSERT_EQ(entry->GetCrlID(&value), QMK_OK);
    uint8_t read[20] = {};
    // Going through void* keeps the address unchanged, so this is right only because the getter
    // returns the CRL identifier's own interface under the general type. No reference is added, so
    // one Release is enough.
    ASSERT_EQ(static_cast<IUAOCSPCRLID*>(static_cast<void*>(value))->GetCrlNum(read), QMK_OK);
    EXPECT_EQ(read[19], 9);
    value->Release();
    ASSERT_EQ(entry->RemoveCrlID(), QMK_OK);
    // Removing what is already gone is reported as absent and not quietly accepted.
    EXPECT_EQ(entry->RemoveCrlID(), QMK_E_ABSENT);
    crlId->Release();
    entry->Release();
}

// ---- The national request ----------------------------------------------------

using OcspRequestTest = test::OcspProviders;

TEST_F(OcspRequestTest, NewRequestListsSignatureAndNames) {
    IUAOCSPRequestEx* request = NewRequest();
    // Three nested SEQUENCEs: the request, its to-be-signed part and the list of entries. The list
    // is written even when it is empty.
    EXPECT_EQ(ToHex(EncodeOf(request)),
              "3004"
              "3002"
              "3000");
    int32_t type = 0, length = 0;
    EXPECT_EQ(request->GetRequestorName(&type, nullptr, &length), QMK_E_ABSENT);

    // A signature without an algorithm is not written; with one it is.
    const uint8_t sig[4] = {1, 2, 3, 4};
    void* view = nullptr;
    ASSERT_EQ(request->QueryInterface(QMK_IID_IASN1Type, &view), QMK_OK);
    // The query only checks that the interface is there, so its reference is given back at once.
    static_cast<IASN1Type*>(view)->Release();
    auto* base = static_cast<UAOCSPRequest*>(request);
    // The qualified name calls the base class's own setter, which stores the bits without naming
    // an algorithm. Four bytes are 32 bits.
    ASSERT_EQ(base->structures::OCSPRequest::SetSignature(sig, 32, 0), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(request)), "300430023000");
    int32_t present = 1;
    // Presence follows the same rule as the encoding: the stored bits do not count while the
    // algorithm is missing, and both verify calls below therefore report absence.
    ASSERT_EQ(request->HasSignature(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    // Verify of an unsigned request: nothing to verify.
    uint8_t key[QMK_DSTU_FIELD_BYTES] = {};
    auto* params = New<UADSTU4145Params, IUADSTU4145Params>(QMK_IID_IUADSTU4145Params);
    EXPECT_EQ(request->Verify(key, 0, params), QMK_E_ABSENT);
    const RSACallRecord rsa{2048, 256};
    EXPECT_EQ(request->VerifyRSA(key, 0, &rsa), QMK_E_ABSENT);
    // An unsupported RSA hash size changes nothing.
    const RSACallRecord rsa384{2048, 384};
    EXPECT_EQ(request->SignRSA(key, 1, &rsa384), QMK_E_INVALIDARG);
    // The refused call leaves no algorithm behind. Had it done so, the bits stored earlier would
    // now be written.
    EXPECT_EQ(ToHex(EncodeOf(request)), "300430023000");

    // The requestor name in code page 1251, the kind and length alone.
    ASSERT_EQ(request->SetRequestorName(QMK_GENERAL_NAME_DNS, "ocsp.example"), QMK_OK);
    // A null text asks for the kind and the length alone. The 12 is the number of characters in
    // the name, without a terminator.
    ASSERT_EQ(request->GetRequestorName(&type, nullptr, &length), QMK_OK);
    EXPECT_EQ(type, QMK_GENERAL_NAME_DNS);
    EXPECT_EQ(length, 12);
    char text[2048];
    ASSERT_EQ(request->GetRequestorName(&type, text, &length), QMK_OK);
    EXPECT_STREQ(text, "ocsp.example");
    // With its terminator this name would need 2049 bytes, one more than the buffer above. The
    // setter refuses it.
    const std::string tooLong(2048, 'a');
    EXPECT_EQ(request->SetRequestorName(QMK_GENERAL_NAME_DNS, tooLong.c_str()), QMK_E_SIZE);

    // Extensions filled and emptied are not written.
    IUAExtension* extension = NewExtension(kUnknownOid, FromHex("0500"));
    ASSERT_EQ(request->AddExtension(extension), QMK_OK);
    ASSERT_EQ(request->RemoveAllExtensions(), QMK_OK);
    const std::vector<uint8_t> der = EncodeOf(request);
    // A2 is the tag of the request extensions. The search works on hex text and is usable here
    // because the tags, lengths and letters of this short request do not form those two digits.
    EXPECT_EQ(ToHex(der).find("A2"), std::string::npos);
    extension->Release();
    params->Release();
    request->Release();
}

TEST_F(OcspRequestTest, TypedExtensionsAndEntryOrder) {
    IUAOCSPRequestEx* request = NewRequest();
    auto* nonce = New<UAOCSPNonce, IUAOCSPNonce>(QMK_IID_IUAOCSPNonce);
    // Both values carry their own OCTET STRING header, 04 08 and 04 02. The nonce type treats the
    // header as part of its bytes, so it comes back on reading: 0402CAFE, not CAFE.
    const std::vector<uint8_t> first = FromHex("0408AABBCCDDEEFF0011");
    ASSERT_EQ(nonce->SetNonceBytes(first.data(), static_cast<uint32_t>(first.size())), QMK_OK);
    ASSERT_EQ(request->SetNonce(nonce), QMK_OK);
    const std::vector<uint8_t> second = FromHex("0402CAFE");
    ASSERT_EQ(nonce->SetNonceBytes(second.data(), static_cast<uint32_t>(second.size())), QMK_OK);
    // The second set replaces the first nonce, so the count stays at 1 although the new value is
    // shorter.
    ASSERT_EQ(request->SetNonce(nonce), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(request->GetExtensionCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    IQmkInterface* got = nullptr;
    ASSERT_EQ(request->GetNonce(&got), QMK_OK);
    uint8_t bytes[8];
    uint32_t size = sizeof bytes;
    ASSERT_EQ(static_cast<IUAOCSPNonce*>(static_cast<void*>(got))->GetNonceBytes(bytes, &size),
              QMK_OK);
    EXPECT_EQ(ToHex(bytes, size), "0402CAFE");
    got->Release();

    // The status time is made non-critical even when it came critical.
    IUAExtension* critical =
        NewExtension(kOidOcspStatusTime, FromHex("180F32303234303130313030303030305A"));
    ASSERT_EQ(critical->SetCritical(1), QMK_OK);
    ASSERT_EQ(request->AddExtension(critical), QMK_OK);
    // The third field is the day of the week and not the day, so this reads as 4 March 2025,
    // 05:06:07.
    const SYSTEMTIME time{2025, 3, 0, 4, 5, 6, 7, 0};
    ASSERT_EQ(request->SetStatusTime(&time), QMK_OK);
    int32_t flag = 1;
    // The flag is read through the test's own pointer, which shows that the list holds this very
    // object and that SetStatusTime changed it in place.
    ASSERT_EQ(critical->GetCritical(&flag), QMK_OK);
    EXPECT_EQ(flag, 0);
    SYSTEMTIME read{};
    ASSERT_EQ(request->GetStatusTime(&read), QMK_OK);
    EXPECT_EQ(read.wYear, 2025);
    EXPECT_EQ(read.wSecond, 7);
    ASSERT_EQ(request->RemoveStatusTime(), QMK_OK);
    EXPECT_EQ(request->GetStatusTime(&read), QMK_E_ABSENT);

    // InsertRequest takes the index first.
    IUAOCSPRequestEntry* a = NewEntry();
    IUAOCSPRequestEntry* b = NewEntry();
    std::vector<uint8_t> serialA = test::Serial20("0A"), serialB = test::Serial20("0B");
    ASSERT_EQ(a->SetSerialNumber(serialA.data()), QMK_OK);
    ASSERT_EQ(b->SetSerialNumber(serialB.data()), QMK_OK);
    ASSERT_EQ(request->AddRequest(a), QMK_OK);
    // Inserting at 0 moves `a` to position 1. The last serial byte tells the two apart: 0B for
    // `b`, 0A for `a`.
    ASSERT_EQ(request->InsertRequest(0, b), QMK_OK);
    IUAOCSPRequestEntry* at0 = nullptr;
    ASSERT_EQ(request->GetRequest(0, &at0), QMK_OK);
    uint8_t serial[20];
    ASSERT_EQ(at0->GetSerialNumber(serial), QMK_OK);
    EXPECT_EQ(serial[19], 0x0B);
    // Only request entries enter the list.
    EXPECT_EQ(request->AddRequest(nonce), QMK_E_NOINTERFACE);
    at0->Release();
    a->Release();
    b->Release();
    critical->Release();
    nonce->Release();
    request->Release();
}

// DSTU 4145 through the national provider; a changed request gives 10.
TEST_F(OcspRequestTest, DstuSignatureVerifiesAndTamperingIsCaught) {
    // Has to run before the key members of the fixture are taken below.
    MakeDstuKey();
    IUADSTU4145Params* params = params_;
    const uint8_t* privateKey = dstuPrivate_;
    const uint8_t* publicKey = dstuPublic_;

    IUAOCSPRequestEx* request = NewRequest();
    IUAOCSPRequestEntry* entry = NewEntry();
    std::vector<uint8_t> serial = test::Serial20(test::kGoodSerial);
    ASSERT_EQ(entry->SetSerialNumber(serial.data()), QMK_OK);
    // The entry goes in before signing because the signature covers the list of entries; adding it
    // later would make Verify fail.
    ASSERT_EQ(request->AddRequest(entry), QMK_OK);
    ASSERT_EQ(request->Sign(privateKey, 1, params), QMK_OK);
    EXPECT_EQ(request->Verify(publicKey, 0, params), QMK_OK);

    const std::vector<uint8_t> der = EncodeOf(request);
    IUAOCSPRequestEx* copy = NewRequest();
    ASSERT_EQ(DecodeInto(copy, der), QMK_OK);
    // Verifying the copy depends on this: the signature is over encoded bytes, so a decoded
    // request has to encode exactly as it was received.
    EXPECT_EQ(EncodeOf(copy), der);
    EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_OK);
    ASSERT_EQ(copy->SetRequestorName(QMK_GENERAL_NAME_DNS, "changed"), QMK_OK);
    // A provider error and not absence: the setter leaves the old signature in place, and it no
    // longer fits the changed content.
    EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_E_PROVIDER);
    copy->Release();
    entry->Release();
    request->Release();
}

// ---- openssl both ways -------------------------------------------------------

class OcspOpensslRequestTest : public OcspRequestTest {
protected:
    void SetUp() override {
        // The base fixture is prepared first, and the key file can be loaded only after
        // MakeOcspPki has written it.
        OcspRequestTest::SetUp();
        ASSERT_TRUE(test::MakeOcspPki("ocsp_request", test::PkiKey::kRsa, &pki_));
        ASSERT_TRUE(test::LoadOpensslKey(pki_.File("ca.key"), &key_));
    }
    std::vector<uint8_t> Read(const std::string& name) {
        // A missing file is recorded as a failure and an empty vector is returned, so the caller
        // goes on and fails at decoding.
        auto bytes = test::ReadFile(pki_.File(name));
        EXPECT_TRUE(bytes.has_value()) << name;
        return bytes.value_or(std::vector<uint8_t>{});
    }

    test::OcspPki pki_;
    test::OpensslKey key_;
};

struct OpensslRequestRow {
    const char* name;
    const char* options;
    bool nonce;
    bool signedRequest;
};

// openssl adds a nonce unless told otherwise, so the empty options still expect one. In the signed
// row -sign_other adds a certificate next to the signer's, which gives the count of 2 checked
// below.
const OpensslRequestRow kOpensslRequests[] = {
    {"no_nonce", "-no_nonce", false, false},
    {"nonce", "", true, false},
    {"signed", "-signer ca.crt -signkey ca.key -sign_other good.crt", true, true},
};

TEST_F(OcspOpensslRequestTest, OpensslRequestsDecodeReadBackAndVerify) {
    for (const OpensslRequestRow& row : kOpensslRequests) {
        // All rows share one test, so the trace names the row in a failure message. A failed
        // ASSERT ends the remaining rows too.
        SCOPED_TRACE(row.name);
        std::string options = row.options;
        for (const char* file : {"ca.crt", "ca.key", "good.crt"}) {
            // Puts full paths in place of the bare names. The inserted path ends in the same name,
            // so the search resumes behind it or it would match forever. For ca.crt at position 8
            // and a directory of 10 characters, the next search starts at 8 + 10 + 1 + 6 = 25.
            for (size_t at = options.find(file); at != std::string::npos;
                 at = options.find(file, at + pki_.dir.size() + 1 + std::strlen(file)))
                options.replace(at, std::strlen(file), pki_.File(file));
        }
        // Each -cert becomes one entry, in this order: the good certificate at index 0 and the
        // revoked one at 1. The serial check below relies on that.
        ASSERT_TRUE(test::Run("openssl ocsp -issuer " + pki_.File("ca.crt") + " -cert " +
                              pki_.File("good.crt") + " -cert " + pki_.File("revoked.crt") + " " +
                              options + " -reqout " + pki_.File("req.der")));
        std::string text;
        // openssl's own printout of the same file serves as the independent reading that the
        // getters are compared with.
        ASSERT_TRUE(test::Run("openssl ocsp -reqin " + pki_.File("req.der") + " -text", &text));
        const std::vector<uint8_t> der = Read("req.der");

        IUAOCSPRequestEx* request = NewRequest();
        ASSERT_EQ(DecodeInto(request, der), QMK_OK);
        EXPECT_EQ(EncodeOf(request), der);
        int32_t count = 0;
        ASSERT_EQ(request->GetRequestCount(&count), QMK_OK);
        ASSERT_EQ(count, 2);
        // Each entry as openssl prints it: SHA-1 hashes and the serial.
        for (int32_t i = 0; i < count; ++i) {
            IUAOCSPRequestEntry* entry = nullptr;
            ASSERT_EQ(request->GetRequest(i, &entry), QMK_OK);
            int32_t kind = 0;
            ASSERT_EQ(entry->GetHashKind(&kind), QMK_OK);
            EXPECT_EQ(kind, QMK_OCSP_HASH_SHA1);
            uint8_t hash[64];
            ASSERT_EQ(entry->GetIssuerNameHash64(hash), QMK_OK);
            // The first 20 of the 64 bytes are the SHA-1 hash and the rest is padding. Both
            // entries have the same issuer, so it is the serial that ties an entry to its index.
            EXPECT_NE(text.find("Issuer Name Hash: " + ToHex(hash, 20)), std::string::npos);
            ASSERT_EQ(entry->GetIssuerKeyHash64(hash), QMK_OK);
            EXPECT_NE(text.find("Issuer Key Hash: " + ToHex(hash, 20)), std::string::npos);
            uint8_t serial[20];
            ASSERT_EQ(entry->GetSerialNumber(serial), QMK_OK);
            EXPECT_EQ(std::vector<uint8_t>(serial, serial + 20),
                      test::Serial20(i == 0 ? test::kGoodSerial : test::kRevokedSerial));
            entry->Release();
        }
        IQmkInterface* nonce = nullptr;
        EXPECT_EQ(request->GetNonce(&nonce), row.nonce ? QMK_OK : QMK_E_ABSENT);
        if (nonce != nullptr) {
            uint8_t bytes[64];
            uint32_t size = sizeof bytes;
            ASSERT_EQ(
                static_cast<IUAOCSPNonce*>(static_cast<void*>(nonce))->GetNonceBytes(bytes, &size),
                QMK_OK);
            // GetNonceBytes returns the complete extension value, header included, and openssl
            // prints the same bytes as hex.
            EXPECT_NE(text.find(ToHex(bytes, size)), std::string::npos) << text;
            nonce->Release();
        }
        int32_t present = 0;
        ASSERT_EQ(request->HasSignature(&present), QMK_OK);
        EXPECT_EQ(present, row.signedRequest ? 1 : 0);
        // The hash size is 0 here and verification still succeeds, so a verifying caller need not
        // supply it. Signing, by contrast, has to name one.
        const RSACallRecord rec{key_.rsaBits, 0};
        const uint8_t* publicKey = reinterpret_cast<const uint8_t*>(&key_.rsaPublic);
        if (row.signedRequest) {
            EXPECT_EQ(request->VerifyRSA(publicKey, 0, &rec), QMK_OK);
            // `count` held the number of entries, which the loop above no longer needs.
            ASSERT_EQ(request->GetCertificateCount(&count), QMK_OK);
            EXPECT_EQ(count, 2);
            // Dropping the revoked entry changes the signed content while the signature stays, so
            // the answer turns from success to a provider error.
            ASSERT_EQ(request->RemoveRequest(1), QMK_OK);
            EXPECT_EQ(request->VerifyRSA(publicKey, 0, &rec), QMK_E_PROVIDER);
        } else {
            EXPECT_EQ(request->VerifyRSA(publicKey, 0, &rec), QMK_E_ABSENT);
        }
        request->Release();
    }
}

// A request built and RSA-signed here is answered by `openssl ocsp -index`.
TEST_F(OcspOpensslRequestTest, LibraryRequestIsAnsweredByOpenssl) {
    // The CertID of the good certificate as openssl computes it.
    ASSERT_TRUE(test::Run("openssl ocsp -issuer " + pki_.File("ca.crt") + " -cert " +
                          pki_.File("good.crt") + " -no_nonce -reqout " + pki_.File("ref.der")));
    IUAOCSPRequestEx* reference = NewRequest();
    ASSERT_EQ(DecodeInto(reference, Read("ref.der")), QMK_OK);
    IUAOCSPRequestEntry* known = nullptr;
    ASSERT_EQ(reference->GetRequest(0, &known), QMK_OK);
    // The hash arrays have 64 bytes because that getter serves every hash size. Their first 20
    // bytes are what the SHA-1 setters below take, so no copying is needed.
    uint8_t name[64], key[64], serial[20];
    ASSERT_EQ(known->GetIssuerNameHash64(name), QMK_OK);
    ASSERT_EQ(known->GetIssuerKeyHash64(key), QMK_OK);
    ASSERT_EQ(known->GetSerialNumber(serial), QMK_OK);

    IUAOCSPRequestEx* request = NewRequest();
    IUAOCSPRequestEntry* entry = NewEntry();
    // A new entry starts out with GOST 34.311. These setters switch it to SHA-1, so that the
    // identifier equals the one openssl computed for the reference.
    ASSERT_EQ(entry->SetIssuerNameHashSHA1(name), QMK_OK);
    ASSERT_EQ(entry->SetIssuerKeyHashSHA1(key), QMK_OK);
    ASSERT_EQ(entry->SetSerialNumber(serial), QMK_OK);
    ASSERT_EQ(request->AddRequest(entry), QMK_OK);
    auto* nonce = New<UAOCSPNonce, IUAOCSPNonce>(QMK_IID_IUAOCSPNonce);
    // An OCTET STRING header, 04 10, and the 16 bytes 00 to 0F. The header has to be supplied here
    // because the nonce adds none itself.
    const std::vector<uint8_t> value = FromHex("0410000102030405060708090A0B0C0D0E0F");
    ASSERT_EQ(nonce->SetNonceBytes(value.data(), static_cast<uint32_t>(value.size())), QMK_OK);
    ASSERT_EQ(request->SetNonce(nonce), QMK_OK);
    const RSACallRecord rec{key_.rsaBits, 256};
    // Signing comes after the entry and the nonce are in place, since the signature covers both,
    // and before the request is encoded to the file.
    ASSERT_EQ(request->SignRSA(reinterpret_cast<const uint8_t*>(&key_.rsaPrivate), 1, &rec),
              QMK_OK);
    ASSERT_TRUE(test::WriteFile(pki_.File("ours.der"), EncodeOf(request)));

    std::string text;
    // openssl plays the responder here: it looks the serial up in index.txt and signs its answer
    // with the CA's own certificate and key.
    ASSERT_TRUE(test::Run("openssl ocsp -index " + pki_.File("index.txt") + " -rsigner " +
                              pki_.File("ca.crt") + " -rkey " + pki_.File("ca.key") + " -CA " +
                              pki_.File("ca.crt") + " -reqin " + pki_.File("ours.der") +
                              " -respout " + pki_.File("answer.der") + " -text",
                          &text));
    // The 256 given to SignRSA appears here as sha256WithRSAEncryption.
    EXPECT_NE(text.find("Signature Algorithm: sha256WithRSAEncryption"), std::string::npos) << text;
    // Only a response carries a status line, so this shows that openssl accepted the request and
    // found the certificate's serial in its index.
    EXPECT_NE(text.find("Cert Status: good"), std::string::npos) << text;
    EXPECT_NE(text.find("000102030405060708090A0B0C0D0E0F"), std::string::npos) << text;
    // `known` came out of `reference` with a reference of its own, so it is released separately
    // from the request that lists it.
    nonce->Release();
    entry->Release();
    request->Release();
    known->Release();
    reference->Release();
}

}  // namespace
}  // namespace qmk::national
