// Base64 and PEM text forms of certificates and certification requests, and
// the order in which their Decode tries DER, PEM and bare Base64.
#ifndef QMK_NATIONAL_CERTS_PEM_H
#define QMK_NATIONAL_CERTS_PEM_H

#include <cstdint>

#include "qmk/asn1_type.h"
#include "qmk/types.h"

namespace qmk::national {

// Line length of a PEM body.
constexpr uint32_t kPemLineLength = 80;

// Writes `length` bytes as one padded Base64 line and a NUL into a buffer
// allocated with the root's AllocBuffer; `out->length` excludes the NUL.
// An empty input gives the empty text. 3 without memory.
uint32_t Base64Encode(const uint8_t* data, uint32_t length, ByteBuffer* out);
// 0 when `text` is well-formed Base64; 259 for a character outside the
// alphabet (checked first), 258 when its length is 0 or not a multiple of
// 4, 259 for a character other than '=' after the first '=' or more than
// two '='.
uint32_t Base64Check(const char* text);
// The value 0-63 of a Base64 character; 0 outside the alphabet.
uint8_t Base64CharValue(char c);
// Decodes NUL-terminated `text` into a new buffer. 258 and 259 as
// Base64Check for length and padding; the alphabet is checked by the callers
// (Base64Check) before.
uint32_t Base64Decode(const char* text, ByteBuffer* out);

// "-----BEGIN <label>-----" LF, the Base64 body in lines of `lineLength`
// characters each ended by LF, "-----END <label>-----" LF, NUL-terminated,
// in a new buffer (`out->length` excludes the NUL). 2 for an empty input.
uint32_t PEMEncode(const char* label, const uint8_t* data, uint32_t length, uint32_t lineLength,
                   ByteBuffer* out);
// Decodes the armoured text `text` (NUL-terminated) under `label`: only CR
// and LF may stand around the armour; CR and LF inside the body are
// dropped, and the body must then be well-formed Base64. 259 for a missing
// header or footer or a bad body, 258 for a bad body length.
uint32_t PEMDecode(const char* label, const char* text, ByteBuffer* out);

// The DER of `value` as one line of Base64 (`label` null) or as PEM under
// `label` (lines of kPemLineLength), in a new buffer as Base64Encode and
// PEMEncode write it; the encoder's code, or 3.
uint32_t EncodeAsText(IASN1Type& value, const char* label, ByteBuffer* out);

// Decodes DER bytes into the object being read; returns a result code.
class DerDecoder {
public:
    virtual uint32_t DecodeDer(const uint8_t* data, uint32_t length) = 0;

protected:
    ~DerDecoder() = default;
};

// Decode order of certificates and requests: DER; then PEM under `label`,
// then under `alternateLabel`; then bare Base64. When all fail, the code of
// the Base64 attempt (258, 259, 3, or the DER decoder's code for the
// decoded bytes).
uint32_t DecodeWithTextForms(const uint8_t* data, uint32_t length, const char* label,
                             const char* alternateLabel, DerDecoder& decoder);

}  // namespace qmk::national

#endif
