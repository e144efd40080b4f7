/*
 * Registers the two members in encoding order, the identifier first, the parameters optional and
 * absent.
 */
#include "structures/x509/algorithm.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;

}  // namespace

X509Algorithm::X509Algorithm() : Structure(kMembers) {
    Member(*this, algorithm_);
    Member(*this, parameters_, {.presence = Presence::kOptionalAbsent});
}

}  // namespace qmk::structures
