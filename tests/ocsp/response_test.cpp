// The basic response and the national response: the responder id, single
// responses and certificates, the cache of the basic response, DSTU 4145
// through the national provider, and responses that `openssl ocsp` writes
// and checks, signed with RSA and ECDSA.
#include "national/ocsp/response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "frame/ref.h"
#include "national/certs/certificate.h"
#include "national/ocsp/basic_response.h"
#include "national/ocsp/request.h"
#include "national/ocsp/request_entry.h"
#include "national/ocsp/values.h"
#include "ocsp/ocsp_test_util.h"
#include "structures/oids.h"
#include "support/asn1_test_util.h"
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

// These tests build, encode, decode, sign and verify OCSP responses, both the basic response alone
// and the national response that wraps it. The first ones work on bytes and fields only; the later
// ones add a provider fixture, first for DSTU 4145 and then, with a CA made by openssl, for RSA
// and ECDSA in both directions. Much of the checking is about consistency: after a setter, a copy,
// a failed decode or a change through a held object, the getters and the encoding must agree.
// Objects from the New helpers belong to the caller, who releases them or puts them in a Ref.
IUAOCSPResponseEC* NewResponse() {
    return New<UAOCSPResponse, IUAOCSPResponseEC>(QMK_IID_IUAOCSPResponseEC);
}
IUAOCSPBasicResp* NewBasic() {
    return New<UAOCSPBasicResp, IUAOCSPBasicResp>(QMK_IID_IUAOCSPBasicResp);
}

// A GOST CertID with the given serial.
IUAOCSPRequestEntry* GostEntry(const std::string& serialHex) {
    auto* entry = New<UAOCSPRequestEntry, IUAOCSPRequestEntry>(QMK_IID_IUAOCSPRequestEntry);
    uint8_t hash[32];
    // The bytes run from 0x40 to 0x5F and serve as both issuer hashes; their 32-byte size is what
    // makes the entry read as GOST 34.311.
    for (int i = 0; i < 32; ++i) hash[i] = static_cast<uint8_t>(0x40 + i);
    EXPECT_EQ(entry->SetIssuerNameHash32(hash), QMK_OK);
    EXPECT_EQ(entry->SetIssuerKeyHash32(hash), QMK_OK);
    // The setter takes a pointer without a length, so the serial must be widened to the full 20
    // bytes first: "1234" becomes 18 zero bytes followed by 12 34.
    std::vector<uint8_t> serial = test::Serial20(serialHex);
    EXPECT_EQ(entry->SetSerialNumber(serial.data()), QMK_OK);
    return entry;
}

// The current time in UTC, shifted by the given seconds. The C fields count years from 1900 and
// months from 0, so tm_year 125 and tm_mon 5 become 2025 and 6. The day of the week and the
// milliseconds stay 0.
SYSTEMTIME Now(int64_t offsetSeconds) {
    std::time_t at = std::time(nullptr) + offsetSeconds;
    std::tm parts{};
    gmtime_r(&at, &parts);
    return SYSTEMTIME{static_cast<uint16_t>(parts.tm_year + 1900),
                      static_cast<uint16_t>(parts.tm_mon + 1),
                      0,
                      static_cast<uint16_t>(parts.tm_mday),
                      static_cast<uint16_t>(parts.tm_hour),
                      static_cast<uint16_t>(parts.tm_min),
                      static_cast<uint16_t>(parts.tm_sec),
                      0};
}

// The three dates are told apart by single fields: wDay is 1 here and 8 in kNextUpdate, while
// kRevokedAt differs by its year. The tests rely on this when they compare only wDay or wYear.
const SYSTEMTIME kThisUpdate{2025, 6, 0, 1, 10, 0, 0, 0};
const SYSTEMTIME kNextUpdate{2025, 6, 0, 8, 10, 0, 0, 0};
const SYSTEMTIME kRevokedAt{2024, 1, 0, 1, 12, 0, 0, 0};

// ---- Basic response ------------------------------------------------------------

