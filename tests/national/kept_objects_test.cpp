// Objects that keep a value beside their members and write it into one of
// them when encoded (the OCSP response's basic response, written into its
// response octets; a PFX's AuthenticatedSafe, written into its authSafe
// octets): alone, as a member of a SEQUENCE and as an element of a
// SEQUENCE OF, decoded from bytes that are not the shortest DER, they write
// back what they came as, and a change through the kept value (a slot of
// the object, or an object a host holds) is in the next encoding of
// whatever holds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "frame/ref.h"
#include "national/keystore/pfx.h"
#include "national/keystore/pfx_bags.h"
#include "national/ocsp/basic_response.h"
#include "national/ocsp/response.h"
#include "structures/cms/content_info.h"
#include "structures/oids.h"
#include "structures/pkcs/pfx.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using Bytes = std::vector<uint8_t>;

template <class T, class I>
Ref<I> New(int32_t iid) {
    void* out = nullptr;
    EXPECT_EQ(CreateFromFactory(asn1::FactoryOf<T>(), iid, &out), QMK_OK);
    return Ref<I>(static_cast<I*>(out));
}

// A failed query is recorded with EXPECT, which does not leave the function, so the Ref is
// returned either way and the caller goes on with it.
template <class I>
Ref<I> As(IQmkInterface* object, int32_t iid) {
    Ref<I> out;
    EXPECT_EQ(out.Query(object, iid), QMK_OK);
    return out;
}

Ref<IASN1Type> TypeOf(IQmkInterface* object) {
    return As<IASN1Type>(object, QMK_IID_IASN1Type);
}

// `der` with the element at `path` written with two length octets (the
// elements around it get their shortest lengths again).
Bytes LongForm(const Bytes& der, std::vector<int> path) {
    // Each number in `path` picks a child by position, counted from 0, inside the element reached
    // so far; an empty path picks the outermost element. The content of an OCTET STRING can be
    // entered in the same way, because the walk looks only at offsets and not at tags.
    std::optional<test::Element> at = test::ElementAt(der, 0);
    for (int index : path) {
        // An empty result means that the path led to no element. The test asserts that the bytes
        // of a row are not empty before it uses them.
        if (!at) return {};
        size_t offset = at->offset + at->header;
        const size_t end = at->End();
        // Siblings have to be read in order, since each one's end is the next one's start. For
        // index 1 the first child is read, `offset` moves to its end, and the second read leaves
        // `at` on the wanted child. `end` keeps the walk inside the parent.
        for (int i = 0; i <= index; ++i) {
            at = test::ElementAt(der, offset, end);
            if (!at) return {};
            offset = at->End();
        }
    }
    if (!at) return {};
    const Bytes whole = test::WithLengthOctets(at->tag, at->Content(der), 2);
    return test::ReplaceElement(der, path, whole);
}

// ---- The OCSP response: its basic response ------------------------------------

const SYSTEMTIME kFirstDay{2025, 6, 0, 1, 10, 0, 0, 0};
// The third SYSTEMTIME field is the day of the week, 0 for Sunday, which both dates are; the
// fourth is the day of the month. ResponseProduced therefore goes from "day 1" to "day 8".
const SYSTEMTIME kSecondDay{2025, 6, 0, 8, 10, 0, 0, 0};

// Builds the response through its interfaces, with the two values that the OCSP rows later change:
// the responder key hash and the production time. Both are set on the basic response before it is
// handed to the outer response.
Bytes ResponseBytes() {
    Ref<IUAOCSPResponseEC> response(
        New<UAOCSPResponse, IUAOCSPResponseEC>(QMK_IID_IUAOCSPResponseEC));
    Ref<IUAOCSPBasicResp> basic(New<UAOCSPBasicResp, IUAOCSPBasicResp>(QMK_IID_IUAOCSPBasicResp));
    uint8_t key[QMK_OCSP_HASH20_BYTES];
    // ResponseSetHeldKeyHash later writes 0x33 over the same length, so the two states differ in
    // each byte of the hash.
    std::memset(key, 0x11, sizeof key);
    EXPECT_EQ(basic->SetResponderKeyHash20(key), QMK_OK);
    EXPECT_EQ(basic->SetSignatureAlgorithm(kOidSha256WithRsa), QMK_OK);
    EXPECT_EQ(basic->SetProducedAt(&kFirstDay), QMK_OK);
    EXPECT_EQ(response->SetBasicResponse(basic.Get()), QMK_OK);
    // The basic response (inside the response octets) and the response
    // itself with long-form lengths: only bytes kept as they came give them.
    const Bytes der = test::EncodeBytes(TypeOf(response.Get()).Get());
    // Path {1, 0, 1, 0} goes to the [0] element after the status, its SEQUENCE, the response OCTET
    // STRING and the basic response inside it. The inner element must be rewritten first:
    // replacing it gives the elements around it their shortest lengths again, which would undo a
    // long form already put on the outermost one.
    return LongForm(LongForm(der, {1, 0, 1, 0}), {});
}

