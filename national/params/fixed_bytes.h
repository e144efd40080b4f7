// Byte strings of one fixed size (IVs, check values) kept in an OCTET STRING
// whose size constraint is that size.
#ifndef QMK_NATIONAL_PARAMS_FIXED_BYTES_H
#define QMK_NATIONAL_PARAMS_FIXED_BYTES_H

#include <cstdint>
#include <cstring>

#include "asn1/octet_string.h"
#include "frame/object.h"

namespace qmk::national {

// Fixes the size of `member` to `size` bytes; QmkException with the
// runtime's code.
inline void FixSize(asn1::ASN1OctetString& member, uint32_t size) {
    uint32_t rc = member.SetMinSize(static_cast<int32_t>(size));
    if (rc == QMK_OK) rc = member.SetMaxSize(static_cast<int32_t>(size));
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}
// The stored `size` bytes into out; `otherSize` when another number of bytes
// is stored (a new value has none), 2 for a null out.
inline uint32_t GetFixed(const asn1::ASN1OctetString& member, uint8_t* out, uint32_t size,
                         uint32_t otherSize = QMK_E_NOVALUE) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    const asn1::WipedBytes& stored = member.Bytes();
    if (stored.Size() != size) return otherSize;
    std::memcpy(out, stored.Data(), size);
    return QMK_OK;
}
// Stores `size` bytes; 2 for null bytes.
inline uint32_t SetFixed(asn1::ASN1OctetString& member, const uint8_t* bytes, uint32_t size) {
    if (bytes == nullptr) return QMK_E_INVALIDARG;
    return member.SetValue(bytes, size);
}

}  // namespace qmk::national

#endif
