// The copy of a decoded input: a large block is kept, wiped, for the next
// large copy on the thread, which then holds only its own bytes; values
// decoded from a reused block read and write back the new input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/raw_bytes.h"
#include "asn1/sequence_of.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

constexpr uint32_t kLarge = 2u << 20;

bool AllBytesAre(const uint8_t* p, size_t n, uint8_t value) {
    return std::all_of(p, p + n, [value](uint8_t b) { return b == value; });
}

// Kept blocks: a copy of up to 64 KiB and one of 1 MiB or more each leave
// their block for the next copy that fills at least half of it.
TEST(RawBytes, ReleasedBlockIsReusedWipedBeyondTheNewCopy) {
    for (uint32_t size : {kLarge, uint32_t{1000}, uint32_t{64} << 10}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> first(size, 0xAA);
        RawBytes* a = RawBytes::Copy(first.data(), size);
        ASSERT_NE(a, nullptr);
        const uint8_t* block = a->Data();
        a->Release();

        const std::vector<uint8_t> second(size - size / 4, 0x55);
        RawBytes* b = RawBytes::Copy(second.data(), static_cast<uint32_t>(second.size()));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->Data(), block) << "the released block is taken again";
        EXPECT_EQ(b->Size(), second.size());
        EXPECT_TRUE(AllBytesAre(b->Data(), second.size(), 0x55));
        // What lies past the new copy was wiped when the first one went.
        EXPECT_TRUE(AllBytesAre(b->Data() + second.size(), size - second.size(), 0x00));
        b->Release();
    }
}

TEST(RawBytes, SmallOrLargerCopiesTakeANewBlock) {
    for (uint32_t size : {kLarge, uint32_t{1000}}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes(4 * size, 0x11);
        RawBytes* a = RawBytes::Copy(bytes.data(), size);
        ASSERT_NE(a, nullptr);
        const uint8_t* block = a->Data();
        a->Release();
        // Less than half the kept block, or more than it holds: another block.
        RawBytes* small = RawBytes::Copy(bytes.data(), size / 2 - 1);
        RawBytes* large = RawBytes::Copy(bytes.data(), size + 1);
        ASSERT_NE(small, nullptr);
        ASSERT_NE(large, nullptr);
        EXPECT_NE(small->Data(), block);
        EXPECT_NE(large->Data(), block);
        EXPECT_TRUE(AllBytesAre(large->Data(), size + 1, 0x11));
        small->Release();
        large->Release();
    }
}

// A copy between the two kinds leaves no block behind.
TEST(RawBytes, MidSizedBlocksAreNotKept) {
    const uint32_t size = 256u << 10;
    const std::vector<uint8_t> bytes(size, 0x33);
    RawBytes* a = RawBytes::Copy(bytes.data(), size);
    ASSERT_NE(a, nullptr);
    const uint8_t* block = a->Data();
    // Held while the next one is made, so the heap cannot hand the same
    // block back by chance.
    RawBytes* b = RawBytes::Copy(bytes.data(), size);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->Data(), block);
    a->Release();
    b->Release();
}

TEST(RawBytes, ReleaseOnAnotherThread) {
    const std::vector<uint8_t> bytes(kLarge, 0x22);
    RawBytes* a = RawBytes::Copy(bytes.data(), kLarge);
    ASSERT_NE(a, nullptr);
    std::thread([a] { a->Release(); }).join();
    RawBytes* b = RawBytes::Copy(bytes.data(), kLarge);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(AllBytesAre(b->Data(), kLarge, 0x22));
    b->Release();
}

// Appends a header of `identifier` with a three-octet length.
void PutHeader(std::vector<uint8_t>& out, uint8_t identifier, uint32_t length) {
    for (uint8_t b : {identifier, uint8_t{0x83}, static_cast<uint8_t>(length >> 16),
                      static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)})
        out.push_back(b);
}