// Value and error code both become text, so the test can compare the states of any row as strings
// and a failure shows which code came back.
std::string ResponseProduced(IQmkInterface* object) {
    SYSTEMTIME at{};
    uint32_t rc = As<IUAOCSPResponseEC>(object, QMK_IID_IUAOCSPResponseEC)->GetProducedAt(&at);
    return rc != QMK_OK ? "error " + std::to_string(rc) : "day " + std::to_string(at.wDay);
}

// The time belongs to the basic response, but the setter is called on the outer response, so this
// covers the path where the object passes a change on to its kept value.
uint32_t ResponseSetProduced(IQmkInterface* object) {
    return As<IUAOCSPResponseEC>(object, QMK_IID_IUAOCSPResponseEC)->SetProducedAt(&kSecondDay);
}

// The buffer has QMK_OCSP_HASH64_BYTES bytes, but only the first QMK_OCSP_HASH20_BYTES go into the
// text.
std::string ResponseKeyHash(IQmkInterface* object) {
    uint8_t read[QMK_OCSP_HASH64_BYTES] = {};
    uint32_t rc =
        As<IUAOCSPResponseEC>(object, QMK_IID_IUAOCSPResponseEC)->GetResponderKeyHash20(read);
    return rc != QMK_OK ? "error " + std::to_string(rc) : test::ToHex(read, QMK_OCSP_HASH20_BYTES);
}

// Through the responder id the host holds, not through the response.
uint32_t ResponseSetHeldKeyHash(IQmkInterface* object) {
    Ref<IQmkInterface> responder;
    uint32_t rc = As<IUAOCSPResponseEC>(object, QMK_IID_IUAOCSPResponseEC)
                      ->GetResponderID(responder.Out());
    if (rc != QMK_OK) return rc;
    uint8_t changed[QMK_OCSP_HASH20_BYTES];
    std::memset(changed, 0x33, sizeof changed);
    // The response gets no call after GetResponderID, so it can learn of the new hash only from
    // the object itself when it is next encoded.
    return As<IASN1OctetString>(responder.Get(), QMK_IID_IASN1OctetString)
        ->SetValue(changed, sizeof changed);
}

// ---- The PFX: its AuthenticatedSafe -------------------------------------------

Ref<ICMSContentInfo> ContentInfo(const char* type) {
    Ref<ICMSContentInfo> info(
        New<structures::CMSContentInfo, ICMSContentInfo>(QMK_IID_ICMSContentInfo));
    EXPECT_EQ(info->SetContentType(type), QMK_OK);
    // The content is an OCTET STRING with no value set; the PFX rows tell entries apart by content
    // type alone.
    Ref<asn1::ASN1OctetString> octets(new asn1::ASN1OctetString());
    EXPECT_EQ(info->SetContentFromType(static_cast<IASN1TypeEx*>(octets.Get())), QMK_OK);
    return info;
}

// The file starts with one entry of type 1.2.3, so PfxTypes reads "1.2.3;". PfxAdd appends 1.2.5,
// and PfxSetHeldType turns the first entry into 1.2.4.
Bytes PfxBytes() {
    Ref<IPKCS12PFX> pfx(New<structures::PKCS12PFX, IPKCS12PFX>(QMK_IID_IPKCS12PFX));
    EXPECT_EQ(pfx->SetAuthSafeContentType(kOidCmsData), QMK_OK);
    EXPECT_EQ(pfx->AddContentInfo(ContentInfo("1.2.3").Get()), QMK_OK);
    const Bytes der = test::EncodeBytes(TypeOf(pfx.Get()).Get());
    // The AuthenticatedSafe inside the authSafe octets, and the PFX itself.
    return LongForm(LongForm(der, {1, 1, 0, 0}), {});
}

Ref<IPKCS12PFX> PfxOf(IQmkInterface* object) {
    return As<IPKCS12PFX>(object, QMK_IID_IPKCS12PFX);
}

