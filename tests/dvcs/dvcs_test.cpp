// The CMP status record, the DVCS structures and the national DVCS request
// and response: exact bytes, presence rules and the failure codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "national/certs/extension.h"
#include "national/cms/dvcs.h"
#include "structures/dvcs/dvcs.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/extension.h"
#include "structures/x509/general_name.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using structures::CMPStatusInfo;
using structures::DVCSCertEtcToken;
using structures::DVCSCertInfo;
using structures::DVCSData;
using structures::DVCSErrorNotice;
using structures::DVCSRequest;
using structures::DVCSRequestInfo;
using structures::DVCSResponse;
using structures::DVCSTargetEtcChain;

// The clock time is fixed at 10:20:30, which is the "102030Z" (31 30 32 30 33 30 5A) at the end of
// the expected times below. The remaining fields stay zero.
SYSTEMTIME Time(uint16_t year, uint16_t month, uint16_t day) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = 10;
    t.wMinute = 20;
    t.wSecond = 30;
    return t;
}

// The cast to void** removes type checking, so the caller must pass the IID that belongs to I. A
// failed creation is recorded by the EXPECT and the Ref is still returned, which is why some
// callers test it before use.
template <class I>
Ref<I> Create(int32_t classId, int32_t iid) {
    Ref<I> out;
    EXPECT_EQ(frame::CreateObject(classId, iid, static_cast<void**>(out.Out())), QMK_OK);
    return out;
}

// Encode allocates the output buffer. The bytes are copied into the vector and the buffer is given
// back through frame::FreeBuffer, so callers have nothing to release.
std::vector<uint8_t> EncodeUA(IUAType* object) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(object->Encode(&out), QMK_OK);
    std::vector<uint8_t> der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

// The buffer borrows the vector's memory and must not be freed. The const_cast is there because
// ByteBuffer has one non-const pointer for both input and output. The result code is returned
// unchecked, for the caller to judge.
uint32_t DecodeUA(IUAType* object, const std::vector<uint8_t>& der) {
    ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    return object->Decode(&in);
}

// ---- CMP status record

// The failure bits against the named-bit strings OpenSSL writes.
TEST(CMPStatusInfo, FailureBitsMatchOpenSslNamedBits) {
    // The expected bit strings are produced by the openssl tool, so without it there is nothing to
    // compare with.
    if (!HaveOpenSsl()) GTEST_SKIP() << "openssl not found";
    const std::string dir = TempDir("cmp_status_bits");
    // Bit n of the integer is named bit n of the string: 0x41 is 1 + 64, so bits 0 and 6. 0x1FF
    // has nine bits and spills into a second byte, and 0x80000001 needs the cast because it does
    // not fit a positive int32_t.
    struct Named {
        int32_t bits;
        const char* bitlist;  // openssl's BITLIST form
    } const named[] = {{1, "0"}, {4, "2"}, {0x41, "0,6"}, {0x1FF, "0,1,2,3,4,5,6,7,8"},
                       {static_cast<int32_t>(0x80000001u), "0,31"}};
    for (const Named& n : named) {
        Owned<CMPStatusInfo> record;
        ASSERT_EQ(record->SetStatus(2), QMK_OK);
        ASSERT_EQ(record->SetFailInfo(n.bits), QMK_OK);
        const std::string bits = OpenSslDer(dir, std::string("FORMAT:BITLIST,BITSTRING:") + n.bitlist);
        ASSERT_FALSE(bits.empty());
        // The record's content is the status INTEGER 2 (02 01 02) followed by the BIT STRING that
        // openssl wrote.
        const std::string body = "020102" + bits;
        char length[3];
        // Two hex digits per byte, so half the text length is the DER length. One length byte is
        // enough below 128; the longest body here, for bits 0 and 31, is 3 + 7 = 10 bytes, written
        // 0A.
        std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(body.size() / 2));
        EXPECT_EQ(EncodeHex(record->Value()), std::string("30") + length + body) << n.bitlist;
        // Read back from openssl's bytes.
        Owned<CMPStatusInfo> read;
        ASSERT_EQ(DecodeAllHex(read->Value(), std::string("30") + length + body), QMK_OK);
        int32_t got = 0;
        ASSERT_EQ(read->GetFailInfo(&got), QMK_OK);
        EXPECT_EQ(got, n.bits) << n.bitlist;
    }
}

