// The national SignedData through the class table and its interfaces: the
// sample messages read as national objects and written back byte for byte,
// and the slot behaviour of lists, content and digest algorithms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "qmk/cms.h"
#include "qmk/ids.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_signer.h"
#include "structures/cms/signer_info.h"
#include "structures/oids.h"
#include "structures/x509/certificate.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

constexpr char kAttached[] = "samples/message.p7";
constexpr char kDetached[] = "samples/message_detached.p7";
constexpr char kCertificate[] = "samples/SELF_SIGNED1.cer";
constexpr char kGost34311[] = "1.2.804.2.1.1.1.1.2.1";

// Creation is checked with EXPECT because a function that returns a value cannot use ASSERT, which
// returns without one. A failure is recorded and the test goes on with whatever the reference then
// holds.
template <class T>
Ref<T> Make(int32_t classId, int32_t iid) {
    Ref<T> object;
    EXPECT_EQ(frame::CreateObject(classId, iid, object.Out()), QMK_OK);
    return object;
}

Ref<IUASignedDataEx> NewSignedData() {
    return Make<IUASignedDataEx>(QMK_CLSID_UASignedData, QMK_IID_IUASignedDataEx);
}

// A view, not a copy: the buffer points into the vector, which must outlive every use of it and
// must not be resized meanwhile. The const_cast is there only because ByteBuffer carries a plain
// pointer for input and output alike.
ByteBuffer In(const std::vector<uint8_t>& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// For buffers the library has filled: the octets are copied first, then the buffer goes back
// through FreeBuffer. A view made by In must not come here, since its memory belongs to a vector.
std::vector<uint8_t> Take(ByteBuffer* buffer) {
    std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->length);
    frame::FreeBuffer(buffer);
    return bytes;
}

// A failed Encode is recorded without ending the test, and Take then runs on the buffer that
// started zeroed.
std::vector<uint8_t> Encoded(IUAType* object) {
    ByteBuffer out{};
    EXPECT_EQ(object->Encode(&out), QMK_OK);
    return Take(&out);
}