// Each entry adds its type and a semicolon. An entry that fails adds its error code in the same
// place and the loop goes on, so the text still shows how many entries there are.
std::string PfxTypes(IQmkInterface* object) {
    Ref<IPKCS12PFX> pfx = PfxOf(object);
    int32_t count = 0;
    uint32_t rc = pfx->GetContentInfoCount(&count);
    if (rc != QMK_OK) return "error " + std::to_string(rc);
    std::string types;
    for (int32_t i = 0; i < count; ++i) {
        Ref<ICMSContentInfo> info;
        char oid[64];
        // GetContentType takes the size by address, so it is set again for each entry; every call
        // then starts from the full 64 bytes.
        int32_t size = sizeof oid;
        rc = pfx->GetContentInfo(i, info.Out());
        if (rc == QMK_OK) rc = info->GetContentType(oid, &size);
        types += rc == QMK_OK ? std::string(oid) + ";" : "error " + std::to_string(rc) + ";";
    }
    return types;
}

uint32_t PfxAdd(IQmkInterface* object) {
    return PfxOf(object)->AddContentInfo(ContentInfo("1.2.5").Get());
}

// Through the ContentInfo the host holds, not through the PFX.
uint32_t PfxSetHeldType(IQmkInterface* object) {
    Ref<ICMSContentInfo> info;
    uint32_t rc = PfxOf(object)->GetContentInfo(0, info.Out());
    return rc != QMK_OK ? rc : info->SetContentType("1.2.4");
}

// The safe is added through IUAPFX while PfxTypes reads through IPKCS12PFX, so this row needs one
// object that answers to both interfaces.
uint32_t NationalPfxAddSafe(IQmkInterface* object) {
    Ref<IUASafeContents> safe(New<UASafeContents, IUASafeContents>(QMK_IID_IUASafeContents));
    return As<IUAPFX>(object, QMK_IID_IUAPFX)->AddDataSafe(safe.Get());
}

// ---- The table ---------------------------------------------------------------

struct KeptRow {
    const char* name;
    QmkCreateFunction create;
    int32_t iid;
    // Must give bytes that an object made by `create` can decode, with at least one length that is
    // not the shortest.
    Bytes (*bytes)();
    // Also called on a freshly decoded object, so it may depend only on what the encoding carries.
    std::string (*read)(IQmkInterface*);
    // Has to make `read` give a different text, or the test stops at its check that the two
    // differ.
    uint32_t (*change)(IQmkInterface*);
};

// The OCSP and PFX bytes each appear with a change made through the object and with one made
// through a part the host holds. The last row decodes the bytes written by structures::PKCS12PFX
// into a UAPFX.
const KeptRow kKeptRows[] = {
    {"OCSP response, forwarding setter", asn1::FactoryOf<UAOCSPResponse>(),
     QMK_IID_IUAOCSPResponseEC, ResponseBytes, ResponseProduced, ResponseSetProduced},
    {"OCSP response, responder id held", asn1::FactoryOf<UAOCSPResponse>(),
     QMK_IID_IUAOCSPResponseEC, ResponseBytes, ResponseKeyHash, ResponseSetHeldKeyHash},
    {"PFX, list slot", asn1::FactoryOf<structures::PKCS12PFX>(), QMK_IID_IPKCS12PFX, PfxBytes,
     PfxTypes, PfxAdd},
    {"PFX, ContentInfo held", asn1::FactoryOf<structures::PKCS12PFX>(), QMK_IID_IPKCS12PFX,
     PfxBytes, PfxTypes, PfxSetHeldType},
    {"national PFX, data safe added", asn1::FactoryOf<UAPFX>(), QMK_IID_IUAPFX, PfxBytes,
     PfxTypes, NationalPfxAddSafe},
};

enum class Holder { kAlone, kSequenceMember, kListElement };

const char* HolderName(Holder holder) {
    switch (holder) {
        case Holder::kAlone: return "alone";
        case Holder::kSequenceMember: return "SEQUENCE member";
        case Holder::kListElement: return "SEQUENCE OF element";
    }
    return "";
}

// The pointer is made for row.iid but used as an IQmkInterface, so a row's interface has to begin
// with the slots of that base.
Ref<IQmkInterface> NewObject(const KeptRow& row) {
    void* out = nullptr;
    EXPECT_EQ(CreateFromFactory(row.create, row.iid, &out), QMK_OK);
    return Ref<IQmkInterface>(static_cast<IQmkInterface*>(out));
}

// What an element of `der` (the object alone, or the first element inside
// the holder) reads as in a new object.
std::string ReadBack(const KeptRow& row, const Bytes& der, Holder holder) {
    // A failure to find or decode the element comes back as text, which then differs from the
    // expected reading and shows the reason in the comparison.
    Bytes element = der;
    if (holder != Holder::kAlone) {
        std::optional<test::Element> first = test::ElementAtPath(der, {0});
        if (!first) return "no element";
        element = first->Whole(der);
    }
    // A new object shares nothing with the changed one, so a value read here can only have come
    // through the encoded bytes.
    Ref<IQmkInterface> fresh = NewObject(row);
    uint32_t rc = test::DecodeAll(TypeOf(fresh.Get()).Get(), element);
    return rc != QMK_OK ? "decode " + std::to_string(rc) : row.read(fresh.Get());
}

