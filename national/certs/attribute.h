// UAAttribute: an X509Attribute whose values come back as typed objects
// through the attribute-type registry (class 0x1302), and UAAttributes, the
// SET OF UAAttribute that national classes hold as attribute lists.
//
//   Attribute ::= SEQUENCE {
//       type    OBJECT IDENTIFIER,
//       values  SET SIZE (1..MAX) OF ANY }
//
//   Attributes ::= SET OF Attribute        -- elements are UAAttribute
//
// Nothing is added to either encoding.
#ifndef QMK_NATIONAL_CERTS_ATTRIBUTE_H
#define QMK_NATIONAL_CERTS_ATTRIBUTE_H

#include <cstdint>

#include "frame/object.h"
#include "qmk/national_attributes.h"
#include "structures/pattern/beside.h"
#include "structures/x509/attribute.h"
#include "structures/x509/attributes.h"

namespace qmk::national {

struct TypeRow;

inline constexpr structures::BesideTraits kUAAttributeTraits{
    .ids = {QMK_IID_IUAAttribute, QMK_IID_IUAAttributeEx}, .baseIid = QMK_IID_IX509Attribute};

class UAAttribute final : public structures::Beside<UAAttribute, IUAAttributeEx,
                                                    structures::X509Attribute, kUAAttributeTraits> {
public:
    UAAttribute() = default;

    uint32_t IsKnownType(int32_t* known) override;
    uint32_t GetCode(int32_t* code) override;
    uint32_t GetTypeOID(char* buf, int32_t* size) override { return GetType(buf, size); }
    // GetValueCount, AddValue and RemoveAllValues are X509Attribute's, for
    // both interfaces.
    uint32_t GetValueCount(int32_t* count) override {
        return X509Attribute::GetValueCount(count);
    }
    uint32_t GetValueAt(int32_t index, void** out) override;
    uint32_t GetValueEncoded(int32_t index, ByteBuffer* out) override;
    uint32_t AddValue(IQmkInterface* value) override { return X509Attribute::AddValue(value); }
    uint32_t RemoveValueAt(int32_t index) override { return RemoveValue(index); }
    uint32_t RemoveAllValues() override { return X509Attribute::RemoveAllValues(); }
    uint32_t IsSingleValued(int32_t* single) override;

    uint32_t SetTypeOID(const char* oid) override { return SetType(oid); }
    uint32_t GetOIDValue(char* buf, int32_t* size) override;
    uint32_t SetOIDValue(const char* oid) override;
    uint32_t GetIntegerValue(int32_t* value) override;
    uint32_t SetIntegerValue(int32_t value) override;
    uint32_t GetOctetStringValue(ByteBuffer* out) override;
    uint32_t SetOctetStringValue(const ByteBuffer* in) override;
    uint32_t AddValueEncoded(const ByteBuffer* in) override;

private:
    // The registry row of the type, or null; `*rc` is the reading code.
    const TypeRow* Row(uint32_t* rc);
    // Value 0 decoded into a new object of class `T`.
    template <class T>
    uint32_t FirstValueAs(Ref<T>* out);
};

// Replaces every value of `attribute` by the DER of `value`; on failure the
// values stay as they were.
uint32_t ReplaceValues(IUAAttribute& attribute, IQmkInterface* value);

// SET OF UAAttribute: decoded and added elements are UAAttribute objects.
// No interface and no live count of its own.
class UAAttributes final : public structures::X509Attributes {
public:
    UAAttributes() { SetAttributeFactory(asn1::FactoryOf<UAAttribute>()); }

    uint32_t GetFactory(QmkCreateFunction* out) override {
        return asn1::ReportFactory<UAAttributes>(out);
    }
};

}  // namespace qmk::national

#endif
