// Serial numbers set as unsigned bytes are stored as positive INTEGERs, in
// certificates and in revocation entries alike.
#include <gtest/gtest.h>

#include <vector>

#include "asn1/der.h"
#include "asn1/value.h"
#include "qmk/x509.h"
#include "structures/x509/certificate.h"
#include "structures/x509/revoked.h"
#include "support/test_support.h"

namespace qmk::structures {
namespace {

// Sets serial numbers on an object, encodes the whole object, compares the INTEGER found in the
// DER and reads the number back. CheckSerials does this for both tests through two interfaces of
// one object: `object` sets and reads the serial, `type` encodes. A revocation entry is used as
// created, while a certificate is first decoded from a sample file.
template <class Class, class Interface>
Interface* Make(int32_t iid) {
    void* out = nullptr;
    EXPECT_EQ(CreateFromFactory(asn1::FactoryOf<Class>(), iid, &out), QMK_OK);
    return static_cast<Interface*>(out);
}

// The DER of the first INTEGER reached by entering SEQUENCEs and skipping
// everything else: the serial of an entry, or of a certificate (after the
// [0] version of its TBSCertificate).
std::vector<uint8_t> SerialDer(const uint8_t* der, uint32_t length) {
    // In a certificate the walk enters 30 (Certificate), then 30 (TBSCertificate), skips A0 (the
    // version) and stops at 02. A SEQUENCE ends the search at its level, so elements after it are
    // not looked at.
    for (uint32_t at = 0; at < length;) {
        asn1::Header h;
        if (!asn1::ParseHeader(der + at, length - at, &h)) return {};
        const uint32_t end = at + h.headerLength + h.contentLength;
        if (h.identifier == 0x02) return {der + at, der + end};
        if (h.identifier == 0x30) return SerialDer(der + at + h.headerLength, h.contentLength);
        at = end;
    }
    return {};
}

// `object` and `type` must belong to the same object, or the encoding would not show the serial
// just set. A failed ASSERT here leaves this helper alone, so the calling test still reaches its
// Release calls.
template <class Interface>
void CheckSerials(Interface* object, IASN1Type* type) {
    const struct {
        const char* name;
        std::vector<uint8_t> set;
        const char* der;
        std::vector<uint8_t> back;
    } cases[] = {
        {"top bit set gets its sign byte",
         std::vector<uint8_t>{0x80, 1,  2,  3,  4,  5,  6,  7,  8,  9,
                              10,   11, 12, 13, 14, 15, 16, 17, 18, 19},
         "021500800102030405060708090A0B0C0D0E0F10111213",
         std::vector<uint8_t>{0x80, 1,  2,  3,  4,  5,  6,  7,  8,  9,
                              10,   11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"leading zeros dropped", std::vector<uint8_t>{0, 0, 0x7F, 1}, "02027F01",
         std::vector<uint8_t>{0x7F, 1}},
        {"zero before a set top bit kept once", std::vector<uint8_t>{0, 0, 0x81}, "02020081",
         std::vector<uint8_t>{0x81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(object->SetSerialNumber(c.set.data(), static_cast<uint32_t>(c.set.size())),
                  QMK_OK);
        uint32_t n = 0;
        ASSERT_EQ(type->Encode(nullptr, &n), QMK_OK);
        std::vector<uint8_t> der(n);
        ASSERT_EQ(type->Encode(der.data(), &n), QMK_OK);
        EXPECT_EQ(test::ToHex(SerialDer(der.data(), n)), c.der);
        uint8_t back[20] = {};
        uint32_t length = 0;
        ASSERT_EQ(object->GetSerialNumber(back, &length, sizeof back), QMK_OK);
        // The number is right-aligned in the buffer: 7F 01 gives length 2 and fills back[18] and
        // back[19]. Reading from the front would return the padding.
        EXPECT_EQ(std::vector<uint8_t>(back + sizeof back - length, back + sizeof back), c.back);
    }
}

TEST(Serials, PositiveInRevocationEntries) {
    test::LiveObjectGuard live;
    auto* entry = Make<X509Revoked, IX509Revoked>(QMK_IID_IX509Revoked);
    void* type = nullptr;
    ASSERT_EQ(entry->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK);
    CheckSerials(entry, static_cast<IASN1Type*>(type));
    static_cast<IASN1Type*>(type)->Release();
    entry->Release();
}

TEST(Serials, PositiveInCertificates) {
    // Has to precede the read, because the result of ReadFile is dereferenced without a check.
    QMK_REQUIRE_SHARED("samples/SELF_SIGNED1.cer");
    test::LiveObjectGuard live;
    auto der = *test::ReadFile(test::SharedPath("samples/SELF_SIGNED1.cer"));
    auto* certificate = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    void* type = nullptr;
    ASSERT_EQ(certificate->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK);
    auto* t = static_cast<IASN1Type*>(type);
    uint32_t used = 0;
    // Encode writes the complete certificate, so the other fields come from the sample. Replacing
    // the serial leaves the sample's signature stale, which does not matter as it is not verified
    // here.
    ASSERT_EQ(t->Decode(der.data(), static_cast<uint32_t>(der.size()), &used), QMK_OK);
    CheckSerials(certificate, t);
    t->Release();
    certificate->Release();
}

}  // namespace
}  // namespace qmk::structures
