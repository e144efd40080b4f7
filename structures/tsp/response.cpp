/*
 * Keeps the status, its texts and the failure bits in a nested statusInfo_, beside an optional
 * token. The optional members of statusInfo_ have their presence recorded there, so their
 * accessors take statusInfo_, while the token's take the response itself. The setters here both
 * store a value and mark its member present.
 */
#include "structures/tsp/response.h"

#include <memory>
#include <new>

#include "asn1/string.h"
#include "frame/ref.h"
#include "structures/cms/content_info.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kStatusInfoMembers = 3;
constexpr uint32_t kIntBits = 32;
constexpr uint32_t kIntBytes = 4;

}  // namespace

TSPResponse::TSPResponse()
    : Structure(kMembers),
      statusInfo_(kStatusInfoMembers),
      token_(asn1::FactoryOf<CMSContentInfo>()) {
    Member(*this, statusInfo_);
    Member(statusInfo_, status_);
    Member(statusInfo_, statusStrings_,
           {.presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<asn1::ASN1UTF8String>()});
    Member(statusInfo_, failInfo_, {.presence = Presence::kOptionalAbsent});
    Member(*this, token_, {.presence = Presence::kOptionalAbsent});
}

uint32_t TSPResponse::GetFailInfo(int32_t* failInfo) {
    if (failInfo == nullptr) return QMK_E_INVALIDARG;
    uint32_t bits = 0;
    // A null buffer asks only for the length, which is in bits.
    uint32_t rc = failInfo_.GetValue(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    // Only the first four bytes reach the int; longer strings are read in
    // a buffer of their size.
    const uint32_t bytes = (bits + 7) / 8;
    uint8_t small[kIntBytes] = {};
    std::unique_ptr<uint8_t[]> large;
    uint8_t* buf = small;
    if (bytes > kIntBytes) {
        large.reset(new (std::nothrow) uint8_t[bytes]);
        if (large == nullptr) return QMK_E_OUTOFMEMORY;
        buf = large.get();
    }
    // An empty string skips the read and gives 0.
    if (bits != 0) {
        rc = failInfo_.GetValue(buf, &bits);
        if (rc != QMK_OK) return rc;
    }
    uint32_t value = 0;
    // The first byte gives the lowest eight bits: 04 01 becomes 0x0104. Bytes past the end of a
    // short string count as zero.
    for (uint32_t i = 0; i < kIntBytes && i < bytes; ++i)
        value |= static_cast<uint32_t>(buf[i]) << (8 * i);
    *failInfo = static_cast<int32_t>(value);
    return QMK_OK;
}

uint32_t TSPResponse::SetFailInfo(int32_t failInfo) {
    const uint32_t value = static_cast<uint32_t>(failInfo);
    uint32_t length = 1;
    // Searches down from bit 31 for the highest set bit, which becomes the last bit of the string.
    // For 0x0104 that is bit 8, so the length is 9; for 0 the length stays 1, a single zero bit.
    for (uint32_t k = kIntBits; k-- > 0;) {
        if ((value >> k & 1U) != 0) {
            length = k + 1;
            break;
        }
    }
    // Low byte first, the order GetFailInfo reads back: 0x0104 gives 04 01 00 00, of which nine
    // bits are used.
    const uint8_t bytes[kIntBytes] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                      static_cast<uint8_t>(value >> 16),
                                      static_cast<uint8_t>(value >> 24)};
    return accessors::SetAndMark(statusInfo_, failInfo_,
                                 [&] { return failInfo_.SetValue(bytes, length); });
}

uint32_t TSPResponse::GetStatusStringCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = statusStrings_.ElementCount();
    return QMK_OK;
}

// Works in two calls: a null `buf` gives the room needed in `*count`, then a buffer of that size
// takes the text. A buffer that is too small gets the same count with QMK_E_SIZE.
uint32_t TSPResponse::GetStatusString(int32_t index, qmk_wchar_t* buf, int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1String> text;
    uint32_t rc = statusStrings_.GetElementAs(index, QMK_IID_IASN1String, text.Out());
    if (rc != QMK_OK) return rc;
    int32_t needed = 0;
    rc = text->GetValue(nullptr, &needed);
    if (rc != QMK_OK || buf == nullptr) {
        if (rc == QMK_OK) *count = needed;
        return rc;
    }
    // `*count` is the room of `buf`: the text and its NUL must fit.
    if (*count < needed) {
        *count = needed;
        return QMK_E_SIZE;
    }
    *count = needed;
    return text->GetValue(buf, count);
}

// Each step runs only if the one before it succeeded. The text goes in after the last element, and
// the list is marked present only then, so a failed add does not make an absent list present.
uint32_t TSPResponse::AddStatusString(const qmk_wchar_t* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1String> value;
    uint32_t rc = value.Create(asn1::FactoryOf<asn1::ASN1UTF8String>(), QMK_IID_IASN1String);
    if (rc == QMK_OK) rc = value->SetValue(text);
    Ref<IASN1Type> type;
    if (rc == QMK_OK) rc = type.Query(value.Get(), QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = statusStrings_.Insert(type.Get(), statusStrings_.ElementCount());
    return rc != QMK_OK ? rc : accessors::SetPresentIf(statusInfo_, statusStrings_, true);
}

uint32_t TSPResponse::RemoveStatusStrings() {
    // The count and the texts are read from the list without asking for its presence, so it is
    // emptied as well as marked absent.
    uint32_t rc = accessors::Remove(statusInfo_, statusStrings_);
    return rc != QMK_OK ? rc : statusStrings_.Clear();
}

uint32_t TSPResponse::SetTimeStampToken(IQmkInterface* token) {
    // A refused token returns before the mark, so presence is not set for it.
    uint32_t rc = accessors::SetHeld(*token_, token);
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, *token_, true);
}

}  // namespace qmk::structures
