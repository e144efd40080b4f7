/*
 * Gives a SET OF typed access to its attributes: the constructor sets the element class, and the
 * methods share one list helper.
 */
#include "structures/x509/rdn.h"

#include "structures/pattern/list_accessors.h"

namespace qmk::structures {

namespace {

using Attributes = ListOf<IX509ATV, QMK_IID_IX509ATV, &IX509ATV::GetType>;

}  // namespace

X509RDN::X509RDN() {
    SetNewElementType(asn1::FactoryOf<X509ATV>(), 0);
}

uint32_t X509RDN::GetCount(int32_t* count) {
    return Attributes::Count(*this, count);
}

uint32_t X509RDN::GetATV(int32_t index, IX509ATV** out) {
    return Attributes::Get(*this, index, out);
}

// Clear comes first, and the attribute is added only if it succeeds; QMK_E_NOINTERFACE from either
// call becomes QMK_E_INVALIDARG.
uint32_t X509RDN::AddATV(IQmkInterface* atv) {
    uint32_t rc = Clear();
    if (rc == QMK_OK) rc = Attributes::Add(*this, atv);
    // An object without an ASN.1 interface is no attribute either.
    return rc == QMK_E_NOINTERFACE ? QMK_E_INVALIDARG : rc;
}

}  // namespace qmk::structures
