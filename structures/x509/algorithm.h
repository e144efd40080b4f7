// X509Algorithm: an algorithm identifier, the default class of every
// AlgorithmIdentifier holder.
//
//   AlgorithmIdentifier ::= SEQUENCE {
//       algorithm   OBJECT IDENTIFIER,
//       parameters  ANY DEFINED BY algorithm OPTIONAL }
//
// A new object has no parameters field at all (not NULL).
#ifndef QMK_STRUCTURES_X509_ALGORITHM_H
#define QMK_STRUCTURES_X509_ALGORITHM_H

#include "asn1/any.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kAlgorithmTraits{.iid = QMK_IID_IX509Algorithm, .checkedAsBase = true};

class X509Algorithm
    : public Structure<X509Algorithm, asn1::ASN1Sequence, IX509Algorithm, kAlgorithmTraits> {
public:
    X509Algorithm();

    // algorithm_ is a mandatory member, so neither its read nor its write looks at presence,
    // unlike the parameters methods below.
    uint32_t GetAlgorithmOID(char* buf, int32_t* size) override {
        return accessors::GetValue(algorithm_, buf, size);
    }
    uint32_t SetAlgorithmOID(const char* oid) override {
        return accessors::SetValue(algorithm_, oid);
    }
    uint32_t HasParameters(int32_t* present) override {
        return accessors::Has(*this, parameters_, present);
    }
    // The read goes in as a callable, so GetIfPresent, which also gets the owning sequence,
    // controls whether it runs.
    uint32_t GetParametersAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                             void** out) override {
        return accessors::GetIfPresent(*this, parameters_, [&] {
            return accessors::GetValueAs(parameters_, create, tagWord, iid, out);
        });
    }
    // GetParametersAs makes its result through `create`; this one fills an object that the caller
    // already has.
    uint32_t DecodeParametersInto(IQmkInterface* object) override {
        return accessors::GetIfPresent(*this, parameters_,
                                       [&] { return accessors::DecodeInto(parameters_, object); });
    }
    // Goes through SetAndMark because a new object starts with the parameters absent: presence is
    // kept by the sequence, so filling the ANY alone would not make the field appear in an
    // encoding.
    uint32_t SetParameters(IQmkInterface* object) override {
        return accessors::SetAndMark(*this, parameters_,
                                     [&] { return accessors::SetFrom(parameters_, object); });
    }
    // Needs the sequence as well as the member, for the same reason as SetParameters.
    uint32_t RemoveParameters() override { return accessors::Remove(*this, parameters_); }

private:
    asn1::ASN1ObjectIdentifier algorithm_;
    asn1::ASN1Any parameters_;
};

}  // namespace qmk::structures

#endif
