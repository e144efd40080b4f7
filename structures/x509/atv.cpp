/*
 * Implements a type and value pair whose value is a CHOICE of five string classes. Reading takes
 * whichever of them is chosen, while SetValue writes only three: UTF-8, BMP and printable.
 * SetValue builds a separate string object first and hands it to the choice only after that object
 * has accepted the text.
 */
#include "structures/x509/atv.h"

#include <cstdint>
#include <cstring>

#include "asn1/t61_string.h"
#include "structures/pattern/accessors.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;

constexpr Alternative kValueAlternatives[] = {
    {asn1::FactoryOf<asn1::ASN1UTF8String>()},      {asn1::FactoryOf<asn1::ASN1BMPString>()},
    {asn1::FactoryOf<asn1::ASN1PrintableString>()}, {asn1::FactoryOf<asn1::ASN1IA5String>()},
    {asn1::FactoryOf<asn1::ASN1T61String>()},
};

// The string class that SetValue writes for each kind.
QmkCreateFunction FactoryOfKind(int32_t kind) {
    switch (kind) {
        case QMK_ATV_KIND_UTF8:
            return asn1::FactoryOf<asn1::ASN1UTF8String>();
        case QMK_ATV_KIND_BMP:
            return asn1::FactoryOf<asn1::ASN1BMPString>();
        case QMK_ATV_KIND_PRINTABLE:
            return asn1::FactoryOf<asn1::ASN1PrintableString>();
        default:
            // SetValue turns this null into QMK_E_INVALIDARG.
            return nullptr;
    }
}

}  // namespace

X509ATV::X509ATV() : Structure(kMembers) {
    Member(*this, type_);
    Member(*this, value_, {.alternatives = kValueAlternatives});
}

asn1::ASN1String* X509ATV::ValueString() const noexcept {
    // A dynamic_cast of null gives null, so callers need one check for both no choice and a choice
    // that is not a string.
    return dynamic_cast<asn1::ASN1String*>(value_.Selected());
}

uint32_t X509ATV::GetValue(qmk_wchar_t* buf, int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    const asn1::ASN1String* value = ValueString();
    if (value == nullptr) return QMK_E_NOVALUE;
    // Keeps room for the terminator: a length of INT32_MAX plus 1 would not fit in the count.
    if (value->Length() >= static_cast<uint32_t>(INT32_MAX)) return QMK_E_SIZE;
    *count = static_cast<int32_t>(value->Length()) + 1;
    // The buffer of a caller that sized it holds the count; one that did not
    // holds kMaxValueUnits, so nothing longer is written.
    if (buf != nullptr && *count > kMaxValueUnits) return QMK_E_SIZE;
    // The count is already set, so a call without a buffer is a size query: a value of 5 units
    // reports 6.
    if (buf != nullptr) {
        if (value->Length() != 0) {
            std::memcpy(buf, value->Chars(), value->Length() * sizeof(char16_t));
        }
        buf[value->Length()] = 0;
    }
    return QMK_OK;
}

uint32_t X509ATV::SetValue(const qmk_wchar_t* text, int32_t kind) {
    QmkCreateFunction create = FactoryOfKind(kind);
    // Checked before anything is created, so an unknown kind leaves the held value alone.
    if (create == nullptr || text == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1String> string;
    uint32_t rc = string.Create(create, QMK_IID_IASN1String);
    if (rc == QMK_OK) rc = string->SetValue(text);
    return rc != QMK_OK ? rc : accessors::SetHeldChoice(value_, string.Get());
}

uint32_t X509ATV::GetValueString(IASN1String** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    return value_.GetValue(QMK_IID_IASN1String, reinterpret_cast<void**>(out));
}

}  // namespace qmk::structures