TEST(CMPStatusInfo, EdgeBitLengths) {
    Owned<CMPStatusInfo> record;
    ASSERT_EQ(record->SetStatus(0), QMK_OK);
    ASSERT_EQ(record->SetFailInfo(1), QMK_OK);
    // Named bit 0 is the top bit of the first byte, so the integer 1 becomes 80. The 07 before it
    // says that the seven low bits are unused.
    EXPECT_EQ(EncodeHex(record->Value()), "3007020100030207" "80");
    ASSERT_EQ(record->SetFailInfo(4), QMK_OK);
    // The integer 4 is bit 2, or 20 in the first byte, which leaves five unused bits.
    EXPECT_EQ(EncodeHex(record->Value()), "3007020100030205" "20");
    ASSERT_EQ(record->SetFailInfo(0), QMK_OK);
    // Zero does not remove the field: it is written as a single zero bit with seven unused.
    // Leaving the field out takes RemoveFailInfo.
    EXPECT_EQ(EncodeHex(record->Value()), "3007020100030207" "00");
    // Bits 0 and 31: 32 bits in four bytes.
    ASSERT_EQ(record->SetFailInfo(static_cast<int32_t>(0x80000001u)), QMK_OK);
    EXPECT_EQ(EncodeHex(record->Value()), "300A020100030500" "80000001");
}

TEST(CMPStatusInfo, ReadsOnlyTheFirstFourBytesAndReportsAbsence) {
    Owned<CMPStatusInfo> fresh;
    // A new record holds an empty status; once set, only the status is written.
    ASSERT_EQ(fresh->SetStatus(3), QMK_OK);
    EXPECT_EQ(EncodeHex(fresh->Value()), "3003020103");
    // Starts at -1 to show that the getter writes 0 even when it reports the field as absent.
    int32_t bits = -1;
    EXPECT_EQ(fresh->GetFailInfo(&bits), QMK_E_ABSENT);
    EXPECT_EQ(bits, 0);

    // A decoded 3-bit string (bits 0 and 2) and a 6-byte one: bits beyond
    // 31 are not reported.
    Owned<CMPStatusInfo> three;
    ASSERT_EQ(DecodeAllHex(three->Value(), "3007020101030205A0"), QMK_OK);
    ASSERT_EQ(three->GetFailInfo(&bits), QMK_OK);
    // The string 05 A0 has five unused bits and A0 is 1010 0000, so bits 0 and 2 are set: 1 + 4 =
    // 5.
    EXPECT_EQ(bits, 5);
    Owned<CMPStatusInfo> wide;
    // Six data bytes, 80 00 00 00 FF 80. The first four give bit 0 alone; the bits set in the last
    // two are numbered from 32 on and are dropped without an error.
    ASSERT_EQ(DecodeAllHex(wide->Value(), "300C02010103070080000000FF80"), QMK_OK);
    ASSERT_EQ(wide->GetFailInfo(&bits), QMK_OK);
    EXPECT_EQ(static_cast<uint32_t>(bits), 0x00000001u);
    int32_t status = 0;
    EXPECT_EQ(wide->GetStatus(&status), QMK_OK);
    EXPECT_EQ(status, 1);

    // A status of five bytes does not fit an int.
    Owned<CMPStatusInfo> big;
    ASSERT_EQ(DecodeAllHex(big->Value(), "3007020501000000000"), QMK_OK);
    EXPECT_EQ(big->GetStatus(&status), QMK_E_INVALIDARG);

    // Taking the failure bits out of a decoded record brings it back to the status alone.
    ASSERT_EQ(three->RemoveFailInfo(), QMK_OK);
    EXPECT_EQ(EncodeHex(three->Value()), "3003020101");
}

// ---- DVCS structures

