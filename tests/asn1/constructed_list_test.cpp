// SEQUENCE OF and SET OF: element type identity, count bounds, decoding into
// used lists, SET OF sorting (checked against OpenSSL's DER writer), cloning
// and the interface tables.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "asn1/boolean.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence_of.h"
#include "asn1/set_of.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

// Elements come back as borrowed pointers: nothing here releases what ElementAt returns, unlike
// GetElement, whose result the tests release. An empty list gives an empty vector.
std::vector<int32_t> IntsOf(ASN1CollectionOf* list) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < list->ElementCount(); ++i) values.push_back(IntOf(list->ElementAt(i)));
    return values;
}

// A creation function whose objects report another identity (ASN1Null's).
IQmkInterface* CreateDisguisedNull() {
    return CreateInstance<ASN1Null>();
}

// One row of the bounds table: the limits to set, the bytes to decode and the code the decode must
// return. For a row that expects a failure, values is left empty and isn't compared.
struct DecodeCase {
    const char* name;
    // For both bounds, -1 stands for no limit, the same value the getters report after
    // ClearMinCount and ClearMaxCount.
    int32_t min;
    int32_t max;
    const char* input;
    uint32_t code;
    std::vector<int32_t> values;  // after a successful decode
};

// The bounds are inclusive: two elements pass with a maximum of 2 or a minimum of 2 and fail with
// a maximum of 1. In 3006020101020102 the six content bytes are two INTEGERs of three bytes each,
// 1 and 2. In the row that runs past the content, the second INTEGER claims two value bytes where
// none are left.
TEST(CollectionOf, DecodeWithBounds) {
    test::LiveObjectGuard live;
    const DecodeCase cases[] = {
        {"two elements", -1, -1, "3006020101020102", QMK_OK, {1, 2}},
        {"empty", -1, -1, "3000", QMK_OK, {}},
        {"maximum reached", -1, 1, "3006020101020102", QMK_E_SIZE, {}},
        {"maximum met", -1, 2, "3006020101020102", QMK_OK, {1, 2}},
        {"below minimum", 1, -1, "3000", QMK_E_SIZE, {}},
        {"minimum met", 2, -1, "3006020101020102", QMK_OK, {1, 2}},
        {"element of another type", -1, -1, "30060201010101FF", QMK_E_ENCODING, {}},
        {"element runs past content", -1, -1, "3005020101 0202", QMK_E_HEADER, {}},
        {"SET OF identifier", -1, -1, "3106020101020102", QMK_E_ENCODING, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list per row keeps the bounds and elements of one row from affecting the next.
        auto* list = new ASN1SequenceOf();
        list->SetElementType(FactoryOf<ASN1Integer>(), 0);
        list->SetMinCount(c.min);
        list->SetMaxCount(c.max);
        ASSERT_EQ(DecodeAllHex(list, c.input), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(IntsOf(list), c.values);
            EXPECT_EQ(EncodeHex(list), ToHex(FromHex(c.input)));
        }
        list->Release();
    }
}

// Bounds are enforced when the list is encoded as well as when it is decoded. AddElement itself
// takes a second element without regard to them, and too few and too many elements give the same
// error text.
TEST(CollectionOf, EncodeChecksBounds) {
    test::LiveObjectGuard live;
    auto* list = new ASN1SequenceOf();
    list->SetElementType(FactoryOf<ASN1Integer>(), 0);
    list->SetMinCount(1);
    EXPECT_EQ(EncodeHex(list), "error 260");
    auto* v = NewInteger(5);
    ASSERT_EQ(list->AddElement(v), QMK_OK);
    // The same object may stand in the list twice; it is then written twice, as the two 020105 in
    // the encoding below show.
    ASSERT_EQ(list->AddElement(v), QMK_OK);
    v->Release();
    EXPECT_EQ(EncodeHex(list), "3006020105020105");
    // The maximum may be set below the current count of two. The call doesn't complain; the next
    // encode does.
    list->SetMaxCount(1);
    EXPECT_EQ(EncodeHex(list), "error 260");
    list->ClearMaxCount();
    list->ClearMinCount();
    int32_t bound = 0;
    EXPECT_EQ(list->GetMinCount(&bound), QMK_OK);
    EXPECT_EQ(bound, -1);
    EXPECT_EQ(list->GetMaxCount(&bound), QMK_OK);
    EXPECT_EQ(bound, -1);
    list->Release();
}

// An element type is a pair, the creation function and the tag word, and an element must match in
// both. The INTEGER tagged 0x80 fails on the tag word alone, the BOOLEAN on the creation function
// alone.
TEST(CollectionOf, ElementTypeIdentity) {
    test::LiveObjectGuard live;
    auto* list = new ASN1SequenceOf();
    auto* plain = NewInteger(1);
    auto* tagged = NewInteger(2, 0x80);
    auto* boolean = new ASN1Boolean();
    EXPECT_EQ(list->AddElement(plain), QMK_E_INVALIDARG) << "no element type yet";
    list->SetElementType(FactoryOf<ASN1Integer>(), 0);
    QmkCreateFunction f = nullptr;
    // Starting from -1 makes sure that the 0 checked below was really written by GetElementType.
    int32_t tag = -1;
    EXPECT_EQ(list->GetElementType(&f, &tag), QMK_OK);
    EXPECT_EQ(f, FactoryOf<ASN1Integer>());
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(list->AddElement(tagged), QMK_E_INVALIDARG);
    EXPECT_EQ(list->InsertElement(tagged, 0), QMK_E_INVALIDARG);
    EXPECT_EQ(list->AddElement(boolean), QMK_E_INVALIDARG);
    EXPECT_EQ(list->AddElement(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(list->ElementCount(), 0);
    EXPECT_EQ(list->AddElement(plain), QMK_OK);
    // With one element in the list, 0 and 1 are the valid insert positions, so 2 and -1 lie just
    // outside on either side.
    EXPECT_EQ(list->InsertElement(plain, 2), QMK_E_INVALIDARG);
    EXPECT_EQ(list->InsertElement(plain, -1), QMK_E_INVALIDARG);
    auto* three = NewInteger(3);
    EXPECT_EQ(list->InsertElement(three, 0), QMK_OK);
    // The list is 3, 1 at this point, so position 2 equals the count and the insert appends. The
    // same object now sits at both ends.
    EXPECT_EQ(list->InsertElement(three, 2), QMK_OK);
    three->Release();
    EXPECT_EQ(IntsOf(list), (std::vector<int32_t>{3, 1, 3}));
    // Removal needs the index of an existing element, so the count itself, 3, is refused here
    // although an insert would accept it.
    EXPECT_EQ(list->RemoveElement(3), QMK_E_INVALIDARG);
    EXPECT_EQ(list->RemoveElement(0), QMK_OK);
    EXPECT_EQ(IntsOf(list), (std::vector<int32_t>{1, 3}));
    // A non-null start value shows that a failing GetElement clears the output pointer and doesn't
    // just leave it alone.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(list->GetElement(2, QMK_IID_IASN1Integer, &out), QMK_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);

    // Decoding checks it too: the wire form must match the tag word, and
    // what the creation function makes must be of the declared identity.
    list->SetElementType(FactoryOf<ASN1Integer>(), 0x80);
    // The element here carries the universal INTEGER identifier 02, while tag word 0x80 calls for
    // 80 on the wire, as in the next input.
    EXPECT_EQ(DecodeAllHex(list, "3003020105"), QMK_E_ENCODING);
    EXPECT_EQ(DecodeAllHex(list, "3003800105"), QMK_OK);
    list->SetElementType(&CreateDisguisedNull, 0);
    // The bytes 0500 are a valid NULL, so it is the identity check that fails: the object made
    // reports ASN1Null's own creation function, not CreateDisguisedNull.
    EXPECT_EQ(DecodeAllHex(list, "30020500"), QMK_E_ENCODING);
    // The element still goes out with identifier 80, so setting a new element type with tag word 0
    // has neither removed nor retagged what the list already held.
    EXPECT_EQ(EncodeHex(list), "3003800105") << "a failed decode leaves the list as it was";

    plain->Release();
    tagged->Release();
    boolean->Release();
    list->Release();
}

// An element type is needed once there is content to decode. An empty SET OF therefore decodes
// without one, while a single NULL inside it doesn't.
TEST(CollectionOf, DecodeWithoutElementTypeGives257) {
    test::LiveObjectGuard live;
    auto* list = new ASN1SetOf();
    EXPECT_EQ(DecodeAllHex(list, "31020500"), QMK_E_NOVALUE);
    EXPECT_EQ(DecodeAllHex(list, "3100"), QMK_OK) << "nothing to create";
    list->Release();
}

TEST(CollectionOf, DecodeReplacesEarlierElements) {
    test::LiveObjectGuard live;
    auto* list = new ASN1SequenceOf();
    list->SetElementType(FactoryOf<ASN1Integer>(), 0);
    ASSERT_EQ(DecodeAllHex(list, "3009020101020102020103"), QMK_OK);
    void* kept = nullptr;
    // GetElement hands out a reference of its own, which keeps this element alive after the next
    // decode drops it from the list.
    ASSERT_EQ(list->GetElement(0, QMK_IID_IASN1Integer, &kept), QMK_OK);
    ASSERT_EQ(DecodeAllHex(list, "3003020109"), QMK_OK);
    // This read has to come before the live count: the million-element test below shows that a
    // decoded element may not be made until it is first reached.
    EXPECT_EQ(IntsOf(list), (std::vector<int32_t>{9}));
    EXPECT_EQ(live.Delta(), 3) << "list, its new element and the element still held";
    int32_t v = 0;
    static_cast<IASN1Integer*>(kept)->GetInt(&v);
    EXPECT_EQ(v, 1);
    static_cast<IASN1Integer*>(kept)->Release();
    // A failing element leaves the list as it was.
    EXPECT_EQ(DecodeAllHex(list, "3006020107 0101FF"), QMK_E_ENCODING);
    // The 7 in the failed input was a valid element, so a decode that filled the list in place
    // would show it here instead of 9.
    EXPECT_EQ(IntsOf(list), (std::vector<int32_t>{9}));
    list->Release();
}

TEST(SetOf, SortMatchesOpenSSL) {
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("constructed_setof_sort");
    {
        // The inner block closes the stream, so the configuration is fully on disk before openssl
        // reads it.
        std::ofstream conf(dir + "/set.cnf");
        // These are the same seven values, in the same order, as in the loop below. Change both
        // together, or the comparison with the openssl output fails.
        conf << "asn1=SET:set\n[set]\na=INTEGER:300\nb=INTEGER:5\nc=INTEGER:1\n"
                "d=INTEGER:256\ne=INTEGER:-1\nf=INTEGER:70000\ng=INTEGER:5\n";
    }
    ASSERT_EQ(test::RunCommand("openssl asn1parse -genconf " + dir + "/set.cnf -out " + dir +
                               "/set.der -noout"),
              0);
    auto expected = test::ReadFile(dir + "/set.der");
    ASSERT_TRUE(expected);

    auto* set = new ASN1SetOf();
    set->SetElementType(FactoryOf<ASN1Integer>(), 0);
    for (int32_t v : {300, 5, 1, 256, -1, 70000, 5}) {
        auto* e = NewInteger(v);
        ASSERT_EQ(set->AddElement(e), QMK_OK);
        e->Release();
    }
    // Four hex digits of header, 31 and one length byte, are skipped; the next eight are the whole
    // first element, 02 02 01 2C, which is 300.
    EXPECT_EQ(EncodeHex(set).substr(4, 8), "0202012C") << "encoding keeps the list order";
    ASSERT_EQ(set->Sort(), QMK_OK);
    // The order is that of the encoded bytes, not of the numbers. The length byte is compared
    // before the value, so -1 (0201FF) comes after 5 (020105) but before 256 (02020100). Both 5s
    // are kept.
    EXPECT_EQ(IntsOf(set), (std::vector<int32_t>{1, 5, 5, -1, 256, 300, 70000}));
    EXPECT_EQ(EncodeHex(set), ToHex(*expected));
    set->Release();
}

// An object identifier without a value has no encoding to compare, so Sort must put it behind
// those that have one, and still succeed.
TEST(SetOf, SortPutsUnencodableLast) {
    test::LiveObjectGuard live;
    auto* set = new ASN1SetOf();
    set->SetElementType(FactoryOf<ASN1ObjectIdentifier>(), 0);
    const char* texts[] = {"1.2.840.113549", nullptr, "2.5.4.3", "1.2"};
    for (const char* t : texts) {
        auto* oid = new ASN1ObjectIdentifier();
        if (t != nullptr) {
            ASSERT_EQ(oid->SetValue(t), QMK_OK);
        }
        ASSERT_EQ(set->AddElement(oid), QMK_OK);
        oid->Release();
    }
    // The pointer is remembered to find the object again by identity: it has no value to compare,
    // and Sort moves the objects themselves.
    IASN1Type* empty = set->ElementAt(1);
    ASSERT_EQ(set->Sort(), QMK_OK);
    EXPECT_EQ(set->ElementAt(3), empty);
    char text[64];
    int32_t size = sizeof text;
    void* p = nullptr;
    ASSERT_EQ(set->GetElement(0, QMK_IID_IASN1ObjectIdentifier, &p), QMK_OK);
    static_cast<IASN1ObjectIdentifier*>(p)->GetValue(text, &size);
    static_cast<IASN1ObjectIdentifier*>(p)->Release();
    EXPECT_STREQ(text, "1.2");
    // GetValue takes the address of size and may have changed it, so the full buffer capacity is
    // set again before the second call.
    size = sizeof text;
    ASSERT_EQ(set->GetElement(1, QMK_IID_IASN1ObjectIdentifier, &p), QMK_OK);
    static_cast<IASN1ObjectIdentifier*>(p)->GetValue(text, &size);
    static_cast<IASN1ObjectIdentifier*>(p)->Release();
    EXPECT_STREQ(text, "2.5.4.3");
    set->Release();

    // Nothing to do with fewer than two elements.
    set = new ASN1SetOf();
    EXPECT_EQ(set->Sort(), QMK_OK);
    set->Release();
}

// Both list classes run through the same checks, partly by raw slot number as a host would call
// them. Moving or inserting a virtual method in these interfaces shifts the slots and breaks such
// callers.
TEST(CollectionOf, InterfaceTables) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        QmkCreateFunction create;
        int32_t own;
        // The two classes refuse an unsupported interface with different codes, so the expected
        // one is part of the table.
        uint32_t unknown;
    } classes[] = {
        {"SEQUENCE OF", FactoryOf<ASN1SequenceOf>(), QMK_IID_IASN1SequenceOf, QMK_E_NOINTERFACE},
        {"SET OF", FactoryOf<ASN1SetOf>(), QMK_IID_IASN1SetOf, QMK_E_INVALIDARG},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        void* primary = nullptr;
        ASSERT_EQ(CreateFromFactory(c.create, c.own, &primary), QMK_OK);
        auto* object = static_cast<IQmkInterface*>(primary);
        test::ExpectSameInterface(primary, QMK_IID_IQmkInterface);
        void* limits = nullptr;
        ASSERT_EQ(object->QueryInterface(QMK_IID_IASN1SizeLimits, &limits), QMK_OK);
        // For SEQUENCE OF the size limits are part of the primary table and the pointers are
        // equal; SET OF exposes them through a separate table.
        EXPECT_EQ(limits == primary, c.own == QMK_IID_IASN1SequenceOf);
        void* type = nullptr;
        ASSERT_EQ(object->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK);
        test::ExpectNoInterfaces(
            primary,
            {QMK_IID_IASN1TypeEx, QMK_IID_IASN1CollectionOf, 0x7777,
             c.own == QMK_IID_IASN1SetOf ? QMK_IID_IASN1SequenceOf : QMK_IID_IASN1SetOf},
            c.unknown);

        // Host-style calls: slot 4 SetElementType and slot 7 AddElement on
        // the primary table; slots 12 SetMinCount and 11 GetMinCount on the
        // size-limit table; slot 11 Sort on the SET OF table.
        EXPECT_EQ((test::CallSlot<uint32_t, QmkCreateFunction, int32_t>(
                      primary, 4, FactoryOf<ASN1Integer>(), 0)),
                  QMK_OK);
        // The larger value goes in first, so that the SET OF branch below has something to sort.
        for (int32_t v : {300, 1}) {
            auto* e = NewInteger(v);
            EXPECT_EQ((test::CallSlot<uint32_t, IASN1Type*>(primary, 7, e)), QMK_OK);
            e->Release();
        }
        EXPECT_EQ((test::CallSlot<uint32_t, int32_t>(limits, 12, 2)), QMK_OK);
        int32_t bound = 0;
        EXPECT_EQ((test::CallSlot<uint32_t, int32_t*>(limits, 11, &bound)), QMK_OK);
        EXPECT_EQ(bound, 2);
        // Slot 15 sets the maximum; the 3 is read back through GetMaxCount on the clone below.
        EXPECT_EQ((test::CallSlot<uint32_t, int32_t>(limits, 15, 3)), QMK_OK);
        if (c.own == QMK_IID_IASN1SetOf) {
            EXPECT_EQ((test::CallSlot<uint32_t>(primary, 11)), QMK_OK);
            EXPECT_EQ(EncodeHex(static_cast<IASN1Type*>(type)), "31070201010202012C");
        }

        // Clone: bounds, element type and tag word kept, elements copied.
        static_cast<IASN1Type*>(type)->SetTag(0x81);
        void* copy = nullptr;
        ASSERT_EQ(static_cast<IASN1Type*>(type)->Clone(c.own, &copy), QMK_OK);
        // Two lists with two elements each make six objects. The additional interface pointers
        // refer to the same objects and add nothing to the count.
        EXPECT_EQ(live.Delta(), 6);
        auto* copied = static_cast<IASN1CollectionOf*>(copy);
        QmkCreateFunction f = nullptr;
        int32_t tag = 0;
        copied->GetElementType(&f, &tag);
        EXPECT_EQ(f, FactoryOf<ASN1Integer>());
        void* copyLimits = nullptr;
        ASSERT_EQ(copied->QueryInterface(QMK_IID_IASN1SizeLimits, &copyLimits), QMK_OK);
        int32_t min = 0, max = 0;
        static_cast<IASN1SequenceOf*>(copyLimits)->GetMinCount(&min);
        static_cast<IASN1SequenceOf*>(copyLimits)->GetMaxCount(&max);
        EXPECT_EQ(min, 2);
        EXPECT_EQ(max, 3);
        static_cast<IQmkInterface*>(copyLimits)->Release();
        void* element = nullptr;
        ASSERT_EQ(copied->GetElement(0, QMK_IID_IASN1Integer, &element), QMK_OK);
        // Element 0 is 300 in the SEQUENCE OF and 1 in the sorted SET OF, so writing 4 to the copy
        // changes its encoding in both cases.
        static_cast<IASN1Integer*>(element)->SetInt(4);
        static_cast<IASN1Integer*>(element)->Release();
        void* copyType = nullptr;
        ASSERT_EQ(copied->QueryInterface(QMK_IID_IASN1Type, &copyType), QMK_OK);
        std::string original = EncodeHex(static_cast<IASN1Type*>(type));
        std::string changed = EncodeHex(static_cast<IASN1Type*>(copyType));
        // Tag word 0x81 goes out as A1 because a list is constructed, which sets bit 0x20 in the
        // identifier.
        EXPECT_EQ(original.substr(0, 2), "A1");
        EXPECT_EQ(changed.substr(0, 2), "A1");
        EXPECT_NE(original, changed) << "the copy's elements are its own";
        static_cast<IQmkInterface*>(copyType)->Release();
        copied->Release();

        // The maximum of 3 holds on decode.
        auto bytes = FromHex("A10C020101020102020103020104");
        // The twelve content bytes are four INTEGERs of three bytes, one more than allowed.
        // Passing null for the consumed size is accepted.
        EXPECT_EQ(static_cast<IASN1Type*>(type)->Decode(
                      bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr),
                  QMK_E_SIZE);

        static_cast<IQmkInterface*>(limits)->Release();
        static_cast<IASN1Type*>(type)->Release();
        object->Release();
        // Checking inside the loop ties a leaked reference to the class being tested.
        EXPECT_EQ(live.Delta(), 0);
    }
    // Lists tell element types apart by comparing creation functions, so two classes must not
    // share one.
    EXPECT_NE(FactoryOf<ASN1SequenceOf>(), FactoryOf<ASN1SetOf>());
}

TEST(CollectionOf, MillionSmallElementsDecodeAndEncodeBack) {
    test::LiveObjectGuard live;
    constexpr uint32_t kCount = 1000000;
    // 83 announces three length bytes, and 1E8480 is 2,000,000: two bytes for each of the
    // 1,000,000 NULLs. The header is written by hand, so it has to change along with kCount.
    std::vector<uint8_t> der = {0x30, 0x83, 0x1E, 0x84, 0x80};  // 2,000,000 bytes
    der.reserve(der.size() + 2 * kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        der.push_back(0x05);
        der.push_back(0x00);
    }
    auto* list = new ASN1SequenceOf();
    list->SetElementType(FactoryOf<ASN1Null>(), 0);
    uint32_t used = 0;
    ASSERT_EQ(list->Decode(der.data(), static_cast<uint32_t>(der.size()), &used), QMK_OK);
    EXPECT_EQ(used, der.size());
    EXPECT_EQ(list->ElementCount(), static_cast<int32_t>(kCount));
    EXPECT_EQ(live.Delta(), 1) << "the list: no element is made yet";
    // Asking for the last element alone brings the whole million into being, not just that one, as
    // the count on the next line shows.
    ASSERT_NE(list->ElementAt(static_cast<int32_t>(kCount) - 1), nullptr);
    EXPECT_EQ(live.Delta(), static_cast<int32_t>(kCount) + 1) << "made when first reached";
    uint32_t n = 0;
    // With a null buffer Encode reports the size needed, here 2,000,005 bytes; the second call
    // then writes into a buffer of that size.
    ASSERT_EQ(list->Encode(nullptr, &n), QMK_OK);
    ASSERT_EQ(n, der.size());
    std::vector<uint8_t> out(n);
    ASSERT_EQ(list->Encode(out.data(), &n), QMK_OK);
    EXPECT_TRUE(out == der);
    list->Release();
}

}  // namespace
}  // namespace qmk::asn1
