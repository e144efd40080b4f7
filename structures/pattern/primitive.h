// A runtime base for a class whose DER is one primitive value (a key as a
// BIT STRING, a signature as an OCTET STRING):
//
//   class UAPublicKey final
//       : public Structure<UAPublicKey, PrimitiveBase<ASN1BitString>, IUAPublicKey, kTraits> {
//       ...  Primitive() is the BIT STRING value
//   };
//
// The runtime value classes are final, so the value lives inside this base
// and lends it its universal tag and its content coding; the tag word, the
// reference count and IASN1Type are the class's own, as for every other
// structure base. The embedded value counts as the base's live object.
#ifndef QMK_STRUCTURES_PATTERN_PRIMITIVE_H
#define QMK_STRUCTURES_PATTERN_PRIMITIVE_H

#include <cstdint>

#include "asn1/proto_type.h"

namespace qmk::structures {

template <class Runtime>
class PrimitiveBase : public asn1::TaggedType {
public:
    PrimitiveBase(const PrimitiveBase&) = delete;
    PrimitiveBase& operator=(const PrimitiveBase&) = delete;

    uint8_t GetUniversalTag() const override { return value_.GetUniversalTag(); }
    bool IsConstructed() const override { return false; }
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override {
        return value_.EncodeContent(out, length);
    }
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override {
        return value_.DecodeContent(content, length);
    }

    // The value itself; never handed out as an interface.
    Runtime& Primitive() noexcept { return value_; }
    const Runtime& Primitive() const noexcept { return value_; }

protected:
    PrimitiveBase() = default;
    ~PrimitiveBase() override = default;

    // The value lives inside this base: a change through it is a change of
    // this value.
    bool MembersCurrent(uint64_t since) override { return value_.Stamp() <= since; }

private:
    Runtime value_;
};

}  // namespace qmk::structures

#endif
