/*
 * Keeps the key purposes as a list of object identifiers that callers address by index and pass as
 * text.
 */
#include "national/certs/ext_key_usage.h"

#include "asn1/object_identifier.h"
#include "national/certs/ext_support.h"

namespace qmk::national {

UAExtKeyUsage::UAExtKeyUsage() {
    SetNewElementType(asn1::FactoryOf<asn1::ASN1ObjectIdentifier>(), 0);
    SetMinCountOf(1);
}

uint32_t UAExtKeyUsage::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

uint32_t UAExtKeyUsage::GetPurpose(int32_t index, char* buf, int32_t* size) {
    // A null element fails the cast as well, so one test covers a missing and a mistyped element.
    auto* purpose = dynamic_cast<asn1::ASN1ObjectIdentifier*>(ElementAt(index));
    if (purpose == nullptr) return QMK_E_INVALIDARG;
    return purpose->GetValue(buf, size);
}

uint32_t UAExtKeyUsage::AddPurpose(const char* oid) {
    return InsertPurpose(oid, ElementCount());
}

// The index may equal the count, which appends. The identifier is parsed before it enters the
// list, so a malformed one changes nothing.
uint32_t UAExtKeyUsage::InsertPurpose(const char* oid, int32_t index) {
    if (index < 0 || index > ElementCount()) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1ObjectIdentifier> purpose;
    uint32_t rc = MakeObject(&purpose);
    if (rc == QMK_OK) rc = purpose->SetValue(oid);
    return rc != QMK_OK ? rc : Insert(asn1::TypeOf(purpose.Get()), index);
}

}  // namespace qmk::national
