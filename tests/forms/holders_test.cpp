// The encodable holder, the CMP message holder and the request-type
// identifier, created by class id as a host does.
#include <gtest/gtest.h>

#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "qmk/ids.h"
#include "qmk/national_crl.h"
#include "qmk/national_forms.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"
#include "structures/crl_test_util.h"

namespace qmk::test {
namespace {

// The interface id must be the one that belongs to `I`: the pointer travels through `void**`, so
// the compiler can't notice a mismatch.
template <class I>
Ref<I> Create(int32_t classId, int32_t iid) {
    Ref<I> out;
    EXPECT_EQ(frame::CreateObject(classId, iid, static_cast<void**>(out.Out())), QMK_OK);
    return out;
}

std::vector<uint8_t> Sample(const std::string& name) {
    // An unreadable sample gives an empty vector instead of a failure, so tests that use one name
    // it in QMK_REQUIRE_SHARED first.
    auto bytes = ReadFile(SharedPath("samples/" + name));
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// The reference count of `object` as its next AddRef reports it.
uint32_t CountOf(IQmkInterface* object) {
    // AddRef returns the count with the new reference included, hence the minus one, and Release
    // restores it. The caller's own Ref is part of the result, so a fresh object held by one Ref
    // gives 1.
    const uint32_t count = object->AddRef() - 1;
    object->Release();
    return count;
}

TEST(UATypeEncodable, EncodesAndDecodesWhatItHolds) {
    QMK_REQUIRE_SHARED("samples/SELF_SIGNED1.cer");
    QMK_REQUIRE_SHARED("samples/SELF_SIGNED_ENC1.cer");
    // The guard stands outside the inner block, so each Ref declared in the block is gone before
    // the guard's destructor runs.
    LiveObjectGuard live;
    {
        auto holder = Create<IUATypeEncodable>(QMK_CLSID_UATypeEncodable, QMK_IID_IUATypeEncodable);
        ASSERT_TRUE(holder);
        // The holder only passes work on to the object it holds and doesn't present itself as an
        // ASN.1 type.
        ExpectNoInterfaces(holder.Get(), {QMK_IID_IASN1Type, QMK_IID_IUAType});
        ByteBuffer out{0, nullptr};
        // With nothing held, both directions answer that there is no value. The empty input of the
        // Decode call doesn't change that answer.
        EXPECT_EQ(holder->Encode(&out), QMK_E_NOVALUE);
        ByteBuffer none{0, nullptr};
        EXPECT_EQ(holder->Decode(&none), QMK_E_NOVALUE);

        const std::vector<uint8_t> first = Sample("SELF_SIGNED1.cer");
        const std::vector<uint8_t> second = Sample("SELF_SIGNED_ENC1.cer");
        auto certificate = Create<IQmkInterface>(QMK_CLSID_UACertificate, QMK_IID_IASN1Type);
        holder->SetObject(certificate.Get());
        // Taken after SetObject, so it counts the test's Ref and the holder's reference. The
        // checks below are relative to it.
        const uint32_t held = CountOf(certificate.Get());
        // Holding it again keeps exactly one reference for the holder.
        holder->SetObject(certificate.Get());
        EXPECT_EQ(CountOf(certificate.Get()), held);

        // ByteBuffer has a non-const data pointer, hence the cast; here the buffer only carries
        // input.
        ByteBuffer in{static_cast<uint32_t>(first.size()), const_cast<uint8_t*>(first.data())};
        ASSERT_EQ(holder->Decode(&in), QMK_OK);
        ASSERT_EQ(holder->Encode(&out), QMK_OK);
        EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.length), first);
        // Encode allocated this memory and the caller owns it, so it must be freed before `out` is
        // used again.
        frame::FreeBuffer(&out);
        ByteBuffer other{static_cast<uint32_t>(second.size()),
                         const_cast<uint8_t*>(second.data())};
        // A second Decode overwrites the value of the same held object. The test sees this through
        // its own pointer to the certificate, not through the holder.
        ASSERT_EQ(holder->Decode(&other), QMK_OK);
        uint32_t length = 0;
        // The object was created under QMK_IID_IASN1Type, so the stored address already is that
        // interface. The way through `void*` reuses it without a query, which would add a
        // reference.
        auto* type = static_cast<IASN1Type*>(static_cast<void*>(certificate.Get()));
        ASSERT_EQ(type->Encode(nullptr, &length), QMK_OK);
        EXPECT_EQ(length, second.size()) << "the held certificate changed";

        // Releasing the holder releases the held object once.
        holder.Reset();
        // Down by exactly one: the holder took a single reference even though the object was set
        // twice.
        EXPECT_EQ(CountOf(certificate.Get()), held - 1);
    }
}

TEST(UATypeEncodable, RoundTripsCrlAndSignedMessage) {
    QMK_REQUIRE_SHARED("samples/message.p7");
    LiveObjectGuard live;
    {
        const std::vector<uint8_t> message = Sample("message.p7");
        auto signedData = Create<IQmkInterface>(QMK_CLSID_UAContentInfo, QMK_IID_IASN1Type);
        auto holder = Create<IUATypeEncodable>(QMK_CLSID_UATypeEncodable, QMK_IID_IUATypeEncodable);
        holder->SetObject(signedData.Get());
        ByteBuffer in{static_cast<uint32_t>(message.size()), const_cast<uint8_t*>(message.data())};
        ASSERT_EQ(holder->Decode(&in), QMK_OK);
        ByteBuffer out{0, nullptr};
        ASSERT_EQ(holder->Encode(&out), QMK_OK);
        // The whole message must come back byte for byte, not merely decode to equal values.
        EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.length), message);
        frame::FreeBuffer(&out);

