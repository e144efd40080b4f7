// RevokedEntries: the revokedCertificates member of a CRL, and the search of
// its entries by serial.
//
//   revokedCertificates  SEQUENCE OF SEQUENCE {
//       userCertificate     INTEGER,
//       revocationDate      UTCTime,
//       crlEntryExtensions  SEQUENCE OF Extension OPTIONAL }
//
//   Extension ::= SEQUENCE { extnID OBJECT IDENTIFIER,
//                            critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }
//
// A CRL of a large CA holds a million entries. They are kept as one block
// of their encodings with one end offset each (the block stays in the copy
// of the input the decode keeps until the list changes); an entry becomes
// an object only when one is asked for. Decoding checks every entry as the entry
// class decodes it, member by member, with the content checks of the value
// classes applied on one set of reused values: a list that decodes holds
// only entries that decode, and no entry object is made for it.
//
// The serial search compares serial bytes inside the block. Each entry's
// serial is hashed when the entry is decoded or inserted (four bytes per
// entry; the list counts the hashes by their top bits as it goes); the
// first search builds a table of them (eight bytes per slot, two to four
// slots per entry), filled in the order of its slots by a counting sort of
// the hashes in two passes whose writes stay in cache; later ones read a
// slot or a few; any change of the list drops the table. The table is
// built by a search, so searches of one object from several threads at
// once need the caller's lock, as its changes do.
#ifndef QMK_STRUCTURES_X509_REVOKED_ENTRIES_H
#define QMK_STRUCTURES_X509_REVOKED_ENTRIES_H

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "asn1/collection.h"
#include "asn1/proto_type.h"
#include "asn1/raw_bytes.h"
#include "asn1/value.h"

namespace qmk::structures {

class RevokedEntries;
class EntryCheck;

// The entries of a list are counted by this many topmost bits of the hash
// of their serial.
inline constexpr uint32_t kHashGroupBits = 8;

// Steps over one element at `data[*at]` of `length` bytes; false when it
// cannot be read whole. `content` receives where its content starts.
bool StepOverElement(const uint8_t* data, uint32_t length, uint32_t* at,
                     uint32_t* content = nullptr);

// The elements of one CRL entry, found by their identifiers and lengths:
// SEQUENCE { INTEGER, UTCTime, SEQUENCE OPTIONAL }. SplitEntry sets every
// field when it succeeds; a new record holds nothing until then (it is made
// for every entry a list checks and every entry it fills).
struct EntryElements {
    struct Element {
        const uint8_t* bytes;  // the whole element; null when absent
        uint32_t size;
        const uint8_t* content;
        uint32_t length;
    };
    Element serial;
    Element date;
    Element extensions;
};

// True when der[length] is exactly one entry of that shape, every header
// readable and every element within what encloses it (as the entry class
// reads them); the content rules are not looked at.
bool SplitEntry(const uint8_t* der, uint32_t length, EntryElements* out) noexcept;

// The index of the serials of a RevokedEntries block: a table of two to
// four slots per entry, each entry in or soon after the first slot of the
// home its serial's hash names, the slots in the order of their entries'
// homes and entries of one home in entry order. Entries whose serial it
// cannot answer for (an entry that is no CRL entry, a serial wider than
// RevokedEntries::kSerialBytes) are listed apart, in entry order.
class SerialIndex {
public:
    SerialIndex() = default;
    SerialIndex(const SerialIndex&) = delete;
    SerialIndex& operator=(const SerialIndex&) = delete;
    ~SerialIndex() { Drop(); }

    bool Built() const noexcept { return built_; }
    // Frees the index.
    void Drop() noexcept;
    // Indexes every entry of `entries` by the hash it keeps of its serial.
    // 3 without memory (the index is then dropped).
    uint32_t Build(const RevokedEntries& entries);
    // The first entry whose serial is the number `magnitude` (`length`
    // bytes without leading zeros) among the indexed ones, or -1.
    int32_t Lookup(const RevokedEntries& entries, const uint8_t* magnitude,
                   uint32_t length) const noexcept;
    // The entries the index does not answer for, ascending.
    const std::vector<int32_t>& Unindexed() const noexcept { return unindexed_; }

private:
    // Entry `entry`'s serial is the number magnitude[length].
    static bool Holds(const RevokedEntries& entries, uint32_t entry, const uint8_t* magnitude,
                      uint32_t length) noexcept;
    // The bits of a home: about one entry per home, at least 2^kFewestBits
    // and at most 2^kMostBits homes (4 GiB of slots for the largest lists),
    // each the first of kSlotsPerHome slots.
    static constexpr uint32_t kFewestBits = 4;
    static constexpr uint32_t kMostBits = 28;
    static constexpr size_t kSlotsPerHome = 2;
    // The bits of the first pass of the sort: those the list counts by.
    static constexpr uint32_t kFirstBits = kHashGroupBits;

