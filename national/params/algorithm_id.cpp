#include "national/params/algorithm_id.h"

#include <cstring>

#include "asn1/null.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

uint32_t MakeAlgorithmWith(const char* oid, IQmkInterface* parameters, Ref<IX509Algorithm>* out) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc =
        algorithm.Create(asn1::FactoryOf<structures::X509Algorithm>(), QMK_IID_IX509Algorithm);
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(oid);
    if (rc == QMK_OK && parameters != nullptr) rc = algorithm->SetParameters(parameters);
    if (rc == QMK_OK) *out = std::move(algorithm);
    return rc;
}

uint32_t MakeAlgorithm(const char* oid, bool nullParameters, Ref<IX509Algorithm>* out) {
    Ref<IASN1Type> null;
    if (nullParameters) {
        uint32_t rc = null.Create(asn1::FactoryOf<asn1::ASN1Null>(), QMK_IID_IASN1Type);
        if (rc != QMK_OK) return rc;
    }
    return MakeAlgorithmWith(oid, null.Get(), out);
}

uint32_t ReadAlgorithmOID(IX509Algorithm* algorithm, char* oid) {
    if (algorithm == nullptr) return QMK_E_INVALIDARG;
    int32_t size = kIdentifierTextSize;
    return algorithm->GetAlgorithmOID(oid, &size);
}

bool IsAlgorithm(IX509Algorithm* algorithm, const char* oid) {
    char text[kIdentifierTextSize];
    return ReadAlgorithmOID(algorithm, text) == QMK_OK && std::strcmp(text, oid) == 0;
}

}  // namespace qmk::national
