/*
 * Lets a value be decoded from input that may still be arriving, by separating errors that more
 * bytes could cure from final ones. DecodeMember64 hands a member to its own streaming decode if
 * it has one; otherwise it decodes the member whole and, on failure, lets NeededForWhole re-read
 * the header to see whether the input was merely too short.
 */
#include "asn1/stream.h"

#include "asn1/proto_type.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

namespace {

constexpr uint8_t kIndefiniteLength = 0x80;
constexpr uint32_t kMaxLengthOctets = 8;

// The member as IASN1TypeEx when it answers 276 (no reference kept: the
// container holds it), else null.
IASN1TypeEx* StreamingView(IASN1Type* member) {
    void* view = nullptr;
    if (member->QueryInterface(QMK_IID_IASN1TypeEx, &view) != QMK_OK || view == nullptr)
        return nullptr;
    auto* ex = static_cast<IASN1TypeEx*>(view);
    ex->Release();
    return ex;
}

}  // namespace

uint32_t ReadStreamHeader(const uint8_t* data, uint32_t length, int32_t identifier, Header64* h,
                          uint64_t* needed) {
    *needed = 0;
    // Checked before the length, so a wrong identifier is refused from a single byte instead of
    // asking for more input.
    if (length >= 1 && identifier >= 0 && data[0] != static_cast<uint8_t>(identifier))
        return QMK_E_ENCODING;
    if (length >= 2) {
        const uint8_t first = data[1];
        // 0x88 (eight length octets) passes, while 0x89 and the indefinite 0x80 are refused here,
        // before ParseHeader64 could report them as cut short.
        if (first == kIndefiniteLength || (first > 0x80 && (first & 0x7F) > kMaxLengthOctets))
            return QMK_E_ENCODING;
    }
    if (!ParseHeader64(data, length, h)) {
        *needed = kNeededForHeader;
        return QMK_E_NEEDMORE;
    }
    // Keeps the sum of header and content from wrapping when NeededForWhole computes it.
    if (h->contentLength > UINT64_MAX - h->headerLength) return QMK_E_HEADER;
    return QMK_OK;
}

uint32_t NeededForWhole(uint32_t rc, const uint8_t* data, uint32_t length, int32_t identifier,
                        uint64_t* needed) {
    if (length >= 1 && identifier >= 0 && data[0] != static_cast<uint8_t>(identifier)) return rc;
    Header64 h;
    uint64_t need = 0;
    // Passes -1 because the identifier was compared above, where a mismatch keeps the caller's
    // `rc`.
    uint32_t header = ReadStreamHeader(data, length, -1, &h, &need);
    if (header == QMK_E_NEEDMORE) *needed = need;
    if (header != QMK_OK) return header;
    const uint64_t size = h.headerLength + h.contentLength;
    // Octets 04 0A declare 2 + 10 = 12 bytes: with 5 available the result is 261 and 12 needed,
    // with 12 available `rc` stands.
    if (size <= length) return rc;
    *needed = size;
    return QMK_E_NEEDMORE;
}

uint32_t DecodeMember64(IASN1Type* member, const uint8_t* data, uint32_t length,
                        uint32_t* consumed32, uint64_t* consumed64, uint64_t* needed) {
    *consumed32 = 0;
    *consumed64 = 0;
    *needed = 0;
    if (IASN1TypeEx* ex = StreamingView(member)) {
        if (ProtoType* proto = AsProto(ex)) {
            return proto->DecodeStreamed(data, length, consumed32, consumed64, needed);
        }
        return ex->Decode64(data, length, nullptr, consumed32, consumed64, needed);
    }
    uint32_t used = 0;
    uint32_t rc = member->Decode(data, length, &used);
    if (rc != QMK_OK) {
        const ProtoType* proto = AsProto(member);
        return NeededForWhole(rc, data, length, proto != nullptr ? proto->FirstIdentifier() : -1,
                              needed);
    }
    *consumed32 = used;
    *consumed64 = used;
    return QMK_OK;
}

uint32_t EncodeMember64(IASN1Type* member, uint8_t* out, uint32_t* length32, uint64_t* length64) {
    if (IASN1TypeEx* ex = StreamingView(member)) return ex->Encode64(out, length32, length64);
    uint32_t rc = member->Encode(out, length32);
    if (rc == QMK_OK) *length64 = *length32;
    return rc;
}

}  // namespace qmk::asn1
