// The root's shortcuts over the runtime and the providers: hashes of a name
// text, an ASN.1 object, an RSA public key, bytes wrapped in an OCTET
// STRING and a key value; the length of the DER element at the front of a
// buffer; and the helpers over a name object.
//
// Each hash builds a temporary value, encodes it (size query, then the
// bytes) and hands the DER to a provider. A provider the operation needs
// and that is not registered gives 11 before anything is done; a provider
// refusal (or no default S-box) gives 10.
#ifndef QMK_FRAME_ROOT_HELPERS_H
#define QMK_FRAME_ROOT_HELPERS_H

#include <cstdint>

#include "qmk/types.h"

namespace qmk::frame {

// GOST 34.311 (default S-box) of the DER of the name `nameText` describes
// (X509Name SetText) into hash[32].
uint32_t HashNameUA(const qmk_wchar_t* nameText, uint8_t* hash32);
// The international hash of `hashBits` of that DER into `hash`.
uint32_t HashNameIntl(const qmk_wchar_t* nameText, int32_t hashBits, uint8_t* hash);
// SHA-1 of the DER of RSAPublicKey {modulus, publicExponent} read from the
// 1,200-byte record (two 600-byte big-endian numbers): hash[32] is cleared,
// the 20 bytes written at its start.
uint32_t HashRSAPublicKeyIntl(const uint8_t* key1200, uint8_t* hash32);
// GOST 34.311 with the caller's S-box of the DER of an OCTET STRING holding
// the `length` bytes at `data`.
uint32_t HashOctetStringUA(const uint8_t* data, uint32_t length, const uint8_t* sbox64,
                           uint8_t* hash32);
// Header length plus content length of the DER element at `data`; only its
// header is read. 258 for an indefinite length, more than 4 length octets
// or a total past 32 bits.
uint32_t GetEncodedLength(const uint8_t* data, uint32_t* length);
// The international hash of `hashBits`, or GOST 34.311 with the default
// S-box, of the DER of any object answering IASN1Type (275).
uint32_t HashObjectIntl(IQmkInterface* object, int32_t hashBits, uint8_t* hash);
uint32_t HashObjectUA(IQmkInterface* object, uint8_t* hash32);
// SHA-1 of a 152-byte key value without its leading zero bytes (all zero:
// 2): hash[32] cleared, the 20 bytes written at its start.
uint32_t HashKeyBytesIntl(const uint8_t* value152, uint8_t* hash32);

// Name-object helpers: each asks `name` for IX509Name (521) and calls it.
// `equal` = 1 when the name's text form is `text` unit for unit.
uint32_t CompareNameText(IQmkInterface* name, const qmk_wchar_t* text, int32_t* equal);
uint32_t GetNameAttributeValue(IQmkInterface* name, const char* oid, int32_t occurrence,
                               qmk_wchar_t* out);
uint32_t SetNameAttributeValue(IQmkInterface* name, const char* oid, int32_t occurrence,
                               const qmk_wchar_t* text);
uint32_t AddNameAttribute(IQmkInterface* name, const char* oid, const qmk_wchar_t* text);
uint32_t FormatNameText(IQmkInterface* name, qmk_wchar_t* out, int32_t capacity,
                        const qmk_wchar_t* prefix, qmk_wchar_t separator);

}  // namespace qmk::frame

#endif
