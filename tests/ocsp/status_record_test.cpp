// The signed status record: its to-be-signed bytes, the optional members,
// the signature bits and the status extension the registry does not know.
#include <gtest/gtest.h>

#include <vector>

#include "frame/class_table.h"
#include "national/certs/extension.h"
#include "national/ocsp/inner_response.h"
#include "ocsp/ocsp_test_util.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using national::UAOCSPInnerResp;

// Encodes in two passes: a null buffer makes the first call report the length, which sizes the
// vector for the second. Failures are recorded with EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
std::vector<uint8_t> ToBeSigned(UAOCSPInnerResp& record) {
    uint32_t length = 0;
    EXPECT_EQ(record.EncodeToBeSigned(nullptr, &length), QMK_OK);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(record.EncodeToBeSigned(der.data(), &length), QMK_OK);
    return der;
}

// Fields left out stay zero, so the result is 6 May of `year`, 07:00:00. Callers tell two such
// times apart by the year alone.
SYSTEMTIME At(uint16_t year) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = 5;
    t.wDay = 6;
    t.wHour = 7;
    return t;
}

TEST(UAOCSPInnerResp, NewRecordWritesOnlyItsStatus) {
    // Declared outside the inner block, so the record is already destroyed when the guard's own
    // destructor runs.
    LiveObjectGuard live;
    {
        Owned<UAOCSPInnerResp> record;
        // A SEQUENCE of three bytes holding the ENUMERATED 0A 01 00: status 0 is written even
        // though nobody set it, and absent members leave no trace.
        EXPECT_EQ(ToHex(ToBeSigned(*record.get())), "30030A0100");
        ExpectSameInterface(static_cast<IUAOCSPInnerResp*>(record.get()), QMK_IID_IUAOCSPInnerResp);
        ExpectNoInterfaces(static_cast<IUAOCSPInnerResp*>(record.get()),
                           {QMK_IID_IUAOCSPBasicResp, QMK_IID_IUAOCSPBasicRespEx});
        // Starts at -1 so that a call which succeeds without writing its flag cannot pass for 0.
        int32_t present = -1;
        ASSERT_EQ(record->HasCertificate(&present), QMK_OK);
        EXPECT_EQ(present, 0);
        ASSERT_EQ(record->HasRevocationInfo(&present), QMK_OK);
        EXPECT_EQ(present, 0);
    }
}

