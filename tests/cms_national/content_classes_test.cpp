// The small national CMS classes through the class table and their
// interfaces: the national ContentInfo on the sample signed message, the
// id-data content, the verbatim element with its header reader, and
// IssuerAndSerialNumber with its 20-byte serial.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "qmk/cms.h"
#include "qmk/ids.h"
#include "qmk/national_cms.h"
#include "structures/oids.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

// Drives the national CMS classes the way a client would: an object is created by class id,
// reached through interface pointers, and fed and read through byte buffers. Make creates the
// objects, In lends a vector to a call, and Take or Encoded turns a library buffer back into a
// vector. Expected bytes are either literals or elements cut out of the sample message by
// child-index paths with ElementAtPath. Each test declares its LiveObjectGuard ahead of its
// references, so the guard is destroyed after them; keep that order when adding objects.
constexpr char kMessage[] = "samples/message.p7";

// The caller must pass an iid that belongs to T, since nothing here ties the two together. A
// failed creation is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value, so the test goes on with whatever the reference then holds.
template <class T>
Ref<T> Make(int32_t classId, int32_t iid) {
    Ref<T> object;
    EXPECT_EQ(frame::CreateObject(classId, iid, object.Out()), QMK_OK);
    return object;
}

// Lends the vector's storage without copying, so the vector must outlive the buffer and must not
// be resized while it is in use. The const_cast is there only because ByteBuffer has no const
// form.
ByteBuffer In(const std::vector<uint8_t>& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// Takes a library buffer, copies it out and frees it.
std::vector<uint8_t> Take(ByteBuffer* buffer) {
    // The copy has to come before the free. A buffer of length 0 with null data gives the range
    // null to null, which is an empty vector.
    std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->length);
    frame::FreeBuffer(buffer);
    return bytes;
}

// The buffer starts as length 0 and null, so an Encode that fails without touching it yields an
// empty vector, and the caller's comparison fails as well.
std::vector<uint8_t> Encoded(IUAType& object) {
    ByteBuffer out{};
    EXPECT_EQ(object.Encode(&out), QMK_OK);
    return Take(&out);
}

