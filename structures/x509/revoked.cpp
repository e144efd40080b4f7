#include "structures/x509/revoked.h"

#include <cstring>
#include <new>

#include "asn1/integer_bytes.h"
#include "structures/x509/extension.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 3;

}  // namespace

X509Revoked::X509Revoked(QmkCreateFunction extensions) : Structure(kMembers) {
    Member(*this, serialNumber_);
    Member(*this, revocationDate_);
    Member(*this, extensions_, {.presence = Presence::kOptionalAbsent, .elements = extensions});
}

}  // namespace qmk::structures
