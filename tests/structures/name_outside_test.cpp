// Names written by other software: subjects and issuers of certificates
// that openssl makes here (UTF8String, BMPString, T61String and
// PrintableString values, multi-valued RDNs) and of the shared sample
// certificates decode, encode back byte for byte and give the text forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asn1/der.h"
#include "structures/x509/name.h"
#include "support/test_support.h"
#include "tests/structures/structures_test_util.h"

namespace qmk::structures {
namespace {

using asn1::FactoryOf;
using test::EncodeOf;
using test::LiveObjectGuard;
using test::ToHex;

// The element at `*at` within `end`; advances past it.
bool NextElement(const std::vector<uint8_t>& der, size_t* at, size_t end, asn1::Header* h) {
    // The test comes before any subtraction because both offsets are unsigned: with at past end,
    // end - at would wrap to a huge length. An empty buffer also stops here.
    if (*at >= end) return false;
    if (!asn1::ParseHeader(der.data() + *at, static_cast<uint32_t>(end - *at), h)) return false;
    // Rejects an element whose declared content runs past end. The sum is made in size_t, and this
    // bound is what lets CertificateNames copy at + size bytes without leaving the buffer.
    if (h->headerLength + static_cast<size_t>(h->contentLength) > end - *at) return false;
    return true;
}

// Issuer and subject of a version 3 certificate, found by walking its
// headers: Certificate { TBSCertificate { [0] version, serial, signature,
// issuer, validity, subject, ... }, ... }. False for anything else.
bool CertificateNames(const std::vector<uint8_t>& der, std::vector<uint8_t>* issuer,
                      std::vector<uint8_t>* subject) {
    asn1::Header h{};
    size_t at = 0;
    if (!NextElement(der, &at, der.size(), &h) || h.identifier != 0x30) return false;
    // Adding only the header length steps into the SEQUENCE, so the next read gives its first
    // child. The loop below adds header and content to step over a whole element.
    at += h.headerLength;
    if (!NextElement(der, &at, der.size(), &h) || h.identifier != 0x30) return false;
    // Taken before at moves into the content. It bounds the loop, so a short TBSCertificate cannot
    // supply fields from the elements that follow it.
    const size_t tbsEnd = at + h.headerLength + h.contentLength;
    at += h.headerLength;
    // Counts the fields by position: 0 version, 1 serial, 2 signature, 3 issuer, 4 validity, 5
    // subject. Nothing after the subject is read.
    for (int field = 0; field < 6; ++field) {
        if (!NextElement(der, &at, tbsEnd, &h)) return false;
        // The [0] version element is absent from a version 1 certificate. Each later index would
        // then be one too high, and validity would be taken for the issuer.
        if (field == 0 && h.identifier != 0xA0) return false;
        const size_t size = h.headerLength + h.contentLength;
        // The copy keeps the header, since CheckName decodes a complete Name element. A later
        // failure can still return false with issuer already filled.
        if (field == 3) issuer->assign(der.begin() + at, der.begin() + at + size);
        if (field == 5) subject->assign(der.begin() + at, der.begin() + at + size);
        at += size;
    }
    return true;
}

struct Forms {
    std::u16string text;       // GetText
    std::u16string formatted;  // FormatText with prefix "OID." and ','
};

// Decodes `der` as a name, checks that it encodes back to the same bytes and
// returns its text forms.
Forms CheckName(const std::vector<uint8_t>& der) {
    void* made = nullptr;
    // EXPECT is used throughout because the ASSERT macros return without a value and so cannot
    // stand in a function that returns Forms.
    EXPECT_EQ(CreateFromFactory(FactoryOf<X509Name>(), QMK_IID_IX509Name, &made), QMK_OK);
    auto* name = static_cast<IX509Name*>(made);
    IASN1Type* type = static_cast<X509Name*>(name)->Value();
    EXPECT_EQ(test::DecodeAll(type, der), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(type)), ToHex(der));
    Forms forms;
    // The call with a null buffer only asks for the size; the second call fills a buffer of that
    // size.
    uint32_t size = 0;
    EXPECT_EQ(name->GetText(nullptr, &size), QMK_OK);
    std::u16string buf(size, u'#');
    EXPECT_EQ(name->GetText(buf.data(), &size), QMK_OK);
    // Going through c_str() cuts the text at the first NUL, so a terminator counted in size does
    // not become part of it. Any '#' left unwritten before that would show up in the comparison.
    forms.text = buf.c_str();
    std::u16string formatted(4096, u'#');
    EXPECT_EQ(name->FormatText(formatted.data(), 4096, u"OID.", u','), QMK_OK);
    forms.formatted = formatted.c_str();
    // The forms hold their own copies of the text, so they stay valid once the object is released.
    name->Release();
    return forms;
}

// Converts each 16-bit unit by itself into one to three bytes, so that comparisons work on, and
// failures print, plain strings. For example U+041A gives 0xC0 | 0x10 = D0 and 0x80 | 0x1A = 9A.
std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One EC key is made for the whole suite and signs each certificate. When openssl is missing or
// the key cannot be made, ready_ stays false and SetUp skips each test.
class OpensslNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (test::RunCommand("openssl version > /dev/null 2>&1") != 0) return;
        dir_ = test::TempDir("structures_names");
        if (test::RunCommand(
                "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + dir_ +
                "/key.pem > /dev/null 2>&1") == 0) {
            ready_ = true;
        }
    }
    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "openssl is not available to make certificates";
    }

    // A self-signed certificate for `subject` (UTF-8) under `mask`; its DER.
    std::vector<uint8_t> MakeCertificate(const std::string& subject, const std::string& mask,
                                         bool multiValued) {
        // Both paths are reused by each call, so a certificate has to be read back before the next
        // one is made.
        const std::string config = dir_ + "/req.cnf";
        const std::string cert = dir_ + "/cert.der";
        // The dn section is empty because the subject comes from -subj. The string mask decides
        // which string types openssl may write. The extension matters too: extensions need a
        // version 3 certificate, the only kind CertificateNames accepts.
        const std::string text =
            "[req]\ndistinguished_name = dn\nx509_extensions = ext\nstring_mask = " + mask +
            "\n[dn]\n[ext]\nbasicConstraints = CA:FALSE\n";
        EXPECT_TRUE(test::WriteFile(config, std::vector<uint8_t>(text.begin(), text.end())));
        // The subject sits inside single quotes for the shell, so it must not contain one itself.
        const std::string command = "openssl req -new -x509 -key " + dir_ + "/key.pem -config " +
                                    config + " -utf8 -set_serial 1 -days 1 -outform DER -out " +
                                    cert + (multiValued ? " -multivalue-rdn" : "") + " -subj '" +
                                    subject + "' > /dev/null 2>&1";
        EXPECT_EQ(test::RunCommand(command), 0) << command;
        // An unreadable file becomes an empty vector, which CertificateNames rejects, so the
        // caller's assertion reports it.
        return test::ReadFile(cert).value_or(std::vector<uint8_t>{});
    }

    static inline std::string dir_;
    static inline bool ready_ = false;
};