TEST(KeptObjects, WriteBackAndChangesReachWhatHoldsThem) {
    // Declared before the Refs, so it is destroyed after they have released their objects.
    test::LiveObjectGuard live;
    for (const KeptRow& row : kKeptRows) {
        const Bytes object = row.bytes();
        ASSERT_FALSE(object.empty()) << row.name;
        for (Holder holder : {Holder::kAlone, Holder::kSequenceMember, Holder::kListElement}) {
            SCOPED_TRACE(std::string(row.name) + ", " + HolderName(holder));
            // `held` is the object that is read and changed; `top` is what gets decoded and
            // encoded. They are the same object only when it stands alone.
            Ref<IQmkInterface> held;
            Ref<IASN1Type> top;
            Bytes input = object;
            Ref<asn1::ASN1Sequence> sequence;
            Ref<asn1::ASN1SequenceOf> list;
            Ref<asn1::ASN1Integer> last;
            switch (holder) {
                case Holder::kAlone:
                    held = NewObject(row);
                    top = TypeOf(held.Get());
                    break;
                case Holder::kSequenceMember: {
                    held = NewObject(row);
                    sequence.Reset(new asn1::ASN1Sequence());
                    last.Reset(test::NewInteger(3));
                    // The sequence is given the same object that `held` refers to, so decoding the
                    // sequence fills it and a later change through `held` has to show in the
                    // sequence.
                    ASSERT_EQ(sequence->AddMember(TypeOf(held.Get()).Get(), 0), QMK_OK);
                    ASSERT_EQ(sequence->AddMember(last.Get(), 0), QMK_OK);
                    top = TypeOf(static_cast<IASN1TypeEx*>(sequence.Get()));
                    Bytes content = object;
                    const Bytes three = test::FromHex("020103");
                    content.insert(content.end(), three.begin(), three.end());
                    input = test::WithLengthOctets(0x30, content, 0);
                    break;
                }
                case Holder::kListElement: {
                    list.Reset(new asn1::ASN1SequenceOf());
                    // The list makes its elements itself while decoding, through row.create, so
                    // `held` can be filled only after DecodeAll.
                    list->SetElementTypeOf(row.create, 0);
                    top = TypeOf(static_cast<IASN1TypeEx*>(list.Get()));
                    Bytes content = object;
                    // The object is put in twice: the first copy is changed, and the second shows
                    // that a neighbour is not touched.
                    content.insert(content.end(), object.begin(), object.end());
                    input = test::WithLengthOctets(0x30, content, 0);
                    break;
                }
            }
            ASSERT_EQ(test::DecodeAll(top.Get(), input), QMK_OK);
            if (holder == Holder::kListElement) {
                void* element = nullptr;
                ASSERT_EQ(list->GetElementAs(0, row.iid, &element), QMK_OK);
                held.Reset(static_cast<IQmkInterface*>(element));
            }
            // Reading comes before the first encoding, so the comparison below also shows that a
            // read does not disturb the bytes kept from decoding.
            const std::string before = row.read(held.Get());
            EXPECT_EQ(test::ToHex(test::EncodeBytes(top.Get())), test::ToHex(input))
                << "unchanged, written back";

            // The change goes through `held` and `top` is not told of it, so a holder that simply
            // repeated its decoded bytes would fail below.
            ASSERT_EQ(row.change(held.Get()), QMK_OK);
            const std::string after = row.read(held.Get());
            // Without this check, a change that had no effect would let the comparison of the
            // read-back value pass.
            ASSERT_NE(after, before);
            const Bytes changed = test::EncodeBytes(top.Get());
            // Values are compared here and not bytes, because the test makes no demand on the
            // length form of an object that has been changed.
            EXPECT_EQ(ReadBack(row, changed, holder), after);
            // Encoding again writes the same.
            EXPECT_EQ(test::ToHex(test::EncodeBytes(top.Get())), test::ToHex(changed));
            if (holder == Holder::kListElement) {
                // The element left alone still writes what it came as.
                std::optional<test::Element> second = test::ElementAtPath(changed, {1});
                ASSERT_TRUE(second.has_value());
                // The comparison takes in the header, so the long-form lengths must survive as
                // well as the content.
                EXPECT_EQ(test::ToHex(second->Whole(changed)), test::ToHex(object));
            }
        }
    }
}

}  // namespace
}  // namespace qmk::national