// SEQUENCE OF OCTET STRING of `count` strings of `size` bytes, the i-th
// filled with `fill + i`.
std::vector<uint8_t> ListOfStrings(uint32_t count, uint32_t size, uint8_t fill) {
    std::vector<uint8_t> der;
    PutHeader(der, 0x30, count * (size + 5));
    for (uint32_t i = 0; i < count; ++i) {
        PutHeader(der, 0x04, size);
        der.resize(der.size() + size, static_cast<uint8_t>(fill + i));
    }
    return der;
}

// The decode lets go of its copy as it returns: a copy no value kept (a
// refused input) goes at once, one the decoded list kept stays until the
// list lets go of it, and either way its block is then the next copy's.
TEST(RawBytes, TheDecodeLetsGoOfItsCopyAsItReturns) {
    LiveObjectGuard live;
    const std::vector<uint8_t> good = ListOfStrings(2, 300, 0x61);
    std::vector<uint8_t> bad = good;
    bad[5] = 0x02;  // the first element an INTEGER where strings belong
    const uint32_t size = static_cast<uint32_t>(good.size());
    RawBytes* first = RawBytes::Copy(good.data(), size);
    ASSERT_NE(first, nullptr);
    const uint8_t* const block = first->Data();
    first->Release();  // its block is kept for the decode's copy
    const struct {
        const char* what;
        const std::vector<uint8_t>* input;
        bool accepted;
    } cases[] = {{"refused", &bad, false}, {"accepted", &good, true}, {"refused again", &bad, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* list = new ASN1SequenceOf();
        list->SetElementType(FactoryOf<ASN1OctetString>(), 0);
        const uint32_t rc = DecodeAll(list, *c.input);
        EXPECT_EQ(rc == QMK_OK, c.accepted) << rc;
        RawBytes* next = RawBytes::Copy(good.data(), size);
        ASSERT_NE(next, nullptr);
        if (c.accepted) {
            EXPECT_NE(next->Data(), block) << "the list still holds the decode's copy";
            EXPECT_EQ(EncodeBytes(list), good);
        } else {
            EXPECT_EQ(next->Data(), block) << "nothing kept the copy: it went with the decode";
        }
        next->Release();
        list->Release();
        // The list's release let go of the copy: its block is the next one's.
        RawBytes* after = RawBytes::Copy(good.data(), size);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->Data(), block);
        after->Release();
    }
}

TEST(RawBytes, DecodesFromAReusedBlockReadAndWriteTheNewInput) {
    LiveObjectGuard live;
    const std::vector<uint8_t> first = ListOfStrings(3, kLarge / 2, 0x10);
    const std::vector<uint8_t> second = ListOfStrings(2, kLarge / 2 + 7, 0x40);
    auto* list = new ASN1SequenceOf();
    list->SetElementType(FactoryOf<ASN1OctetString>(), 0);
    ASSERT_EQ(DecodeAll(list, first), QMK_OK);
    ASSERT_EQ(list->ElementCount(), 3);
    // Into the used list and into a new one, each after the copy before it
    // went.
    auto* other = new ASN1SequenceOf();
    other->SetElementType(FactoryOf<ASN1OctetString>(), 0);
    for (IASN1Type* target : {static_cast<IASN1Type*>(list), static_cast<IASN1Type*>(other)}) {
        ASSERT_EQ(DecodeAll(target, second), QMK_OK);
        EXPECT_EQ(EncodeBytes(target), second);
    }
    ASSERT_EQ(other->ElementCount(), 2);
    auto* string = dynamic_cast<ASN1OctetString*>(other->ElementAt(1));
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->Bytes().Size(), kLarge / 2 + 7);
    EXPECT_TRUE(AllBytesAre(string->Bytes().Data(), kLarge / 2 + 7, 0x41));
    list->Release();
    other->Release();
}