        // A CRL openssl writes comes back as it went in.
        OpensslCrl made;
        ASSERT_TRUE(MakeOpensslCrl("holder_crl", CaKey::kEc, true, kCrlIndex, &made));
        const std::vector<uint8_t>& crlDer = made.der;
        auto read = Create<IUACRL>(QMK_CLSID_UACRL, QMK_IID_IUACRL);
        // The CRL takes the place of the signed message in the same holder. It is handed over
        // through its IUACRL pointer rather than as an IASN1Type, and decoding still has to work.
        holder->SetObject(read.Get());
        ByteBuffer crlIn{static_cast<uint32_t>(crlDer.size()),
                         const_cast<uint8_t*>(crlDer.data())};
        ASSERT_EQ(holder->Decode(&crlIn), QMK_OK);
        ASSERT_EQ(holder->Encode(&out), QMK_OK);
        EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.length), crlDer);
        frame::FreeBuffer(&out);
        // A null object empties the holder, which then answers as a new one does.
        holder->SetObject(nullptr);
        EXPECT_EQ(holder->Encode(&out), QMK_E_NOVALUE);
    }
}

TEST(UACMPMessage, KeepsOneObjectUnderItsKind) {
    LiveObjectGuard live;
    {
        auto type = Create<IASN1Type>(QMK_CLSID_UACMPMessage, QMK_IID_IASN1Type);
        ASSERT_TRUE(type);
        Ref<IUACMPMessage> holder;
        // `type` and `holder` are two interfaces of one object, each with its own reference, so
        // the object lives until both are reset.
        ASSERT_EQ(holder.Query(type.Get(), QMK_IID_IUACMPMessage), QMK_OK);
        int32_t kind = -1;
        void* got = nullptr;
        EXPECT_EQ(holder->GetKind(&kind), QMK_E_NOVALUE);
        EXPECT_EQ(holder->GetObject(&got), QMK_E_NOVALUE);
        // A failed GetObject must not leave a pointer that a caller might release.
        EXPECT_EQ(got, nullptr);

        // The value operations have nothing to work on.
        uint32_t length = 0;
        int32_t tag = 0;
        // The refusal doesn't depend on the arguments: Decode gets only nulls and still answers
        // that it is not supported, not that an argument is invalid.
        EXPECT_EQ(type->Encode(nullptr, &length), QMK_E_NOTSUPPORTED);
        EXPECT_EQ(type->Decode(nullptr, 0, nullptr), QMK_E_NOTSUPPORTED);
        EXPECT_EQ(type->GetTag(&tag), QMK_E_NOTSUPPORTED);
        EXPECT_EQ(type->SetTag(0x80), QMK_E_NOTSUPPORTED);
        EXPECT_EQ(type->ResetTag(), QMK_E_NOTSUPPORTED);
        ExpectCloneRefused(type.Get(), QMK_IID_IASN1Type, QMK_E_NOTSUPPORTED);
        ExpectSameInterface(type.Get(), QMK_IID_IASN1Type);
        ExpectSameInterface(holder.Get(), QMK_IID_IUACMPMessage);

        auto a = Create<IQmkInterface>(QMK_CLSID_UACertificate, QMK_IID_IASN1Type);
        auto b = Create<IQmkInterface>(QMK_CLSID_UACRL, QMK_IID_IASN1Type);
        // The baseline before the object is held. Each later check compares with it, so the number
        // of references the test itself has doesn't matter.
        const uint32_t aCount = CountOf(a.Get());
        ASSERT_EQ(holder->SetObjectKind2(a.Get()), QMK_OK);
        EXPECT_EQ(CountOf(a.Get()), aCount + 1);
        // Setting the held object again keeps it alive and held once.
        ASSERT_EQ(holder->SetObjectKind1(a.Get()), QMK_OK);
        EXPECT_EQ(CountOf(a.Get()), aCount + 1);
        ASSERT_EQ(holder->GetKind(&kind), QMK_OK);
        EXPECT_EQ(kind, 1);

        // The kinds share one slot: storing `b` under kind 0 lets go of `a`, whose count returns
        // to the baseline.
        ASSERT_EQ(holder->SetObjectKind0(b.Get()), QMK_OK);
        EXPECT_EQ(CountOf(a.Get()), aCount);
        ASSERT_EQ(holder->GetKind(&kind), QMK_OK);
        EXPECT_EQ(kind, 0);
        ASSERT_EQ(holder->GetObject(&got), QMK_OK);
        EXPECT_EQ(got, static_cast<void*>(b.Get()));
        // GetObject hands out a reference that the caller owns. Without this Release the object
        // would outlive the test block.
        static_cast<IQmkInterface*>(got)->Release();

        // A null object empties the holder.
        ASSERT_EQ(holder->SetObjectKind2(nullptr), QMK_OK);
        EXPECT_EQ(holder->GetKind(&kind), QMK_E_NOVALUE);
        ASSERT_EQ(holder->SetObjectKind2(b.Get()), QMK_OK);
        // Includes the holder's reference, so once both interfaces are reset the count must be one
        // lower.
        const uint32_t bCount = CountOf(b.Get());
        holder.Reset();
        type.Reset();
        EXPECT_EQ(CountOf(b.Get()), bCount - 1);
    }
}

