#include "structures/x509/revoked.h"

#include <cstring>
#include <new>

#include "asn1/integer_bytes.h"
#include "structures/x509/extension.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 3;

}  // namespace

uint32_t SetPositiveSerial(asn1::ASN1Integer& serial, const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr && length != 0) return QMK_E_INVALIDARG;
    uint32_t skip = 0;
    while (skip < length && bytes[skip] == 0x00) ++skip;
    const uint8_t* magnitude = bytes + skip;
    const uint32_t size = length - skip;
    if (size == 0) {
        const uint8_t zero = 0x00;
        return serial.SetValue(&zero, 1);
    }
    if (!asn1::TopBitSet(magnitude[0])) return serial.SetValue(magnitude, size);
    // The sign byte goes in front; SetValue keeps it, as it is not redundant.
    auto* positive = new (std::nothrow) uint8_t[size + 1];
    if (positive == nullptr) return QMK_E_OUTOFMEMORY;
    positive[0] = 0x00;
    std::memcpy(positive + 1, magnitude, size);
    uint32_t rc = serial.SetValue(positive, size + 1);
    delete[] positive;
    return rc;
}

X509Revoked::X509Revoked() : Structure(kMembers) {
    Embed(*this, serialNumber_);
    Embed(*this, revocationDate_);
    Embed(*this, extensions_, true);
    extensions_.SetElementTypeOf(asn1::FactoryOf<X509Extension>(), 0);
    accessors::Remove(*this, extensions_);
}

}  // namespace qmk::structures
