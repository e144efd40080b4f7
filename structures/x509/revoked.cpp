#include "structures/x509/revoked.h"

#include <cstring>
#include <new>

#include "asn1/integer_bytes.h"
#include "structures/x509/extension.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 3;

}  // namespace

X509Revoked::X509Revoked() : Structure(kMembers) {
    Embed(*this, serialNumber_);
    Embed(*this, revocationDate_);
    Embed(*this, extensions_, true);
    extensions_.SetElementTypeOf(asn1::FactoryOf<X509Extension>(), 0);
    accessors::Remove(*this, extensions_);
}

}  // namespace qmk::structures