// An unreadable file gives an empty vector instead of a failure here, which is why the callers
// place QMK_REQUIRE_SHARED before this call.
std::vector<uint8_t> Sample() {
    auto bytes = ReadFile(SharedPath(kMessage));
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// ---- QueryInterface ---------------------------------------------------------

struct AnswerRow {
    const char* name;
    int32_t classId;
    // The order matters at one place: element 1 must be the id of the class's own interface,
    // because the end of the test queries answered[1] on the object made by the factory.
    std::vector<int32_t> answered;
};

// Asks an object of each class for each probe id and compares the result with the row's list, so
// an interface too many fails just as one too few does. Then it checks the factory and the refusal
// to clone.
TEST(NationalCmsClasses, AnswerExactlyTheirInterfaceIds) {
    const AnswerRow rows[] = {
        {"UAContentInfo",
         QMK_CLSID_UAContentInfo,
         {1, QMK_IID_IUAContentInfo, QMK_IID_ICMSContentInfo, QMK_IID_IASN1Type}},
        {"UASimpleData", QMK_CLSID_UASimpleData, {1, QMK_IID_IUASimpleData, QMK_IID_IASN1Type}},
        {"UAGenericData",
         QMK_CLSID_UAGenericData,
         {1, QMK_IID_IUAGenericData, QMK_IID_IASN1Type, QMK_IID_IASN1TypeEx}},
        {"UAIssuerAndSerial",
         QMK_CLSID_UAIssuerAndSerial,
         {1, QMK_IID_IUAIssuerAndSerial, QMK_IID_IASN1Type}},
    };
    // An id is tested only if it stands in this array. A new interface therefore needs its id both
    // in the row's list and here, or its answer goes unchecked.
    const int32_t probes[] = {1,    275,  276,  1025, 1027, 4113, 4121, 4138,
                              4144, 4217, 0x1234, 517, QMK_IID_IASN1Any};
    LiveObjectGuard live;
    for (const AnswerRow& row : rows) {
        Ref<IQmkInterface> object = Make<IQmkInterface>(row.classId, 1);
        ASSERT_TRUE(object) << row.name;
        for (int32_t iid : probes) {
            // The out pointer starts as a non-null value, so the null expected after a refusal
            // must have been written by QueryInterface itself.
            void* out = reinterpret_cast<void*>(1);
            const bool answered =
                std::find(row.answered.begin(), row.answered.end(), iid) != row.answered.end();
            const uint32_t rc = object->QueryInterface(iid, &out);
            if (answered) {
                EXPECT_EQ(rc, QMK_OK) << row.name << " id " << iid;
                ASSERT_NE(out, nullptr);
                // A successful query hands out a reference of its own, which has to be given back
                // or the object would outlive the loop.
                static_cast<IQmkInterface*>(out)->Release();
            } else {
                EXPECT_EQ(rc, QMK_E_NOINTERFACE) << row.name << " id " << iid;
                EXPECT_EQ(out, nullptr) << row.name << " id " << iid;
            }
        }
        // Each creation function is the class's own, and none is cloned.
        Ref<IASN1Type> value;
        ASSERT_EQ(value.Query(object.Get(), QMK_IID_IASN1Type), QMK_OK);
        QmkCreateFunction factory = nullptr;
        // The factory is judged by what it makes: it creates a second object, and that object must
        // answer the class's own interface id below.
        ASSERT_EQ(value->GetFactory(&factory), QMK_OK);
        Ref<IQmkInterface> again;
        ASSERT_EQ(again.Create(factory, 1), QMK_OK);
        void* clone = reinterpret_cast<void*>(1);
        EXPECT_EQ(value->Clone(1, &clone), QMK_E_NOTSUPPORTED) << row.name;
        EXPECT_EQ(clone, nullptr);
        void* probe = nullptr;
        EXPECT_EQ(again->QueryInterface(row.answered[1], &probe), QMK_OK) << row.name;
        static_cast<IQmkInterface*>(probe)->Release();
    }
}

// ---- UAContentInfo ----------------------------------------------------------

TEST(UAContentInfo, SampleMessageReadsAndWritesBack) {
    QMK_REQUIRE_SHARED(kMessage);
    const std::vector<uint8_t> der = Sample();
    LiveObjectGuard live;
    Ref<IUAContentInfo> info = Make<IUAContentInfo>(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo);
    ByteBuffer in = In(der);
    ASSERT_EQ(info->Decode(&in), QMK_OK);
    char oid[kIdentifierTextSize] = {};
    // Size goes in as the capacity of the text buffer, so it must be set before each call that
    // reads an identifier.
    int32_t size = sizeof oid;
    ASSERT_EQ(info->GetContentType(oid, &size), QMK_OK);
    EXPECT_STREQ(oid, kOidCmsSignedData);
    // Encoding the decoded object must give the input back byte for byte, which holds only if
    // nothing is dropped or normalised on the way.
    EXPECT_EQ(Encoded(*info.Get()), der);

    // The content as a verbatim element is the SignedData as it stands.
    Ref<IUAGenericData> content;
    ASSERT_EQ(info->GetContentAs(QMK_CLSID_UAGenericData, QMK_IID_IUAGenericData,
                                 content.Out()),
              QMK_OK);
    Ref<IASN1Type> value;
    ASSERT_EQ(value.Query(content.Get(), QMK_IID_IASN1Type), QMK_OK);
    // The path counts children from 0: child 1 of the ContentInfo is the [0] wrapper, and child 0
    // of that is the SignedData element.
    const auto signedData = ElementAtPath(der, {1, 0});
    ASSERT_TRUE(signedData);
    // Eight spare bytes make the capacity differ from the true size, so the resize below is right
    // only if Encode writes the real length back into length.
    std::vector<uint8_t> held(signedData->Size() + 8);
    uint32_t length = static_cast<uint32_t>(held.size());
    ASSERT_EQ(value->Encode(held.data(), &length), QMK_OK);
    held.resize(length);
    EXPECT_EQ(held, signedData->Whole(der));

    // The ParseHeader of the element read back gives its own header.
    ByteBuffer element = In(held);
    // Each start value differs from the value expected later, so an output that is never written
    // shows up. The tag class is expected to be 0, hence its start at -1.
    int32_t headerLength = 0, tagNumber = 0, tagClass = -1, constructed = 0;
    uint32_t contentLength = 0;
    ASSERT_EQ(content->ParseHeader(&element, &headerLength, &tagNumber, &tagClass, &constructed,
                                   &contentLength),
              QMK_OK);
    EXPECT_EQ(headerLength, static_cast<int32_t>(signedData->header));
    // A SEQUENCE begins with 0x30: the low five bits give 16, bit 0x20 marks it constructed, and
    // the two top bits are 0 for the universal class.
    EXPECT_EQ(tagNumber, 16);
    EXPECT_EQ(tagClass, 0);
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(contentLength, signedData->length);
}

// The sample's encapsulated content has the shape of a ContentInfo: id-data
// with the OCTET STRING "123" that openssl shows.
TEST(UAContentInfo, EncapsulatedDataOfTheSampleAsSimpleData) {
    QMK_REQUIRE_SHARED(kMessage);
    const std::vector<uint8_t> der = Sample();
    // From the SignedData at {1, 0}, child 2 is the encapsulated content, after the version and
    // the digest algorithms.
    const auto encapsulated = ElementAtPath(der, {1, 0, 2});
    ASSERT_TRUE(encapsulated);
    const std::vector<uint8_t> bytes = encapsulated->Whole(der);
    LiveObjectGuard live;
    Ref<IUAContentInfo> info = Make<IUAContentInfo>(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo);
    ByteBuffer in = In(bytes);
    ASSERT_EQ(info->Decode(&in), QMK_OK);
    Ref<IUASimpleData> data;
    ASSERT_EQ(info->GetContentAs(QMK_CLSID_UASimpleData, QMK_IID_IUASimpleData,
                                 data.Out()),
              QMK_OK);
    ByteBuffer octets{};
    ASSERT_EQ(data->GetData(&octets), QMK_OK);
    EXPECT_EQ(Take(&octets), (std::vector<uint8_t>{'1', '2', '3'}));

    // A class whose decoder does not take the element, and a class id the
    // class table does not have, give their codes and no object.
    void* out = reinterpret_cast<void*>(1);
    // The content is an OCTET STRING, while an IssuerAndSerialNumber is a SEQUENCE, so the object
    // is created but its decoding fails, and the caller must not receive it.
    EXPECT_EQ(info->GetContentAs(QMK_CLSID_UAIssuerAndSerial, QMK_IID_IUAIssuerAndSerial, &out),
              QMK_E_ENCODING);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(info->GetContentAs(0x7FFF, 1, &out), QMK_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
}

// Asks for content while there is none, then builds the message from an object and reads the type
// through the other interface. In the encoding the identifier takes 11 bytes and the wrapped OCTET
// STRING 6, which gives the outer length 0x11, or 17.
TEST(UAContentInfo, BuiltFromAnObjectAndReadBackThroughTheOtherView) {
    LiveObjectGuard live;
    Ref<IUAContentInfo> info = Make<IUAContentInfo>(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(info->GetContentAs(QMK_CLSID_UASimpleData, QMK_IID_IUASimpleData, &out),
              QMK_E_NOVALUE);
    EXPECT_EQ(out, nullptr);

    Ref<IUASimpleData> data = Make<IUASimpleData>(QMK_CLSID_UASimpleData, QMK_IID_IUASimpleData);
    const std::vector<uint8_t> payload = {0xDE, 0xAD};
    ByteBuffer in = In(payload);
    ASSERT_EQ(data->SetData(&in), QMK_OK);
    ASSERT_EQ(info->SetContentType(kOidCmsData), QMK_OK);
    ASSERT_EQ(info->SetContentFromType(data.Get()), QMK_OK);
    // SEQUENCE { id-data, [0] { OCTET STRING DE AD } }
    EXPECT_EQ(ToHex(Encoded(*info.Get())), "301106092A864886F70D010701A00404" "02DEAD");

    Ref<ICMSContentInfo> cms;
    // This is a second interface of the same object, not a copy, so the content type set through
    // the first one must be visible here.
    ASSERT_EQ(cms.Query(info.Get(), QMK_IID_ICMSContentInfo), QMK_OK);
    char oid[kIdentifierTextSize] = {};
    int32_t size = sizeof oid;
    ASSERT_EQ(cms->GetContentType(oid, &size), QMK_OK);
    EXPECT_STREQ(oid, kOidCmsData);
}

// ---- UASimpleData -----------------------------------------------------------

TEST(UASimpleData, DataRoundTripsAndEmptyDataIsNoBuffer) {
    LiveObjectGuard live;
    Ref<IUASimpleData> data = Make<IUASimpleData>(QMK_CLSID_UASimpleData, QMK_IID_IUASimpleData);
    ByteBuffer empty{0, nullptr};
    ASSERT_EQ(data->SetData(&empty), QMK_OK);
    // Both fields start with junk, so GetData must write the length 0 and the null pointer itself.
    // With null data there is nothing to free, and the variable can be used again below.
    ByteBuffer out{7, reinterpret_cast<uint8_t*>(1)};
    ASSERT_EQ(data->GetData(&out), QMK_OK);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(ToHex(Encoded(*data.Get())), "0400");

    const std::vector<uint8_t> five = {1, 2, 3, 4, 5};
    ByteBuffer in = In(five);
    ASSERT_EQ(data->SetData(&in), QMK_OK);
    const std::vector<uint8_t> der = Encoded(*data.Get());
    EXPECT_EQ(ToHex(der), "04050102030405");

    Ref<IUASimpleData> again = Make<IUASimpleData>(QMK_CLSID_UASimpleData, QMK_IID_IUASimpleData);
    ByteBuffer encoded = In(der);
    ASSERT_EQ(again->Decode(&encoded), QMK_OK);
    ASSERT_EQ(again->GetData(&out), QMK_OK);
    EXPECT_EQ(Take(&out), five);
    // Another universal type is not id-data.
    const std::vector<uint8_t> integer = {0x02, 0x01, 0x05};
    ByteBuffer wrong = In(integer);
    // A refused decoding must leave the earlier value alone, which the following GetData proves by
    // returning the five bytes again.
    EXPECT_EQ(again->Decode(&wrong), QMK_E_ENCODING);
    ASSERT_EQ(again->GetData(&out), QMK_OK);
    EXPECT_EQ(Take(&out), five);
    EXPECT_EQ(again->SetData(nullptr), QMK_E_INVALIDARG);
}

// ---- UAGenericData ----------------------------------------------------------

struct HeaderRow {
    const char* hex;
    // The fields after rc are compared only when rc is QMK_OK, so the zeros in refused rows say
    // nothing about the outputs.
    uint32_t rc;
    // The tag class is kept as the two top bits in place, 0x00, 0x40, 0x80 or 0xC0, and not
    // shifted down to 0 to 3.
    int32_t headerLength, tagNumber, tagClass, constructed;
    uint32_t contentLength;
};

// Runs header bytes through one object. In 30 82 01 00 the tag byte gives 16 and constructed, 82
// announces two length octets, the header is 4 bytes and the length 0x0100 is 256. Four length
// octets are the limit: five are refused even where the value, 255, would fit.
TEST(UAGenericData, ParseHeaderReadsShortAndLongForms) {
    const HeaderRow rows[] = {
        {"30820100", QMK_OK, 4, 16, 0x00, 1, 256},
        {"3080", QMK_E_HEADER, 0, 0, 0, 0, 0},  // indefinite
        {"a305", QMK_OK, 2, 3, 0x80, 1, 5},     // content need not follow
        {"0403616263", QMK_OK, 2, 4, 0x00, 0, 3},
        {"5f", QMK_E_HEADER, 0, 0, 0, 0, 0},          // one byte
        {"", QMK_E_HEADER, 0, 0, 0, 0, 0},            // nothing
        {"1f8101", QMK_OK, 3, 31, 0x00, 0, 1},  // high tag form not read further
        {"ff7f", QMK_OK, 2, 31, 0xC0, 1, 0x7F},       // private class
        {"4184ffffffff", QMK_OK, 6, 1, 0x40, 0, 0xFFFFFFFFu},
        {"048500000000ff", QMK_E_HEADER, 0, 0, 0, 0, 0},  // five length octets
        {"048201", QMK_E_HEADER, 0, 0, 0, 0, 0},          // length octets cut short
    };
    LiveObjectGuard live;
    Ref<IUAGenericData> generic =
        Make<IUAGenericData>(QMK_CLSID_UAGenericData, QMK_IID_IUAGenericData);
    for (const HeaderRow& row : rows) {
        const std::vector<uint8_t> bytes = FromHex(row.hex);
        ByteBuffer in = In(bytes);
        int32_t headerLength = 0, tagNumber = 0, tagClass = 0, constructed = 0;
        uint32_t contentLength = 0;
        EXPECT_EQ(generic->ParseHeader(&in, &headerLength, &tagNumber, &tagClass, &constructed,
                                       &contentLength),
                  row.rc)
            << row.hex;
        if (row.rc != QMK_OK) continue;
        EXPECT_EQ(headerLength, row.headerLength) << row.hex;
        EXPECT_EQ(tagNumber, row.tagNumber) << row.hex;
        EXPECT_EQ(tagClass, row.tagClass) << row.hex;
        EXPECT_EQ(constructed, row.constructed) << row.hex;
        EXPECT_EQ(contentLength, row.contentLength) << row.hex;
        // Every output may be left out.
        EXPECT_EQ(generic->ParseHeader(&in, nullptr, nullptr, nullptr, nullptr, nullptr), QMK_OK);
    }
    // A null buffer pointer is a wrong argument, whereas the empty row above, a valid buffer of
    // length 0, is reported as a bad header.
    EXPECT_EQ(generic->ParseHeader(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              QMK_E_INVALIDARG);
}

// The element a5 81 03 02 01 05 spells its length 3 as 81 03, where DER would write just 03.
// Getting the same six bytes back shows that the header is stored and not rebuilt.
TEST(UAGenericData, KeepsAnyElementVerbatim) {
    LiveObjectGuard live;
    Ref<IASN1TypeEx> generic = Make<IASN1TypeEx>(QMK_CLSID_UAGenericData, QMK_IID_IASN1TypeEx);
    // A long-form length and a context tag stay as they came.
    const std::vector<uint8_t> element = FromHex("a58103020105");
    uint32_t consumed = 0;
    ASSERT_EQ(generic->Decode(element.data(), static_cast<uint32_t>(element.size()), &consumed),
              QMK_OK);
    EXPECT_EQ(consumed, element.size());
    std::vector<uint8_t> out(16);
    uint32_t length = static_cast<uint32_t>(out.size());
    ASSERT_EQ(generic->Encode(out.data(), &length), QMK_OK);
    out.resize(length);
    EXPECT_EQ(out, element);
}

// ---- UAIssuerAndSerial ------------------------------------------------------

struct SerialRow {
    // Forty hex digits, most significant byte first.
    const char* serial20;  // the 20 bytes given to SetSerial
    const char* integer;   // the INTEGER written
};

// Leading zero bytes are dropped, and one is put back where the top bit is set so that the number
// stays positive: 80 becomes 02 02 00 80. A serial of zeros keeps one byte, and the FF row grows
// to 21 bytes, length 0x15.
TEST(UAIssuerAndSerial, SerialIsAPositiveIntegerFromTwentyBytes) {
    const SerialRow rows[] = {
        {"000000000000000000000000000000000000007F", "02017F"},
        {"0000000000000000000000000000000000000080", "02020080"},
        {"0000000000000000000000000000000000000000", "020100"},
        {"FF0000000000000000000000000000000000FF01", "021500FF0000000000000000000000000000000000FF01"},
    };
    LiveObjectGuard live;
    for (const SerialRow& row : rows) {
        Ref<IUAIssuerAndSerial> ias =
            Make<IUAIssuerAndSerial>(QMK_CLSID_UAIssuerAndSerial, QMK_IID_IUAIssuerAndSerial);
        ASSERT_EQ(ias->SetIssuerText(u"CN=T"), QMK_OK);
        const std::vector<uint8_t> serial = FromHex(row.serial20);
        ASSERT_EQ(ias->SetSerial(serial.data()), QMK_OK);
        Ref<IASN1Type> value;
        ASSERT_EQ(value.Query(ias.Get(), QMK_IID_IASN1Type), QMK_OK);
        std::vector<uint8_t> der(128);
        uint32_t length = static_cast<uint32_t>(der.size());
        ASSERT_EQ(value->Encode(der.data(), &length), QMK_OK);
        der.resize(length);
        const auto integer = ElementAtPath(der, {1});
        ASSERT_TRUE(integer);
        EXPECT_EQ(ToHex(integer->Whole(der)), row.integer) << row.serial20;
        uint8_t back[20];
        // The fill makes sure that GetSerial writes all 20 bytes, including the leading zeros that
        // the INTEGER does not carry.
        std::memset(back, 0xAA, sizeof back);
        ASSERT_EQ(ias->GetSerial(back), QMK_OK);
        EXPECT_EQ(ToHex(back, sizeof back), row.serial20);
    }
}

TEST(UAIssuerAndSerial, SampleSignerIdentifierReadsAsOpensslShowsIt) {
    QMK_REQUIRE_SHARED(kMessage);
    const std::vector<uint8_t> der = Sample();
    // Child 4 of the SignedData is the signer infos, because the sample has one optional field
    // before them. Child 0 is the first signer, and its child 1 is the signer identifier.
    const auto sid = ElementAtPath(der, {1, 0, 4, 0, 1});
    ASSERT_TRUE(sid);
    const std::vector<uint8_t> bytes = sid->Whole(der);
    LiveObjectGuard live;
    Ref<IUAIssuerAndSerial> ias =
        Make<IUAIssuerAndSerial>(QMK_CLSID_UAIssuerAndSerial, QMK_IID_IUAIssuerAndSerial);
    Ref<IASN1Type> value;
    ASSERT_EQ(value.Query(ias.Get(), QMK_IID_IASN1Type), QMK_OK);
    uint32_t consumed = 0;
    ASSERT_EQ(value->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &consumed), QMK_OK);
    uint8_t serial[20] = {};
    ASSERT_EQ(ias->GetSerial(serial), QMK_OK);
    // serialNumber: 1595207680
    EXPECT_EQ(ToHex(serial, sizeof serial), "000000000000000000000000000000005F14F000");
    uint32_t size = 0;
    // With a null buffer the call only reports the size, and that value is then passed in with the
    // real buffer.
    ASSERT_EQ(ias->GetIssuerText(nullptr, &size), QMK_OK);
    std::vector<qmk_wchar_t> text(frame::kTextBufferUnits);
    ASSERT_EQ(ias->GetIssuerText(text.data(), &size), QMK_OK);
    const std::u16string issuer(reinterpret_cast<const char16_t*>(text.data()));
    EXPECT_NE(issuer.find(u"O=Very Much CA"), std::u16string::npos);
    EXPECT_NE(issuer.find(u"L=Wakanda"), std::u16string::npos);
    std::vector<uint8_t> out(bytes.size());
    uint32_t length = static_cast<uint32_t>(out.size());
    ASSERT_EQ(value->Encode(out.data(), &length), QMK_OK);
    EXPECT_EQ(out, bytes);
}

// The 21 bytes start with 01, so unlike a sign byte of 00 the first one cannot be dropped to reach
// 20. Decoding accepts such a serial; the refusal comes from GetSerial, which leaves the caller's
// buffer as it was.
TEST(UAIssuerAndSerial, SerialOfMoreThanTwentyBytesGivesTwo) {
    // SEQUENCE { Name {}, INTEGER of 21 bytes }
    const std::vector<uint8_t> der =
        FromHex("3019" "3000" "0215" "01000000000000000000000000000000000000ff01");
    LiveObjectGuard live;
    Ref<IUAIssuerAndSerial> ias =
        Make<IUAIssuerAndSerial>(QMK_CLSID_UAIssuerAndSerial, QMK_IID_IUAIssuerAndSerial);
    Ref<IASN1Type> value;
    ASSERT_EQ(value.Query(ias.Get(), QMK_IID_IASN1Type), QMK_OK);
    uint32_t consumed = 0;
    ASSERT_EQ(value->Decode(der.data(), static_cast<uint32_t>(der.size()), &consumed), QMK_OK);
    uint8_t serial[20];
    std::memset(serial, 0xAA, sizeof serial);
    EXPECT_EQ(ias->GetSerial(serial), QMK_E_INVALIDARG);
    EXPECT_EQ(serial[0], 0xAA);
    EXPECT_EQ(ias->GetSerial(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(ias->SetSerial(nullptr), QMK_E_INVALIDARG);
}

}  // namespace
}  // namespace qmk::test