TEST(UACertReqType, IsAnObjectIdentifierBehindANationalInterface) {
    LiveObjectGuard live;
    {
        auto type = Create<IASN1Type>(QMK_CLSID_UACertReqType, QMK_IID_IASN1Type);
        ASSERT_TRUE(type);
        Ref<IUACertReqType> value;
        ASSERT_EQ(value.Query(type.Get(), QMK_IID_IUACertReqType), QMK_OK);
        char text[64];
        int32_t size = sizeof text;
        // A new object has no value, and the refused text that follows must not be taken for one
        // either.
        EXPECT_EQ(value->GetValue(text, &size), QMK_E_NOVALUE);
        EXPECT_EQ(value->SetValue("not an oid"), QMK_E_INVALIDARG);
        ASSERT_EQ(value->SetValue("1.2.804.2.1.1.1.1.3.1.1"), QMK_OK);
        // The size goes in as the room available and may be changed by a call, so it is set again
        // before the next one.
        size = sizeof text;
        ASSERT_EQ(value->GetValue(text, &size), QMK_OK);
        EXPECT_STREQ(text, "1.2.804.2.1.1.1.1.3.1.1");
        // The first two numbers share a byte, 1 * 40 + 2 = 0x2A, and 804 needs two, 86 24, because
        // each byte carries seven bits. The remaining eight take one byte each, which makes 0x0B.
        EXPECT_EQ(EncodeHex(type.Get()), "060B2A86240201010101030101");

        // The value is encoded as a plain object identifier, yet neither pointer gives access to
        // the general interface for one.
        ExpectNoInterfaces(value.Get(), {QMK_IID_IASN1ObjectIdentifier});
        ExpectNoInterfaces(type.Get(), {QMK_IID_IASN1ObjectIdentifier});
        ExpectSameInterface(value.Get(), QMK_IID_IQmkInterface);
        ExpectCloneRefused(type.Get(), QMK_IID_IASN1Type, QMK_E_NOTSUPPORTED);

        Ref<IASN1Type> read;
        ASSERT_EQ(frame::CreateObject(QMK_CLSID_UACertReqType, QMK_IID_IASN1Type,
                                      static_cast<void**>(read.Out())),
                  QMK_OK);
        ASSERT_EQ(DecodeAllHex(read.Get(), "060B2A86240201010101030101"), QMK_OK);
        QmkCreateFunction create = nullptr;
        ASSERT_EQ(read->GetFactory(&create), QMK_OK);
        Ref<IASN1Type> again;
        ASSERT_EQ(frame::CreateObject(QMK_CLSID_UACertReqType, QMK_IID_IASN1Type,
                                      static_cast<void**>(again.Out())),
                  QMK_OK);
        QmkCreateFunction expected = nullptr;
        ASSERT_EQ(again->GetFactory(&expected), QMK_OK);
        // One object holds a decoded value and the other is empty, yet both return the same
        // function, so the factory belongs to the class and not to the instance.
        EXPECT_EQ(create, expected);
    }
}

}  // namespace
}  // namespace qmk::test