TEST(OcspBasicResponse, ResponderIdKinds) {
    test::LiveObjectGuard live;
    IUAOCSPBasicResp* basic = NewBasic();
    int32_t kind = 0;
    EXPECT_EQ(basic->GetResponderIDType(&kind), QMK_E_NOVALUE);
    // Nothing selected: the responder id is not written.
    uint32_t length = 0;
    void* view = nullptr;
    ASSERT_EQ(basic->QueryInterface(QMK_IID_IASN1Type, &view), QMK_OK);
    // Even the length query, which passes no buffer, fails while no responder is chosen.
    EXPECT_NE(static_cast<IASN1Type*>(view)->Encode(nullptr, &length), QMK_OK);
    static_cast<IASN1Type*>(view)->Release();

    uint8_t hash[32];
    std::memset(hash, 0x33, sizeof hash);
    ASSERT_EQ(basic->SetResponderKeyHash32(hash), QMK_OK);
    ASSERT_EQ(basic->GetResponderIDType(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_OCSP_RESPONDER_BY_KEY);
    // The two errors mean different things: QMK_E_SPECIAL says the responder id is of the other
    // kind, QMK_E_HEADER that it is a key hash but of another size than the one asked for.
    EXPECT_EQ(basic->GetResponderName(nullptr, &length), QMK_E_SPECIAL);
    // The 20-byte getter works on a 64-byte field, so a buffer of only 20 bytes would be overrun.
    uint8_t out64[64];
    EXPECT_EQ(basic->GetResponderKeyHash20(out64), QMK_E_HEADER);
    uint8_t out32[32] = {};
    ASSERT_EQ(basic->GetResponderKeyHash32(out32), QMK_OK);
    EXPECT_EQ(std::memcmp(out32, hash, 32), 0);

    // Setting a name replaces the key hash as the choice; the key getter, which worked a moment
    // ago, now gives QMK_E_SPECIAL.
    ASSERT_EQ(basic->SetResponderName(u"O=QMK Test;CN=Responder"), QMK_OK);
    ASSERT_EQ(basic->GetResponderIDType(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_OCSP_RESPONDER_BY_NAME);
    EXPECT_EQ(basic->GetResponderKeyHash32(out32), QMK_E_SPECIAL);
    qmk_wchar_t text[256];
    // The capacity goes in as a count of characters, not bytes, and must be set again because
    // earlier calls used the same variable.
    length = 256;
    ASSERT_EQ(basic->GetResponderName(text, &length), QMK_OK);
    EXPECT_NE(std::u16string(text).find(u"CN=Responder"), std::u16string::npos);
    IQmkInterface* id = nullptr;
    ASSERT_EQ(basic->GetResponderID(&id), QMK_OK);
    void* name = nullptr;
    EXPECT_EQ(id->QueryInterface(QMK_IID_IX509Name, &name), QMK_OK);
    // The query above is only an EXPECT, so the test goes on after a failure and the pointer may
    // still be null.
    if (name != nullptr) static_cast<IQmkInterface*>(name)->Release();
    id->Release();
    basic->Release();
}

TEST(OcspBasicResponse, SingleResponsesStatusesAndCertificates) {
    test::LiveObjectGuard live;
    IUAOCSPBasicResp* basic = NewBasic();
    uint8_t hash[20];
    std::memset(hash, 0x20, sizeof hash);
    ASSERT_EQ(basic->SetResponderKeyHash20(hash), QMK_OK);
    // Nothing is signed in this test, so the algorithm is set by hand; the structure does not
    // encode without one.
    ASSERT_EQ(basic->SetSignatureAlgorithm(kOidSha256WithRsa), QMK_OK);
    IUAOCSPRequestEntry* gost = GostEntry(test::kGoodSerial);
    // A status without an alternative appends nothing.
    EXPECT_EQ(basic->AddSingleResponse(gost, &kThisUpdate, 0, nullptr, 5, nullptr, 0),
              QMK_E_INVALIDARG);
    // Starts at -1 so that a getter that wrote nothing is not taken for an empty list.
    int32_t count = -1;
    ASSERT_EQ(basic->GetSingleResponseCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(
        basic->AddSingleResponse(gost, &kThisUpdate, 1, &kNextUpdate, QMK_OCSP_GOOD, nullptr, 0),
        QMK_OK);
    // Revoked with reason 0: a RevokedInfo without a reason.
    ASSERT_EQ(
        basic->AddSingleResponse(gost, &kThisUpdate, 0, nullptr, QMK_OCSP_REVOKED, &kRevokedAt, 0),
        QMK_OK);
    // SHA-1 entry: the identifier without parameters and 20-byte hashes.
    auto* sha1 = New<UAOCSPRequestEntry, IUAOCSPRequestEntry>(QMK_IID_IUAOCSPRequestEntry);
    // The 20-byte hash setters make this a SHA-1 entry; the same 20 bytes also serve as the
    // responder's key hash above.
    ASSERT_EQ(sha1->SetIssuerNameHashSHA1(hash), QMK_OK);
    ASSERT_EQ(sha1->SetIssuerKeyHashSHA1(hash), QMK_OK);
    std::vector<uint8_t> serial = test::Serial20("77");
    ASSERT_EQ(sha1->SetSerialNumber(serial.data()), QMK_OK);
    ASSERT_EQ(
        basic->AddSingleResponse(sha1, &kThisUpdate, 0, nullptr, QMK_OCSP_REVOKED, &kRevokedAt, 4),
        QMK_OK);
    ASSERT_EQ(basic->GetSingleResponseCount(&count), QMK_OK);
    EXPECT_EQ(count, 3);
    const std::string der = ToHex(DerOf(basic));
    // The SEQUENCE length 07 covers just the identifier, 2 + 5 bytes. A NULL parameter would make
    // it 09. The 0414 after it opens the 20-byte issuer name hash.
    EXPECT_NE(der.find("300706052B0E03021A0414"), std::string::npos) << der;
    // The top-bit serial went in positive.
    EXPECT_NE(der.find(std::string("021500") + test::kGoodSerial), std::string::npos);

    struct Want {
        int32_t status, reason, hashKind, hasNext;
        const char* serial;
    };
    // One row for each single response, in the order they were added. The refused status 5 has no
    // row because it was never appended.
    const Want wants[] = {
        {QMK_OCSP_GOOD, 0, QMK_OCSP_HASH_GOST34311, 1, test::kGoodSerial},
        {QMK_OCSP_REVOKED, 0, QMK_OCSP_HASH_GOST34311, 0, test::kGoodSerial},
        {QMK_OCSP_REVOKED, 4, QMK_OCSP_HASH_SHA1, 0, "77"},
    };
    // Read back from the DER, as a decoded response would.
    IUAOCSPBasicResp* copy = NewBasic();
    void* view = nullptr;
    ASSERT_EQ(copy->QueryInterface(QMK_IID_IASN1Type, &view), QMK_OK);
    // The decoded copy holds nothing but these bytes, so the checks below cannot pass on values
    // still kept in `basic`.
    const std::vector<uint8_t> bytes = DerOf(basic);
    uint32_t used = 0;
    ASSERT_EQ(static_cast<IASN1Type*>(view)->Decode(bytes.data(),
                                                    static_cast<uint32_t>(bytes.size()), &used),
              QMK_OK);
    static_cast<IASN1Type*>(view)->Release();
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SYSTEMTIME thisUpdate{}, nextUpdate{}, revokedAt{};
        // None of the expected values is -1, so an output the getter left alone shows up as a
        // mismatch.
        int32_t hasNext = -1, status = -1, reason = -1;
        IUAOCSPRequestEntry* certId = nullptr;
        ASSERT_EQ(copy->GetSingleResponse(i, &thisUpdate, &hasNext, &nextUpdate, &status,
                                          &revokedAt, &reason, &certId),
                  QMK_OK);
        EXPECT_EQ(status, wants[i].status);
        EXPECT_EQ(hasNext, wants[i].hasNext);
        EXPECT_EQ(thisUpdate.wDay, 1);
        // Reason and revocation time have a meaning only for a revoked certificate. In the second
        // row the reason is absent from the encoding and reads as 0.
        if (status == QMK_OCSP_REVOKED) {
            EXPECT_EQ(reason, wants[i].reason);
            EXPECT_EQ(revokedAt.wYear, 2024);
        }
        int32_t kind = 0;
        ASSERT_EQ(certId->GetHashKind(&kind), QMK_OK);
        EXPECT_EQ(kind, wants[i].hashKind);
        uint8_t read[20];
        ASSERT_EQ(certId->GetSerialNumber(read), QMK_OK);
        // The encoding holds the shortest form of the serial, so the getter has to widen it again:
        // 77 comes back as 19 zero bytes and 77, and the leading zero of the top-bit serial is
        // dropped.
        EXPECT_EQ(std::vector<uint8_t>(read, read + 20), test::Serial20(wants[i].serial));
        certId->Release();
    }

    // Certificates: an emptied list stays as an empty [0], RemoveAll drops it.
    auto* certificate = New<UACertificate, IUACertificate>(QMK_IID_IUACertificate);
    // A certificate with no content is enough, as it is removed again before the next encoding.
    ASSERT_EQ(basic->AddCertificate(certificate), QMK_OK);
    ASSERT_EQ(basic->RemoveCertificate(0), QMK_OK);
    std::vector<uint8_t> emptied = DerOf(basic);
    // The certificates are the last field, so the final eight hex digits show them: A0 with length
    // 2, holding a SEQUENCE of length 0.
    EXPECT_EQ(ToHex(emptied).substr(ToHex(emptied).size() - 8), "A0023000");
    ASSERT_EQ(basic->RemoveAllCertificates(), QMK_OK);
    // Exactly those four bytes disappear; the length fields around them keep their own size.
    EXPECT_EQ(DerOf(basic).size(), emptied.size() - 4);
    certificate->Release();
    copy->Release();
    sha1->Release();
    gost->Release();
    basic->Release();
}

// singleExtensions are kept as they came, also with a long-form length, and
// the single response reads around them.
TEST(OcspBasicResponse, SingleExtensionsWriteBackAsTheyCame) {
    test::LiveObjectGuard live;
    // In `30810A` the length 10 is written as 81 0A although 0A alone would do. Building the
    // extensions anew would give the short form, one byte less, so the comparison below holds only
    // if the original bytes are kept.
    const std::vector<uint8_t> der = FromHex(
        "30383012300706052B0E03021A0401AA0401BB0201058000180F32303235303630313130303030305A"
        "A10F300D30810A06032A03040403010203");
    auto* single = New<UAOCSPSingleResp, IUAOCSPSingleResp>(QMK_IID_IUAOCSPSingleResp);
    void* view = nullptr;
    ASSERT_EQ(single->QueryInterface(QMK_IID_IASN1Type, &view), QMK_OK);
    auto* type = static_cast<IASN1Type*>(view);
    uint32_t used = 0;
    ASSERT_EQ(type->Decode(der.data(), static_cast<uint32_t>(der.size()), &used), QMK_OK);
    EXPECT_EQ(DerOf(single), der);
    // The decode above accepted the one-byte hashes and wrote them back; it is only turning them
    // into an entry that fails.
    int32_t status = -1, hasNext = -1;
    IUAOCSPRequestEntry* certId = nullptr;
    // One-byte hashes are not a SHA-1 certificate id.
    EXPECT_EQ(single->Get(&certId, nullptr, &hasNext, nullptr, &status, nullptr, nullptr),
              QMK_E_HEADER);
    // A failed Get hands out no entry, so there is nothing to release here.
    EXPECT_EQ(certId, nullptr);
    type->Release();
    single->Release();
}

// ---- National response ----------------------------------------------------------

TEST(OcspResponse, WithoutBasicResponseEveryBasicOperationGives257) {
    test::LiveObjectGuard live;
    IUAOCSPResponseEC* response = NewResponse();
    ASSERT_EQ(response->Init(1, 0), QMK_OK);
    // The outer SEQUENCE holds three bytes, the status 1 as an ENUMERATED, and no trace of a
    // response part.
    EXPECT_EQ(ToHex(EncodeOf(response)), "30030A0101");
    int32_t value = 0;
    EXPECT_EQ(response->GetSingleResponseCount(&value), QMK_E_NOVALUE);
    EXPECT_EQ(response->GetSignatureKind(&value), QMK_E_NOVALUE);
    // Sized for the largest use, an EC point. The zeros do as a key because the missing basic
    // response is reported before a key or parameters matter, even with null parameters. The first
    // 20 bytes serve later as a key hash.
    uint8_t key[QMK_EC_POINT_BYTES] = {};
    EXPECT_EQ(response->Verify(key, 0, nullptr), QMK_E_NOVALUE);
    const RSACallRecord rsa{2048, 256};
    EXPECT_EQ(response->VerifyRSA(key, 0, &rsa), QMK_E_NOVALUE);
    ECDSACallRecord ec{};
    EXPECT_EQ(response->VerifyECDSA(key, 0, &ec), QMK_E_NOVALUE);
    IQmkInterface* out = nullptr;
    EXPECT_EQ(response->GetBasicResponse(&out), QMK_E_NOVALUE);
    ASSERT_EQ(response->HasBasicResponse(&value), QMK_OK);
    EXPECT_EQ(value, 0);

    // With a new basic response: it does not encode before it has a
    // signature algorithm (it is signed first); then its encoding becomes
    // the response bytes.
    ASSERT_EQ(response->Init(0, 1), QMK_OK);
    ASSERT_EQ(response->SetResponderKeyHash20(key), QMK_OK);
    ByteBuffer none{0, nullptr};
    EXPECT_EQ(response->Encode(&none), QMK_E_NOVALUE);
    // The tests that sign successfully pass 256 in this field.
    const RSACallRecord rsa384{2048, 384};
    EXPECT_EQ(response->SignRSA(key, 1, &rsa384), QMK_E_INVALIDARG);
    IUAOCSPBasicResp* basic = NewBasic();
    ASSERT_EQ(basic->SetResponderKeyHash20(key), QMK_OK);
    // This identifies an RSA key rather than a signature with a hash, so the kind reads as
    // QMK_KIND_OTHER. It still lets the basic response encode.
    ASSERT_EQ(basic->SetSignatureAlgorithm("1.2.840.113549.1.1.1"), QMK_OK);
    ASSERT_EQ(response->SetBasicResponse(basic), QMK_OK);
    ASSERT_EQ(response->GetSignatureKind(&value), QMK_OK);
    EXPECT_EQ(value, QMK_KIND_OTHER);
    const std::vector<uint8_t> der = EncodeOf(response);
    // The first four hex digits are the outer tag and a one-byte length, which holds only while
    // the whole response stays under 128 bytes. The status follows directly.
    EXPECT_EQ(ToHex(der).substr(4, 6), "0A0100");
    const std::vector<uint8_t> basicDer = DerOf(basic);
    // The basic response is the last thing inside the nested wrappers, so its bytes must be the
    // tail of the response's encoding.
    EXPECT_EQ(std::vector<uint8_t>(der.end() - static_cast<long>(basicDer.size()), der.end()),
              basicDer);

    // Another response type does not decode; the object stays as it was.
    std::vector<uint8_t> other = der;
    const std::vector<uint8_t> basicType = FromHex("2B0601050507300101");
    auto at = std::search(other.begin(), other.end(), basicType.begin(), basicType.end());
    ASSERT_NE(at, other.end());
    // Only the last byte of the type identifier changes, from 01 to 02. All lengths still fit, so
    // the refusal can come only from the check of the type.
    at[basicType.size() - 1] = 0x02;
    EXPECT_EQ(DecodeInto(response, other), QMK_E_ENCODING);
    ASSERT_EQ(response->HasBasicResponse(&value), QMK_OK);
    EXPECT_EQ(value, 1);
    // The encoding is compared as well, since a half-applied decode could keep the basic response
    // and yet write something else.
    EXPECT_EQ(EncodeOf(response), der);
    basic->Release();
    response->Release();
}

TEST(OcspResponse, CachedBasicResponseIsWhatEncodeWrites) {
    test::LiveObjectGuard live;
    IUAOCSPResponseEC* response = NewResponse();
    IUAOCSPBasicResp* signedBasic = NewBasic();
    uint8_t key[20] = {};
    ASSERT_EQ(signedBasic->SetResponderKeyHash20(key), QMK_OK);
    ASSERT_EQ(signedBasic->SetSignatureAlgorithm(kOidSha256WithRsa), QMK_OK);
    ASSERT_EQ(response->SetBasicResponse(signedBasic), QMK_OK);
    // The response keeps its own copy, so the caller's reference can go at once.
    signedBasic->Release();
    // The response forwards this setter to its basic response. Each further date must therefore
    // give a different encoding, which a stale cache would not.
    ASSERT_EQ(response->SetProducedAt(&kThisUpdate), QMK_OK);
    const std::vector<uint8_t> first = EncodeOf(response);
    // A change through the forwarders shows in the next basic response
    // handed out and in the next encoding alike.
    ASSERT_EQ(response->SetProducedAt(&kNextUpdate), QMK_OK);
    IQmkInterface* out = nullptr;
    ASSERT_EQ(response->GetBasicResponse(&out), QMK_OK);
    void* basic = nullptr;
    ASSERT_EQ(out->QueryInterface(QMK_IID_IUAOCSPBasicResp, &basic), QMK_OK);
    SYSTEMTIME produced{};
    ASSERT_EQ(static_cast<IUAOCSPBasicResp*>(basic)->GetProducedAt(&produced), QMK_OK);
    EXPECT_EQ(produced.wDay, kNextUpdate.wDay);
    const std::vector<uint8_t> second = EncodeOf(response);
    EXPECT_NE(second, first);
    // The 64-bit encoding writes the same.
    void* view = nullptr;
    ASSERT_EQ(response->QueryInterface(QMK_IID_IASN1Type, &view), QMK_OK);
    auto* type = static_cast<IASN1TypeEx*>(view);
    // A third date, unlike the two used so far, so that the 64-bit path cannot pass by returning
    // an encoding made earlier.
    ASSERT_EQ(response->SetProducedAt(&kRevokedAt), QMK_OK);
    uint32_t length32 = 0;
    uint64_t length64 = 0;
    // The first call has no buffer and only asks for the length; the second fills a buffer of that
    // size.
    ASSERT_EQ(type->Encode64(nullptr, &length32, &length64), QMK_OK);
    std::vector<uint8_t> wide(length32);
    ASSERT_EQ(type->Encode64(wide.data(), &length32, &length64), QMK_OK);
    EXPECT_EQ(wide, EncodeOf(response));
    EXPECT_NE(wide, second);
    type->Release();
    // The date goes back to the one `second` was encoded with, so that the tail of `second` can be
    // compared with `out` again.
    ASSERT_EQ(response->SetProducedAt(&kNextUpdate), QMK_OK);
    EXPECT_EQ(DerOf(out), std::vector<uint8_t>(second.end() - static_cast<long>(DerOf(out).size()),
                                               second.end()));
    static_cast<IQmkInterface*>(basic)->Release();
    out->Release();

    // SetBasicResponse copies: later changes of the caller's object do not show.
    IUAOCSPBasicResp* mine = NewBasic();
    ASSERT_EQ(mine->SetResponderKeyHash20(key), QMK_OK);
    ASSERT_EQ(mine->SetSignatureAlgorithm(kOidSha256WithRsa), QMK_OK);
    ASSERT_EQ(mine->SetProducedAt(&kRevokedAt), QMK_OK);
    ASSERT_EQ(response->SetBasicResponse(mine), QMK_OK);
    // Made after the hand-over: the caller's object moves to 2025, while the response must still
    // read 2024.
    ASSERT_EQ(mine->SetProducedAt(&kThisUpdate), QMK_OK);
    ASSERT_EQ(response->GetProducedAt(&produced), QMK_OK);
    EXPECT_EQ(produced.wYear, 2024);
    mine->Release();
    response->Release();
}

// A response inside a container whose decode fails after reaching it keeps
// the basic response it had: its fields answer as before, it writes what it
// was decoded from, and a value of it that the host holds is still the one
// it writes. The container is built through setters (the response records
// itself) or decoded (the container is recorded by its bytes and decoded
// again, which reaches the response's check once more).
TEST(OcspResponse, FailedDecodeOfAContainerKeepsTheBasicResponse) {
    test::LiveObjectGuard live;
    // Makes an unsigned response whose key hash and date both depend on the arguments, so that a
    // mix of two such responses can be noticed in either field.
    auto responseDer = [](uint8_t keyByte, const SYSTEMTIME& produced) {
        Ref<IUAOCSPResponseEC> response(NewResponse());
        Ref<IUAOCSPBasicResp> basic(NewBasic());
        uint8_t key[QMK_OCSP_HASH20_BYTES];
        std::memset(key, keyByte, sizeof key);
        EXPECT_EQ(basic->SetResponderKeyHash20(key), QMK_OK);
        EXPECT_EQ(basic->SetSignatureAlgorithm(kOidSha256WithRsa), QMK_OK);
        EXPECT_EQ(basic->SetProducedAt(&produced), QMK_OK);
        EXPECT_EQ(response->SetBasicResponse(basic.Get()), QMK_OK);
        return EncodeOf(response.Get());
    };
    const std::vector<uint8_t> first = responseDer(0x11, kThisUpdate);
    const std::vector<uint8_t> other = responseDer(0x22, kNextUpdate);
    // SEQUENCE { response, INTEGER 3 }, or with an OCTET STRING in place of
    // the INTEGER, which the container refuses.
    auto containerHex = [](const std::vector<uint8_t>& response, bool refused) {
        std::vector<uint8_t> content = response;
        const std::vector<uint8_t> last = FromHex(refused ? "0400" : "020103");
        content.insert(content.end(), last.begin(), last.end());
        // The header below is written by hand with a single length byte, which can express at most
        // 127.
        EXPECT_LT(content.size(), 0x80u);
        std::vector<uint8_t> der = {0x30, static_cast<uint8_t>(content.size())};
        der.insert(der.end(), content.begin(), content.end());
        return ToHex(der);
    };
    // Both ways run the same checks; they differ only in how the response first gets its content.
    for (const bool decoded : {false, true}) {
        SCOPED_TRACE(decoded ? "container decoded" : "container built through setters");
        Ref<IUAOCSPResponseEC> response(NewResponse());
        void* view = nullptr;
        ASSERT_EQ(response->QueryInterface(QMK_IID_IASN1Type, &view), QMK_OK);
        Ref<IASN1Type> member(static_cast<IASN1Type*>(view));
        Ref<asn1::ASN1Sequence> outer(new asn1::ASN1Sequence());
        Ref<asn1::ASN1Integer> last(test::NewInteger(3));
        // The member added is the response's own ASN.1 view, so decoding the container decodes
        // into this very response.
        ASSERT_EQ(outer->AddMember(member.Get(), 0), QMK_OK);
        ASSERT_EQ(outer->AddMember(last.Get(), 0), QMK_OK);
        if (decoded) {
            // Here the response is filled through its container, which has then decoded bytes of
            // its own to go back to.
            ASSERT_EQ(test::DecodeAllHex(outer.Get(), containerHex(first, false)), QMK_OK);
        } else {
            // Here the container has not decoded anything before the failing call; only the
            // response has.
            ASSERT_EQ(DecodeInto(response.Get(), first), QMK_OK);
        }
        Ref<IQmkInterface> responder;
        ASSERT_EQ(response->GetResponderID(responder.Out()), QMK_OK);
        Ref<IASN1OctetString> keyHash;
        // A handle on the key hash inside the response, taken before the failing decode. If that
        // decode left the response with a rebuilt value instead, later writes through this handle
        // would no longer reach it.
        ASSERT_EQ(keyHash.Query(responder.Get(), QMK_IID_IASN1OctetString), QMK_OK);

        // The refusal comes at the last member, after the response has already been offered the
        // bytes of `other`, so there is something to take back.
        EXPECT_EQ(test::DecodeAllHex(outer.Get(), containerHex(other, true)), QMK_E_ENCODING);
        SYSTEMTIME produced{};
        ASSERT_EQ(response->GetProducedAt(&produced), QMK_OK);
        // Day 1 belongs to `first`; the refused bytes carry day 8.
        EXPECT_EQ(produced.wDay, kThisUpdate.wDay);
        EXPECT_EQ(EncodeOf(response.Get()), first);

        uint8_t changed[QMK_OCSP_HASH20_BYTES];
        // 0x33 is neither the 0x11 of `first` nor the 0x22 of `other`, so a value left over from
        // either would be noticed.
        std::memset(changed, 0x33, sizeof changed);
        ASSERT_EQ(keyHash->SetValue(changed, sizeof changed), QMK_OK);
        // The getter clears a 64-byte field before it writes the 20 bytes.
        uint8_t read[QMK_OCSP_HASH64_BYTES] = {};
        ASSERT_EQ(response->GetResponderKeyHash20(read), QMK_OK);
        EXPECT_EQ(std::memcmp(read, changed, sizeof changed), 0);
        // Decoding into a new object proves that the change is in the written bytes and not only
        // in what the getter reports.
        Ref<IUAOCSPResponseEC> back(NewResponse());
        ASSERT_EQ(DecodeInto(back.Get(), EncodeOf(response.Get())), QMK_OK);
        // Cleared because it still holds the expected bytes from the first read.
        std::memset(read, 0, sizeof read);
        ASSERT_EQ(back->GetResponderKeyHash20(read), QMK_OK);
        EXPECT_EQ(std::memcmp(read, changed, sizeof changed), 0);
        // The container writes the response as it now is.
        const std::vector<uint8_t> now = EncodeOf(response.Get());
        EXPECT_EQ(test::EncodeHex(outer.Get()),
                  containerHex(now, false));
    }
}

using OcspResponseProviders = test::OcspProviders;

// DSTU 4145 through the national provider; a tampered response gives 10.
TEST_F(OcspResponseProviders, DstuSignatureVerifiesAndTamperingIsCaught) {
    MakeDstuKey();
    // The fixture owns the parameters and releases them in TearDown, so this test must not.
    IUADSTU4145Params* params = params_;
    const uint8_t* privateKey = dstuPrivate_;
    const uint8_t* publicKey = dstuPublic_;

    IUAOCSPResponseEC* response = NewResponse();
    ASSERT_EQ(response->Init(0, 1), QMK_OK);
    ASSERT_EQ(response->SetResponderName(u"O=QMK Test;CN=Responder"), QMK_OK);
    IUAOCSPRequestEntry* entry = GostEntry("1234");
    ASSERT_EQ(response->AddSingleResponse(entry, &kThisUpdate, 1, &kNextUpdate, QMK_OCSP_REVOKED,
                                          &kRevokedAt, 1),
              QMK_OK);
    ASSERT_EQ(response->Sign(privateKey, 1, params), QMK_OK);
    // The signature is checked on the object that made it first, then below on a copy that knows
    // only the encoded bytes.
    EXPECT_EQ(response->Verify(publicKey, 0, params), QMK_OK);
    int32_t kind = 0;
    ASSERT_EQ(response->GetSignatureKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_KIND_DSTU4145);

    const std::vector<uint8_t> der = EncodeOf(response);
    IUAOCSPResponseEC* copy = NewResponse();
    ASSERT_EQ(DecodeInto(copy, der), QMK_OK);
    EXPECT_EQ(EncodeOf(copy), der);
    EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_OK);
    // The setter changes a signed field but leaves the signature as it was, so the two no longer
    // agree.
    ASSERT_EQ(copy->SetProducedAt(&kNextUpdate), QMK_OK);
    EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_E_PROVIDER);
    // A flipped byte in the signed part, read from the bytes.
    std::vector<uint8_t> changed = der;
    // The serial is encoded as 02 02 12 34, and the search finds it from its length byte on. That
    // makes at[2] the 34, which becomes 35.
    const std::vector<uint8_t> serial = FromHex("021234");
    auto at = std::search(changed.begin(), changed.end(), serial.begin(), serial.end());
    ASSERT_NE(at, changed.end());
    at[2] ^= 0x01;
    // The altered bytes still form a valid structure, so decoding succeeds and it is left to
    // Verify to notice.
    ASSERT_EQ(DecodeInto(copy, changed), QMK_OK);
    EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_E_PROVIDER);
    copy->Release();
    entry->Release();
    response->Release();
}

