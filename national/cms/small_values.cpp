/*
 * Gives three small values their plain-buffer interface: octets copied in and out, a DER header
 * split into its parts, and an issuer with a serial of fixed width. The work on stored values is
 * passed to the ASN.1 members, while ParseHeader reads only its argument and leaves the object's
 * own value alone.
 */
#include "national/cms/small_values.h"

#include "frame/buffers.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

constexpr int32_t kIssuerAndSerialMembers = 2;

// Stores `value` through `out` when the caller asked for it.
template <class T>
void Put(T* out, T value) {
    // Lets a caller of ParseHeader pass null for the parts it does not need.
    if (out != nullptr) *out = value;
}

}  // namespace

// ---- UASimpleData -----------------------------------------------------------

uint32_t UASimpleData::GetData(ByteBuffer* out) {
    uint32_t rc = frame::ReadToNewBuffer(out, [this](uint8_t* buf, uint32_t* length) {
        return Primitive().GetValue(buf, length);
    });
    // No octets: nothing is handed out.
    if (rc == QMK_OK && out->length == 0) frame::FreeBuffer(out);
    return rc;
}

uint32_t UASimpleData::SetData(const ByteBuffer* in) {
    // A null pointer is accepted with length 0, which stores an empty value.
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    return Primitive().SetValue(in->data, in->length);
}

// ---- UAGenericData ----------------------------------------------------------

uint32_t UAGenericData::ParseHeader(const ByteBuffer* in, int32_t* headerLength,
                                    int32_t* tagNumber, int32_t* tagClass, int32_t* constructed,
                                    uint32_t* contentLength) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    const uint8_t* p = in->data;
    // The shortest header is one tag byte and one length byte. This also stops an empty input with
    // a null pointer before anything is read through it.
    if (in->length < 2) return QMK_E_HEADER;
    uint32_t header = 2;
    uint32_t length = p[1];
    if (length >= 0x80) {
        const uint32_t octets = length & 0x7F;
        // The indefinite form (0 octets) and lengths over 32 bits are refused.
        if (octets == 0 || octets > 4 || in->length < 2 + octets) return QMK_E_HEADER;
        length = 0;
        // Big-endian: 30 82 01 0A has two length octets, giving 0x010A = 266 and a header of 4
        // bytes. Four octets at most keep the shift within 32 bits.
        for (uint32_t i = 0; i < octets; ++i) length = (length << 8) | p[2 + i];
        header += octets;
    }
    Put(headerLength, static_cast<int32_t>(header));
    Put(tagNumber, static_cast<int32_t>(p[0] & 0x1F));
    // The class bits stay in place and are not shifted down: the byte A0 gives class 0x80,
    // constructed 1 and tag number 0.
    Put(tagClass, static_cast<int32_t>(p[0] & 0xC0));
    Put(constructed, static_cast<int32_t>((p[0] >> 5) & 1));
    // This is the length the header declares; it is not compared with the bytes supplied, so a
    // caller must do that before reading the content.
    Put(contentLength, length);
    return QMK_OK;
}

// ---- UAIssuerAndSerial ------------------------------------------------------

UAIssuerAndSerial::UAIssuerAndSerial() : Structure(kIssuerAndSerialMembers) {
    Member(*this, issuer_);
    Member(*this, serialNumber_);
}

uint32_t UAIssuerAndSerial::GetIssuerText(qmk_wchar_t* buf, uint32_t* size) {
    return structures::GetIssuerTextBounded(issuer_, buf, size);
}

uint32_t UAIssuerAndSerial::GetSerial(uint8_t* serial) {
    // Binds the integer's reader to the fixed-width helper, so the caller passes a buffer of
    // QMK_ISSUER_SERIAL_BYTES and no length.
    return structures::accessors::GetFixedUnsigned(
        [this](uint8_t* buf, uint32_t* length, uint32_t size) {
            return serialNumber_.GetUnsigned(buf, length, size);
        },
        serial, QMK_ISSUER_SERIAL_BYTES);
}

uint32_t UAIssuerAndSerial::SetSerial(const uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    return structures::accessors::SetPositive(serialNumber_, serial, QMK_ISSUER_SERIAL_BYTES);
}

}  // namespace qmk::national