    // A slot: the entry's hash above its index; 0 for a free slot (no
    // indexed hash is 0).
    using Slot = uint64_t;
    uint32_t HomeOf(Slot slot) const noexcept {
        return static_cast<uint32_t>(slot >> (64 - bits_));
    }
    // Sorts the indexed entries of `entries` by home into slots_ and lists
    // the others, through `scratch` of one slot per entry; 3 without memory.
    uint32_t Sort(const RevokedEntries& entries, Slot* scratch) noexcept;

    // room_ slots, the written ones followed by a free one; from
    // AllocateSlots, freed with std::free.
    Slot* slots_ = nullptr;
    size_t room_ = 0;
    std::vector<int32_t> unindexed_;
    uint32_t bits_ = 0;
    bool built_ = false;
};

// The revokedCertificates member: SEQUENCE OF complete CRL entries, each
// kept verbatim. Answers 1, 275 and 276 with IASN1TypeEx.
class RevokedEntries final : public asn1::Value<RevokedEntries, asn1::TaggedType>,
                             public asn1::ResettableValue {
public:
    RevokedEntries();
    // The entries and their state; the index is not copied. QmkException
    // (3) without memory.
    RevokedEntries(const RevokedEntries& other);
    ~RevokedEntries() override;

    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint8_t GetUniversalTag() const override { return asn1::kTagSequence; }
    bool IsConstructed() const override { return true; }
    // The entries' encodings in order.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // Replaces the entries by the elements of the content: 258 when one has
    // no readable header or runs past the content, 259 when one is not an
    // entry the entry class decodes, 3 without memory; the list is then
    // empty.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    uint32_t ResetValue() override;

    int32_t Count() const noexcept { return static_cast<int32_t>(ends_.size()); }
    // Entry `index` (0..count-1): its first byte and its length.
    const uint8_t* EntryAt(int32_t index, uint32_t* length) const noexcept;
    // The decode's copy the entries are read from while the list is as
    // decoded, else null (they are then in a block of the list's own).
    asn1::RawBytes* SharedBytes() const noexcept { return shared_; }
    // Inserts the encoding of `entry` at 0..count (2 otherwise), written
    // straight into the block; 258 when it is not exactly one element, 260
    // past 32-bit sizes, 3, or the encoder's code. The list is unchanged on
    // failure.
    uint32_t Insert(IASN1Type* entry, int32_t index);
    // 2 outside 0..count-1.
    uint32_t Remove(int32_t index);
    void Clear() noexcept;
    // The list was decoded present and empty and has not changed since, so
    // it is written back as it came.
    bool KeepsEmptyList() const noexcept { return keepEmpty_; }

    // The INTEGER content that opens entry `index`, read without checking
    // the rest of the entry; false when there is none.
    bool SerialAt(int32_t index, const uint8_t** serial, uint32_t* length) const noexcept;
    // The hash of entry `index`'s serial; 0 when the entry is no CRL entry
    // or its serial is wider than kSerialBytes.
    uint32_t HashAt(int32_t index) const noexcept { return hashes_[static_cast<size_t>(index)]; }

    // How many entries have a hash whose topmost kHashGroupBits bits are k,
    // for each k; how many have none (HashAt 0).
    const uint32_t* HashGroups() const noexcept { return hashGroups_.data(); }
    uint32_t UnindexedCount() const noexcept { return unindexedCount_; }

    // Width of the serials the search compares.
    static constexpr uint32_t kSerialBytes = 20;
    // The first entry whose serial, read as kSerialBytes unsigned big-endian
    // bytes right-aligned as the entry class reads it, equals
    // serial[kSerialBytes]: 0 and `*index`; 11 when there is none.
    // `readEntry(i, key)` reads entry i into key[kSerialBytes] through the
    // entry class, for the entries the index does not answer for; a code it
    // returns is the search's answer when the search reaches that entry
    // first. 3 without memory for the index.
    template <class ReadEntry>
    uint32_t FindSerial(const uint8_t* serial, ReadEntry readEntry, int32_t* index);
    // The hash the index keeps of the number magnitude[length] (no leading
    // zero bytes); never 0.
    static uint32_t SerialHash(const uint8_t* magnitude, uint32_t length) noexcept;
    // The zero bytes that lead serial[kSerialBytes], read a word at a time
    // (a serial is mostly zeros in front).
    static uint32_t LeadingZeros(const uint8_t* serial) noexcept {
        uint32_t skip = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; skip + 8 <= kSerialBytes; skip += 8) {
                uint64_t word = 0;
                std::memcpy(&word, serial + skip, 8);
                // The first byte of the word is its lowest.
                if (word != 0) return skip + static_cast<uint32_t>(std::countr_zero(word)) / 8;
            }
        }
        while (skip < kSerialBytes && serial[skip] == 0x00) ++skip;
        return skip;
    }