TEST(DVCSStructures, RequestInfoPresenceAndTime) {
    Owned<DVCSRequestInfo> info;
    // A new record writes its service, ENUMERATED 0, and nothing for the fields that were not set.
    EXPECT_EQ(EncodeHex(info->Value()), "30030A0100");
    SYSTEMTIME t{};
    EXPECT_EQ(info->GetRequestTime(&t), QMK_E_ABSENT);
    // UTCTime has a two-digit year that covers 1950 to 2049, so 2051 lies just beyond its range
    // and tells the two time types apart. The text "20510304102030Z" is 15 characters, hence 18
    // 0F.
    const SYSTEMTIME when = Time(2051, 3, 4);
    ASSERT_EQ(info->SetRequestTime(&when), QMK_OK);
    // 2051 stays a GeneralizedTime year, never 1951.
    EXPECT_EQ(EncodeHex(info->Value()), "30140A0100180F32303531303330343130323033305A");
    ASSERT_EQ(info->GetRequestTime(&t), QMK_OK);
    EXPECT_EQ(t.wYear, 2051);

    // Without an element type an extension cannot be added, and a decoded
    // request information with extensions fails rather than make elements
    // of no type.
    Owned<structures::X509Extension> extension;
    EXPECT_EQ(info->AddExtension(static_cast<IX509Extension*>(extension.get())),
              QMK_E_INVALIDARG);
    const std::string withExtensions =
        "300F0A0102A40A30080603551D1D040100";  // [4] { Extension { 2.5.29.29, OCTET STRING } }
    Owned<DVCSRequestInfo> read;
    // Checks that decoding fails, not with which code. The same object decodes the same bytes once
    // the factory is set, so the failure does not spoil it, and the factory has to come before the
    // decoding.
    EXPECT_NE(DecodeAllHex(read->Value(), withExtensions), QMK_OK);
    ASSERT_EQ(read->SetExtensionFactory(asn1::FactoryOf<structures::X509Extension>()), QMK_OK);
    ASSERT_EQ(DecodeAllHex(read->Value(), withExtensions), QMK_OK);
    int32_t count = 0;
    EXPECT_EQ(read->GetExtensionCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(EncodeHex(read->Value()), withExtensions);
    // Removing the last extension also takes away the [4] wrapper; an empty list would otherwise
    // leave A4 00 behind.
    ASSERT_EQ(read->RemoveExtension(0), QMK_OK);
    EXPECT_EQ(EncodeHex(read->Value()), "30030A0102");
}

TEST(DVCSStructures, DataSelectsOnlyAnUntaggedOctetString) {
    Owned<DVCSData> data;
    int32_t type = 0;
    // The type is already reported as 1 although no message is selected; the missing message shows
    // up in GetMessage.
    EXPECT_EQ(data->GetType(&type), QMK_OK);
    EXPECT_EQ(type, 1);
    Ref<IASN1OctetString> message;
    EXPECT_EQ(data->GetMessage(message.Out()), QMK_E_NOVALUE);

    Owned<asn1::ASN1OctetString> octets;
    ASSERT_EQ(octets->SetValue(reinterpret_cast<const uint8_t*>("doc"), 3), QMK_OK);
    ASSERT_EQ(data->SetMessage(static_cast<IASN1OctetString*>(octets.get())), QMK_OK);
    // The choice adds no bytes of its own: the encoding is the OCTET STRING itself, 04 03 and
    // "doc".
    EXPECT_EQ(EncodeHex(data->Value()), "0403646F63");

    // A tagged OCTET STRING or an INTEGER is refused and nothing stays selected.
    Owned<asn1::ASN1OctetString> tagged;
    // Tag 0x80 is context-specific [0], which replaces the universal OCTET STRING tag that the
    // choice goes by.
    ASSERT_EQ(tagged->SetTag(0x80), QMK_OK);
    EXPECT_EQ(data->SetMessage(static_cast<IASN1OctetString*>(tagged.get())), QMK_E_INVALIDARG);
    // A refused SetMessage also drops the message selected before: "doc" is gone. A caller that
    // wants to keep the old value must hold on to it.
    EXPECT_EQ(data->GetMessage(message.Out()), QMK_E_NOVALUE);
    Ref<asn1::ASN1Integer> number(NewInteger(5));
    EXPECT_EQ(data->SetMessage(static_cast<IASN1Type*>(number.Get())), QMK_E_INVALIDARG);
}

TEST(DVCSStructures, CertEtcTokenWritesPkiStatusImplicitly) {
    Owned<DVCSCertEtcToken> token;
    int32_t status = 0, fail = 0;
    // Until a status is set the token has no value, which is reported differently from a status
    // without failure bits.
    EXPECT_EQ(token->GetStatusInfo(&status, &fail), QMK_E_NOVALUE);
    // The second argument says whether failure bits are present. With 0 the third one, here 5, is
    // ignored: the encoding ends after the status, and reading back gives 0.
    ASSERT_EQ(token->SetStatusInfo(2, 0, 5), QMK_OK);
    // The tagging is implicit: A2 stands in place of the SEQUENCE's 30, with the status INTEGER
    // directly inside.
    EXPECT_EQ(EncodeHex(token->Value()), "A203020102");
    fail = -1;
    ASSERT_EQ(token->GetStatusInfo(&status, &fail), QMK_OK);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(fail, 0);
    // With the flag set, 4 is written as bit 2, 03 02 05 20, and the content grows from 3 to 7
    // bytes.
    ASSERT_EQ(token->SetStatusInfo(2, 1, 4), QMK_OK);
    EXPECT_EQ(EncodeHex(token->Value()), "A207020102030205" "20");
    // The output for the failure bits may be null when they are not wanted.
    ASSERT_EQ(token->GetStatusInfo(&status, nullptr), QMK_OK);

    // Decoded back through a chain.
    Owned<DVCSTargetEtcChain> chain;
    // The chain is a SEQUENCE around the target: A2 07 and its seven bytes make nine, hence 30 09.
    ASSERT_EQ(DecodeAllHex(chain->Value(), "3009A207020102030205" "20"), QMK_OK);
    Ref<IDVCSCertEtcToken> target;
    ASSERT_EQ(chain->GetTarget(target.Out()), QMK_OK);
    ASSERT_EQ(target->GetStatusInfo(&status, &fail), QMK_OK);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(fail, 4);
}

TEST(DVCSStructures, CertInfoListsFollowTheirElements) {
    Owned<DVCSCertInfo> info;
    int32_t count = -1;
    EXPECT_EQ(info->GetCertCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    Ref<IDVCSTargetEtcChain> chain;
    // Asking an empty list for its first element gives QMK_E_ABSENT.
    EXPECT_EQ(info->GetCert(0, chain.Out()), QMK_E_ABSENT);

    Ref<IDVCSRequestInfo> reqInfo;
    ASSERT_EQ(info->GetRequestInformation(reqInfo.Out()), QMK_OK);
    Ref<IDVCSDigestInfo> digest;
    // The digest information returned here belongs to the record. It is filled in through this
    // pointer and never handed back, yet its bytes appear in the record's encoding below.
    ASSERT_EQ(info->GetMessageImprint(digest.Out()), QMK_OK);
    Owned<structures::X509Algorithm> sha256;
    ASSERT_EQ(sha256->SetAlgorithmOID("2.16.840.1.101.3.4.2.1"), QMK_OK);
    ASSERT_EQ(digest->SetDigestAlgorithm(static_cast<IX509Algorithm*>(sha256.get())), QMK_OK);
    const uint8_t hash[4] = {1, 2, 3, 4};
    ASSERT_EQ(digest->SetDigest(hash, 4), QMK_OK);
    // The first byte has its top bit set. The record writes it with a 00 in front, 02 03 00 80 01,
    // so that the number stays positive.
    const uint8_t serial[2] = {0x80, 0x01};
    ASSERT_EQ(info->SetSerialNumber(serial, 2), QMK_OK);
    const SYSTEMTIME when = Time(2026, 12, 26);
    ASSERT_EQ(info->SetResponseTime(&when), QMK_OK);
    ASSERT_EQ(info->SetStatus(0), QMK_OK);
    // The parts add up to 5 + 21 + 5 + 17 + 5 = 53 bytes, so the finished record starts with 30
    // 35. The order is fixed by the structure, whatever the order in which the fields were set
    // above.
    const std::string base =
        "30030A0100"                                      // dvReqInfo
        "3013300B0609608648016503040201" "0404" "01020304"  // messageImprint
        "0203008001"                                      // serialNumber (positive)
        "180F32303236313232363130323033305A"              // responseTime
        "A003020100";  // dvStatus [0] IMPLICIT, constructed
    // Puts a SEQUENCE header before a body given in hex. The length is a single byte, so the body
    // must stay below 128 bytes; a longer one would need the long form.
    auto wrap = [](const std::string& body) {
        char length[3];
        std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(body.size() / 2));
        return std::string("30") + length + body;
    };
    EXPECT_EQ(EncodeHex(info->Value()), wrap(base));

    Owned<DVCSTargetEtcChain> added;
    Owned<DVCSCertEtcToken> token;
    ASSERT_EQ(token->SetStatusInfo(0, 0, 0), QMK_OK);
    ASSERT_EQ(added->SetTarget(static_cast<IDVCSCertEtcToken*>(token.get())), QMK_OK);
    ASSERT_EQ(info->AddCert(static_cast<IDVCSTargetEtcChain*>(added.get())), QMK_OK);
    ASSERT_EQ(info->GetCert(0, chain.Out()), QMK_OK);
    // The certificate list is tagged [3] implicitly, so A3 07 takes the place of the list's own
    // SEQUENCE header. Inside is the chain 30 05 with the token A2 03 02 01 00, nine more bytes in
    // all.
    EXPECT_EQ(EncodeHex(info->Value()), wrap(base + "A3073005A203020100"));
    // With its only element removed the list disappears from the encoding, and the bytes are again
    // those of the base record.
    ASSERT_EQ(info->RemoveCert(0), QMK_OK);
    EXPECT_EQ(info->GetCert(0, chain.Out()), QMK_E_ABSENT);
    EXPECT_EQ(EncodeHex(info->Value()), wrap(base));

    // One extension follows dvStatus.
    Owned<structures::X509Extension> extension;
    ASSERT_EQ(DecodeAllHex(extension->Value(), "30080603551D1D040100"), QMK_OK);
    // Unlike the request information above, this record takes and decodes extensions without a
    // factory having been set on it.
    ASSERT_EQ(info->AddExtension(static_cast<IX509Extension*>(extension.get())), QMK_OK);
    // The extension list has no context tag: 30 0A holds the one extension of 10 bytes.
    const std::string withExtension = wrap(base + "300A30080603551D1D040100");
    EXPECT_EQ(EncodeHex(info->Value()), withExtension);
    Owned<DVCSCertInfo> read;
    ASSERT_EQ(DecodeAllHex(read->Value(), withExtension), QMK_OK);
    EXPECT_EQ(EncodeHex(read->Value()), withExtension);
    uint8_t out[20] = {};
    uint32_t length = 0;
    ASSERT_EQ(read->GetSerialNumber(out, &length, sizeof out), QMK_OK);
    // The getter puts the number at the right end of the buffer and reports its length without the
    // sign byte. Here the length is 2, so the value is read from offset 18.
    EXPECT_EQ(ToHex(out + sizeof out - length, length), "8001");
}

TEST(DVCSStructures, ResponseChoosesCertInfoOrErrorNotice) {
    Owned<DVCSResponse> response;
    int32_t isError = -1;
    // A new response has chosen neither alternative, so even asking which one it is gives
    // QMK_E_NOVALUE.
    EXPECT_EQ(response->IsErrorNotice(&isError), QMK_E_NOVALUE);

    Owned<DVCSErrorNotice> notice;
    ASSERT_EQ(notice->SetStatus(2), QMK_OK);
    ASSERT_EQ(notice->SetFailInfo(4), QMK_OK);
    ASSERT_EQ(response->SetErrorNotice(static_cast<IDVCSErrorNotice*>(notice.get())), QMK_OK);
    ASSERT_EQ(response->IsErrorNotice(&isError), QMK_OK);
    EXPECT_EQ(isError, 1);
    Ref<IDVCSCertInfo> info;
    // Once one alternative is chosen, asking for the other gives QMK_E_NOINTERFACE instead of
    // QMK_E_NOVALUE.
    EXPECT_EQ(response->GetCertInfo(info.Out()), QMK_E_NOINTERFACE);
    Ref<IDVCSErrorNotice> got;
    ASSERT_EQ(response->GetErrorNotice(got.Out()), QMK_OK);
    // The response keeps the very object it was given, not a copy. That is why the transaction
    // identifier set on the notice further down shows up in the response's encoding without
    // another SetErrorNotice.
    EXPECT_EQ(static_cast<void*>(got.Get()), static_cast<void*>(static_cast<IDVCSErrorNotice*>(notice.get())));
    // The notice is written with A0 in place of its SEQUENCE identifier.
    const std::string der = "A0093007020102030205" "20";
    EXPECT_EQ(EncodeHex(response->Value()), der);

    // A transaction identifier goes into a general name and out again.
    Owned<structures::X509GeneralName> name;
    ASSERT_EQ(DecodeAllHex(name->Value(), "820474657374"), QMK_OK);  // dNSName "test"
    ASSERT_EQ(notice->SetTransactionIdentifier(static_cast<IX509GeneralName*>(name.get())),
              QMK_OK);
    // The general name adds six bytes (82 04 and "test") after the status information, so the
    // length goes from 09 to 0F.
    const std::string withId = "A00F3007020102030205" "20" "820474657374";
    EXPECT_EQ(EncodeHex(response->Value()), withId);
    Owned<DVCSResponse> read;
    ASSERT_EQ(DecodeAllHex(read->Value(), withId), QMK_OK);
    Ref<IDVCSErrorNotice> readNotice;
    ASSERT_EQ(read->GetErrorNotice(readNotice.Out()), QMK_OK);
    Ref<IX509GeneralName> readName;
    ASSERT_EQ(readNotice->GetTransactionIdentifier(readName.Out()), QMK_OK);
    // The removal is made on the notice inside the decoded response, and the response then encodes
    // as it did before the identifier was added.
    ASSERT_EQ(readNotice->RemoveTransactionIdentifier(), QMK_OK);
    EXPECT_EQ(readNotice->GetTransactionIdentifier(readName.Out()), QMK_E_ABSENT);
    EXPECT_EQ(EncodeHex(read->Value()), der);
}

TEST(DVCSStructures, RequestCarriesDataAndTransactionIdentifier) {
    Owned<DVCSRequest> request;
    Ref<IDVCSData> data;
    // The data object is part of the request, so a message set through it completes the request.
    ASSERT_EQ(request->GetData(data.Out()), QMK_OK);
    Owned<asn1::ASN1OctetString> octets;
    ASSERT_EQ(octets->SetValue(reinterpret_cast<const uint8_t*>("ab"), 2), QMK_OK);
    ASSERT_EQ(data->SetMessage(static_cast<IASN1OctetString*>(octets.get())), QMK_OK);
    // The request information takes 5 bytes and the message 4, hence 30 09. The message follows
    // without a wrapper.
    EXPECT_EQ(EncodeHex(request->Value()), "300930030A010004026162");
    Ref<IX509GeneralName> name;
    EXPECT_EQ(request->GetTransactionIdentifier(name.Out()), QMK_E_ABSENT);
    // Null is refused as an argument and is not taken as a way to clear the field.
    EXPECT_EQ(request->SetTransactionIdentifier(nullptr), QMK_E_INVALIDARG);
}

// ---- National request and response

TEST(UADVCS, RequestAsksForVsdAndCarriesTheDocument) {
    // The inner block ends before the guard does, so the Refs and objects made in it are released
    // by the time the guard is destroyed.
    LiveObjectGuard live;
    {
        auto request = Create<IUADVCSRequest>(QMK_CLSID_UADVCSRequest, QMK_IID_IUADVCSRequest);
        ASSERT_TRUE(request);
        ByteBuffer data{0, nullptr};
        EXPECT_EQ(request->GetData(&data), QMK_E_NOVALUE);
        // After the failure the buffer is still null, so there is nothing to free.
        EXPECT_EQ(data.data, nullptr);
        ByteBuffer empty{0, nullptr};
        // An empty buffer with a null pointer is accepted as a document. The next SetData replaces
        // it.
        EXPECT_EQ(request->SetData(&empty), QMK_OK);
        uint8_t doc[] = {'s', 'i', 'g', 'n', 'e', 'd'};
        ByteBuffer in{sizeof doc, doc};
        ASSERT_EQ(request->SetData(&in), QMK_OK);
        const SYSTEMTIME when = Time(2026, 12, 26);
        ASSERT_EQ(request->SetRequestTime(&when), QMK_OK);
        const std::vector<uint8_t> der = EncodeUA(request.Get());
        // The service is written as 2 although nothing here sets it: a national request starts
        // with it, while a plain request information starts with 0. The inner 30 14 is 3 + 17
        // bytes, and with the 8 bytes of the document the whole is 30 1E.
        EXPECT_EQ(ToHex(der),
                  "301E30140A0102180F32303236313232363130323033305A0406" "7369676E6564");

        auto read = Create<IUADVCSRequest>(QMK_CLSID_UADVCSRequest, QMK_IID_IUADVCSRequest);
        ASSERT_EQ(DecodeUA(read.Get(), der), QMK_OK);
        ASSERT_EQ(read->GetData(&data), QMK_OK);
        EXPECT_EQ(std::vector<uint8_t>(data.data, data.data + data.length),
                  std::vector<uint8_t>(doc, doc + sizeof doc));
        // GetData allocates the buffer it fills, and the caller has to release it.
        frame::FreeBuffer(&data);
        SYSTEMTIME t{};
        ASSERT_EQ(read->GetRequestTime(&t), QMK_OK);
        EXPECT_EQ(t.wYear, 2026);
        // The service through the standard view.
        Ref<IDVCSRequest> standard;
        // The same object also answers to the standard request interface, so what was decoded
        // through the national one can be read here.
        ASSERT_EQ(standard.Query(read.Get(), QMK_IID_IDVCSRequest), QMK_OK);
        Ref<IDVCSRequestInfo> info;
        ASSERT_EQ(standard->GetRequestInformation(info.Out()), QMK_OK);
        int32_t service = 0;
        ASSERT_EQ(info->GetService(&service), QMK_OK);
        EXPECT_EQ(service, QMK_DVCS_SERVICE_VSD);
        // The request can be passed as an IUAType pointer, as in EncodeUA, but it does not give
        // that interface out through a query. Nor does it pass for a response.
        ExpectNoInterfaces(read.Get(), {QMK_IID_IUAType, QMK_IID_IDVCSResponse});
    }
}

TEST(UADVCS, RequestExtensionsByCodeAndOid) {
    auto request = Create<IUADVCSRequest>(QMK_CLSID_UADVCSRequest, QMK_IID_IUADVCSRequest);
    Owned<national::UAExtension> extension;
    // The extension's value is an empty SEQUENCE: 30 00 inside an OCTET STRING.
    ASSERT_EQ(DecodeAllHex(extension->Value(), "30090603551D1D0402" "3000"), QMK_OK);
    ASSERT_EQ(request->AddExtension(static_cast<IUAExtension*>(extension.get())), QMK_OK);
    int32_t index = -1;
    ASSERT_EQ(request->FindExtensionByOID("2.5.29.29", &index), QMK_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(request->FindExtensionByOID("2.5.29.30", &index), QMK_E_ABSENT);
    Ref<IUAExtension> got;
    ASSERT_EQ(request->GetExtension(0, got.Out()), QMK_OK);
    // The two lookups fail differently: an OID that is not in the list gives QMK_E_ABSENT, whereas
    // this code is rejected as an argument.
    EXPECT_EQ(request->FindExtensionByCode(0x7FFF, &index), QMK_E_INVALIDARG);
    // Nothing to encode until the document is there.
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(request->Encode(&out), QMK_E_NOVALUE);
    uint8_t doc[] = {'x'};
    ByteBuffer in{sizeof doc, doc};
    ASSERT_EQ(request->SetData(&in), QMK_OK);
    const std::vector<uint8_t> der = EncodeUA(request.Get());
    // The extension of 11 bytes sits under A4 0B. With the service and the tag header the
    // information is 3 + 13 = 16 bytes (30 10), and the document "x" adds three, for 30 15 in all.
    EXPECT_EQ(ToHex(der), "301530100A0102A40B30090603551D1D04023000040178");
    auto read = Create<IUADVCSRequest>(QMK_CLSID_UADVCSRequest, QMK_IID_IUADVCSRequest);
    ASSERT_EQ(DecodeUA(read.Get(), der), QMK_OK);
    ASSERT_EQ(read->GetExtensionByOID("2.5.29.29", got.Out()), QMK_OK);
    // This removes the extension from the first request; the decoded one keeps its own.
    ASSERT_EQ(request->RemoveExtensionByOID("2.5.29.29"), QMK_OK);
    int32_t count = -1;
    ASSERT_EQ(request->GetExtensionCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
}

TEST(UADVCS, ResponseCertInfoOperations) {
    LiveObjectGuard live;
    {
        auto response = Create<IUADVCSResponse>(QMK_CLSID_UADVCSResponse, QMK_IID_IUADVCSResponse);
        ASSERT_TRUE(response);
        int32_t flag = -1, count = -1;
        // A new national response already counts as certificate information, whereas the plain
        // DVCSResponse above has no value until one is chosen.
        ASSERT_EQ(response->IsError(&flag), QMK_OK);
        EXPECT_EQ(flag, 0);
        ASSERT_EQ(response->GetStatusTokenCount(&count), QMK_OK);
        EXPECT_EQ(count, 0);

        // The imprint is passed without a length, so the array must have the full 32 bytes. The
        // largest value, 31 * 7 = 217, still fits a byte.
        uint8_t imprint[32];
        for (int i = 0; i < 32; ++i) imprint[i] = static_cast<uint8_t>(i * 7);
        ASSERT_EQ(response->SetMessageImprint(imprint), QMK_OK);
        uint8_t back[32] = {};
        ASSERT_EQ(response->GetMessageImprint(back), QMK_OK);
        EXPECT_EQ(0, std::memcmp(back, imprint, 32));
        // The serial is a fixed field of 20 bytes with the number at its right end. Decoding must
        // bring back the leading zeros as well, which the comparison of all 20 bytes below checks.
        uint8_t serial[20] = {};
        serial[19] = 0x2A;
        ASSERT_EQ(response->SetSerialNumber(serial), QMK_OK);
        const SYSTEMTIME when = Time(2026, 12, 26);
        ASSERT_EQ(response->SetResponseTime(&when), QMK_OK);
        ASSERT_EQ(response->SetStatus(2, 4), QMK_OK);
        int32_t status = 0, fail = 0;
        ASSERT_EQ(response->GetStatus(&status, &fail), QMK_OK);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(fail, 4);
        // With status 0 the failure bits are dropped: 4 is passed in and 0 is read back. With
        // status 2 above the same 4 was kept.
        ASSERT_EQ(response->SetStatus(0, 4), QMK_OK);
        ASSERT_EQ(response->GetStatus(&status, &fail), QMK_OK);
        EXPECT_EQ(fail, 0);

        ASSERT_EQ(response->AddStatusToken(0, 0), QMK_OK);
        ASSERT_EQ(response->AddStatusToken(2, 8), QMK_OK);
        // The arguments are index, status and failure bits. Inserting at 0 moves the two tokens
        // already there up by one, which gives the order expected below.
        ASSERT_EQ(response->InsertStatusToken(0, 1, 1), QMK_OK);
        ASSERT_EQ(response->GetStatusTokenCount(&count), QMK_OK);
        EXPECT_EQ(count, 3);
        struct Token {
            int32_t status, fail;
        } const expected[] = {{1, 1}, {0, 0}, {2, 8}};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(response->GetStatusToken(i, &status, &fail), QMK_OK);
            EXPECT_EQ(status, expected[i].status) << i;
            EXPECT_EQ(fail, expected[i].fail) << i;
        }

        // Extensions are national ones.
        Owned<national::UAExtension> extension;
        ASSERT_EQ(DecodeAllHex(extension->Value(), "30090603551D1D0402" "3000"), QMK_OK);
        ASSERT_EQ(response->AddExtension(static_cast<IUAExtension*>(extension.get())), QMK_OK);
        Ref<IUAExtension> got;
        ASSERT_EQ(response->GetExtension(0, got.Out()), QMK_OK);
        int32_t index = -1;
        ASSERT_EQ(response->FindExtensionByOID("2.5.29.29", &index), QMK_OK);
        EXPECT_EQ(index, 0);

        // The whole response decodes back with every field.
        const std::vector<uint8_t> der = EncodeUA(response.Get());
        auto read = Create<IUADVCSResponse>(QMK_CLSID_UADVCSResponse, QMK_IID_IUADVCSResponse);
        ASSERT_EQ(DecodeUA(read.Get(), der), QMK_OK);
        // Encoding the decoded response again must give the same bytes, so a field lost or changed
        // by either direction would show here.
        EXPECT_EQ(EncodeUA(read.Get()), der);
        ASSERT_EQ(read->GetMessageImprint(back), QMK_OK);
        EXPECT_EQ(0, std::memcmp(back, imprint, 32));
        uint8_t serialBack[20] = {};
        ASSERT_EQ(read->GetSerialNumber(serialBack), QMK_OK);
        EXPECT_EQ(0, std::memcmp(serialBack, serial, 20));
        SYSTEMTIME t{};
        ASSERT_EQ(read->GetResponseTime(&t), QMK_OK);
        EXPECT_EQ(t.wDay, 26);
        ASSERT_EQ(read->GetStatusTokenCount(&count), QMK_OK);
        EXPECT_EQ(count, 3);
        // The last token is read, so the check covers the position in the decoded list as well as
        // the failure bits.
        ASSERT_EQ(read->GetStatusToken(2, &status, &fail), QMK_OK);
        EXPECT_EQ(fail, 8);
        ASSERT_EQ(read->GetExtensionCount(&count), QMK_OK);
        EXPECT_EQ(count, 1);
        ASSERT_EQ(read->GetExtension(0, got.Out()), QMK_OK);
        ASSERT_EQ(read->RemoveAllExtensions(), QMK_OK);
        ASSERT_EQ(read->RemoveAllStatusTokens(), QMK_OK);
        // An emptied token list answers index 0 with QMK_E_ABSENT, the same as a list that never
        // had an element.
        EXPECT_EQ(read->GetStatusToken(0, &status, &fail), QMK_E_ABSENT);
    }
}

TEST(UADVCS, ResponseErrorNoticeRefusesCertInfoOperations) {
    auto response = Create<IUADVCSResponse>(QMK_CLSID_UADVCSResponse, QMK_IID_IUADVCSResponse);
    // SetError turns the new response from certificate information into an error notice.
    ASSERT_EQ(response->SetError(2, 4), QMK_OK);
    int32_t flag = 0, status = 0, fail = 0;
    ASSERT_EQ(response->IsError(&flag), QMK_OK);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(response->GetError(&status, &fail), QMK_OK);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(fail, 4);
    uint8_t buf[32];
    const SYSTEMTIME when = Time(2026, 1, 1);
    int32_t count = 0;
    Ref<IUADVCSRequest> request;
    // The calls run in order while the array is being filled, before the first result is checked.
    // Getters and setters are mixed on purpose of the rule itself: none of them may switch the
    // response back to certificate information.
    const uint32_t refused[] = {
        response->GetMessageImprint(buf), response->SetMessageImprint(buf),
        response->GetSerialNumber(buf),   response->SetResponseTime(&when),
        response->SetStatus(1, 0),        response->GetStatusTokenCount(&count),
        response->AddStatusToken(0, 0),   response->GetExtensionCount(&count),
        response->RemoveAllExtensions(),  response->GetRequest(request.Out()),
    };
    for (uint32_t rc : refused) EXPECT_EQ(rc, QMK_E_NOINTERFACE);

    // As with SetStatus, status 0 drops the failure bits, so the notice holds the status alone: 30
    // 03 02 01 00, under A0 05.
    ASSERT_EQ(response->SetError(0, 4), QMK_OK);
    fail = -1;
    ASSERT_EQ(response->GetError(&status, &fail), QMK_OK);
    EXPECT_EQ(fail, 0);
    ByteBuffer out{0, nullptr};
    ASSERT_EQ(response->Encode(&out), QMK_OK);
    EXPECT_EQ(ToHex(out.data, out.length), "A0053003020100");
    frame::FreeBuffer(&out);

    // Changing back to certificate information takes this explicit call.
    ASSERT_EQ(response->SetCertInfo(), QMK_OK);
    ASSERT_EQ(response->IsError(&flag), QMK_OK);
    EXPECT_EQ(flag, 0);
}

TEST(UADVCS, ResponseSharesTheRequestInformation) {
    LiveObjectGuard live;
    {
        auto request = Create<IUADVCSRequest>(QMK_CLSID_UADVCSRequest, QMK_IID_IUADVCSRequest);
        const SYSTEMTIME when = Time(2026, 6, 1);
        // No document is set on this request. It could not be encoded yet, but SetRequest takes it
        // all the same.
        ASSERT_EQ(request->SetRequestTime(&when), QMK_OK);
        auto response = Create<IUADVCSResponse>(QMK_CLSID_UADVCSResponse, QMK_IID_IUADVCSResponse);
        ASSERT_EQ(response->SetRequest(request.Get()), QMK_OK);
        Ref<IUADVCSRequest> back;
        ASSERT_EQ(response->GetRequest(back.Out()), QMK_OK);
        // GetRequest returns the object that was given to SetRequest, not a copy of it.
        EXPECT_EQ(back.Get(), request.Get());

        // Without a request given, a new one carries the response's information.
        auto other = Create<IUADVCSResponse>(QMK_CLSID_UADVCSResponse, QMK_IID_IUADVCSResponse);
        Ref<IUADVCSRequest> made;
        ASSERT_EQ(other->GetRequest(made.Out()), QMK_OK);
        ASSERT_TRUE(made);
        // The request made for the second response is a separate object, so it has nothing to do
        // with the one given to the first.
        EXPECT_NE(made.Get(), request.Get());
    }
}

}  // namespace
}  // namespace qmk::test
