/*
 * Builds an attribute from a type and a SET OF ANY and gives indexed access to the values. Reads
 * go through ValueAt, which turns an index into a held element or null, and then through the
 * shared accessors. Additions go through AppendValue, which fills a new ANY first and inserts it
 * only when that worked.
 */
#include "structures/x509/attribute.h"

#include "asn1/value.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kMinValues = 1;

}  // namespace

X509Attribute::X509Attribute() : Structure(kMembers) {
    Member(*this, type_);
    Member(*this, values_, {.elements = asn1::FactoryOf<asn1::ASN1Any>()});
    // A new object holds no values, so it cannot be encoded until one is added.
    values_.SetMinCountOf(kMinValues);
}

uint32_t X509Attribute::GetValueCount(int32_t* count) {
    return values_.GetCount(count);
}

asn1::ASN1Any* X509Attribute::ValueAt(int32_t index) const {
    return ElementAs<asn1::ASN1Any>(values_.ElementAt(index));
}

uint32_t X509Attribute::GetValueAs(int32_t index, QmkCreateFunction create, int32_t tagWord,
                                   int32_t iid, void** out) {
    asn1::ASN1Any* value = ValueAt(index);
    if (value == nullptr) return RefuseInterface(out, QMK_E_INVALIDARG);
    return accessors::GetValueAs(*value, create, tagWord, iid, out);
}

uint32_t X509Attribute::DecodeValueInto(int32_t index, IQmkInterface* object) {
    asn1::ASN1Any* value = ValueAt(index);
    if (value == nullptr) return QMK_E_INVALIDARG;
    return accessors::DecodeInto(*value, object);
}

template <class Fill>
uint32_t X509Attribute::AppendValue(Fill fill) {
    Ref<asn1::ASN1Any> value(new (std::nothrow) asn1::ASN1Any());
    if (!value) return QMK_E_OUTOFMEMORY;
    uint32_t rc = fill(*value.Get());
    // After a failed fill nothing is inserted and the set stays as it was. Inserting at the
    // current count appends: with 2 values held, the new one gets index 2.
    return rc != QMK_OK ? rc : values_.Insert(asn1::TypeOf(value.Get()), values_.ElementCount());
}

uint32_t X509Attribute::AddValue(IQmkInterface* object) {
    return AppendValue([&](asn1::ASN1Any& value) { return accessors::SetFrom(value, object); });
}

uint32_t X509Attribute::AddEncodedValue(const uint8_t* der, uint32_t length) {
    return AppendValue(
        [&](asn1::ASN1Any& value) { return accessors::SetEncoded(value, der, length); });
}

}  // namespace qmk::structures
