// Content streaming of the CMS messages: a SignedData written with its
// content left out and the content put back equals its plain encoding, and
// one read up to its content and then on without the content bytes gives
// the same signer infos, for a table of content sizes up to one past 32
// bits (streamed, never held); the same for ContentInfo around a streamed
// SignedData and for EnvelopedData; BER written by `openssl cms -stream`
// refused at once; and the short, detached and never-external cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/der.h"
#include "frame/ref.h"
#include "qmk/cms.h"
#include "structures/cms/content_info.h"
#include "structures/cms/content_stream.h"
#include "structures/cms/enveloped_data.h"
#include "structures/cms/signed_data.h"
#include "structures/oids.h"
#include "x509_test_util.h"

namespace qmk::structures {
namespace {

using test::DecodeAll;
using test::DerOf;
using test::FromHex;
using test::Make;
using test::ToHex;

// Messages made once per run with openssl.
class Corpus {
public:
    static const Corpus& Get() {
        static Corpus corpus;
        return corpus;
    }
    std::string dir;
    bool ok = false;

    std::vector<uint8_t> Read(const std::string& file) const {
        const auto der = test::ReadFile(dir + "/" + file);
        EXPECT_TRUE(der.has_value()) << file;
        return der.value_or(std::vector<uint8_t>());
    }

private:
    Corpus() {
        dir = test::TempDir("cms-stream-corpus");
        auto run = [this](const std::string& command) {
            return test::RunCommand("cd " + dir + " && " + command + " >/dev/null 2>&1") == 0;
        };
        const std::string content = "hello stream";
        ok = test::WriteFile(dir + "/content.txt", {content.begin(), content.end()}) &&
             run("openssl req -x509 -nodes -newkey rsa:2048 -keyout rsa.key -out rsa.pem "
                 "-subj /CN=stream -days 30") &&
             run("openssl cms -sign -binary -nodetach -in content.txt -signer rsa.pem -inkey "
                 "rsa.key -outform DER -out signed.der") &&
             run("openssl cms -sign -binary -in content.txt -signer rsa.pem -inkey rsa.key "
                 "-outform DER -out detached.der") &&
             run("openssl cms -sign -binary -nodetach -stream -in content.txt -signer rsa.pem "
                 "-inkey rsa.key -outform DER -out signed-ber.der") &&
             run("openssl cms -encrypt -binary -aes128 -in content.txt -outform DER -out "
                 "enveloped.der rsa.pem") &&
             run("openssl cms -encrypt -binary -aes128 -stream -in content.txt -outform DER "
                 "-out enveloped-ber.der rsa.pem");
    }
};

// The message of class T inside the ContentInfo of `der`.
template <class T>
Ref<T> Inner(const std::vector<uint8_t>& der) {
    Ref<CMSContentInfo> info(new CMSContentInfo());
    EXPECT_EQ(DecodeAll(info->Value(), der), QMK_OK);
    Ref<T> inner(new T());
    EXPECT_EQ(info->DecodeContentInto(inner->Value()), QMK_OK);
    return inner;
}

struct Outputs {
    uint32_t rc = 0;
    uint64_t contentLength = 0;
    uint32_t used = 0;
    uint64_t used64 = 0;
    uint64_t needed = 0;
};

template <class T>
Outputs ToContent(T* message, const std::vector<uint8_t>& in) {
    Outputs o;
    o.rc = content_stream::DecodeToContent(*message->Value(), message->ContentElement(), in.data(),
                                           static_cast<uint32_t>(in.size()), &o.contentLength,
                                           &o.used, &o.used64, &o.needed);
    return o;
}

template <class T>
Outputs Resume(T* message, const std::vector<uint8_t>& in) {
    Outputs o;
    o.rc = content_stream::DecodeMessage64(*message->Value(), message->ContentElement(), in.data(),
                                           static_cast<uint32_t>(in.size()), &o.used, &o.used64,
                                           &o.needed);
    return o;
}

// The DER of a structure object.
template <class T>
std::vector<uint8_t> Der(T* object) {
    return test::EncodeOf(object->Value());
}

// The Encode64 output of `value` and its 64-bit total.
std::vector<uint8_t> Encode64(IASN1TypeEx* value, uint64_t* total) {
    uint32_t n32 = 0;
    EXPECT_EQ(value->Encode64(nullptr, &n32, total), QMK_OK);
    std::vector<uint8_t> out(n32);
    EXPECT_EQ(value->Encode64(out.data(), &n32, total), QMK_OK);
    return out;
}

std::vector<uint8_t> SignerInfoOf(ICMSSignedData* data) {
    Ref<ICMSSignerInfo> signer;
    EXPECT_EQ(data->GetSignerInfo(0, signer.Out()), QMK_OK);
    return signer ? DerOf(signer.Get()) : std::vector<uint8_t>();
}

std::vector<uint8_t> Pattern(uint64_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(CmsContentStream, SignedDataStreamedEqualsPlainForEachContentSize) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    const auto signedDer = corpus.Read("signed.der");
    const std::vector<uint8_t> signer = SignerInfoOf(Inner<CMSSignedData>(signedDer).Get());
    ASSERT_FALSE(signer.empty());
    const uint64_t kPast32Bits = (uint64_t{1} << 32) + 5;
    for (uint64_t size :
         {uint64_t{0}, uint64_t{1}, uint64_t{127}, uint64_t{128}, uint64_t{255}, uint64_t{256},
          uint64_t{1000}, uint64_t{65535}, uint64_t{65536}, kPast32Bits}) {
        SCOPED_TRACE(size);
        // Written with the content left out, its length counted.
        Ref<CMSSignedData> streamed = Inner<CMSSignedData>(signedDer);
        ASSERT_EQ(streamed->SetContentStreamLength(size), QMK_OK);
        uint64_t total = 0;
        const std::vector<uint8_t> bytes = Encode64(streamed->Value(), &total);
        EXPECT_EQ(total, bytes.size() + size);

        // Read up to the content: it begins right after the OCTET STRING
        // header, behind the [0] EXPLICIT one, both counting it.
        Ref<CMSSignedData> reader(new CMSSignedData());
        const Outputs head = ToContent(reader.Get(), bytes);
        ASSERT_EQ(head.rc, QMK_E_STREAMBREAK);
        EXPECT_EQ(head.contentLength, size);
        EXPECT_EQ(head.used64, head.used + size);
        std::vector<uint8_t> headers(8 + 8 + 4);
        const uint32_t inner = asn1::WriteHeader64(4, 0, false, size, headers.data());
        const uint32_t outer =
            asn1::WriteHeader64(0, 0x80, true, inner + size, headers.data() + inner);
        std::vector<uint8_t> expected(headers.data() + inner, headers.data() + inner + outer);
        expected.insert(expected.end(), headers.data(), headers.data() + inner);
        ASSERT_GE(head.used, expected.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + head.used - expected.size(),
                                       bytes.begin() + head.used),
                  expected);
        asn1::Header64 top;
        ASSERT_TRUE(asn1::ParseHeader64(bytes.data(), static_cast<uint32_t>(bytes.size()), &top));
        EXPECT_EQ(top.headerLength + top.contentLength, total);

        // Then on without the content bytes: the signer infos as written.
        const Outputs rest = Resume(reader.Get(), bytes);
        ASSERT_EQ(rest.rc, QMK_OK);
        EXPECT_EQ(rest.used, bytes.size());
        EXPECT_EQ(rest.used64, total);
        EXPECT_EQ(SignerInfoOf(reader.Get()), signer);
        if (size == kPast32Bits) continue;  // streamed, never held

        // The content put back gives the plain encoding of the same
        // SignedData, which reads to the content at the same place.
        const std::vector<uint8_t> content = Pattern(size);
        std::vector<uint8_t> joined(bytes.begin(), bytes.begin() + head.used);
        joined.insert(joined.end(), content.begin(), content.end());
        joined.insert(joined.end(), bytes.begin() + head.used, bytes.end());
        Ref<CMSSignedData> plain = Inner<CMSSignedData>(signedDer);
        ASSERT_EQ(plain->SetContent(content.data(), static_cast<uint32_t>(size)), QMK_OK);
        EXPECT_EQ(Der(plain.Get()), joined);
        Ref<CMSSignedData> again(new CMSSignedData());
        const Outputs withContent = ToContent(again.Get(), joined);
        EXPECT_EQ(withContent.rc, QMK_E_STREAMBREAK);
        EXPECT_EQ(withContent.used, head.used);
        EXPECT_EQ(withContent.contentLength, size);
    }
}

TEST(CmsContentStream, EdgeCasesOfTheContract) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    const auto signedDer = corpus.Read("signed.der");
    Ref<CMSSignedData> source = Inner<CMSSignedData>(signedDer);
    const std::vector<uint8_t> message = Der(source.Get());