TEST_F(OpensslNames, SubjectsDecodeReencodeAndGiveTheTextForms) {
    struct Row {
        const char* subject;
        const char* mask;
        bool multiValued;
        const char* valueTag;  // identifier of the CN value
        // GetText puts the fields in an order of its own, while FormatText keeps that of the
        // certificate: /CN=Test/O=Org/C=UA gives O, CN, C here but CN, O, C in formatted.
        std::u16string text;
        std::u16string formatted;
    };
    // In the multi-valued row OU precedes CN because DER sorts a SET by encoded bytes: the OU=Unit
    // attribute starts 30 0B, the longer CN=Multi 30 0C. The emailAddress row shows an attribute
    // that GetText leaves out and FormatText writes as prefix plus dotted number.
    const Row rows[] = {
        {"/CN=Test/O=Org/C=UA", "utf8only", false, "0C", u"O=Org;CN=Test;C=UA",
         u"CN=Test,O=Org,C=UA"},
        {"/C=UA/ST=Region/L=Київ/O=Орг/OU=Unit/CN=Тест/serialNumber=123/title=Dir/GN=Іван/"
         "SN=Петренко",
         "utf8only", false, "0C",
         u"O=Орг;OU=Unit;Title=Dir;CN=Тест;SN=Петренко;GivenName=Іван;Serial=123;C=UA;L=Київ",
         u"C=UA,ST=Region,L=Київ,O=Орг,OU=Unit,CN=Тест,Serial=123,Title=Dir,GivenName=Іван,"
         u"SN=Петренко"},
        {"/ST=Region/L=Odesa/CN=X", "utf8only", false, "0C", u"CN=X;L=Odesa;ST=Region",
         u"ST=Region,L=Odesa,CN=X"},
        {"/CN=Multi+OU=Unit/O=Org/C=UA", "utf8only", true, "0C", u"O=Org;OU=Unit;CN=Multi;C=UA",
         u"OU=Unit,CN=Multi,O=Org,C=UA"},
        {"/CN=Тест BMP/O=Org/C=UA", "MASK:0x800", false, "1E", u"O=Org;CN=Тест BMP;C=UA",
         u"CN=Тест BMP,O=Org,C=UA"},
        {"/CN=T61 Name/O=Org/C=UA", "MASK:0x4", false, "14", u"O=Org;CN=T61 Name;C=UA",
         u"CN=T61 Name,O=Org,C=UA"},
        {"/CN=Print Name/O=Org/C=UA", "MASK:0x2", false, "13", u"O=Org;CN=Print Name;C=UA",
         u"CN=Print Name,O=Org,C=UA"},
        {"/CN=A/emailAddress=a@b.c/C=UA", "utf8only", false, "0C", u"CN=A;C=UA",
         u"CN=A,OID.1.2.840.113549.1.9.1=a@b.c,C=UA"},
    };
    for (const Row& row : rows) {
        LiveObjectGuard guard;
        const auto cert = MakeCertificate(row.subject, row.mask, row.multiValued);
        std::vector<uint8_t> issuer;
        std::vector<uint8_t> subject;
        ASSERT_TRUE(CertificateNames(cert, &issuer, &subject)) << row.subject;
        EXPECT_EQ(issuer, subject);
        EXPECT_NE(ToHex(subject).find(std::string("0603550403") + row.valueTag), std::string::npos)
            << row.subject;
        const Forms forms = CheckName(subject);
        EXPECT_EQ(Utf8(forms.text), Utf8(row.text)) << row.subject;
        EXPECT_EQ(Utf8(forms.formatted), Utf8(row.formatted)) << row.subject;
    }
}

