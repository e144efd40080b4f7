// X509OtherName: the otherName form of a general name.
//
//   OtherName ::= SEQUENCE {
//       type-id  OBJECT IDENTIFIER,
//       value    [0] EXPLICIT ANY DEFINED BY type-id }
#ifndef QMK_STRUCTURES_X509_OTHER_NAME_H
#define QMK_STRUCTURES_X509_OTHER_NAME_H

#include "asn1/any.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kOtherNameTraits{QMK_IID_IX509OtherName};

// Each interface method hands one member to a shared accessor and returns its code unchanged, so
// this class adds no argument checks of its own.
class X509OtherName
    : public Structure<X509OtherName, asn1::ASN1Sequence, IX509OtherName, kOtherNameTraits> {
public:
    X509OtherName();

    uint32_t GetTypeId(char* buf, int32_t* size) override {
        return accessors::GetValue(typeId_, buf, size);
    }
    uint32_t SetTypeId(const char* oid) override { return accessors::SetValue(typeId_, oid); }
    // `typeId_` is not consulted here: the caller chooses what to read the value as, through
    // `create`, `tagWord` and `iid`.
    uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                        void** out) override {
        return accessors::GetValueAs(value_, create, tagWord, iid, out);
    }
    // Here the caller supplies the object to decode into, instead of a creation function.
    uint32_t DecodeValueInto(IQmkInterface* object) override {
        return accessors::DecodeInto(value_, object);
    }
    uint32_t SetValue(IQmkInterface* object) override { return accessors::SetFrom(value_, object); }

private:
    // Held by value and registered in the constructor's body, which runs once both are built.
    asn1::ASN1ObjectIdentifier typeId_;
    asn1::ASN1Any value_;
};

}  // namespace qmk::structures

#endif
