#include "structures/x509/revoked_entries.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "asn1/boolean.h"
#include "asn1/der.h"
#include "asn1/integer.h"
#include "asn1/integer_bytes.h"
#include "asn1/object_identifier.h"
#include "asn1/time.h"
#include "asn1/word_load.h"
#include "qmk/ids.h"

namespace qmk::structures {

namespace {

// Identifier octets of the elements of an entry.
constexpr uint8_t kSequenceId = asn1::kConstructed | asn1::kTagSequence;
constexpr uint8_t kIntegerId = asn1::kTagInteger;
constexpr uint8_t kUTCTimeId = asn1::kTagUTCTime;
constexpr uint8_t kObjectIdentifierId = asn1::kTagObjectIdentifier;
constexpr uint8_t kBooleanId = asn1::kTagBoolean;
constexpr uint8_t kOctetStringId = asn1::kTagOctetString;

// Fewest offsets a growing list makes room for.
constexpr size_t kFirstEnds = 16;
constexpr size_t kHugePage = size_t{2} << 20;

// A span of DER with a cursor.
struct Cursor {
    const uint8_t* data;
    uint32_t at;
    uint32_t end;

    bool AtEnd() const noexcept { return at == end; }
    // Moves over the element at the cursor when it has the identifier `id`
    // and lies whole in the span, setting its content; false otherwise.
    bool Take(uint8_t id, const uint8_t** content, uint32_t* length) noexcept {
        if (at >= end || data[at] != id) return false;
        asn1::Header h;
        if (end - at >= 2 && data[at + 1] < 0x80) {
            // The short length form, read inline: most elements of an entry.
            h.headerLength = 2;
            h.contentLength = data[at + 1];
        } else if (!asn1::ParseHeader(data + at, end - at, &h)) {
            return false;
        }
        if (h.contentLength > end - at - h.headerLength) return false;
        *content = data + at + h.headerLength;
        *length = h.contentLength;
        at += h.headerLength + h.contentLength;
        return true;
    }
    // Take, setting the whole element too.
    bool Take(uint8_t id, EntryElements::Element* element) noexcept {
        const uint32_t start = at;
        if (!Take(id, &element->content, &element->length)) return false;
        element->bytes = data + start;
        element->size = at - start;
        return true;
    }
};

// The number a serial INTEGER holds, without leading zero bytes.
void Magnitude(const uint8_t** bytes, uint32_t* length) noexcept {
    while (*length != 0 && **bytes == 0x00) {
        ++*bytes;
        --*length;
    }
}

// The serial's width as the entry class reads it: a 0x00 before a set top
// bit is not counted.
uint32_t UnsignedWidth(const uint8_t* bytes, uint32_t length) noexcept {
    return length >= 2 && bytes[0] == 0x00 && asn1::TopBitSet(bytes[1]) ? length - 1 : length;
}

// Whether a[length] and b[length] hold the same octets, for lengths up to
// 24 (a serial's magnitude), read inline: words at both ends that overlap
// and the middle word of a length past 16, or below eight the octets alone.
bool SameOctets(const uint8_t* a, const uint8_t* b, uint32_t length) noexcept {
    using asn1::LoadWord;
    if (length >= 8) {
        if (LoadWord(a) != LoadWord(b) || LoadWord(a + length - 8) != LoadWord(b + length - 8))
            return false;
        return length <= 16 || LoadWord(a + 8) == LoadWord(b + 8);
    }
    return length == 0 || asn1::LoadOctets(a, length) == asn1::LoadOctets(b, length);
}

uint64_t HashOf(const uint8_t* bytes, uint32_t length) noexcept {
    uint64_t h = 0x9E3779B97F4A7C15ull * (length + 1);
    for (; length >= 8; bytes += 8, length -= 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    uint64_t tail = 0;
    if (length != 0) std::memcpy(&tail, bytes, length);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

}  // namespace

// Checks entries member by member as the entry class and its extension
// class decode them: the same identifiers, the same order and optional
// members, and the content rules of the member value classes.
class EntryCheck {
public:
    // True when der[length] is exactly one entry that decodes; `*serial`
    // and `*serialLength` receive the INTEGER content of userCertificate.
    bool Entry(const uint8_t* der, uint32_t length, const uint8_t** serial,
               uint32_t* serialLength) {
        EntryElements parts;
        if (!SplitEntry(der, length, &parts) ||
            asn1::ASN1Integer::CheckOctets(parts.serial.content, parts.serial.length) != QMK_OK ||
            asn1::ASN1UTCTime::CheckOctets(parts.date.content, parts.date.length) != QMK_OK)
            return false;
        *serial = parts.serial.content;
        *serialLength = parts.serial.length;
        Cursor extensions{parts.extensions.content, 0, parts.extensions.length};
        while (!extensions.AtEnd()) {
            if (!Extension(extensions)) return false;
        }
        return true;
    }

private:
    bool Extension(Cursor& list) {
        const uint8_t* content = nullptr;
        uint32_t size = 0;
        if (!list.Take(kSequenceId, &content, &size)) return false;
        Cursor extension{content, 0, size};
        const uint8_t* value = nullptr;
        uint32_t n = 0;
        if (!extension.Take(kObjectIdentifierId, &value, &n) ||
            asn1::ASN1ObjectIdentifier::CheckOctets(value, n) != QMK_OK)
            return false;
        // A BOOLEAN that does not decode is not critical, and extnValue
        // cannot stand in its place either.
        if (!extension.AtEnd() && extension.data[extension.at] == kBooleanId &&
            (!extension.Take(kBooleanId, &value, &n) ||
             asn1::ASN1Boolean::CheckOctets(value, n) != QMK_OK))
            return false;
        return extension.Take(kOctetStringId, &value, &n) && extension.AtEnd();
    }
};

namespace {

// SplitEntry for an entry whose every header has the short length form (as
// nearly all have), read straight; false for any other bytes.
bool SplitShortEntry(const uint8_t* der, uint32_t length, EntryElements* out) noexcept {
    if (length < 2 || der[0] != kSequenceId || der[1] >= 0x80 || 2u + der[1] != length)
        return false;
    const uint8_t* at = der + 2;
    const uint8_t* const end = der + length;
    const auto take = [&at, end](uint8_t id, EntryElements::Element* element) {
        if (end - at < 2 || at[0] != id || at[1] >= 0x80 || at[1] > end - at - 2) return false;
        *element = EntryElements::Element{at, 2u + at[1], at + 2, at[1]};
        at += element->size;
        return true;
    };
    if (!take(kIntegerId, &out->serial) || !take(kUTCTimeId, &out->date)) return false;
    out->extensions = EntryElements::Element{};
    return at == end || (take(kSequenceId, &out->extensions) && at == end);
}

}  // namespace

bool SplitEntry(const uint8_t* der, uint32_t length, EntryElements* out) noexcept {
    if (SplitShortEntry(der, length, out)) return true;
    Cursor outer{der, 0, length};
    const uint8_t* content = nullptr;
    uint32_t size = 0;
    if (!outer.Take(kSequenceId, &content, &size) || !outer.AtEnd()) return false;
    Cursor entry{content, 0, size};
    if (!entry.Take(kIntegerId, &out->serial) || !entry.Take(kUTCTimeId, &out->date)) return false;
    out->extensions = EntryElements::Element{};
    if (entry.AtEnd()) return true;
    return entry.Take(kSequenceId, &out->extensions) && entry.AtEnd();
}

bool StepOverElement(const uint8_t* data, uint32_t length, uint32_t* at, uint32_t* content) {
    asn1::Header h;
    if (*at > length || !asn1::ParseHeader(data + *at, length - *at, &h)) return false;
    if (h.contentLength > length - *at - h.headerLength) return false;
    if (content != nullptr) *content = *at + h.headerLength;
    *at += h.headerLength + h.contentLength;
    return true;
}

// ---- SerialIndex

namespace {

// Turns counts[n] of the parts laid out from `start` on into each part's
// first place: the write position of a counting sort's pass, which leaves
// each part's end there.
void CountsToStarts(uint32_t* counts, uint32_t n, uint32_t start) noexcept {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t size = counts[i];
        counts[i] = start;
        start += size;
    }
}

// Room for `count` slots, or null. The table is read at random: a large one
// asks for huge pages where the system offers them (fewer TLB misses and
// page faults).
uint64_t* AllocateSlots(size_t count) noexcept {
    const size_t bytes = count * sizeof(uint64_t);
    if (bytes < kHugePage) return static_cast<uint64_t*>(std::malloc(bytes));
    void* slots = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
    if (slots != nullptr) madvise(slots, bytes, MADV_HUGEPAGE);
    return static_cast<uint64_t*>(slots);
}

}  // namespace

void SerialIndex::Drop() noexcept {
    std::free(slots_);
    slots_ = nullptr;
    room_ = 0;
    std::vector<int32_t>().swap(unindexed_);
    bits_ = 0;
    built_ = false;
}

uint32_t SerialIndex::Build(const RevokedEntries& entries) {
    Drop();
    const auto count = static_cast<size_t>(entries.Count());
    // About one entry per home.
    bits_ = kFewestBits;
    while (bits_ < kMostBits && (size_t{1} << bits_) < count) ++bits_;
    // The homes' slots and a little room after the last: entries of the
    // last homes move on past them. Sort makes more room when a list needs
    // it.
    room_ = (kSlotsPerHome << bits_) + (kSlotsPerHome << bits_) / 16;
    slots_ = AllocateSlots(room_);
    auto* scratch = static_cast<Slot*>(std::malloc(std::max<size_t>(count, 1) * sizeof(Slot)));
    uint32_t rc = QMK_E_OUTOFMEMORY;
    if (slots_ != nullptr && scratch != nullptr) rc = Sort(entries, scratch);
    std::free(scratch);
    if (rc != QMK_OK) {
        Drop();
        return rc;
    }
    built_ = true;
    return QMK_OK;
}

// A counting sort in two passes, each stable, so entries of one home keep
// their order. The first moves the entries into 2^kFirstBits groups by the
// topmost bits of their hash, whose sizes the list keeps: it reads the
// hashes in order and writes to few places at once. The second counts the entries of each home of a
// group, which fits in cache, and places them in the slots from their
// home's first on, after those placed before; the slots are written in
// order, free ones cleared.
uint32_t SerialIndex::Sort(const RevokedEntries& entries, Slot* scratch) noexcept {
    const uint32_t firstBits = std::min(bits_, kFirstBits);
    const uint32_t firstShift = 32 - firstBits;
    const uint32_t groups = uint32_t{1} << firstBits;
    const uint32_t homes = uint32_t{1} << (bits_ - firstBits);  // per group
    // The list keeps its entries' counts by the topmost bits of their hash;
    // the groups are sized from them when they add up to the list, else
    // from a count of the hashes.
    uint32_t groupEnds[uint32_t{1} << kFirstBits] = {};
    const uint32_t* counted = entries.HashGroups();
    uint32_t unindexed = entries.UnindexedCount();
    uint64_t total = unindexed;
    for (uint32_t k = 0; k < (uint32_t{1} << kFirstBits); ++k) {
        groupEnds[k >> (kFirstBits - firstBits)] += counted[k];
        total += counted[k];
    }
    const int32_t last = entries.Count();
    if (total != static_cast<uint64_t>(last)) {
        std::fill(groupEnds, groupEnds + groups, 0u);
        unindexed = 0;
        for (int32_t i = 0; i < last; ++i) {
            const uint32_t hash = entries.HashAt(i);
            if (hash == 0)
                ++unindexed;
            else
                ++groupEnds[hash >> firstShift];
        }
    }
    std::vector<uint32_t> places;
    try {
        places.resize(homes);
        unindexed_.reserve(unindexed);
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    CountsToStarts(groupEnds, groups, 0);
    for (int32_t i = 0; i < last; ++i) {
        const uint32_t hash = entries.HashAt(i);
        if (hash == 0)
            unindexed_.push_back(i);  // room reserved: cannot throw
        else
            scratch[groupEnds[hash >> firstShift]++] = Slot{hash} << 32 | static_cast<uint32_t>(i);
    }
    size_t next = 0;  // the first slot not yet written
    uint32_t begin = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t end = groupEnds[g];
        const size_t first = kSlotsPerHome * g * size_t{homes};  // the group's first home slot
        const size_t after = first + kSlotsPerHome * homes;
        // Past the group's homes the slots are written without a gap.
        const size_t most = std::max(next, after) + (end - begin);
        if (most >= room_) {  // a free slot stays after the last
            // Every entry past the last home: room enough for any list.
            const size_t room = (kSlotsPerHome << bits_) + static_cast<size_t>(last);
            Slot* grown = AllocateSlots(room);
            if (grown == nullptr) return QMK_E_OUTOFMEMORY;
            std::copy(slots_, slots_ + next, grown);
            std::free(slots_);
            slots_ = grown;
            room_ = room;
        }
        if (next < after) std::fill(slots_ + next, slots_ + after, Slot{0});
        std::fill(places.begin(), places.end(), 0u);
        for (uint32_t k = begin; k < end; ++k) ++places[HomeOf(scratch[k]) & (homes - 1)];
        // Places count from the group's first home slot; what lies before it
        // is written already.
        uint32_t at = next > first ? static_cast<uint32_t>(next - first) : 0;
        for (uint32_t h = 0; h < homes; ++h) {
            const uint32_t from = std::max(at, static_cast<uint32_t>(kSlotsPerHome) * h);
            at = from + places[h];
            places[h] = from;  // the home's next place
        }
        next = first + at;
        for (uint32_t k = begin; k < end; ++k)
            slots_[first + places[HomeOf(scratch[k]) & (homes - 1)]++] = scratch[k];
        begin = end;
    }
    slots_[next] = 0;
    return QMK_OK;
}

bool SerialIndex::Holds(const RevokedEntries& entries, uint32_t entry, const uint8_t* magnitude,
                        uint32_t length) noexcept {
    const uint8_t* serial = nullptr;
    uint32_t size = 0;
    if (!entries.SerialAt(static_cast<int32_t>(entry), &serial, &size)) return false;
    Magnitude(&serial, &size);
    // `length` is at most RevokedEntries::kSerialBytes.
    static_assert(RevokedEntries::kSerialBytes <= 24);
    return size == length && SameOctets(serial, magnitude, length);
}

// Flattened: the hash, the entry's serial and the comparison run inline.
[[gnu::flatten]] int32_t SerialIndex::Lookup(const RevokedEntries& entries,
                                             const uint8_t* magnitude,
                                             uint32_t length) const noexcept {
    if (!built_) return -1;
    const uint32_t hash = RevokedEntries::SerialHash(magnitude, length);
    const uint32_t home = hash >> (32 - bits_);
    // Past entries of earlier homes that moved on, the entries of this home
    // in entry order: the first that holds the number is the first entry
    // with that serial. A free slot or a later home ends them, as does the
    // free slot after the last. No slot is as large as ~0.
    const Slot later =
        home + 1 == uint32_t{1} << bits_ ? ~Slot{0} : (Slot{home} + 1) << (64 - bits_);
    for (const Slot* at = slots_ + kSlotsPerHome * size_t{home}; *at != 0 && *at < later; ++at) {
        const auto entry = static_cast<uint32_t>(*at);
        if (static_cast<uint32_t>(*at >> 32) == hash && Holds(entries, entry, magnitude, length))
            return static_cast<int32_t>(entry);
    }
    return -1;
}

// ---- RevokedEntries

RevokedEntries::RevokedEntries() = default;

RevokedEntries::RevokedEntries(const RevokedEntries& other)
    : Value(other), ResettableValue(other), keepEmpty_(other.keepEmpty_), live_(other.live_) {
    try {
        bytes_ = other.bytes_;
        ends_ = other.ends_;
        hashes_ = other.hashes_;
        hashGroups_ = other.hashGroups_;
        unindexedCount_ = other.unindexedCount_;
    } catch (const std::bad_alloc&) {
        throw QmkException(QMK_E_OUTOFMEMORY);
    }
    // The decoded block is never written: the copies share it until one
    // of them changes.
    if (other.shared_ != nullptr) {
        other.shared_->AddRef();
        shared_ = other.shared_;
        view_ = other.view_;
        viewLength_ = other.viewLength_;
    }
}

RevokedEntries::~RevokedEntries() {
    DropShared();
}

void RevokedEntries::DropShared() noexcept {
    if (shared_ != nullptr) shared_->Release();
    shared_ = nullptr;
    view_ = nullptr;
    viewLength_ = 0;
}

uint32_t RevokedEntries::Own() noexcept {
    if (shared_ == nullptr) return QMK_OK;
    try {
        bytes_.assign(view_, view_ + viewLength_);
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    DropShared();
    return QMK_OK;
}

uint32_t RevokedEntries::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Type:
        case QMK_IID_IASN1TypeEx:
            return GiveInterface<IASN1TypeEx>(static_cast<asn1::ProtoType*>(this), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t RevokedEntries::EncodeContent(uint8_t* out, uint32_t* length) {
    const uint32_t size = Size();
    if (out != nullptr) {
        if (*length < size) return QMK_E_SIZE;
        if (size != 0) std::memcpy(out, Data(), size);
    }
    *length = size;
    return QMK_OK;
}

uint32_t RevokedEntries::DecodeContent(const uint8_t* content, uint32_t length) {
    Clear();
    // A first walk checks, counts and hashes the entries, so the offsets
    // take exactly their room.
    size_t count = 0;
    try {
        EntryCheck check;
        for (uint32_t at = 0; at < length; ++count) {
            const uint32_t start = at;
            if (!StepOverElement(content, length, &at)) return QMK_E_HEADER;
            const uint8_t* serial = nullptr;
            uint32_t serialLength = 0;
            if (!check.Entry(content + start, at - start, &serial, &serialLength))
                return QMK_E_ENCODING;
            const uint32_t hash = HashOfSerial(serial, serialLength);
            hashes_.push_back(hash);
            Count(hash, +1);
        }
        ends_.reserve(count);
        asn1::RawBytes* copy = asn1::CurrentRawBytes();
        if (copy != nullptr && length != 0 && copy->Contains(content, length)) {
            copy->AddRef();
            shared_ = copy;
            view_ = content;
            viewLength_ = length;
        } else {
            bytes_.assign(content, content + length);
        }
    } catch (const std::bad_alloc&) {
        Clear();
        return QMK_E_OUTOFMEMORY;
    } catch (const QmkException&) {
        Clear();
        return QMK_E_OUTOFMEMORY;
    }
    for (uint32_t at = 0; at < length;) {
        StepOverElement(content, length, &at);
        ends_.push_back(at);  // room reserved: cannot throw
    }
    keepEmpty_ = length == 0;
    return QMK_OK;
}

uint32_t RevokedEntries::ResetValue() {
    Clear();
    return QMK_OK;
}

void RevokedEntries::Changed() noexcept {
    Touch();
    index_.Drop();
    keepEmpty_ = false;
}

void RevokedEntries::Clear() noexcept {
    std::vector<uint8_t>().swap(bytes_);
    DropShared();
    std::vector<uint32_t>().swap(ends_);
    std::vector<uint32_t>().swap(hashes_);
    hashGroups_.fill(0);
    unindexedCount_ = 0;
    Changed();
}

void RevokedEntries::Count(uint32_t hash, int32_t step) noexcept {
    if (hash == 0)
        unindexedCount_ += static_cast<uint32_t>(step);
    else
        hashGroups_[hash >> (32 - kHashGroupBits)] += static_cast<uint32_t>(step);
}

const uint8_t* RevokedEntries::EntryAt(int32_t index, uint32_t* length) const noexcept {
    if (index < 0 || index >= Count()) return nullptr;
    const uint32_t start = StartOf(index);
    *length = ends_[static_cast<size_t>(index)] - start;
    return Data() + start;
}

uint32_t RevokedEntries::SerialHash(const uint8_t* magnitude, uint32_t length) noexcept {
    const uint64_t h = HashOf(magnitude, length);
    const auto hash = static_cast<uint32_t>(h ^ (h >> 32));
    return hash == 0 ? 1 : hash;
}

uint32_t RevokedEntries::HashOfSerial(const uint8_t* serial, uint32_t length) noexcept {
    if (UnsignedWidth(serial, length) > kSerialBytes) return 0;
    Magnitude(&serial, &length);
    return SerialHash(serial, length);
}

uint32_t RevokedEntries::HashOfEntry(int32_t index) noexcept {
    uint32_t size = 0;
    const uint8_t* der = EntryAt(index, &size);
    const uint8_t* serial = nullptr;
    uint32_t length = 0;
    return check_->Entry(der, size, &serial, &length) ? HashOfSerial(serial, length) : 0;
}

bool RevokedEntries::SerialAt(int32_t index, const uint8_t** serial,
                              uint32_t* length) const noexcept {
    uint32_t size = 0;
    const uint8_t* der = EntryAt(index, &size);
    if (der == nullptr) return false;
    // The short length forms (nearly every entry), read straight: what the
    // walk below takes from them.
    if (size >= 4 && der[0] == kSequenceId && der[1] < 0x80 && der[1] >= 2 &&
        der[1] <= size - 2 && der[2] == kIntegerId && der[3] < 0x80 && der[3] <= der[1] - 2) {
        *serial = der + 4;
        *length = der[3];
        return true;
    }
    Cursor outer{der, 0, size};
    const uint8_t* content = nullptr;
    uint32_t contentLength = 0;
    if (!outer.Take(kSequenceId, &content, &contentLength)) return false;
    Cursor entry{content, 0, contentLength};
    return entry.Take(kIntegerId, serial, length);
}

uint32_t RevokedEntries::Insert(IASN1Type* entry, int32_t index) {
    if (entry == nullptr || index < 0 || index > Count()) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    uint32_t rc = entry->Encode(nullptr, &length);
    if (rc == QMK_OK) rc = Own();
    if (rc != QMK_OK) return rc;
    const auto size = static_cast<uint32_t>(bytes_.size());
    if (asn1::AddOverflows(size, length)) return QMK_E_SIZE;
    const uint32_t start = StartOf(index);
    const auto at = bytes_.begin() + start;
    try {
        // Room for the offsets grows geometrically, so appending stays
        // linear overall; the block grows so as well.
        if (ends_.size() == ends_.capacity()) {
            ends_.reserve(std::max(kFirstEnds, 2 * ends_.capacity()));
            hashes_.reserve(ends_.capacity());
        }
        if (!check_) check_ = std::make_unique<EntryCheck>();
        bytes_.insert(at, length, 0);
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    } catch (const QmkException&) {
        return QMK_E_OUTOFMEMORY;
    }
    uint8_t* der = bytes_.data() + start;
    rc = entry->Encode(der, &length);
    uint32_t end = 0;
    if (rc == QMK_OK && (!StepOverElement(der, length, &end) || end != length)) rc = QMK_E_HEADER;
    if (rc != QMK_OK) {
        bytes_.erase(bytes_.begin() + start, bytes_.begin() + start + length);
        return rc;
    }
    // Room reserved: these cannot throw.
    ends_.insert(ends_.begin() + index, start);
    for (size_t i = static_cast<size_t>(index); i < ends_.size(); ++i) ends_[i] += length;
    hashes_.insert(hashes_.begin() + index, HashOfEntry(index));
    Count(HashAt(index), +1);
    Changed();
    return QMK_OK;
}

uint32_t RevokedEntries::Remove(int32_t index) {
    if (index < 0 || index >= Count()) return QMK_E_INVALIDARG;
    uint32_t rc = Own();
    if (rc != QMK_OK) return rc;
    const uint32_t start = StartOf(index);
    const uint32_t length = ends_[static_cast<size_t>(index)] - start;
    bytes_.erase(bytes_.begin() + start, bytes_.begin() + start + length);
    ends_.erase(ends_.begin() + index);
    Count(HashAt(index), -1);
    hashes_.erase(hashes_.begin() + index);
    for (size_t i = static_cast<size_t>(index); i < ends_.size(); ++i) ends_[i] -= length;
    Changed();
    return QMK_OK;
}

}  // namespace qmk::structures