TEST_F(OpensslNames, SetTextWritesWhatOpensslWrites) {
    LiveObjectGuard guard;
    const auto cert = MakeCertificate("/CN=Test/O=Org/C=UA", "utf8only", false);
    std::vector<uint8_t> issuer;
    std::vector<uint8_t> subject;
    ASSERT_TRUE(CertificateNames(cert, &issuer, &subject));
    void* made = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<X509Name>(), QMK_IID_IX509Name, &made), QMK_OK);
    auto* name = static_cast<IX509Name*>(made);
    // The keys follow the order of the certificate's subject. X is not a known key: the call still
    // succeeds, and the equal bytes below show that it adds nothing to the name.
    ASSERT_EQ(name->SetText(u"CN=Test;O=Org;X=1;C=UA"), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(static_cast<X509Name*>(name)->Value())), ToHex(subject));
    name->Release();
}

TEST(SampleNames, SharedCertificatesDecodeAndGiveTheirText) {
    const std::string dir = test::SharedPath("samples");
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no shared samples under " << dir;
    int certificates = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".cer") continue;
        const auto der = test::ReadFile(entry.path().string());
        ASSERT_TRUE(der.has_value());
        std::vector<uint8_t> issuer;
        std::vector<uint8_t> subject;
        if (!CertificateNames(*der, &issuer, &subject)) continue;  // a key file named .cer
        LiveObjectGuard guard;
        ++certificates;
        // The two self-signed samples: O, serialNumber and L, all UTF8String.
        const std::string file = entry.path().filename().string();
        // Only these two files have a fixed expected text; names from other certificates still go
        // through the round trip in CheckName.
        const bool known = file == "SELF_SIGNED1.cer" || file == "SELF_SIGNED_ENC1.cer";
        for (const auto* name : {&issuer, &subject}) {
            const Forms forms = CheckName(*name);
            if (!known) continue;
            EXPECT_EQ(Utf8(forms.text), "O=Very Much CA;Serial=UA-99999999;L=Wakanda") << file;
            EXPECT_EQ(Utf8(forms.formatted), "O=Very Much CA,Serial=UA-99999999,L=Wakanda");
        }
    }
    // Without this the test would pass having checked nothing, for example if each file were
    // passed over by the loop.
    EXPECT_GE(certificates, 1);
}

}  // namespace
}  // namespace qmk::structures
