// Small helpers over AlgorithmIdentifier objects that the parameter and
// recipient classes build and check.
#ifndef QMK_NATIONAL_PARAMS_ALGORITHM_ID_H
#define QMK_NATIONAL_PARAMS_ALGORITHM_ID_H

#include <cstdint>

#include "frame/ref.h"
#include "qmk/x509.h"
#include "structures/oids.h"

namespace qmk::national {

// A new X509Algorithm of `oid`, with an ASN.1 NULL as parameters when
// `nullParameters`, else with none; the first failing code.
uint32_t MakeAlgorithm(const char* oid, bool nullParameters, Ref<IX509Algorithm>* out);
// The same with `parameters` (asked for 275) as parameters.
uint32_t MakeAlgorithmWith(const char* oid, IQmkInterface* parameters, Ref<IX509Algorithm>* out);
// The identifier text of `algorithm` into oid[kIdentifierTextSize]; its code.
uint32_t ReadAlgorithmOID(IX509Algorithm* algorithm, char* oid);
// True when `algorithm` reads and its identifier is `oid`.
bool IsAlgorithm(IX509Algorithm* algorithm, const char* oid);

}  // namespace qmk::national

#endif