private:
    uint32_t StartOf(int32_t index) const noexcept {
        return index == 0 ? 0 : ends_[static_cast<size_t>(index) - 1];
    }
    // Any change of the list: it and its containers encode afresh, the
    // index goes, an empty list is no longer written back.
    void Changed() noexcept;

    // The entries' encodings, back to back: in the decoded input's copy
    // while the list is as decoded (`shared_`), else in `bytes_`.
    const uint8_t* Data() const noexcept { return shared_ != nullptr ? view_ : bytes_.data(); }
    uint32_t Size() const noexcept {
        return shared_ != nullptr ? viewLength_ : static_cast<uint32_t>(bytes_.size());
    }
    // HashAt of an entry whose userCertificate content is serial[length].
    static uint32_t HashOfSerial(const uint8_t* serial, uint32_t length) noexcept;
    // HashAt of entry `index`, checked first (with check_).
    uint32_t HashOfEntry(int32_t index) noexcept;
    // Counts an entry of HashAt `hash` in (step 1) or out (step -1).
    void Count(uint32_t hash, int32_t step) noexcept;
    // Before a change: the entries move into `bytes_`; 3 without memory.
    uint32_t Own() noexcept;
    void DropShared() noexcept;

    std::vector<uint8_t> bytes_;
    asn1::RawBytes* shared_ = nullptr;  // one reference, or null
    const uint8_t* view_ = nullptr;
    uint32_t viewLength_ = 0;
    std::vector<uint32_t> ends_;                                      // end offset of each entry
    std::vector<uint32_t> hashes_;                                    // HashAt of each entry
    std::array<uint32_t, size_t{1} << kHashGroupBits> hashGroups_{};  // see HashGroups
    uint32_t unindexedCount_ = 0;                                     // see UnindexedCount
    SerialIndex index_;
    std::unique_ptr<EntryCheck> check_;  // checks inserted entries; made on first use
    bool keepEmpty_ = false;             // see KeepsEmptyList
    LiveCount live_;
};

template <class ReadEntry>
uint32_t RevokedEntries::FindSerial(const uint8_t* serial, ReadEntry readEntry, int32_t* index) {
    if (!index_.Built()) {
        uint32_t rc = index_.Build(*this);
        if (rc != QMK_OK) return rc;
    }
    const uint32_t skip = LeadingZeros(serial);
    const int32_t match = index_.Lookup(*this, serial + skip, kSerialBytes - skip);
    // The entries the index does not answer for, in the order a walk of the
    // list would meet them before the match.
    uint8_t key[kSerialBytes];
    for (int32_t at : index_.Unindexed()) {
        if (match >= 0 && at > match) break;
        uint32_t rc = readEntry(at, key);
        if (rc != QMK_OK) return rc;
        if (std::memcmp(key, serial, kSerialBytes) == 0) {
            *index = at;
            return QMK_OK;
        }
    }
    if (match < 0) return QMK_E_ABSENT;
    *index = match;
    return QMK_OK;
}

}  // namespace qmk::structures

#endif