// An unreadable file gives an empty vector rather than an error, so the tests call
// QMK_REQUIRE_SHARED for a file before they use its bytes.
std::vector<uint8_t> Shared(const char* relative) {
    auto bytes = ReadFile(SharedPath(relative));
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// The SignedData element of a ContentInfo file.
std::vector<uint8_t> SignedDataOf(const std::vector<uint8_t>& contentInfo) {
    // ContentInfo is SEQUENCE { contentType, [0] EXPLICIT content }: child 1 is the [0] wrapper
    // and its child 0 the SignedData. Whole keeps that element's own tag and length, so the result
    // compares directly with an encoding of the object.
    const auto element = ElementAtPath(contentInfo, {1, 0});
    return element ? element->Whole(contentInfo) : std::vector<uint8_t>{};
}

TEST(UASignedData, SampleMessagesReadAsNationalObjectsAndWriteBack) {
    QMK_REQUIRE_SHARED(kAttached);
    QMK_REQUIRE_SHARED(kDetached);
    // The loop variable holds the very pointers kAttached and kDetached, which is why comparing
    // `file` with kAttached by address further down is enough.
    for (const char* file : {kAttached, kDetached}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> message = Shared(file);
        // Declared ahead of the references, so it is destroyed after them, when each has already
        // released its object.
        LiveObjectGuard live;
        // Through the national ContentInfo, by class id.
        Ref<IUAContentInfo> info =
            Make<IUAContentInfo>(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo);
        ByteBuffer in = In(message);
        ASSERT_EQ(info->Decode(&in), QMK_OK);
        Ref<IUASignedDataEx> signedData;
        // The id asked for is the base interface while the reference is typed as the Ex one. That
        // works because the object answers both ids with the same pointer, as
        // AnswersItsInterfaceIds checks.
        ASSERT_EQ(info->GetContentAs(QMK_CLSID_UASignedData, QMK_IID_IUASignedData,
                                     signedData.Out()),
                  QMK_OK);
        EXPECT_EQ(Encoded(signedData.Get()), SignedDataOf(message));

        int32_t count = 0;
        ASSERT_EQ(signedData->GetCertificateCount(&count), QMK_OK);
        ASSERT_EQ(count, 1);
        Ref<IUACertificate> certificate;
        ASSERT_EQ(signedData->GetCertificate(0, certificate.Out()), QMK_OK);
        uint8_t serial[QMK_SERIAL_BYTES] = {};
        ASSERT_EQ(certificate->GetSerialNumber(serial), QMK_OK);
        EXPECT_EQ(ToHex(serial, sizeof serial), "000000000000000000000000000000005F14F000");
        // A non-null start value shows that the refused call clears the pointer itself. With one
        // certificate held, index 1 is the first one out of range.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(signedData->GetCertificate(1, &out), QMK_E_INVALIDARG);
        EXPECT_EQ(out, nullptr);

        ASSERT_EQ(signedData->GetSignerInfoCount(&count), QMK_OK);
        EXPECT_EQ(count, 1);
        ASSERT_EQ(signedData->GetDigestAlgorithmCount(&count), QMK_OK);
        ASSERT_EQ(count, 1);
        char oid[QMK_OID_TEXT_BYTES];
        ASSERT_EQ(signedData->GetDigestAlgorithm(0, oid), QMK_OK);
        EXPECT_STREQ(oid, kGost34311);
        // The size pointer is required: null is refused even though the text buffer is large
        // enough. The next call passes the buffer's size in and succeeds.
        ASSERT_EQ(signedData->GetContentType(oid, nullptr), QMK_E_INVALIDARG);
        int32_t size = sizeof oid;
        ASSERT_EQ(signedData->GetContentType(oid, &size), QMK_OK);
        EXPECT_STREQ(oid, kOidCmsData);

        // Neither answer is -1, so a call that leaves the value alone cannot pass for "absent" or
        // "present".
        int32_t present = -1;
        ASSERT_EQ(signedData->HasContent(&present), QMK_OK);
        ByteBuffer content{};
        if (file == kAttached) {
            EXPECT_EQ(present, 1);
            ASSERT_EQ(signedData->GetContent(&content), QMK_OK);
            // GetContent gives the octets alone, without the OCTET STRING header around them in
            // the message.
            EXPECT_EQ(Take(&content), (std::vector<uint8_t>{'1', '2', '3'}));
        } else {
            EXPECT_EQ(present, 0);
            // A detached message tells "no content" by its own code, not by success with an empty
            // buffer, and the buffer stays null so there is nothing to free.
            EXPECT_EQ(signedData->GetContent(&content), QMK_E_ABSENT);
            EXPECT_EQ(content.data, nullptr);
        }

        // The CMS view reaches the same lists, handing out its own interfaces.
        Ref<ICMSSignedData> cms;
        ASSERT_EQ(cms.Query(signedData.Get(), QMK_IID_ICMSSignedData), QMK_OK);
        Ref<IX509Certificate> plain;
        ASSERT_EQ(cms->GetCertificate(0, plain.Out()), QMK_OK);
        Ref<IUACertificate> same;
        ASSERT_EQ(same.Query(plain.Get(), QMK_IID_IUACertificate), QMK_OK);
        // The certificate fetched through the CMS view, asked for its national interface, is the
        // same object as the one fetched before. Both views therefore share one list and its
        // elements, and a change made through one is seen through the other.
        EXPECT_EQ(same.Get(), certificate.Get());
    }
}

TEST(UASignedData, NewMessageOfIdDataEncodesAsTheMinimalSignedData) {
    LiveObjectGuard live;
    Ref<IUASignedDataEx> signedData = NewSignedData();
    ASSERT_EQ(signedData->SetContentType(kOidCmsData), QMK_OK);
    // SEQUENCE { 1, SET {}, SEQUENCE { id-data }, SET {} }
    EXPECT_EQ(ToHex(Encoded(signedData.Get())),
              "3014020101310030" "0B06092A864886F70D010701" "3100");
    ByteBuffer content{};
    EXPECT_EQ(signedData->GetContent(&content), QMK_E_ABSENT);

    const std::vector<uint8_t> five = {'h', 'e', 'l', 'l', 'o'};
    ByteBuffer in = In(five);
    ASSERT_EQ(signedData->SetContent(&in), QMK_OK);
    ASSERT_EQ(signedData->GetContent(&content), QMK_OK);
    EXPECT_EQ(Take(&content), five);
    // Removal brings back the absent state, which differs from holding content of zero length:
    // GetContent answers QMK_E_ABSENT again.
    ASSERT_EQ(signedData->RemoveContent(), QMK_OK);
    EXPECT_EQ(signedData->GetContent(&content), QMK_E_ABSENT);
}

TEST(UASignedData, DigestAlgorithmsByIdentifierText) {
    LiveObjectGuard live;
    Ref<IUASignedDataEx> signedData = NewSignedData();
    ASSERT_EQ(signedData->AddDigestAlgorithm(kGost34311), QMK_OK);
    ASSERT_EQ(signedData->AddDigestAlgorithm(kGost34311), QMK_OK);  // not searched
    ASSERT_EQ(signedData->AddDigestAlgorithm("2.16.840.1.101.3.4.2.1"), QMK_OK);
    // Neither refused text leaves an entry behind: the count below is 3, the two equal identifiers
    // and the third one.
    EXPECT_EQ(signedData->AddDigestAlgorithm("not an identifier"), QMK_E_INVALIDARG);
    EXPECT_EQ(signedData->AddDigestAlgorithm(nullptr), QMK_E_INVALIDARG);
    int32_t count = 0;
    ASSERT_EQ(signedData->GetDigestAlgorithmCount(&count), QMK_OK);
    EXPECT_EQ(count, 3);
    char oid[QMK_OID_TEXT_BYTES];
    ASSERT_EQ(signedData->GetDigestAlgorithm(2, oid), QMK_OK);
    EXPECT_STREQ(oid, "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(signedData->GetDigestAlgorithm(3, oid), QMK_E_INVALIDARG);
    // Removing by index shifts the rest down: one of the two equal entries goes, the other is now
    // at 0 and the last one at 1, the order in which the encoding below shows them.
    ASSERT_EQ(signedData->RemoveDigestAlgorithm(0), QMK_OK);
    ASSERT_EQ(signedData->SetContentType(kOidCmsData), QMK_OK);
    // Parameters stay absent: SET { SEQUENCE { OID } SEQUENCE { OID } }
    const std::vector<uint8_t> der = Encoded(signedData.Get());
    // Child 0 of SignedData is the version, child 1 the set of digest algorithms.
    const auto set = ElementAtPath(der, {1});
    ASSERT_TRUE(set);
    // 0x1B is 27: 14 bytes for the first algorithm (300C and 12 more) and 13 for the second (300B
    // and 11 more). The 30 that ends the middle literal opens the second SEQUENCE. A NULL for
    // parameters would add 0500 to each.
    EXPECT_EQ(ToHex(set->Whole(der)),
              "311B" "300C060A2A86240201010101020130" "0B0609608648016503040201");
    ASSERT_EQ(signedData->RemoveAllDigestAlgorithms(), QMK_OK);
    ASSERT_EQ(signedData->GetDigestAlgorithmCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
}

TEST(UASignedData, ListsTakeOnlyNationalElements) {
    QMK_REQUIRE_SHARED(kCertificate);
    const std::vector<uint8_t> certificateDer = Shared(kCertificate);
    LiveObjectGuard live;
    Ref<IUASignedDataEx> signedData = NewSignedData();
    ASSERT_EQ(signedData->SetContentType(kOidCmsData), QMK_OK);

    Ref<IUACertificate> certificate =
        Make<IUACertificate>(QMK_CLSID_UACertificate, QMK_IID_IUACertificate);
    ByteBuffer in = In(certificateDer);
    ASSERT_EQ(certificate->Decode(&in), QMK_OK);
    ASSERT_EQ(signedData->AddCertificate(certificate.Get()), QMK_OK);
    Ref<IUACertificate> back;
    ASSERT_EQ(signedData->GetCertificate(0, back.Out()), QMK_OK);
    EXPECT_EQ(back.Get(), certificate.Get());  // shared, not copied
    // certificates [0] IMPLICIT SET OF, the certificate as it came.
    const std::vector<uint8_t> der = Encoded(signedData.Get());
    // With certificates present they are child 3, after the version, the digest algorithms and the
    // content info. Without them the signer infos would take that place, so the tag is checked
    // next.
    const auto certificates = ElementAtPath(der, {3});
    ASSERT_TRUE(certificates);
    EXPECT_EQ(certificates->tag, 0xA0);
    // IMPLICIT tagging puts A0 in place of the SET tag, so the content of the field is the
    // certificates end to end. With just one held, it equals the file's bytes.
    EXPECT_EQ(certificates->Content(der), certificateDer);

    // A plain X.509 certificate, an object that is no certificate, and a
    // plain CMS signer info are refused; nothing is added.
    Ref<IX509Certificate> plain;
    ASSERT_EQ(plain.Create(asn1::FactoryOf<structures::X509Certificate>(),
                           QMK_IID_IX509Certificate),
              QMK_OK);
    // The two refusals of certificates carry different codes: a certificate object of the plain
    // class gives QMK_E_INVALIDARG, while an object that is no certificate gives
    // QMK_E_NOINTERFACE.
    EXPECT_EQ(signedData->AddCertificate(plain.Get()), QMK_E_INVALIDARG);
    Ref<IUASimpleData> notCertificate =
        Make<IUASimpleData>(QMK_CLSID_UASimpleData, QMK_IID_IUASimpleData);
    EXPECT_EQ(signedData->AddCertificate(notCertificate.Get()), QMK_E_NOINTERFACE);
    Ref<ICMSSignerInfo> cmsSigner;
    ASSERT_EQ(cmsSigner.Create(asn1::FactoryOf<structures::CMSSignerInfo>(),
                               QMK_IID_ICMSSignerInfo),
              QMK_OK);
    EXPECT_EQ(signedData->AddSignerInfo(cmsSigner.Get()), QMK_E_INVALIDARG);
    int32_t count = -1;
    ASSERT_EQ(signedData->GetSignerInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    // A national signer info goes in and comes out as the same object.
    Ref<IUASignerInfo> signer = Make<IUASignerInfo>(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo);
    ASSERT_EQ(signedData->AddSignerInfo(signer.Get()), QMK_OK);
    Ref<IUASignerInfo> signerBack;
    ASSERT_EQ(signedData->GetSignerInfo(0, signerBack.Out()), QMK_OK);
    EXPECT_EQ(signerBack.Get(), signer.Get());
    Ref<ICMSSignedData> cms;
    ASSERT_EQ(cms.Query(signedData.Get(), QMK_IID_ICMSSignedData), QMK_OK);
    Ref<ICMSSignerInfo> cmsView;
    ASSERT_EQ(cms->GetSignerInfo(0, cmsView.Out()), QMK_OK);
    // Clearing the signers touches their list alone, so the certificate added earlier is still
    // counted. The references `signer`, `signerBack` and `cmsView` keep the removed object alive
    // until the test ends.
    ASSERT_EQ(signedData->RemoveAllSignerInfos(), QMK_OK);
    ASSERT_EQ(signedData->GetCertificateCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(signedData->GetSignerInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    // Without certificates the field is left out again.
    ASSERT_EQ(signedData->RemoveAllCertificates(), QMK_OK);
    // The same 22 bytes as a new message of id-data: adding and removing elements leaves no empty
    // [0] field and no other trace.
    EXPECT_EQ(ToHex(Encoded(signedData.Get())),
              "3014020101310030" "0B06092A864886F70D010701" "3100");
}

TEST(UASignedData, AnswersItsInterfaceIds) {
    LiveObjectGuard live;
    Ref<IUASignedDataEx> signedData = NewSignedData();
    // Id 1 and the national ids lead to one and the same pointer, which lets callers hold any of
    // them as IUASignedDataEx.
    for (int32_t iid : {1, QMK_IID_IUASignedData, QMK_IID_IUASignedDataEx,
                        QMK_IID_IUASignedDataEx2}) {
        void* out = nullptr;
        ASSERT_EQ(signedData->QueryInterface(iid, &out), QMK_OK) << iid;
        EXPECT_EQ(out, static_cast<void*>(signedData.Get())) << iid;
        // A successful QueryInterface hands out a reference of its own. As `out` is the same
        // pointer, releasing through signedData pays it back.
        signedData->Release();
    }
    for (int32_t iid : {QMK_IID_IASN1Type, QMK_IID_IASN1TypeEx, QMK_IID_ICMSSignedData}) {
        void* out = nullptr;
        ASSERT_EQ(signedData->QueryInterface(iid, &out), QMK_OK) << iid;
        // For these ids the test does not require the object's own pointer, so the reference is
        // released through the interface that was returned.
        static_cast<IQmkInterface*>(out)->Release();
    }
    for (int32_t iid : {0x1234, QMK_IID_IUAType, QMK_IID_ICMSContentInfo}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(signedData->QueryInterface(iid, &out), QMK_E_NOINTERFACE) << iid;
        // A refused id must also clear the output, or the caller would be left with the stale
        // value put there above.
        EXPECT_EQ(out, nullptr);
    }
    Ref<IASN1Type> value;
    ASSERT_EQ(value.Query(signedData.Get(), QMK_IID_IASN1Type), QMK_OK);
    void* clone = reinterpret_cast<void*>(1);
    EXPECT_EQ(value->Clone(1, &clone), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(clone, nullptr);
}

// The sample message with its content left out of the encoding: the host
// writes the content after the eContent header, reads up to it, hashes it
// itself and gives the rest back; the signer infos come back unchanged.
TEST(UASignedData, ContentLeftOutAndReadAroundIt) {
    QMK_REQUIRE_SHARED(kAttached);
    const std::vector<uint8_t> sample = SignedDataOf(Shared(kAttached));
    // Child 4 is the signer infos, behind the version, digest algorithms, content info and
    // certificates. The check makes sure the sample has the field before the comparison at the end
    // relies on it.
    const auto signerInfos = ElementAtPath(sample, {4});
    ASSERT_TRUE(signerInfos);
    LiveObjectGuard live;
    Ref<IUASignedDataEx> writer = NewSignedData();
    ByteBuffer in = In(sample);
    ASSERT_EQ(writer->Decode(&in), QMK_OK);
    // The announced length need not match the content held, which is three bytes here. Encode64
    // writes headers for 1000 octets, leaves the octets out of the buffer and counts them in the
    // total.
    ASSERT_EQ(writer->SetContentStreamLength(1000), QMK_OK);
    ByteBuffer out{};
    uint64_t total = 0;
    ASSERT_EQ(writer->Encode64(&out, &total), QMK_OK);
    const std::vector<uint8_t> streamed = Take(&out);
    EXPECT_EQ(total, streamed.size() + 1000);
    // [0] EXPLICIT of 1004 around the OCTET STRING header of 1000.
    const std::vector<uint8_t> header = FromHex("A08203EC048203E8");
    const auto at = std::search(streamed.begin(), streamed.end(), header.begin(), header.end());
    ASSERT_NE(at, streamed.end());
    // The eight bytes searched for are the two headers, so the first content octet belongs right
    // behind them.
    const auto contentAt = static_cast<uint32_t>(at - streamed.begin()) + 8;
    // The plain encoding still writes the octets held.
    EXPECT_EQ(Encoded(writer.Get()), sample);

    // The whole message as the host puts it together.
    std::vector<uint8_t> whole(streamed.begin(), streamed.begin() + contentAt);
    // Any filler will do, as this test checks framing and never verifies a signature. Only the
    // count matters: it must equal the length announced in the header.
    whole.insert(whole.end(), 1000, 0x5A);
    whole.insert(whole.end(), streamed.begin() + contentAt, streamed.end());
    ASSERT_EQ(whole.size(), total);

    Ref<IUASignedDataEx> reader = NewSignedData();
    ByteBuffer message = In(whole);
    uint64_t contentLength = 0, used64 = 0, needed = 0;
    uint32_t used = 0;
    // QMK_E_STREAMBREAK is the expected outcome, not a failure: decoding stops at the first
    // content octet. `used` counts the bytes read up to there, while `used64` is already the
    // position behind the content, 1000 further on.
    ASSERT_EQ(reader->DecodeToContent(&message, &contentLength, &used, &used64, &needed),
              QMK_E_STREAMBREAK);
    EXPECT_EQ(contentLength, 1000u);
    EXPECT_EQ(used, contentAt);
    EXPECT_EQ(used64, contentAt + 1000u);
    int32_t count = -1;
    ASSERT_EQ(reader->GetSignerInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);  // behind the content

    // The second decode takes the streamed encoding from its beginning, content left out, and not
    // just the tail behind the break. So `used` is that buffer's full size, while `used64` also
    // counts the 1000 octets that never pass through it.
    ByteBuffer rest = In(streamed);
    ASSERT_EQ(reader->Decode64(&rest, &used, &used64, &needed), QMK_OK);
    EXPECT_EQ(used, streamed.size());
    EXPECT_EQ(used64, total);
    ASSERT_EQ(reader->GetSignerInfoCount(&count), QMK_OK);
    ASSERT_EQ(count, 1);
    Ref<IUASignerInfo> signer;
    ASSERT_EQ(reader->GetSignerInfo(0, signer.Out()), QMK_OK);
    ByteBuffer signerDer{};
    ASSERT_EQ(signer->Encode(&signerDer), QMK_OK);
    // Path {4, 0} is the first signer info of the sample. Its bytes must survive the streamed
    // encoding and both decodes, or the signature it carries would no longer fit its attributes.
    const auto first = ElementAtPath(sample, {4, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(Take(&signerDer), first->Whole(sample));

    // Three bytes: a header cut short; a detached message has no content.
    Ref<IUASignedDataEx> cut = NewSignedData();
    const std::vector<uint8_t> three(whole.begin(), whole.begin() + 3);
    ByteBuffer threeIn = In(three);
    // A message of more than 1000 bytes has an outer header of at least four bytes, so three
    // cannot hold it. This is QMK_E_NEEDMORE, a request for more input, and not a decoding error.
    EXPECT_EQ(cut->DecodeToContent(&threeIn, &contentLength, &used, &used64, &needed),
              QMK_E_NEEDMORE);
    EXPECT_EQ(needed, 64u);
    QMK_REQUIRE_SHARED(kDetached);
    const std::vector<uint8_t> detached = SignedDataOf(Shared(kDetached));
    Ref<IUASignedDataEx> noContent = NewSignedData();
    ByteBuffer detachedIn = In(detached);
    // With no content to stop at, the call reads the message to its end and returns QMK_OK. The
    // signer is there at once and no Decode64 has to follow.
    EXPECT_EQ(noContent->DecodeToContent(&detachedIn, &contentLength, &used, &used64, &needed),
              QMK_OK);
    EXPECT_EQ(contentLength, 0u);
    EXPECT_EQ(used, detached.size());
    ASSERT_EQ(noContent->GetSignerInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace qmk::test