    // Three bytes of a message: a header cut short.
    Ref<CMSSignedData> reader(new CMSSignedData());
    const Outputs three = ToContent(reader.Get(), {message.begin(), message.begin() + 3});
    EXPECT_EQ(three.rc, QMK_E_NEEDMORE);
    EXPECT_EQ(three.needed, 64u);
    EXPECT_EQ(three.used, 0u);

    // A SignedData with 1000 bytes of content left out: the eContent
    // headers count them.
    ASSERT_EQ(source->SetContentStreamLength(1000), QMK_OK);
    uint64_t total = 0;
    const std::vector<uint8_t> streamed = Encode64(source->Value(), &total);
    EXPECT_EQ(total, streamed.size() + 1000);
    EXPECT_NE(ToHex(streamed).find("A08203EC048203E8"), std::string::npos);
    // Given the content too, the decode still stops at its header.
    std::vector<uint8_t> withContent = streamed;
    withContent.resize(streamed.size() + 1000, 0x5A);
    const Outputs head = ToContent(reader.Get(), withContent);
    ASSERT_EQ(head.rc, QMK_E_STREAMBREAK);
    EXPECT_EQ(head.contentLength, 1000u);
    EXPECT_EQ(
        ToHex(std::vector<uint8_t>(streamed.begin() + head.used - 8, streamed.begin() + head.used)),
        "A08203EC048203E8");