// ---- openssl both ways ---------------------------------------------------------

struct PkiRow {
    const char* name;
    test::PkiKey key;
    // What GetSignatureKind must report for a response signed with this kind of key.
    int32_t kind;
};

class OcspOpensslResponseTest : public OcspResponseProviders,
                                public ::testing::WithParamInterface<PkiRow> {
protected:
    void SetUp() override {
        // The base part comes first: it registers the providers and fills the curve record that
        // Verify and Sign use for ECDSA.
        OcspResponseProviders::SetUp();
        ASSERT_TRUE(test::MakeOcspPki(std::string("ocsp_response_") + GetParam().name,
                                      GetParam().key, &pki_));
        // The CA answers OCSP itself, so this one key checks the responses openssl signs and signs
        // the ones built here.
        ASSERT_TRUE(test::LoadOpensslKey(pki_.File("ca.key"), &key_));
    }
    std::vector<uint8_t> Read(const std::string& name) {
        auto bytes = test::ReadFile(pki_.File(name));
        // A fatal assertion cannot be used in a function that returns a value. A missing file is
        // recorded as a failure and gives empty bytes.
        EXPECT_TRUE(bytes.has_value()) << name;
        return bytes.value_or(std::vector<uint8_t>{});
    }
    // A request for the three leaves, by openssl.
    void MakeRequest(const std::string& out) {
        // The order of the -cert options is the order of the request's entries; both tests below
        // index their expected statuses by it.
        ASSERT_TRUE(test::Run("openssl ocsp -issuer " + pki_.File("ca.crt") + " -cert " +
                              pki_.File("good.crt") + " -cert " + pki_.File("revoked.crt") +
                              " -cert " + pki_.File("unknown.crt") + " -reqout " + pki_.File(out)));
    }
    uint32_t Verify(IUAOCSPResponseEC* response) {
        if (GetParam().key == test::PkiKey::kRsa) {
            // The hash size is 0 for verifying, while Sign passes 256.
            const RSACallRecord rec{key_.rsaBits, 0};
            return response->VerifyRSA(reinterpret_cast<const uint8_t*>(&key_.rsaPublic), 0, &rec);
        }
        return response->VerifyECDSA(key_.ecPublic, 0, &ec_);
    }
    uint32_t Sign(IUAOCSPResponseEC* response) {
        if (GetParam().key == test::PkiKey::kRsa) {
            const RSACallRecord rec{key_.rsaBits, 256};
            return response->SignRSA(reinterpret_cast<const uint8_t*>(&key_.rsaPrivate), 1, &rec);
        }
        // This stays in the shared record, so a Verify after Sign runs with 256. A test that only
        // verifies uses the record as SetUp left it.
        ec_.hashBits = 256;
        return response->SignECDSA(key_.ecPrivate, 1, &ec_);
    }

    test::OcspPki pki_;
    test::OpensslKey key_;
};

