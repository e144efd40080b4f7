// UASignerInfo: the national sample's signer read attribute by attribute
// as `openssl cms -cmsout -print` shows it and written back byte for byte;
// a signer info built through the slots read back and printed by openssl;
// signing times on both sides of 2050; the typed patterns' edge cases and
// failures that leave the lists as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/sign_engine.h"
#include "national/params/algorithm_id.h"
#include "national/cms/signer_info.h"
#include "national/cms/signing_cert.h"
#include "structures/cms/content_info.h"
#include "structures/cms/signed_data.h"
#include "qmk/national_certs.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"
#include "cms_national_util.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::BufferOf;
using test::DecodeInto;
using test::DerOf;
using test::SignedAttributesDer;
using Message = test::SignedMessage;
using test::FromHex;
using test::ToHex;

// Searches for the needle as one unbroken run of bytes. An empty needle counts as found in any
// haystack that has bytes, so a caller must know its needle is not empty before a true result
// means much.
bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Reads up to the first zero character, so the text must be zero-terminated. The u16string copy
// lets gtest compare and search the text by value.
std::u16string Text(const qmk_wchar_t* text) {
    return std::u16string(text);
}

// Creates the signer through the class table by its class identifier, not by naming the C++ class.
// The cast from void* is valid because the object is asked for as IUASignerInfo. Helpers that
// return a value, as this one does, check with EXPECT, since gtest's ASSERT macros need a void
// function.
Ref<IUASignerInfo> NewSigner() {
    void* made = nullptr;
    EXPECT_EQ(frame::CreateObject(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo, &made), QMK_OK);
    return Ref<IUASignerInfo>(static_cast<IUASignerInfo*>(made));
}

// What `openssl cms -cmsout -print` shows of the first signer's signed
// attributes.
struct PrintedAttributes {
    std::string contentType;    // dotted
    std::string messageDigest;  // hex
    std::string signingTime;    // as printed after "UTCTIME:" or "GENERALIZEDTIME:"
    std::string certHash;       // hex of the ESSCertIDv2 certHash
    std::string certSerial;     // hex of its serial
    // Dotted attribute types in printed order, one entry per attribute, so an index here matches
    // the index given to GetSignedAttribute.
    std::vector<std::string> types;
};

// Scans the text line by line and keeps the type of the attribute it is inside, so that a value
// line is read by the pattern for that type. Nothing before "signedAttrs:" is looked at, and the
// first "signatureAlgorithm:" after it ends the scan, which limits the result to the first signer.
// Fields for which no line matches stay empty.
PrintedAttributes Print(const std::string& file) {
    std::string text;
    EXPECT_EQ(test::RunCommand("openssl cms -cmsout -print -inform DER -in " + file, &text), 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The lower-case "object:" line names an attribute's type, while the upper-case "OBJECT:"
    // matched by the next pattern is an identifier inside a value. Both take the dotted form in
    // parentheses: from "object: contentType (1.2.840.113549.1.9.3)" the capture is
    // 1.2.840.113549.1.9.3.
    static const std::regex object(R"(^\s+object: .*\(([0-9.]+)\))");
    static const std::regex oid(R"(OBJECT:.*\(([0-9.]+)\))");
    static const std::regex time(R"((?:UTCTIME|GENERALIZEDTIME):(.*)$)");
    static const std::regex hash(R"(OCTET STRING\s+\[HEX DUMP\]:([0-9A-F]+))");
    static const std::regex serial(R"(INTEGER\s+:([0-9A-F]+))");
    PrintedAttributes p;
    // Type of the attribute whose lines are being read; empty until the first "object:" line of
    // the signed attributes.
    std::string current;
    bool inSigned = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (lines[i].find("signedAttrs:") != std::string::npos) inSigned = true;
        if (!inSigned) continue;
        // A type line starts a new attribute and holds no value, so the scan moves on to the next
        // line at once.
        if (std::regex_search(lines[i], m, object)) {
            current = m[1].str();
            p.types.push_back(current);
            continue;
        }
        if (lines[i].find("signatureAlgorithm:") != std::string::npos) break;
        if (current == kOidContentTypeAttr && std::regex_search(lines[i], m, oid))
            p.contentType = m[1].str();
        // The digest's bytes are dumped on the lines below the "OCTET STRING:" label, so reading
        // starts at i + 1. The certificate hash is different: its hex stands on the label's own
        // line, which is why it has a pattern.
        if (current == kOidMessageDigestAttr && lines[i].find("OCTET STRING:") != std::string::npos)
            p.messageDigest = test::OpensslDumpHex(lines, i + 1);
        if (current == kOidSigningTimeAttr && std::regex_search(lines[i], m, time))
            p.signingTime = m[1].str();
        // Each match overwrites the one before, so with several certificate identifiers the hash
        // and serial of the last would be kept. The result can be compared with CertIdOf, which
        // reads index 0, because that helper also expects a count of 1.
        if (current == kOidSigningCertV2Attr && std::regex_search(lines[i], m, hash))
            p.certHash = m[1].str();
        if (current == kOidSigningCertV2Attr && std::regex_search(lines[i], m, serial))
            p.certSerial = m[1].str();
    }
    return p;
}

