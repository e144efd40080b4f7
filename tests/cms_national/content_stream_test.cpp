// The streamed content of the national ContentInfo and SignedData through
// their slots: the national sample read up to its content and on without
// it, a SignedData with 1000 bytes of content left out read back to them
// and on, a ContentInfo around it counting them, and the cut, detached and
// null cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/der.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "qmk/ids.h"
#include "qmk/national_cms.h"
#include "structures/oids.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

Ref<IUAContentInfo> NewContentInfo() {
    Ref<IUAContentInfo> info;
    EXPECT_EQ(frame::CreateObject(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo, info.Out()),
              QMK_OK);
    return info;
}

ByteBuffer In(const std::vector<uint8_t>& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

struct ToContent {
    uint32_t rc = 0;
    uint64_t contentLength = 0;
    uint32_t used = 0;
    uint64_t used64 = 0;
    uint64_t needed = 0;
};

ToContent DecodeToContent(IUAContentInfo* info, const std::vector<uint8_t>& bytes) {
    ToContent r;
    const ByteBuffer in = In(bytes);
    r.rc = info->DecodeToContent(&in, &r.contentLength, &r.used, &r.used64, &r.needed);
    return r;
}

ToContent Decode64(IUAContentInfo* info, const std::vector<uint8_t>& bytes) {
    ToContent r;
    const ByteBuffer in = In(bytes);
    r.rc = info->Decode64(&in, &r.used, &r.used64, &r.needed);
    return r;
}

TEST(NationalContentStream, SampleReadToItsContentAndOn) {
    const auto sample = ReadFile(SharedPath("samples/message.p7"));
    if (!sample) GTEST_SKIP() << "samples/message.p7 not found under " << SharedDir();
    LiveObjectGuard live;
    // The ContentInfo header, its content type, the [0] header; the content
    // is the whole SignedData element, which begins right there.
    asn1::Header64 top, type, wrapper, content;
    ASSERT_TRUE(asn1::ParseHeader64(sample->data(), 8, &top));
    const uint8_t* at = sample->data() + top.headerLength;
    ASSERT_TRUE(asn1::ParseHeader64(at, 8, &type));
    at += type.headerLength + type.contentLength;
    ASSERT_TRUE(asn1::ParseHeader64(at, 8, &wrapper));
    at += wrapper.headerLength;
    ASSERT_TRUE(asn1::ParseHeader64(at, 8, &content));
    const auto head = static_cast<uint32_t>(at - sample->data());

    Ref<IUAContentInfo> info = NewContentInfo();
    const ToContent to = DecodeToContent(info.Get(), *sample);
    ASSERT_EQ(to.rc, QMK_E_STREAMBREAK);
    EXPECT_EQ(to.used, head);
    EXPECT_EQ(to.contentLength, content.headerLength + content.contentLength);
    EXPECT_EQ(to.used64, sample->size());
    char text[64] = {};
    int32_t size = sizeof text;
    ASSERT_EQ(info->GetContentType(text, &size), QMK_OK);
    EXPECT_STREQ(text, kOidCmsSignedData);

    // On with the content element's header only: nothing of it is held.
    const std::vector<uint8_t> rest(sample->begin(), sample->begin() + head + content.headerLength);
    const ToContent after = Decode64(info.Get(), rest);
    EXPECT_EQ(after.rc, QMK_OK);
    EXPECT_EQ(after.used, head);
    EXPECT_EQ(after.used64, sample->size());

    // Three bytes: a header cut short. A null buffer: 2.
    Ref<IUAContentInfo> other = NewContentInfo();
    const ToContent three = DecodeToContent(other.Get(), {sample->begin(), sample->begin() + 3});
    EXPECT_EQ(three.rc, QMK_E_NEEDMORE);
    EXPECT_EQ(three.needed, 64u);
    uint64_t length = 9;
    uint32_t used = 9;
    uint64_t used64 = 9, needed = 9;
    EXPECT_EQ(other->DecodeToContent(nullptr, &length, &used, &used64, &needed), QMK_E_INVALIDARG);
    EXPECT_EQ(length + used + used64 + needed, 0u);
    EXPECT_EQ(other->Decode64(nullptr, &used, &used64, &needed), QMK_E_INVALIDARG);

    // Never made external: Decode64 decodes plainly, used64 = used.
    Ref<IUAContentInfo> plain = NewContentInfo();
    const ToContent whole = Decode64(plain.Get(), *sample);
    EXPECT_EQ(whole.rc, QMK_OK);
    EXPECT_EQ(whole.used, sample->size());
    EXPECT_EQ(whole.used64, sample->size());
}

TEST(NationalContentStream, ContentFromTypeExCountsItsExternalContent) {
    LiveObjectGuard live;
    // SEQUENCE { OCTET STRING of 100000 bytes left out }
    Ref<asn1::ASN1Sequence> inner(new asn1::ASN1Sequence());
    Ref<asn1::ASN1OctetString> octets(new asn1::ASN1OctetString());
    ASSERT_EQ(octets->SetExternalLength(100000), QMK_OK);
    ASSERT_EQ(inner->AddMember(asn1::TypeOf(octets.Get()), 0), QMK_OK);

    Ref<IUAContentInfo> info = NewContentInfo();
    ASSERT_EQ(info->SetContentType(kOidCmsData), QMK_OK);
    ASSERT_EQ(info->SetContentFromTypeEx(static_cast<IASN1TypeEx*>(inner.Get())), QMK_OK);
    ByteBuffer out{};
    uint64_t total = 0;
    ASSERT_EQ(info->Encode64(&out, &total), QMK_OK);
    const std::vector<uint8_t> bytes(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    // ContentInfo header (5), contentType (11), [0] header (5), then the
    // SEQUENCE's header (5) and the OCTET STRING's (5); the content after.
    EXPECT_EQ(ToHex(bytes),
              "30830186BA"
              "06092A864886F70D010701"
              "A0830186AA"
              "30830186A5"
              "04830186A0");
    EXPECT_EQ(total, bytes.size() + 100000);
    // Read back to the content: the whole SEQUENCE element.
    Ref<IUAContentInfo> reader = NewContentInfo();
    const ToContent to = DecodeToContent(reader.Get(), bytes);
    ASSERT_EQ(to.rc, QMK_E_STREAMBREAK);
    EXPECT_EQ(to.used, 21u);
    EXPECT_EQ(to.contentLength, 100010u);
}

Ref<IUASignedDataEx> SampleSignedData(const std::vector<uint8_t>& sample) {
    Ref<IUAContentInfo> info = NewContentInfo();
    const ByteBuffer in = In(sample);
    EXPECT_EQ(info->Decode(&in), QMK_OK);
    Ref<IUASignedDataEx> data;
    EXPECT_EQ(info->GetContentAs(QMK_CLSID_UASignedData, QMK_IID_IUASignedDataEx, data.Out()),
              QMK_OK);
    return data;
}

std::vector<uint8_t> Encoded64(IUASignedDataEx* data, uint64_t* total) {
    ByteBuffer out{};
    EXPECT_EQ(data->Encode64(&out, total), QMK_OK);
    std::vector<uint8_t> bytes(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return bytes;
}

TEST(NationalContentStream, SignedDataReadToItsContentAndOn) {
    const auto sample = ReadFile(SharedPath("samples/message.p7"));
    if (!sample) GTEST_SKIP() << "samples/message.p7 not found under " << SharedDir();
    LiveObjectGuard live;
    Ref<IUASignedDataEx> data = SampleSignedData(*sample);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->SetContentStreamLength(1000), QMK_OK);
    uint64_t total = 0;
    const std::vector<uint8_t> bytes = Encoded64(data.Get(), &total);
    EXPECT_EQ(total, bytes.size() + 1000);
    const std::string hex = ToHex(bytes);
    const size_t header = hex.find("A08203EC048203E8");
    ASSERT_NE(header, std::string::npos);
    const uint32_t contentStart = static_cast<uint32_t>(header / 2 + 8);

    // With the 1000 bytes in place: 262 right behind 04 82 03 E8.
    std::vector<uint8_t> whole(bytes.begin(), bytes.begin() + contentStart);
    whole.insert(whole.end(), 1000, 0xC3);
    whole.insert(whole.end(), bytes.begin() + contentStart, bytes.end());
    Ref<IUASignedDataEx> reader;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UASignedData, QMK_IID_IUASignedDataEx, reader.Out()),
              QMK_OK);
    ToContent to;
    const ByteBuffer in = In(whole);
    to.rc = reader->DecodeToContent(&in, &to.contentLength, &to.used, &to.used64, &to.needed);
    ASSERT_EQ(to.rc, QMK_E_STREAMBREAK);
    EXPECT_EQ(to.contentLength, 1000u);
    EXPECT_EQ(to.used, contentStart);
    EXPECT_EQ(to.used64, contentStart + 1000u);
    // On the output as it was: the signer infos of the sample.
    ToContent after;
    const ByteBuffer rest = In(bytes);
    after.rc = reader->Decode64(&rest, &after.used, &after.used64, &after.needed);
    EXPECT_EQ(after.rc, QMK_OK);
    EXPECT_EQ(after.used64, total);
    int32_t count = 0;
    ASSERT_EQ(reader->GetSignerInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);

    // A ContentInfo around it: total = its header and content type bytes
    // plus the SignedData's total.
    Ref<IUAContentInfo> info = NewContentInfo();
    ASSERT_EQ(info->SetContentType(kOidCmsSignedData), QMK_OK);
    ASSERT_EQ(info->SetContentFromTypeEx(data.Get()), QMK_OK);
    ByteBuffer out{};
    uint64_t infoTotal = 0;
    ASSERT_EQ(info->Encode64(&out, &infoTotal), QMK_OK);
    const uint64_t written = out.length;
    frame::FreeBuffer(&out);
    EXPECT_EQ(infoTotal, written - bytes.size() + total);

    // Three bytes; a detached SignedData: 0 and no content.
    ToContent three;
    const std::vector<uint8_t> first3(bytes.begin(), bytes.begin() + 3);
    const ByteBuffer cut = In(first3);
    three.rc = reader->DecodeToContent(&cut, &three.contentLength, &three.used, &three.used64,
                                       &three.needed);
    EXPECT_EQ(three.rc, QMK_E_NEEDMORE);
    EXPECT_EQ(three.needed, 64u);
    ASSERT_EQ(data->RemoveContent(), QMK_OK);
    ByteBuffer detachedOut{};
    ASSERT_EQ(data->Encode(&detachedOut), QMK_OK);
    const std::vector<uint8_t> detached(detachedOut.data, detachedOut.data + detachedOut.length);
    frame::FreeBuffer(&detachedOut);
    Ref<IUASignedDataEx> other;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UASignedData, QMK_IID_IUASignedDataEx, other.Out()),
              QMK_OK);
    ToContent none;
    const ByteBuffer detachedIn = In(detached);
    none.rc = other->DecodeToContent(&detachedIn, &none.contentLength, &none.used, &none.used64,
                                     &none.needed);
    EXPECT_EQ(none.rc, QMK_OK);
    EXPECT_EQ(none.contentLength, 0u);
    EXPECT_EQ(none.used, detached.size());
}

}  // namespace
}  // namespace qmk::test