// The name becomes part of both the CA's directory and the test's name, so it has to be unique and
// made of letters and digits.
const PkiRow kPkiRows[] = {
    {"rsa", test::PkiKey::kRsa, QMK_KIND_RSA},
    {"ec", test::PkiKey::kEc, QMK_KIND_ECDSA},
};

// openssl's answer for good, revoked (keyCompromise, 2024-01-01) and
// unknown reads back, writes back byte for byte and verifies.
TEST_P(OcspOpensslResponseTest, OpensslResponsesReadBackAndVerify) {
    MakeRequest("req.der");
    ASSERT_TRUE(test::Run("openssl ocsp -index " + pki_.File("index.txt") + " -rsigner " +
                          pki_.File("ca.crt") + " -rkey " + pki_.File("ca.key") + " -CA " +
                          pki_.File("ca.crt") + " -reqin " + pki_.File("req.der") +
                          " -ndays 7 -respout " + pki_.File("resp.der")));
    const std::vector<uint8_t> der = Read("resp.der");
    IUAOCSPResponseEC* response = NewResponse();
    ASSERT_EQ(DecodeInto(response, der), QMK_OK);
    EXPECT_EQ(EncodeOf(response), der);
    int32_t value = -1;
    ASSERT_EQ(response->GetResponseStatus(&value), QMK_OK);
    EXPECT_EQ(value, QMK_OCSP_SUCCESSFUL);
    ASSERT_EQ(response->GetSignatureKind(&value), QMK_OK);
    EXPECT_EQ(value, GetParam().kind);
    EXPECT_EQ(Verify(response), QMK_OK);
    // By default openssl puts the signer's certificate into the response and identifies the
    // responder by its subject name, which the two checks here rely on.
    ASSERT_EQ(response->GetCertificateCount(&value), QMK_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(response->GetResponderIDType(&value), QMK_OK);
    EXPECT_EQ(value, QMK_OCSP_RESPONDER_BY_NAME);
    // openssl adds a nonce to the requests it makes unless told not to, and its responder copies
    // it into the answer.
    IQmkInterface* nonce = nullptr;
    EXPECT_EQ(response->GetNonce(&nonce), QMK_OK);
    if (nonce != nullptr) nonce->Release();

    struct Want {
        const char* serial;
        int32_t status;
    };
    const Want wants[] = {{test::kGoodSerial, QMK_OCSP_GOOD},
                          {test::kRevokedSerial, QMK_OCSP_REVOKED},
                          {test::kUnknownSerial, QMK_OCSP_UNKNOWN}};
    ASSERT_EQ(response->GetSingleResponseCount(&value), QMK_OK);
    // Fatal on a mismatch, because the loop below reads exactly three entries.
    ASSERT_EQ(value, 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(wants[i].serial);
        SYSTEMTIME thisUpdate{}, nextUpdate{}, revokedAt{};
        int32_t hasNext = 0, status = -1, reason = -1;
        IUAOCSPRequestEntry* certId = nullptr;
        ASSERT_EQ(response->GetSingleResponse(i, &thisUpdate, &hasNext, &nextUpdate, &status,
                                              &revokedAt, &reason, &certId),
                  QMK_OK);
        EXPECT_EQ(status, wants[i].status);
        // Present because the responder was run with -ndays.
        EXPECT_EQ(hasNext, 1);
        uint8_t serial[20];
        ASSERT_EQ(certId->GetSerialNumber(serial), QMK_OK);
        EXPECT_EQ(std::vector<uint8_t>(serial, serial + 20), test::Serial20(wants[i].serial));
        if (status == QMK_OCSP_REVOKED) {
            EXPECT_EQ(reason, 1);  // keyCompromise
            EXPECT_EQ(revokedAt.wYear, 2024);
            // The index gives the revocation time as 240101120000Z, hence the year 2024 and the
            // hour 12.
            EXPECT_EQ(revokedAt.wHour, 12);
        }
        certId->Release();
    }
    // A change of the cached response breaks the signature.
    ASSERT_EQ(response->SetProducedAt(&kThisUpdate), QMK_OK);
    EXPECT_EQ(Verify(response), QMK_E_PROVIDER);
    response->Release();
}

// A response built and signed here passes `openssl ocsp -respin -CAfile`
// with the right status for each certificate.
TEST_P(OcspOpensslResponseTest, LibraryResponsePassesOpenssl) {
    MakeRequest("req.der");
    IUAOCSPRequestEx* request = New<UAOCSPRequest, IUAOCSPRequestEx>(QMK_IID_IUAOCSPRequestEx);
    // Taking the entries from openssl's own request means the certificate ids answered below are
    // the ones openssl will look for when it checks the response.
    ASSERT_EQ(DecodeInto(request, Read("req.der")), QMK_OK);

    IUAOCSPResponseEC* response = NewResponse();
    ASSERT_EQ(response->Init(0, 1), QMK_OK);
    // openssl checks these times against its own clock: one minute back keeps the start from lying
    // in the future, and 86400 seconds put the end a day ahead.
    const SYSTEMTIME thisUpdate = Now(-60), nextUpdate = Now(86400);
    const int32_t statuses[] = {QMK_OCSP_GOOD, QMK_OCSP_REVOKED, QMK_OCSP_UNKNOWN};
    for (int32_t i = 0; i < 3; ++i) {
        IUAOCSPRequestEntry* entry = nullptr;
        ASSERT_EQ(request->GetRequest(i, &entry), QMK_OK);
        if (i == 0) {
            // The responder by the hash of its key, the issuer's here.
            uint8_t keyHash[64];
            // The responder is the issuer itself, so its key hash can be taken from the request.
            // The getter fills a 64-byte field, of which the setter uses the first 20, the size of
            // the SHA-1 hash openssl puts in by default.
            ASSERT_EQ(entry->GetIssuerKeyHash64(keyHash), QMK_OK);
            ASSERT_EQ(response->SetResponderKeyHash20(keyHash), QMK_OK);
        }
        // The revocation time and reason are passed for every status; for the good and the unknown
        // entry the call succeeds all the same.
        ASSERT_EQ(response->AddSingleResponse(entry, &thisUpdate, 1, &nextUpdate, statuses[i],
                                              &kRevokedAt, 1),
                  QMK_OK);
        entry->Release();
    }
    IQmkInterface* nonce = nullptr;
    ASSERT_EQ(request->GetNonce(&nonce), QMK_OK);
    // The response carries the nonce of the request it answers, as a real responder's would.
    ASSERT_EQ(response->SetNonce(nonce), QMK_OK);
    nonce->Release();
    auto* certificate = New<UACertificate, IUACertificate>(QMK_IID_IUACertificate);
    // openssl writes ca.crt as PEM text by default, so this step depends on the certificate class
    // accepting PEM as well as DER.
    ASSERT_EQ(DecodeInto(certificate, Read("ca.crt")), QMK_OK);
    // The responder is named only by a key hash, so openssl needs the certificate in the response
    // to find the signer.
    ASSERT_EQ(response->AddCertificate(certificate), QMK_OK);
    certificate->Release();
    // Signing comes after all the setters: a field changed later would not be covered and Verify
    // would fail.
    ASSERT_EQ(Sign(response), QMK_OK);
    EXPECT_EQ(Verify(response), QMK_OK);
    ASSERT_TRUE(test::WriteFile(pki_.File("ours.der"), EncodeOf(response)));

    std::string log;
    // openssl makes a request of its own from -issuer and -cert: its nonce
    // is not the one answered, so it is left out.
    ASSERT_TRUE(test::Run("openssl ocsp -respin " + pki_.File("ours.der") + " -no_nonce" +
                              " -CAfile " + pki_.File("ca.crt") + " -issuer " +
                              pki_.File("ca.crt") + " -cert " + pki_.File("good.crt") + " -cert " +
                              pki_.File("revoked.crt") + " -cert " + pki_.File("unknown.crt"),
                          &log));
    // openssl prints this line to its error stream; it is found here because Run joins both
    // streams into the log.
    EXPECT_NE(log.find("Response verify OK"), std::string::npos) << log;
    EXPECT_NE(log.find("good.crt: good"), std::string::npos) << log;
    EXPECT_NE(log.find("revoked.crt: revoked"), std::string::npos) << log;
    EXPECT_NE(log.find("Reason: keyCompromise"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown.crt: unknown"), std::string::npos) << log;
    // openssl reports trouble such as status times out of range as a warning while it still prints
    // the status, so the lines above would not reveal it.
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    response->Release();
    request->Release();
}

// Each test runs once with the RSA and once with the P-256 CA, and the row's name ends the test's
// name, as in OpensslResponsesReadBackAndVerify/ec.
INSTANTIATE_TEST_SUITE_P(Keys, OcspOpensslResponseTest, ::testing::ValuesIn(kPkiRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qmk::national