// Values decoded from one copy and released on several threads at once:
// the copy's count is exact after the decode (the leak and use-after-free
// checks of the sanitizer build see a lost or doubled release), and every
// value reads its own bytes until it goes.
TEST(RawBytes, ValuesOfOneCopyReleasedOnSeveralThreads) {
    LiveObjectGuard guard;
    constexpr int kElements = 256, kThreads = 4, kSize = 16;
    std::vector<uint8_t> der;
    for (int i = 0; i < kElements; ++i) {
        der.push_back(0x04);
        der.push_back(kSize);
        der.insert(der.end(), kSize, static_cast<uint8_t>(i));
    }
    const uint32_t content = static_cast<uint32_t>(der.size());
    der.insert(der.begin(), {0x30, 0x82, static_cast<uint8_t>(content >> 8),
                             static_cast<uint8_t>(content & 0xFF)});
    auto* list = new ASN1SequenceOf();
    list->SetElementType(FactoryOf<ASN1OctetString>(), 0);
    ASSERT_EQ(DecodeAll(list, der), QMK_OK);
    std::vector<ASN1OctetString*> held;
    for (int i = 0; i < kElements; ++i) {
        auto* string = dynamic_cast<ASN1OctetString*>(list->ElementAt(i));
        ASSERT_NE(string, nullptr);
        string->AddRef();
        held.push_back(string);
    }
    list->Release();
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&held, &wrong, t] {
            for (int i = t; i < kElements; i += kThreads) {
                ASN1OctetString* string = held[i];
                std::vector<uint8_t> expected{0x04, kSize};
                expected.insert(expected.end(), kSize, static_cast<uint8_t>(i));
                if (EncodeBytes(string) != expected) ++wrong[t];
                string->Release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Inside a construction (what CreateInstance opens) changes share one
// pending step of the change counter: a value decoded there and changed
// after its decode is written afresh, whether it is encoded before the
// construction ends or after.
TEST(ChangeEpoch, AChangeAfterADecodeInsideAConstructionIsEncoded) {
    LiveObjectGuard guard;
    const std::vector<uint8_t> decoded{0x30, 0x03, 0x02, 0x01, 0x05};
    const std::vector<uint8_t> changed{0x30, 0x03, 0x02, 0x01, 0x07};
    for (bool encodeInside : {true, false}) {
        auto* seq = new ASN1Sequence();
        ASN1Integer* member = NewInteger(0);
        std::vector<uint8_t> inside;
        {
            NewValueScope constructing;
            ASSERT_EQ(seq->InsertShared(member, 0, 0), QMK_OK);
            ASSERT_EQ(DecodeAll(seq, decoded), QMK_OK);
            ASSERT_EQ(member->SetInt(7), QMK_OK);
            if (encodeInside) inside = EncodeBytes(seq);
        }
        if (encodeInside) {
            EXPECT_EQ(inside, changed);
        }
        EXPECT_EQ(EncodeBytes(seq), changed) << "encoded inside: " << encodeInside;
        // A change after the construction takes a step of its own.
        ASSERT_EQ(member->SetInt(9), QMK_OK);
        EXPECT_EQ(EncodeBytes(seq), (std::vector<uint8_t>{0x30, 0x03, 0x02, 0x01, 0x09}));
        member->Release();
        seq->Release();
    }
}

// A deleted object's parts put their releases of a copy off to the end of
// the deletion: a part held past it keeps the copy, and parts of two copies
// release both (the sanitizer build sees a lost or doubled release).
TEST(RawBytes, ReleasesPutOffWhileAnObjectIsDeleted) {
    LiveObjectGuard guard;
    const std::vector<uint8_t> first{0x30, 0x06, 0x04, 0x01, 0xA1, 0x04, 0x01, 0xA2};
    const std::vector<uint8_t> second{0x04, 0x02, 0xB1, 0xB2};
    auto* seq = new ASN1Sequence();
    auto* a = new ASN1OctetString();
    auto* b = new ASN1OctetString();
    ASSERT_EQ(seq->InsertShared(a, 0, 0), QMK_OK);
    ASSERT_EQ(seq->InsertShared(b, 0, 1), QMK_OK);
    ASSERT_EQ(DecodeAll(seq, first), QMK_OK);
    // The second member now keeps bytes of a copy of its own.
    ASSERT_EQ(DecodeAll(b, second), QMK_OK);
    b->Release();
    // The first member outlives the sequence.
    seq->Release();
    EXPECT_EQ(EncodeBytes(a), (std::vector<uint8_t>{0x04, 0x01, 0xA1}));
    a->Release();
}

}  // namespace
}  // namespace qmk::asn1
