/*
 * Implements the time-stamp slots that need more than a forwarded call. The message-imprint slots
 * hand this object, seen as its TSPStampInfo base, to the shared imprint helpers. The serial slots
 * fix the length that the base leaves open, and the name slots convert between the interface's
 * 8-bit text and the base's wide text through a stack buffer of frame::kTextBufferUnits units.
 */
#include "national/tsp/time_stamp.h"

#include <cstring>

#include "frame/buffers.h"
#include "national/certs/extension.h"
#include "national/tsp/imprint.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

constexpr int32_t kLastNameType = QMK_GENERAL_NAME_DIRECTORY;

size_t WideLength(const qmk_wchar_t* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

UATimeStamp::UATimeStamp() {
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
}

uint32_t UATimeStamp::GetImprintHashKind(int32_t* kind) {
    return imprint::GetKind(static_cast<TSPStampInfo&>(*this), kind);
}

uint32_t UATimeStamp::GetImprintHashNational(uint8_t* hash) {
    return imprint::GetNational(static_cast<TSPStampInfo&>(*this), hash, true);
}

uint32_t UATimeStamp::SetImprintHashNational(const uint8_t* hash) {
    return imprint::SetNational(static_cast<TSPStampInfo&>(*this), hash);
}

uint32_t UATimeStamp::GetImprintHash(uint8_t* buf, int32_t* bits) {
    return imprint::GetHash(static_cast<TSPStampInfo&>(*this), buf, bits);
}

uint32_t UATimeStamp::SetImprintHash(const uint8_t* hash, int32_t bits) {
    return imprint::SetSha(static_cast<TSPStampInfo&>(*this), hash, bits);
}

// The qualified call selects the base's overload with a buffer, a length and a capacity;
// GetFixedUnsigned adapts it to this slot, whose caller gives no size and must supply
// QMK_TSP_SERIAL_BYTES bytes.
uint32_t UATimeStamp::GetSerialNumber(uint8_t* serial) {
    return structures::accessors::GetFixedUnsigned(
        [this](uint8_t* buf, uint32_t* length, uint32_t size) {
            return TSPStampInfo::GetSerialNumber(buf, length, size);
        },
        serial, QMK_TSP_SERIAL_BYTES);
}

uint32_t UATimeStamp::SetSerialNumber(const uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    return TSPStampInfo::SetSerialNumber(serial, QMK_TSP_SERIAL_BYTES);
}

// A null `text` asks for the type and length alone. The length leaves out the NUL, so for a name
// of 3 characters `*length` is 3 and the caller needs 4 bytes.
uint32_t UATimeStamp::GetTSAName(int32_t* type, char* text, int32_t* length) {
    if (type == nullptr || length == nullptr) return QMK_E_INVALIDARG;
    qmk_wchar_t wide[frame::kTextBufferUnits] = {};
    uint32_t rc = TSPStampInfo::GetTSAName(type, wide);
    if (rc != QMK_OK) return rc;
    const size_t characters = WideLength(wide);
    // The code-page-1251 text and its NUL fill at most 2048 bytes.
    if (characters >= frame::kTextBufferUnits) return QMK_E_SIZE;
    *length = static_cast<int32_t>(characters);
    return text == nullptr ? QMK_OK : frame::WideToAnsi(wide, text);
}

uint32_t UATimeStamp::SetTSAName(int32_t type, const char* text) {
    if (text == nullptr || type < QMK_GENERAL_NAME_RFC822 || type > kLastNameType)
        return QMK_E_INVALIDARG;
    // The longest text accepted has kTextBufferUnits - 1 bytes, which leaves one unit of `wide`
    // for the NUL.
    if (std::strlen(text) >= frame::kTextBufferUnits) return QMK_E_SIZE;
    qmk_wchar_t wide[frame::kTextBufferUnits] = {};
    uint32_t rc = frame::AnsiToWide(text, wide);
    return rc != QMK_OK ? rc : TSPStampInfo::SetTSAName(type, wide);
}

}  // namespace qmk::national
