#include "structures/x509/algorithm.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;

}  // namespace

X509Algorithm::X509Algorithm() : Structure(kMembers) {
    Embed(*this, algorithm_);
    Embed(*this, parameters_, true);
    accessors::Remove(*this, parameters_);
}

}  // namespace qmk::structures
