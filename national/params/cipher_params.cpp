#include "national/params/cipher_params.h"

#include "asn1/null.h"
#include "national/params/algorithm_id.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

constexpr structures::Alternative kAlgorithmForms[] = {
    {asn1::FactoryOf<structures::X509Algorithm>()},
    {asn1::FactoryOf<asn1::ASN1Null>()},
};

}  // namespace

UAAlgorithm::UAAlgorithm() {
    for (const structures::Alternative& form : kAlgorithmForms)
        structures::ThrowOnFailure(AddAlternative(form.create, form.tagWord));
}

uint32_t UAAlgorithm::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (iid != QMK_IID_IX509Algorithm) return Self::QueryInterface(iid, out);
    *out = nullptr;
    IASN1Type* selected = Selected();
    if (selected == nullptr) return QMK_E_NOVALUE;
    if (structures::ElementAs<asn1::ASN1Null>(selected) == nullptr)
        return selected->QueryInterface(QMK_IID_IX509Algorithm, out);
    Ref<IX509Algorithm> scheme;
    uint32_t rc = MakeAlgorithm(kOidKeyProtectionDecryptOnly, false, &scheme);
    if (rc == QMK_OK) *out = scheme.Detach();
    return rc;
}

}  // namespace qmk::national