// The time as openssl prints it ("Oct 22 19:25:05 2018 GMT").
std::string PrintedTime(const SYSTEMTIME& t) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // wMonth must be 1 to 12, as it is used less one to index the table. "%2u" pads the day with a
    // space, not a zero: 1 January 2050 at midnight gives "Jan  1 00:00:00 2050 GMT", with two
    // spaces before the 1.
    std::snprintf(text, sizeof text, "%s %2u %02u:%02u:%02u %u GMT", kMonths[t.wMonth - 1],
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wYear);
    return text;
}

// Asks twice: a null buffer yields the length, then a buffer of exactly that size is filled. The
// digest may have any length, and the tests use 3 bytes as well as 32.
std::string DigestHex(IUASignerInfo* signer) {
    uint32_t length = 0;
    EXPECT_EQ(signer->GetMessageDigest(nullptr, &length), QMK_OK);
    std::vector<uint8_t> digest(length);
    EXPECT_EQ(signer->GetMessageDigest(digest.data(), &length), QMK_OK);
    return ToHex(digest);
}

std::string ContentTypeOf(IUASignerInfo* signer) {
    char text[64] = {};
    // The size goes in as the capacity of the buffer; one that is too small makes the call fail
    // with QMK_E_SIZE. The buffer is zeroed, so a call that fails without writing gives an empty
    // string.
    int32_t size = sizeof text;
    EXPECT_EQ(signer->GetContentType(text, &size), QMK_OK);
    return text;
}

// The first ESSCertIDv2 of the signer: hash hex, issuer text, serial hex.
struct CertId {
    std::string hash;
    std::u16string issuer;
    std::string serial;
};

// Collects the first certificate identifier into plain values that gtest can compare. When the
// signer has no such attribute, the failed check is recorded and the empty CertId is returned, so
// the null reference is not used.
CertId CertIdOf(IUASignerInfo* signer) {
    Ref<IUASigningCertV2> value;
    EXPECT_EQ(signer->GetSigningCertificateV2(value.Out()), QMK_OK);
    CertId id;
    if (!value) return id;
    int32_t count = 0;
    EXPECT_EQ(value->GetCertIDCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    uint8_t hash[32];
    qmk_wchar_t issuer[2048] = {};
    // Starts at -1 so that a length the call left unwritten cannot equal the size of the text. The
    // expected length excludes the terminator, as Text does.
    int32_t issuerLength = -1;
    // The serial comes as a fixed field of 20 bytes with zeros in front, so its hex is always 40
    // digits, however short the number is.
    uint8_t serial[20];
    EXPECT_EQ(value->GetCertIDNational(0, hash, issuer, &issuerLength, serial), QMK_OK);
    EXPECT_EQ(issuerLength, static_cast<int32_t>(Text(issuer).size()));
    id.hash = ToHex(hash, sizeof hash);
    id.issuer = issuer;
    id.serial = ToHex(serial, sizeof serial);
    return id;
}

// ---- The national sample ------------------------------------------------------

TEST(UASignerInfoSample, EverySignedAttributeReadsAsOpensslShowsIt) {
    QMK_REQUIRE_SHARED("samples/message.p7");
    // Declared before the references in the test, so it is destroyed after them, when they have
    // let go of their objects.
    test::LiveObjectGuard live;
    const std::string file = test::SharedPath("samples/message.p7");
    const std::vector<uint8_t> der = *test::ReadFile(file);
    const PrintedAttributes printed = Print(file);
    // Print leaves fields empty when the tool's output does not match its patterns. Stopping here
    // reports that as a reading problem and not as a string of differences in the signer.
    ASSERT_FALSE(printed.messageDigest.empty()) << "openssl printed the message";
    Message message(der);
    ASSERT_EQ(message.decoded, QMK_OK);
    Ref<IUASignerInfo> signer = message.Signer();

    int32_t count = 0;
    ASSERT_EQ(signer->GetSignedAttributeCount(&count), QMK_OK);
    // Must be fatal: the loop below uses its index on printed.types, which is in range only when
    // the two counts agree.
    ASSERT_EQ(count, static_cast<int32_t>(printed.types.size()));
    for (int32_t i = 0; i < count; ++i) {
        Ref<IUAAttribute> attribute;
        ASSERT_EQ(signer->GetSignedAttribute(i, attribute.Out()), QMK_OK);
        char type[64] = {};
        int32_t size = sizeof type;
        ASSERT_EQ(attribute->GetTypeOID(type, &size), QMK_OK);
        EXPECT_EQ(type, printed.types[static_cast<size_t>(i)]);
        void* value = nullptr;
        ASSERT_EQ(attribute->GetValueAt(0, &value), QMK_OK) << type << " reads as its class";
        // GetValueAt hands over a reference through a void pointer, with no Ref to hold it, so it
        // has to be released by hand.
        static_cast<IQmkInterface*>(value)->Release();
    }

    EXPECT_EQ(ContentTypeOf(signer.Get()), printed.contentType);
    EXPECT_EQ(DigestHex(signer.Get()), printed.messageDigest);
    SYSTEMTIME at{};
    ASSERT_EQ(signer->GetSigningTime(&at), QMK_OK);
    EXPECT_EQ(PrintedTime(at), printed.signingTime);

    const CertId id = CertIdOf(signer.Get());
    EXPECT_EQ(id.hash, printed.certHash);
    // The serial read is padded to 40 digits and openssl prints it without the padding, so only
    // the tail is compared. A printed serial of 8 digits is matched against the digits from
    // position 32 on.
    EXPECT_EQ(id.serial.substr(id.serial.size() - printed.certSerial.size()), printed.certSerial);
    // The issuer is the signer's issuer: the same name text.
    int32_t kind = 0;
    uint32_t issuerSize = 0;
    // The null buffer makes this a size query. The size counts characters, not bytes, and has to
    // include the terminator, because Text reads the filled buffer up to its zero.
    ASSERT_EQ(signer->GetSignerID(&kind, nullptr, &issuerSize, nullptr, nullptr), QMK_OK);
    EXPECT_EQ(kind, QMK_SIGNER_ID_ISSUER_TEXT);
    std::vector<qmk_wchar_t> issuer(issuerSize);
    uint8_t serial[20];
    ASSERT_EQ(signer->GetSignerID(&kind, issuer.data(), &issuerSize, serial, nullptr), QMK_OK);
    EXPECT_EQ(id.issuer, Text(issuer.data()));
    EXPECT_NE(id.issuer.find(u"Very Much CA"), std::u16string::npos);
    EXPECT_EQ(ToHex(serial, sizeof serial), id.serial);

    // Starts at -1, which is neither answer, so a result that was not written cannot pass for a
    // yes or a no.
    int32_t bes = -1;
    ASSERT_EQ(signer->IsCAdESBES(&bes), QMK_OK);
    EXPECT_EQ(bes, 1);
    int32_t signatureKind = -1;
    ASSERT_EQ(signer->GetSignatureKind(&signatureKind), QMK_OK);
    EXPECT_EQ(signatureKind, QMK_KIND_DSTU4145);

    // Written back byte for byte, through both encoders.
    const std::vector<uint8_t> again = DerOf(signer.Get());
    // The signer info is nested inside the SignedData of the message, so it is looked for as a run
    // of bytes in the file. The whole message is compared for equality further down.
    EXPECT_TRUE(Contains(der, again)) << "the signer info as it stands in the file";
    ByteBuffer out{0, nullptr};
    ASSERT_EQ(signer->Encode(&out), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.length), again);
    // Encode allocates the buffer it returns, and the caller frees it with the frame's own
    // function. The comparison above copies the bytes first.
    frame::FreeBuffer(&out);
    EXPECT_EQ(DerOf(message.info->Value()), der);
}