TEST(UAOCSPInnerResp, SignatureAndRevocationRoundTrip) {
    QMK_REQUIRE_SHARED("samples/SELF_SIGNED1.cer");
    LiveObjectGuard live;
    {
        Owned<UAOCSPInnerResp> record;
        ASSERT_EQ(record->SetStatus(1), QMK_OK);
        const SYSTEMTIME first = At(2051);
        ASSERT_EQ(record->SetRevocationInfo(&first, 1), QMK_OK);
        ASSERT_EQ(record->RemoveRevocationInfo(), QMK_OK);
        int32_t present = -1;
        ASSERT_EQ(record->HasRevocationInfo(&present), QMK_OK);
        EXPECT_EQ(present, 0);
        // The values stay while absent and are overwritten by the next set.
        SYSTEMTIME t{};
        int32_t reason = -1;
        // A successful read here does not mean the member is present; HasRevocationInfo is the
        // call that tells.
        ASSERT_EQ(record->GetRevocationInfo(&t, &reason), QMK_OK);
        EXPECT_EQ(t.wYear, 2051);
        const SYSTEMTIME second = At(2024);
        ASSERT_EQ(record->SetRevocationInfo(&second, 4), QMK_OK);

        auto der = *ReadFile(SharedPath("samples/SELF_SIGNED1.cer"));
        Ref<IUACertificate> certificate;
        ASSERT_EQ(frame::CreateObject(QMK_CLSID_UACertificate, QMK_IID_IUACertificate,
                                      static_cast<void**>(certificate.Out())),
                  QMK_OK);
        ASSERT_EQ(DecodeInto(certificate.Get(), der), QMK_OK);
        ASSERT_EQ(record->SetCertificate(certificate.Get()), QMK_OK);
        ASSERT_EQ(record->SetSignatureAlgorithm("1.2.804.2.1.1.1.1.3.1.1"), QMK_OK);
        // Bytes 0 to 63 are all different, so a shifted or reversed copy would show. The length is
        // passed in bits: 64 * 8 = 512.
        std::vector<uint8_t> signature(64);
        for (size_t i = 0; i < signature.size(); ++i) signature[i] = static_cast<uint8_t>(i);
        ASSERT_EQ(record->SetSignatureBits(signature.data(), 512), QMK_OK);

        std::vector<uint8_t> back(64);
        int32_t bits = 0;
        // `bits` goes in as 0 and the call still succeeds, so it is a result and not a capacity.
        // The caller has to provide the 64 bytes.
        ASSERT_EQ(record->GetSignatureBits(back.data(), &bits), QMK_OK);
        EXPECT_EQ(bits, 512);
        EXPECT_EQ(back, signature);

        const std::vector<uint8_t> encoded = EncodeBytes(record->Value());
        Owned<UAOCSPInnerResp> read;
        ASSERT_EQ(DecodeAll(read->Value(), encoded), QMK_OK);
        // Encoding the decoded record again must give the same bytes, which shows that decoding
        // dropped and reordered nothing.
        EXPECT_EQ(EncodeBytes(read->Value()), encoded);
        int32_t status = -1;
        ASSERT_EQ(read->GetStatus(&status), QMK_OK);
        EXPECT_EQ(status, 1);
        // `t` still holds 2051 from the earlier read, so 2024 can only come from the decoded
        // record.
        ASSERT_EQ(read->GetRevocationInfo(&t, &reason), QMK_OK);
        EXPECT_EQ(t.wYear, 2024);
        EXPECT_EQ(reason, 4);
        Ref<IUACertificateEx> held;
        ASSERT_EQ(read->GetCertificate(held.Out()), QMK_OK);
        EXPECT_EQ(EncodeOf(held.Get()), der);
        char oid[QMK_OCSP_OID_BYTES];
        ASSERT_EQ(read->GetSignatureAlgorithm(oid), QMK_OK);
        EXPECT_STREQ(oid, "1.2.804.2.1.1.1.1.3.1.1");
        ASSERT_EQ(read->RemoveCertificate(), QMK_OK);
        // `status` is reused as the presence flag. It holds 1 at this point, so the 0 must have
        // been written by this call.
        ASSERT_EQ(read->HasCertificate(&status), QMK_OK);
        EXPECT_EQ(status, 0);
    }
}

TEST(UAOCSPInnerResp, ExtensionsFollowTheirListAndTheUnknownCodeIsRefused) {
    Owned<UAOCSPInnerResp> record;
    // The status extension has no registry row.
    Ref<IQmkInterface> value;
    // Get, set and remove all answer with an invalid argument, not with absence: the code itself
    // is refused, whatever the list holds.
    EXPECT_EQ(record->GetStatusExtension(value.Out()), QMK_E_INVALIDARG);
    Owned<asn1::ASN1OctetString> octets;
    EXPECT_EQ(record->SetStatusExtension(static_cast<IASN1OctetString*>(octets.get())),
              QMK_E_INVALIDARG);
    EXPECT_EQ(record->RemoveStatusExtension(), QMK_E_INVALIDARG);

    Owned<national::UAExtension> extension;
    ASSERT_EQ(DecodeAllHex(extension->Value(), "3009060355" "1D1D0402" "3000"), QMK_OK);
    ASSERT_EQ(record->AddExtension(static_cast<IUAExtension*>(extension.get())), QMK_OK);
    // The lengths add up from inside: the extension takes 11 bytes (0B), its list 13 (0D), the A1
    // wrapper 15, and with the three status bytes that makes 18 (12).
    EXPECT_EQ(ToHex(ToBeSigned(*record.get())), "30120A0100A10D300B3009060355" "1D1D04023000");
    ASSERT_EQ(record->RemoveAllExtensions(), QMK_OK);
    // The A1 wrapper goes together with the last extension; an empty list is not written as
    // A1023000.
    EXPECT_EQ(ToHex(ToBeSigned(*record.get())), "30030A0100");
}

}  // namespace
}  // namespace qmk::test
