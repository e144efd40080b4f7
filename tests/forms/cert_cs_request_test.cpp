// The national request form about a certificate: its bytes, the serials as
// two's-complement arrays, the optional references, and DSTU 4145 signing
// through the national test provider.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/class_table.h"
#include "national/certs/cert_cs_request.h"
#include "ocsp/ocsp_test_util.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using CertCSRequestTest = OcspProviders;

// A TLV with a short or one-byte long length.
std::vector<uint8_t> Tlv(uint8_t tag, const std::vector<uint8_t>& content) {
    // The length takes one of three forms: up to 0x7F it is a single byte, up to 0xFF it follows
    // 0x81, and above that 0x82 comes before two bytes, high byte first. A content of 300 bytes
    // gives 82 01 2C. Content must stay within 0xFFFF bytes.
    std::vector<uint8_t> out{tag};
    if (content.size() >= 0x80) {
        out.push_back(content.size() > 0xFF ? 0x82 : 0x81);
        if (content.size() > 0xFF) out.push_back(static_cast<uint8_t>(content.size() >> 8));
    }
    // The cast keeps the low byte, which is the last length byte in all three forms.
    out.push_back(static_cast<uint8_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The members of the outer SEQUENCE of `der`, each as a whole TLV.
std::vector<std::vector<uint8_t>> Members(const std::vector<uint8_t>& der) {
    std::vector<std::vector<uint8_t>> members;
    // Skips the outer header. With the top bit set, the low seven bits count the length bytes that
    // follow: 30 81 90 starts its content at 3, while 30 1A starts it at 2. The input must be
    // well-formed DER, since nothing is checked here.
    size_t at = der[1] & 0x80 ? 2 + (der[1] & 0x7F) : 2;
    while (at < der.size()) {
        size_t length = der[at + 1], header = 2;
        if (length & 0x80) {
            const size_t n = length & 0x7F;
            length = 0;
            // Long lengths are stored high byte first, so 82 01 2C is gathered as 0x01, then
            // 0x012C.
            for (size_t i = 0; i < n; ++i) length = (length << 8) | der[at + 2 + i];
            header += n;
        }
        members.emplace_back(der.begin() + at, der.begin() + at + header + length);
        at += header + length;
    }
    return members;
}

Ref<IUACertCSRequest> NewForm() {
    Ref<IUACertCSRequest> form;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(frame::CreateObject(QMK_CLSID_UACertCSRequest, QMK_IID_IUACertCSRequest,
                                  static_cast<void**>(form.Out())),
              QMK_OK);
    return form;
}

const qmk_wchar_t kIssuer[] = {'C', 'N', '=', 'C', 'A', 0};

TEST_F(CertCSRequestTest, UnsignedFormIsTheRequestAlone) {
    auto form = NewForm();
    uint8_t serial[20] = {};
    // Serials are 20 bytes with the highest first. Setting only the last one gives the number 5,
    // and the encoder drops the leading zeros.
    serial[19] = 0x05;
    ASSERT_EQ(form->SetCertificateRef(kIssuer, serial), QMK_OK);
    ASSERT_EQ(form->SetFirstNumber(1), QMK_OK);
    ASSERT_EQ(form->SetSecondNumber(-2), QMK_OK);
    const std::vector<uint8_t> der = EncodeOf(form.Get());
    const auto members = Members(der);
    // Until the form is signed, the outer SEQUENCE has no algorithm identifier and no signature,
    // so the request is its one member.
    ASSERT_EQ(members.size(), 1u);
    // certificate { Name { CN=CA }, 5 }, 1, -2
    EXPECT_EQ(ToHex(members[0]),
              "301A" "3012" "300D310B30090603550403" "0C024341" "020105" "020101" "0201FE");

    // Twenty 0xFF bytes are the INTEGER -1 and come back as they went in.
    uint8_t minusOne[20];
    std::memset(minusOne, 0xFF, sizeof minusOne);
    ASSERT_EQ(form->SetCertificateRef(kIssuer, minusOne), QMK_OK);
    // The serial shrinks to one FF byte and is followed by the first number, 1, which setting a
    // new certificate reference left alone.
    EXPECT_NE(ToHex(EncodeOf(form.Get())).find("0201FF020101"), std::string::npos);
    uint8_t back[20] = {};
    qmk_wchar_t text[64];
    uint32_t length = 64;
    ASSERT_EQ(form->GetCertificateRef(text, &length, back), QMK_OK);
    // Reading must extend the sign: a single FF has to fill all 20 bytes again, where padding with
    // zeros would give 255.
    EXPECT_EQ(0, std::memcmp(back, minusOne, 20));
    // An array starting at 0x80 or above is a negative INTEGER.
    uint8_t negative[20] = {0x80};
    // 0x80 followed by nineteen zeros is the lowest number 20 bytes can hold, so here no byte can
    // be dropped.
    ASSERT_EQ(form->SetCertificateRef(kIssuer, negative), QMK_OK);
    ASSERT_EQ(form->GetCertificateRef(text, &length, back), QMK_OK);
    EXPECT_EQ(0, std::memcmp(back, negative, 20));

    int32_t value = 0;
    ASSERT_EQ(form->GetSecondNumber(&value), QMK_OK);
    EXPECT_EQ(value, -2);
}

TEST_F(CertCSRequestTest, OptionalReferences) {
    auto form = NewForm();
    uint8_t value[32];
    // The bytes run from 0xA0 to 0xBF without a repeat, so a swapped or shifted copy would show in
    // the comparison.
    for (int i = 0; i < 32; ++i) value[i] = static_cast<uint8_t>(0xA0 + i);
    qmk_wchar_t text[64];
    uint32_t length = 64;
    uint8_t back[32] = {};
    // A reference that was never set has a result code of its own, and removing one later brings
    // the same code back.
    EXPECT_EQ(form->GetOptionalRef0(text, &length, back), QMK_E_ABSENT);
    EXPECT_EQ(form->GetOptionalRef1(text, &length, back), QMK_E_ABSENT);
    ASSERT_EQ(form->SetOptionalRef0(kIssuer, value), QMK_OK);
    ASSERT_EQ(form->GetOptionalRef0(text, &length, back), QMK_OK);
    EXPECT_EQ(0, std::memcmp(back, value, 32));
    uint8_t serial[20] = {};
    serial[0] = 0x12;
    // The two references differ in size: this one carries a 20-byte serial, the other a 32-byte
    // value.
    ASSERT_EQ(form->SetOptionalRef1(kIssuer, serial), QMK_OK);
    uint8_t serialBack[20] = {};
    ASSERT_EQ(form->GetOptionalRef1(text, &length, serialBack), QMK_OK);
    EXPECT_EQ(0, std::memcmp(serialBack, serial, 20));
    ASSERT_EQ(form->RemoveOptionalRef0(), QMK_OK);
    EXPECT_EQ(form->GetOptionalRef0(text, &length, back), QMK_E_ABSENT);
    ASSERT_EQ(form->RemoveOptionalRef1(), QMK_OK);
    EXPECT_EQ(form->GetOptionalRef1(text, &length, serialBack), QMK_E_ABSENT);

    // A stored value of 33 bytes: the name is written, then 259.
    ASSERT_EQ(form->SetCertificateRef(kIssuer, serial), QMK_OK);
    ASSERT_EQ(form->SetFirstNumber(1), QMK_OK);
    ASSERT_EQ(form->SetSecondNumber(2), QMK_OK);
    // Only the first optional reference is set again. The second was removed above, so the request
    // has four members and the reference is the last, at index 3.
    ASSERT_EQ(form->SetOptionalRef0(kIssuer, value), QMK_OK);
    std::vector<uint8_t> der = EncodeOf(form.Get());
    const std::string hex = ToHex(der);
    const std::string stored = "0420" + ToHex(value, 32);
    // Proves that the value is stored as an OCTET STRING of 0x20 bytes before the message is taken
    // apart on that assumption.
    const size_t at = hex.find(stored);
    ASSERT_NE(at, std::string::npos);
    std::vector<uint8_t> longer(value, value + 32);
    longer.push_back(0x55);
    // Peels one layer at a time: the outer SEQUENCE, the request, the [0] tag, then the SEQUENCE
    // with the name and the value.
    auto request = Members(der)[0];
    auto requestMembers = Members(request);
    auto ref0Inner = Members(requestMembers[3])[0];  // the SEQUENCE inside [0]
    auto ref0Members = Members(ref0Inner);
    std::vector<uint8_t> newRef0 = ref0Members[0];
    const auto octets = Tlv(0x04, longer);
    newRef0.insert(newRef0.end(), octets.begin(), octets.end());
    std::vector<uint8_t> body;
    for (size_t i = 0; i < 3; ++i) body.insert(body.end(), requestMembers[i].begin(), requestMembers[i].end());
    // Rebuilt from the inside out, so that each enclosing length is computed anew. The value's
    // header becomes 04 21, and patching that byte alone would leave the outer lengths one short.
    const auto tagged = Tlv(0xA0, Tlv(0x30, newRef0));
    body.insert(body.end(), tagged.begin(), tagged.end());
    const std::vector<uint8_t> crafted = Tlv(0x30, Tlv(0x30, body));
    auto read = NewForm();
    // Decoding accepts the 33 bytes; the limit of 32 shows up only when the reference is read.
    ASSERT_EQ(DecodeInto(read.Get(), crafted), QMK_OK);
    // Cleared so that the C found below can come only from this call.
    text[0] = 0;
    length = 64;
    EXPECT_EQ(read->GetOptionalRef0(text, &length, back), QMK_E_ENCODING);
    EXPECT_EQ(text[0], 'C') << "the name is written before the value is refused";
}

TEST_F(CertCSRequestTest, SignsAndVerifiesAndRefusesTamperingAndLongIdentifiers) {
    MakeDstuKey();
    auto form = NewForm();
    uint8_t serial[20] = {};
    serial[19] = 0x42;
    ASSERT_EQ(form->SetCertificateRef(kIssuer, serial), QMK_OK);
    ASSERT_EQ(form->SetFirstNumber(7), QMK_OK);
    ASSERT_EQ(form->SetSecondNumber(8), QMK_OK);
    ASSERT_EQ(form->Sign(dstuPrivate_, 1, params_), QMK_OK);
    EXPECT_EQ(form->Verify(dstuPublic_, 0, params_), QMK_OK);

    const std::vector<uint8_t> der = EncodeOf(form.Get());
    const auto members = Members(der);
    // Signing adds two members after the request: the algorithm identifier and the signature.
    ASSERT_EQ(members.size(), 3u);
    // The identifier is a SEQUENCE with the object identifier 1.2.804.2.1.1.1.1.3.1.1 and no
    // parameters after it.
    EXPECT_EQ(ToHex(members[1]), "300D060B2A86240201010101030101");
    ASSERT_EQ(members[2][0], 0x03);

    auto read = NewForm();
    ASSERT_EQ(DecodeInto(read.Get(), der), QMK_OK);
    EXPECT_EQ(EncodeOf(read.Get()), der);
    EXPECT_EQ(read->Verify(dstuPublic_, 0, params_), QMK_OK);
    // Changing a number keeps the old signature but alters the signed content, so the provider now
    // refuses it.
    ASSERT_EQ(read->SetSecondNumber(9), QMK_OK);
    EXPECT_EQ(read->Verify(dstuPublic_, 0, params_), QMK_E_PROVIDER);

    // The signature's bytes read in the other bit order do not verify.
    std::vector<uint8_t> reversed = members[2];
    // Starts after the tag, the length byte and the count of unused bits, so the BIT STRING still
    // decodes and only its content changes.
    for (size_t i = 3; i < reversed.size(); ++i) {
        uint8_t b = reversed[i], r = 0;
        // Bit k moves to bit 7 - k, which turns 0x16 into 0x68.
        for (int k = 0; k < 8; ++k) r |= static_cast<uint8_t>(((b >> k) & 1) << (7 - k));
        reversed[i] = r;
    }
    std::vector<uint8_t> body = members[0];
    body.insert(body.end(), members[1].begin(), members[1].end());
    body.insert(body.end(), reversed.begin(), reversed.end());
    auto flipped = NewForm();
    ASSERT_EQ(DecodeInto(flipped.Get(), Tlv(0x30, body)), QMK_OK);
    EXPECT_EQ(flipped->Verify(dstuPublic_, 0, params_), QMK_E_PROVIDER);

    // Another party's long identifier is refused before any hashing.
    body = members[0];
    // A longer identifier, 1.2.804.2.1.1.1.1.3.1.2.1.1. The request and signature around it are
    // the genuine ones, so the encoding error, unlike the provider error above, comes from the
    // identifier alone.
    const auto longId = Tlv(0x30, FromHex("060D2A862402010101010301020101"));
    body.insert(body.end(), longId.begin(), longId.end());
    body.insert(body.end(), members[2].begin(), members[2].end());
    auto foreign = NewForm();
    ASSERT_EQ(DecodeInto(foreign.Get(), Tlv(0x30, body)), QMK_OK);
    EXPECT_EQ(foreign->Verify(dstuPublic_, 0, params_), QMK_E_ENCODING);
}

}  // namespace
}  // namespace qmk::test