// Appends an attribute of `code` holding `copies` values of the DER
// `valueHex`.
void AddRaw(IUASignerInfo* signer, int32_t code, const std::string& valueHex,
            bool isSigned = true, int copies = 1) {
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(CreateAttributeByCode(code, attribute.Out()), QMK_OK);
    // Encoded values are added through the IUAAttributeEx view of the same attribute. This goes
    // past the typed setters, so tests can build states those setters refuse or would not produce.
    Ref<IUAAttributeEx> ex;
    ASSERT_EQ(ex.Query(attribute.Get(), QMK_IID_IUAAttributeEx), QMK_OK);
    const std::vector<uint8_t> bytes = FromHex(valueHex);
    const ByteBuffer value = BufferOf(bytes);
    // Two copies make one attribute with two values, while calling AddRaw twice makes two
    // attributes of the same type. The typed getters refuse both, and the pattern tests build each
    // of them.
    for (int i = 0; i < copies; ++i) ASSERT_EQ(ex->AddValueEncoded(&value), QMK_OK);
    ASSERT_EQ(isSigned ? signer->AddSignedAttribute(attribute.Get())
                       : signer->AddUnsignedAttribute(attribute.Get()),
              QMK_OK);
}

// ---- Built through the slots ----------------------------------------------------

constexpr qmk_wchar_t kIssuer[] = u"O=Signer Org;CN=Signer CA";
// Sixteen zero bytes and then the number, in the fixed 20-byte form the slots take. In DER the
// padding is gone, so openssl prints 019ABCDE.
constexpr uint8_t kSerial[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0x01, 0x9A, 0xBC, 0xDE};