    // A detached SignedData holds no content: 0 and content length 0.
    Ref<CMSSignedData> detached(new CMSSignedData());
    const auto detachedDer = Der(Inner<CMSSignedData>(corpus.Read("detached.der")).Get());
    const Outputs none = ToContent(detached.Get(), detachedDer);
    EXPECT_EQ(none.rc, QMK_OK);
    EXPECT_EQ(none.contentLength, 0u);
    EXPECT_EQ(none.used, detachedDer.size());
    EXPECT_EQ(none.used64, detachedDer.size());

    // Never made external: a plain decode, used64 = used, bytes written
    // back as they came.
    Ref<CMSSignedData> plain(new CMSSignedData());
    const Outputs read = Resume(plain.Get(), message);
    EXPECT_EQ(read.rc, QMK_OK);
    EXPECT_EQ(read.used, message.size());
    EXPECT_EQ(read.used64, message.size());
    EXPECT_EQ(Der(plain.Get()), message);
}

TEST(CmsContentStream, BerOfOpensslStreamIsRefusedAtOnce) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    for (const char* file : {"signed-ber.der", "enveloped-ber.der"}) {
        SCOPED_TRACE(file);
        const auto ber = corpus.Read(file);
        ASSERT_GE(ber.size(), 2u);
        ASSERT_EQ(ber[1], 0x80) << "indefinite length";
        // Each prefix, as a host reading the file sees it: never a wait.
        for (size_t cut : {size_t{2}, size_t{30}, ber.size()}) {
            Ref<CMSContentInfo> info(new CMSContentInfo());
            const std::vector<uint8_t> prefix(ber.begin(), ber.begin() + cut);
            const Outputs head = ToContent(info.Get(), prefix);
            EXPECT_EQ(head.rc, QMK_E_ENCODING) << cut;
            EXPECT_EQ(head.needed, 0u);
            Ref<CMSContentInfo> whole(new CMSContentInfo());
            EXPECT_EQ(Resume(whole.Get(), prefix).rc, QMK_E_HEADER) << "the plain decode's code";
        }
    }
}