SYSTEMTIME Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                uint16_t second) {
    // Zeroed first, so the weekday and the milliseconds stay 0. Nothing is checked here, which
    // lets a test pass a year such as 10000 that cannot be encoded.
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// Every typed signed attribute, the identifier as `byKey` says, a GOST
// digest algorithm, a DSTU signature algorithm and 64 signature bytes.
void Fill(IUASignerInfo* signer, bool byKey, const SYSTEMTIME& at) {
    uint8_t keyId[32];
    // Runs from A0 to BF (0xA0 + 31), the two end bytes the built test looks for after decoding.
    for (int i = 0; i < 32; ++i) keyId[i] = static_cast<uint8_t>(0xA0 + i);
    // The two forms of identifier exclude each other, and the arguments of the form not chosen are
    // passed as null.
    if (byKey) {
        ASSERT_EQ(signer->SetSignerID(QMK_SIGNER_ID_KEY_ID, nullptr, nullptr, keyId), QMK_OK);
    } else {
        ASSERT_EQ(signer->SetSignerID(QMK_SIGNER_ID_ISSUER_TEXT, kIssuer, kSerial, nullptr),
                  QMK_OK);
    }
    ASSERT_EQ(signer->SetContentType(kOidCmsData), QMK_OK);
    uint8_t digest[32];
    for (int i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(signer->SetMessageDigest(digest, sizeof digest), QMK_OK);
    ASSERT_EQ(signer->SetSigningTime(&at), QMK_OK);
    Ref<IUASigningCertV2> certs;
    ASSERT_EQ(certs.Create(asn1::FactoryOf<UASigningCertV2>(), QMK_IID_IUASigningCertV2), QMK_OK);
    uint8_t hash[32];
    // Counts down from FF, so the hash begins FF FE; the built test checks for "FFFE". It differs
    // from the message digest, so mixing up the two values would show.
    for (int i = 0; i < 32; ++i) hash[i] = static_cast<uint8_t>(0xFF - i);
    ASSERT_EQ(certs->AddCertIDNational(hash, kIssuer, kSerial), QMK_OK);
    ASSERT_EQ(signer->SetSigningCertificateV2(certs.Get()), QMK_OK);

    // The algorithms are set through the ICMSSignerInfo view of the same object, so they end up in
    // the signer that was passed in.
    Ref<ICMSSignerInfo> plain;
    ASSERT_EQ(plain.Query(signer, QMK_IID_ICMSSignerInfo), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(MakeAlgorithm(kOidGost34311, false, &algorithm), QMK_OK);
    ASSERT_EQ(plain->SetDigestAlgorithm(algorithm.Get()), QMK_OK);
    ASSERT_EQ(MakeAlgorithm(kDSTUSignPolynomial, false, &algorithm), QMK_OK);
    ASSERT_EQ(plain->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
    uint8_t signature[64];
    // Counting bytes, not a signature over the content. That is enough here because the tests
    // decode and print the message without verifying it.
    for (int i = 0; i < 64; ++i) signature[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(signer->SetSignatureValue(signature, sizeof signature), QMK_OK);
}

// The SignedData carrying `signer` for the content "123", in a ContentInfo.
std::vector<uint8_t> SignedMessage(IUASignerInfo* signer) {
    // Builds the message from the inside out: content, digest algorithm and signer go into the
    // SignedData, which is then placed in a ContentInfo typed as signed data. The SignedData must
    // be complete before it is set as the content and encoded.
    Ref<structures::CMSSignedData> data;
    EXPECT_EQ(structures::MakeObject(&data), QMK_OK);
    data->SetSignerInfoFactory(asn1::FactoryOf<UASignerInfo>());
    EXPECT_EQ(data->SetContentType(kOidCmsData), QMK_OK);
    const uint8_t content[] = {'1', '2', '3'};
    EXPECT_EQ(data->SetContent(content, sizeof content), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(MakeAlgorithm(kOidGost34311, false, &algorithm), QMK_OK);
    // The same digest algorithm that Fill gives the signer, so the list in the message names what
    // its signer uses.
    EXPECT_EQ(data->AddDigestAlgorithm(algorithm.Get()), QMK_OK);
    EXPECT_EQ(data->AddSignerInfo(signer), QMK_OK);
    Ref<structures::CMSContentInfo> info;
    EXPECT_EQ(structures::MakeObject(&info), QMK_OK);
    EXPECT_EQ(info->SetContentType(kOidCmsSignedData), QMK_OK);
    EXPECT_EQ(info->SetContentFromType(data->Value()), QMK_OK);
    return DerOf(info->Value());
}

// Checks each form of signer identifier twice: the library reads its own message back, then
// openssl reads the same bytes. The second reader matters because an error shared by the library's
// encoder and decoder would cancel out in the first.
TEST(UASignerInfoBuilt, SlotsDecodeBackAndOpensslReadsTheMessage) {
    test::LiveObjectGuard live;
    const SYSTEMTIME at = Time(2026, 12, 26, 17, 5, 9);
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "by key identifier" : "by issuer and serial");
        Ref<IUASignerInfo> signer = NewSigner();
        ASSERT_NO_FATAL_FAILURE(Fill(signer.Get(), byKey, at));
        const std::vector<uint8_t> message = SignedMessage(signer.Get());

        Message back(message);
        ASSERT_EQ(back.decoded, QMK_OK);
        Ref<IUASignerInfo> read = back.Signer();
        int32_t kind = 0;
        qmk_wchar_t issuer[2048] = {};
        // A capacity in characters, hence the division; sizeof alone would claim twice the room
        // there is.
        uint32_t issuerSize = sizeof issuer / sizeof issuer[0];
        uint8_t serial[20] = {};
        uint8_t keyId[32] = {};
        ASSERT_EQ(read->GetSignerID(&kind, issuer, &issuerSize, serial, keyId), QMK_OK);
        if (byKey) {
            EXPECT_EQ(kind, QMK_SIGNER_ID_KEY_ID);
            EXPECT_EQ(keyId[0], 0xA0);
            EXPECT_EQ(keyId[31], 0xBF);
            // A non-null start value shows that the failing call clears the pointer itself. A
            // signer named by key identifier has no issuer, so the answer is QMK_E_ABSENT.
            void* name = reinterpret_cast<void*>(1);
            EXPECT_EQ(read->GetSignerIssuer(&name), QMK_E_ABSENT);
            EXPECT_EQ(name, nullptr);
        } else {
            EXPECT_EQ(kind, QMK_SIGNER_ID_ISSUER_TEXT);
            EXPECT_EQ(Text(issuer), u"O=Signer Org;CN=Signer CA");
            EXPECT_EQ(ToHex(serial, 20), ToHex(kSerial, 20));
            Ref<IX509Name> name;
            EXPECT_EQ(read->GetSignerIssuer(name.Out()), QMK_OK);
        }
        EXPECT_EQ(ContentTypeOf(read.Get()), kOidCmsData);
        EXPECT_EQ(DigestHex(read.Get()), DigestHex(signer.Get()));
        SYSTEMTIME t{};
        ASSERT_EQ(read->GetSigningTime(&t), QMK_OK);
        EXPECT_EQ(PrintedTime(t), PrintedTime(at));
        const CertId id = CertIdOf(read.Get());
        EXPECT_EQ(id.issuer, u"O=Signer Org;CN=Signer CA");
        EXPECT_EQ(id.hash.substr(0, 4), "FFFE");
        int32_t bes = 0;
        ASSERT_EQ(read->IsCAdESBES(&bes), QMK_OK);
        EXPECT_EQ(bes, 1);
        // Equal DER also covers what the getters above do not read, such as the algorithms and the
        // signature bytes.
        EXPECT_EQ(DerOf(read.Get()), DerOf(signer.Get()));

        const std::string dir = test::TempDir("signer-built");
        const std::string file = dir + "/message.der";
        ASSERT_TRUE(test::WriteFile(file, message));
        const PrintedAttributes printed = Print(file);
        EXPECT_EQ(printed.contentType, kOidCmsData);
        EXPECT_EQ(printed.messageDigest, DigestHex(signer.Get()));
        EXPECT_EQ(printed.signingTime, PrintedTime(at));
        EXPECT_EQ(printed.certHash, id.hash);
        EXPECT_EQ(printed.certSerial, "019ABCDE");
        test::RunCommand("rm -rf " + dir);
    }
}

// CMS writes signing times from 1950 to 2049 as UTCTime, whose year has two digits, and others as
// GeneralizedTime with four. The rows sit on both sides of each limit: 2049 against 2050, and 1950
// against 1949.
TEST(UASignerInfoBuilt, SigningTimeFormFollowsTheYear) {
    test::LiveObjectGuard live;
    struct Row {
        const char* name;
        SYSTEMTIME time;
        // The ASN.1 tag: 0x17 is UTCTime and 0x18 is GeneralizedTime.
        uint8_t tag;  // of the value written
    } rows[] = {
        {"last UTCTime day", Time(2049, 12, 31, 23, 59, 59), 0x17},
        {"first GeneralizedTime day", Time(2050, 1, 1, 0, 0, 0), 0x18},
        {"first UTCTime year", Time(1950, 1, 1, 0, 0, 0), 0x17},
        {"before UTCTime", Time(1949, 12, 31, 23, 59, 59), 0x18},
        {"far future", Time(2151, 6, 1, 12, 0, 0), 0x18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IUASignerInfo> signer = NewSigner();
        ASSERT_EQ(signer->SetSigningTime(&row.time), QMK_OK);
        Ref<IUAAttribute> attribute;
        ASSERT_EQ(signer->GetSignedAttributeByCode(QMK_ATTR_SIGNING_TIME, 0, attribute.Out()),
                  QMK_OK);
        ByteBuffer value{0, nullptr};
        ASSERT_EQ(attribute->GetValueEncoded(0, &value), QMK_OK);
        ASSERT_GT(value.length, 0u);
        // The encoded value starts with its tag, so the first byte alone tells which form was
        // chosen. The length check above keeps this read inside the buffer.
        EXPECT_EQ(value.data[0], row.tag);
        frame::FreeBuffer(&value);

        // Read back unchanged, also after a round through DER.
        Ref<IUASignerInfo> again = NewSigner();
        // The identifier and both algorithms are required fields of a signer info, so they are
        // filled in before the whole is encoded. Their values have no bearing on the time, and one
        // algorithm object serves for both.
        ASSERT_EQ(signer->SetSignerID(QMK_SIGNER_ID_ISSUER_TEXT, kIssuer, kSerial, nullptr),
                  QMK_OK);
        Ref<ICMSSignerInfo> plain;
        ASSERT_EQ(plain.Query(signer.Get(), QMK_IID_ICMSSignerInfo), QMK_OK);
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(MakeAlgorithm(kOidGost34311, false, &algorithm), QMK_OK);
        ASSERT_EQ(plain->SetDigestAlgorithm(algorithm.Get()), QMK_OK);
        ASSERT_EQ(plain->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
        const std::vector<uint8_t> whole = DerOf(signer.Get());
        const ByteBuffer in = BufferOf(whole);
        ASSERT_EQ(again->Decode(&in), QMK_OK);
        SYSTEMTIME t{};
        ASSERT_EQ(again->GetSigningTime(&t), QMK_OK);
        EXPECT_EQ(PrintedTime(t), PrintedTime(row.time));
    }
    // A decoded UTCTime of "49" is 2049 and one of "50" is 1950, never
    // moved to another century.
    for (const auto& [der, year] : {std::pair{"170D3439313233313233353935395A", 2049},
                                   std::pair{"170D3530303130313030303030305A", 1950}}) {
        Ref<IUASignerInfo> signer = NewSigner();
        // Added as raw DER, so the century comes from how GetSigningTime reads two digits and not
        // from what SetSigningTime would have written.
        ASSERT_NO_FATAL_FAILURE(AddRaw(signer.Get(), QMK_ATTR_SIGNING_TIME, der));
        SYSTEMTIME t{};
        ASSERT_EQ(signer->GetSigningTime(&t), QMK_OK);
        EXPECT_EQ(t.wYear, year);
    }
}

TEST(UASignerInfoBuilt, FailedTypedSetLeavesListsAndValuesAsTheyWere) {
    test::LiveObjectGuard live;
    Ref<IUASignerInfo> signer = NewSigner();
    // Nothing is added when the value cannot be made.
    const SYSTEMTIME unwritable = Time(10000, 1, 1, 0, 0, 0);
    // GeneralizedTime has four digits for the year, so 10000 does not fit. The other fields are
    // valid, which leaves the year as the one reason to refuse.
    EXPECT_EQ(signer->SetSigningTime(&unwritable), QMK_E_INVALIDARG);
    EXPECT_EQ(signer->SetContentType("no identifier"), QMK_E_INVALIDARG);
    EXPECT_EQ(signer->SetSigningCertificateV2(nullptr), QMK_E_INVALIDARG);
    int32_t count = -1;
    ASSERT_EQ(signer->GetSignedAttributeCount(&count), QMK_OK);
    // A setter that added the attribute first and then failed to make its value would leave a
    // count above 0 here.
    EXPECT_EQ(count, 0) << "no attribute without a value";

    // An attribute that is there keeps its value.
    const SYSTEMTIME at = Time(2020, 2, 29, 1, 2, 3);
    ASSERT_EQ(signer->SetSigningTime(&at), QMK_OK);
    ASSERT_EQ(signer->SetContentType(kOidCmsData), QMK_OK);
    // A snapshot of the encoded list. Comparing it after the failed calls catches a changed value
    // as well as an added, lost or moved attribute.
    const std::vector<uint8_t> before = SignedAttributesDer(signer.Get());
    EXPECT_EQ(signer->SetSigningTime(&unwritable), QMK_E_INVALIDARG);
    EXPECT_EQ(signer->SetContentType("1.2.x"), QMK_E_INVALIDARG);
    // A value that cannot be encoded is not stored.
    Ref<IUAAttribute> empty;
    ASSERT_EQ(CreateAttributeByCode(QMK_ATTR_CONTENT_TYPE, empty.Out()), QMK_OK);
    // The attribute has a type but no value yet. Null is refused as a bad argument, while this
    // object gets as far as being encoded and fails there, with a different code.
    EXPECT_EQ(signer->SetSigningCertificateV2(empty.Get()), QMK_E_SIZE);
    EXPECT_EQ(SignedAttributesDer(signer.Get()), before);
    SYSTEMTIME t{};
    ASSERT_EQ(signer->GetSigningTime(&t), QMK_OK);
    EXPECT_EQ(PrintedTime(t), PrintedTime(at));
    EXPECT_EQ(ContentTypeOf(signer.Get()), kOidCmsData);
}

// ---- Typed patterns ---------------------------------------------------------------

constexpr char kDataOidValue[] = "06092A864886F70D010701";
// An OCTET STRING of just two bytes. IsCAdESBES still answers 1 with it in the "all three" row, so
// that answer does not depend on the length of the digest.
constexpr char kDigestValue[] = "0402ABCD";
constexpr char kCertV2Value[] = "3000";  // no certificate identifiers

// A missing attribute and a repeated one are different outcomes: the first is a successful call
// with the answer 0, the second an error. The rows with duplicates hold all three required
// attributes, so the repetition alone causes the error.
TEST(UASignerInfoPatterns, RepeatedAttributesAndCAdESBES) {
    test::LiveObjectGuard live;
    struct Row {
        const char* name;
        std::vector<int32_t> codes;
        uint32_t rc;
        // Compared only when rc is QMK_OK; in the error rows it is a filler.
        int32_t result;
    } rows[] = {
        {"none", {}, QMK_OK, 0},
        {"all three", {QMK_ATTR_CONTENT_TYPE, QMK_ATTR_MESSAGE_DIGEST, QMK_ATTR_SIGNING_CERT_V2},
         QMK_OK, 1},
        {"no signing certificate", {QMK_ATTR_CONTENT_TYPE, QMK_ATTR_MESSAGE_DIGEST}, QMK_OK, 0},
        {"no content type", {QMK_ATTR_MESSAGE_DIGEST, QMK_ATTR_SIGNING_CERT_V2}, QMK_OK, 0},
        {"two digests",
         {QMK_ATTR_CONTENT_TYPE, QMK_ATTR_MESSAGE_DIGEST, QMK_ATTR_MESSAGE_DIGEST,
          QMK_ATTR_SIGNING_CERT_V2},
         QMK_E_ENCODING, 0},
        {"two content types",
         {QMK_ATTR_CONTENT_TYPE, QMK_ATTR_CONTENT_TYPE, QMK_ATTR_MESSAGE_DIGEST,
          QMK_ATTR_SIGNING_CERT_V2},
         QMK_E_ENCODING, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IUASignerInfo> signer = NewSigner();
        for (int32_t code : row.codes) {
            const char* value = code == QMK_ATTR_CONTENT_TYPE    ? kDataOidValue
                                : code == QMK_ATTR_MESSAGE_DIGEST ? kDigestValue
                                                                  : kCertV2Value;
            ASSERT_NO_FATAL_FAILURE(AddRaw(signer.Get(), code, value));
        }
        int32_t result = -1;
        EXPECT_EQ(signer->IsCAdESBES(&result), row.rc);
        if (row.rc == QMK_OK) {
            EXPECT_EQ(result, row.result);
        }
    }

    // With two contentType attributes, get, set and remove refuse.
    Ref<IUASignerInfo> signer = NewSigner();
    // Adding does not refuse a second attribute of the same type, so the list can hold duplicates.
    // It is the typed calls that reject them, since they could not tell which one is meant.
    ASSERT_NO_FATAL_FAILURE(AddRaw(signer.Get(), QMK_ATTR_CONTENT_TYPE, kDataOidValue));
    ASSERT_NO_FATAL_FAILURE(AddRaw(signer.Get(), QMK_ATTR_CONTENT_TYPE, kDataOidValue));
    char text[64];
    int32_t size = sizeof text;
    EXPECT_EQ(signer->GetContentType(text, &size), QMK_E_ENCODING);
    EXPECT_EQ(signer->SetContentType(kOidCmsData), QMK_E_ENCODING);
    EXPECT_EQ(signer->RemoveContentType(), QMK_E_ENCODING);
    // An attribute with two values is no single value either.
    Ref<IUASignerInfo> twoValues = NewSigner();
    ASSERT_NO_FATAL_FAILURE(
        AddRaw(twoValues.Get(), QMK_ATTR_MESSAGE_DIGEST, kDigestValue, true, 2));
    uint32_t length = 0;
    EXPECT_EQ(twoValues->GetMessageDigest(nullptr, &length), QMK_E_ENCODING);
}

// Follows one signer through absent, set, replaced and removed. The steps build on each other: the
// count of 1 relies on both sets before it, and the digest is set again after its removal so that
// the lookups have something to find.
TEST(UASignerInfoPatterns, SetTwiceRemoveAndAbsent) {
    test::LiveObjectGuard live;
    Ref<IUASignerInfo> signer = NewSigner();
    char text[64];
    int32_t size = sizeof text;
    EXPECT_EQ(signer->GetContentType(text, &size), QMK_E_ABSENT);
    EXPECT_EQ(signer->RemoveContentType(), QMK_E_ABSENT);
    ASSERT_EQ(signer->SetContentType("1.2.840.113549.1.7.5"), QMK_OK);
    ASSERT_EQ(signer->SetContentType(kOidCmsData), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(signer->CountSignedAttributesOfCode(QMK_ATTR_CONTENT_TYPE, &count), QMK_OK);
    // The second set replaced the value of the existing attribute; had it appended, the count
    // would be 2 and the next read would fail with QMK_E_ENCODING.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ContentTypeOf(signer.Get()), kOidCmsData);
    // Five characters cannot hold the dotted identifier stored above, so the call has to report
    // the size and not write past the capacity it was given.
    int32_t small = 5;
    EXPECT_EQ(signer->GetContentType(text, &small), QMK_E_SIZE) << "bounded by the capacity";

    const uint8_t digest[] = {1, 2, 3};
    ASSERT_EQ(signer->SetMessageDigest(digest, sizeof digest), QMK_OK);
    uint32_t length = 0;
    ASSERT_EQ(signer->GetMessageDigest(nullptr, &length), QMK_OK);
    EXPECT_EQ(length, 3u) << "a null buffer gives the length";
    ASSERT_EQ(signer->RemoveMessageDigest(), QMK_OK);
    EXPECT_EQ(signer->GetMessageDigest(nullptr, &length), QMK_E_ABSENT);

    // By code and by identifier reach the same attributes.
    ASSERT_EQ(signer->SetMessageDigest(digest, sizeof digest), QMK_OK);
    Ref<IUAAttribute> byCode;
    ASSERT_EQ(signer->GetSignedAttributeByCode(QMK_ATTR_MESSAGE_DIGEST, 0, byCode.Out()), QMK_OK);
    Ref<IUAAttribute> byType;
    ASSERT_EQ(signer->GetSignedAttributeByType(kOidMessageDigestAttr, 0, byType.Out()), QMK_OK);
    int32_t code = 0;
    ASSERT_EQ(byType->GetCode(&code), QMK_OK);
    EXPECT_EQ(code, QMK_ATTR_MESSAGE_DIGEST);
    // A code that is not accepted is a bad argument, whereas an accepted code with an index past
    // the last match is absent. Indexes count from 0 among the attributes of that type, so 1 asks
    // for a second digest.
    EXPECT_EQ(signer->GetSignedAttributeByCode(0x1101, 0, byCode.Out()), QMK_E_INVALIDARG);
    EXPECT_EQ(signer->GetSignedAttributeByCode(QMK_ATTR_MESSAGE_DIGEST, 1, byCode.Out()),
              QMK_E_ABSENT);
    int32_t index = -1;
    EXPECT_EQ(signer->FindSignedAttribute(kOidMessageDigestAttr, 1, &index), QMK_E_ABSENT);

    // The unsigned side: the national signed record and the time-stamp token.
    int32_t present = -1;
    // The Has call succeeds and answers 0 when the attribute is missing, while the matching Get
    // call reports QMK_E_ABSENT.
    ASSERT_EQ(signer->HasSignExtInfo(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    void* out = nullptr;
    EXPECT_EQ(signer->GetSignExtInfo(&out), QMK_E_ABSENT);
    EXPECT_EQ(signer->GetTimeStampToken(&out), QMK_E_ABSENT);
    // The last argument sends the attribute to the unsigned list. The time-stamp answer below
    // stays 0, so this attribute is not mistaken for a time-stamp.
    ASSERT_NO_FATAL_FAILURE(AddRaw(signer.Get(), QMK_ATTR_SIGN_EXT_INFO, "3000", false));
    ASSERT_EQ(signer->HasSignExtInfo(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(signer->HasContentTimestamp(&present), QMK_OK);
    EXPECT_EQ(present, 0);
}

TEST(UASignerInfoSlots, IdentifierListsKindAndViews) {
    test::LiveObjectGuard live;
    Ref<IUASignerInfo> signer = NewSigner();
    // The issuer and serial are usable, so the unknown identifier kind 5 is what gets refused.
    EXPECT_EQ(signer->SetSignerID(5, kIssuer, kSerial, nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(signer->IsHashing(), 0xFFFFFFFFu);

    // Only national attributes join the lists.
    Ref<IX509Attribute> plain;
    ASSERT_EQ(plain.Create(asn1::FactoryOf<structures::X509Attribute>(), QMK_IID_IX509Attribute),
              QMK_OK);
    // The type is one the signer does accept in its own attributes, so the refusal below depends
    // on the class of the object and not on the type it carries.
    ASSERT_EQ(plain->SetType(kOidMessageDigestAttr), QMK_OK);
    EXPECT_EQ(signer->AddSignedAttribute(plain.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(signer->AddUnsignedAttribute(plain.Get()), QMK_E_INVALIDARG);

    // The ICMSSignerInfo view counts the same attributes.
    ASSERT_EQ(signer->SetContentType(kOidCmsData), QMK_OK);
    Ref<ICMSSignerInfo> view;
    ASSERT_EQ(view.Query(signer.Get(), QMK_IID_ICMSSignerInfo), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(view->GetSignedAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    for (int32_t iid : {QMK_IID_IQmkInterface, QMK_IID_IUASignerInfoAlt, QMK_IID_IUASignerInfo,
                        QMK_IID_IUASignerInfoEC}) {
        void* same = nullptr;
        ASSERT_EQ(signer->QueryInterface(iid, &same), QMK_OK);
        // These interfaces must share one address, as callers cast the void pointer straight to
        // the interface they asked for. Each successful query adds a reference, released at the
        // end of the pass.
        EXPECT_EQ(same, signer.Get()) << iid;
        static_cast<IQmkInterface*>(same)->Release();
    }
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(signer->QueryInterface(QMK_IID_ICMSSignedData, &none), QMK_E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // Slot 70 gives the octets as stored, the ICMSSignerInfo slot their
    // inner OCTET STRING.
    const uint8_t wrapped[] = {0x04, 0x02, 0xAA, 0xBB};
    ASSERT_EQ(signer->SetSignatureValue(wrapped, sizeof wrapped), QMK_OK);
    uint8_t buf[8];
    // Enters as 0 and the call still succeeds with 4 bytes, so this slot does not take the length
    // as a capacity. The caller's buffer must be large enough beforehand; 8 bytes hold either form
    // here.
    uint32_t length = 0;
    ASSERT_EQ(signer->GetSignatureValue(buf, &length), QMK_OK);
    EXPECT_EQ(ToHex(buf, length), "0402AABB");
    ASSERT_EQ(view->GetSignatureValue(buf, &length), QMK_OK);
    EXPECT_EQ(ToHex(buf, length), "AABB");

    struct KindRow {
        const char* oid;
        int32_t kind;
    } kinds[] = {
        {"1.2.840.10045.4.3.2", QMK_KIND_ECDSA},
        {"1.2.804.2.1.1.1.1.3.1.1.1.1", QMK_KIND_OTHER},
        {kDSTUSignNormal, QMK_KIND_DSTU4145},
        {"1.2.840.113549.1.1.11", QMK_KIND_RSA},
    };
    // The same signer is used for each row, so every pass also shows that the kind follows the
    // algorithm set last and is not kept from an earlier one.
    for (const KindRow& row : kinds) {
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(MakeAlgorithm(row.oid, false, &algorithm), QMK_OK);
        ASSERT_EQ(view->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
        int32_t kind = -1;
        ASSERT_EQ(signer->GetSignatureKind(&kind), QMK_OK);
        EXPECT_EQ(kind, row.kind) << row.oid;
    }
}

}  // namespace
}  // namespace qmk::national