TEST(CmsContentStream, ContentInfoAroundStreamedSignedData) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    const auto signedDer = corpus.Read("signed.der");
    Ref<CMSSignedData> data = Inner<CMSSignedData>(signedDer);
    ASSERT_EQ(data->SetContentStreamLength(70000), QMK_OK);
    uint64_t dataTotal = 0;
    const std::vector<uint8_t> dataBytes = Encode64(data->Value(), &dataTotal);

    Ref<CMSContentInfo> info(new CMSContentInfo());
    ASSERT_EQ(info->SetContentType(kOidCmsSignedData), QMK_OK);
    ASSERT_EQ(info->SetContentFromTypeEx(data->Value()), QMK_OK);
    uint64_t total = 0;
    const std::vector<uint8_t> bytes = Encode64(info->Value(), &total);
    // Header, contentType and [0] header, then the SignedData's bytes.
    const size_t head = bytes.size() - dataBytes.size();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + head, bytes.end()), dataBytes);
    EXPECT_EQ(total, head + dataTotal);
    EXPECT_EQ(head, 5u + 11u + 5u) << "lengths of three octets";

    // Up to the content: the [0] header; the content is the whole
    // SignedData element.
    Ref<CMSContentInfo> reader(new CMSContentInfo());
    const Outputs to = ToContent(reader.Get(), bytes);
    ASSERT_EQ(to.rc, QMK_E_STREAMBREAK);
    EXPECT_EQ(to.used, head);
    EXPECT_EQ(to.contentLength, dataTotal);
    // On with the content element's own header still there.
    asn1::Header64 h;
    ASSERT_TRUE(asn1::ParseHeader64(dataBytes.data(), static_cast<uint32_t>(dataBytes.size()), &h));
    std::vector<uint8_t> rest(bytes.begin(), bytes.begin() + head + h.headerLength);
    const Outputs after = Resume(reader.Get(), rest);
    EXPECT_EQ(after.rc, QMK_OK);
    EXPECT_EQ(after.used, head);
    EXPECT_EQ(after.used64, total);
}

TEST(CmsContentStream, EnvelopedDataStreamsItsEncryptedContent) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    const auto der = corpus.Read("enveloped.der");
    Ref<CMSEnvelopedData> source = Inner<CMSEnvelopedData>(der);
    const std::vector<uint8_t> plainDer = Der(source.Get());
    std::vector<uint8_t> octets(16);
    uint32_t length = 16;
    ASSERT_EQ(source->GetEncryptedContent(octets.data(), &length), QMK_OK);
    // The encrypted content left out: [0] IMPLICIT header with its length.
    ASSERT_EQ(source->SetEncryptedContentStreamLength(16), QMK_OK);
    uint64_t total = 0;
    const std::vector<uint8_t> bytes = Encode64(source->Value(), &total);
    EXPECT_EQ(total, bytes.size() + 16);
    ASSERT_EQ(ToHex(bytes).substr(ToHex(bytes).size() - 4), "8010");
    std::vector<uint8_t> joined = bytes;
    joined.insert(joined.end(), octets.begin(), octets.end());
    EXPECT_EQ(joined, plainDer) << "the content put back: the message as openssl wrote it";

    Ref<CMSEnvelopedData> reader(new CMSEnvelopedData());
    const Outputs to = ToContent(reader.Get(), joined);
    ASSERT_EQ(to.rc, QMK_E_STREAMBREAK);
    EXPECT_EQ(to.used, bytes.size());
    EXPECT_EQ(to.contentLength, 16u);
    const Outputs after = Resume(reader.Get(), bytes);
    EXPECT_EQ(after.rc, QMK_OK);
    EXPECT_EQ(after.used64, total);
    int32_t count = 0;
    ASSERT_EQ(reader->GetRecipientInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    // Without encrypted content there is none to reach.
    ASSERT_EQ(reader->RemoveEncryptedContent(), QMK_OK);
    const std::vector<uint8_t> without = Der(reader.Get());
    Ref<CMSEnvelopedData> bare(new CMSEnvelopedData());
    const Outputs none = ToContent(bare.Get(), without);
    EXPECT_EQ(none.rc, QMK_OK);
    EXPECT_EQ(none.contentLength, 0u);
}

}  // namespace
}  // namespace qmk::structures
