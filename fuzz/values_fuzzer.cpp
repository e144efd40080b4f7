// Decodes arbitrary bytes as each ASN.1 value class of the runtime, under a
// tag word chosen by the input, and checks that what decodes encodes back
// (fuzz_check.h).
//
// Input: byte 0 picks the class, byte 1 the tag word (none, [n] IMPLICIT or
// [n] EXPLICIT); the rest is decoded.
#include <cstddef>
#include <cstdint>

#include "asn1/any.h"
#include "asn1/bit_string.h"
#include "asn1/boolean.h"
#include "asn1/choice.h"
#include "asn1/enumerated.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/set.h"
#include "asn1/set_of.h"
#include "asn1/string.h"
#include "asn1/t61_string.h"
#include "asn1/time.h"
#include "frame/object.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/tree_build.h"

namespace qmk::asn1 {
namespace {

using build::New;

template <class T>
IASN1Type* Plain() {
    return New<T>();
}

// Members of the values built here are all optional.
void Add(ASN1Collection* collection, IASN1Type* member) {
    build::Add(collection, member, 1);
}

// SEQUENCE { INTEGER OPTIONAL, [0] IMPLICIT OCTET STRING OPTIONAL, ANY OPTIONAL }
IASN1Type* MakeSequence() {
    auto* v = New<ASN1Sequence>();
    Add(v, New<ASN1Integer>());
    Add(v, New<ASN1OctetString>(0x80));
    Add(v, New<ASN1Any>());
    return v;
}

// SET { INTEGER OPTIONAL, BOOLEAN OPTIONAL, [1] EXPLICIT ANY OPTIONAL }
IASN1Type* MakeSet() {
    auto* v = New<ASN1Set>();
    Add(v, New<ASN1Integer>());
    Add(v, New<ASN1Boolean>());
    Add(v, New<ASN1Any>(0x181));
    return v;
}

template <class List>
IASN1Type* MakeListOfAny() {
    auto* v = New<List>();
    v->SetElementType(FactoryOf<ASN1Any>(), 0);
    return v;
}

// CHOICE { INTEGER, [0] IMPLICIT OCTET STRING, SEQUENCE OF (no element type:
// only an empty one decodes), [2] EXPLICIT ANY }
IASN1Type* MakeChoice() {
    auto* v = New<ASN1Choice>();
    v->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    v->AddAlternative(FactoryOf<ASN1OctetString>(), 0x80);
    v->AddAlternative(FactoryOf<ASN1SequenceOf>(), 0);
    v->AddAlternative(FactoryOf<ASN1Any>(), 0x182);
    return v;
}

IASN1Type* (*const kClasses[])() = {
    &Plain<ASN1Null>,
    &Plain<ASN1Boolean>,
    &Plain<ASN1Integer>,
    &Plain<ASN1IntegerX>,
    &Plain<ASN1Enumerated>,
    &Plain<ASN1ObjectIdentifier>,
    &Plain<ASN1OctetString>,
    &Plain<ASN1BitString>,
    &Plain<ASN1BitStringX>,
    &Plain<ASN1UTF8String>,
    &Plain<ASN1NumericString>,
    &Plain<ASN1PrintableString>,
    &Plain<ASN1T61String>,
    &Plain<ASN1IA5String>,
    &Plain<ASN1BMPString>,
    &Plain<ASN1UTCTime>,
    &Plain<ASN1GeneralizedTime>,
    &MakeSequence,
    &MakeSet,
    &MakeListOfAny<ASN1SequenceOf>,
    &MakeListOfAny<ASN1SetOf>,
    &MakeChoice,
    &Plain<ASN1Any>,
};
constexpr size_t kClassCount = sizeof kClasses / sizeof kClasses[0];

int32_t TagWordFrom(uint8_t selector) {
    const int32_t number = (selector >> 2) % 31;
    switch (selector & 3) {
        case 1:
            return kClassContext | number;
        case 2:
            return kTagExplicit | kClassContext | number;
        case 3:
            return kTagExplicit | kClassApplication | number;
        default:
            return 0;
    }
}

}  // namespace
}  // namespace qmk::asn1

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::asn1;
    if (size < 2 || size > UINT32_MAX) return 0;
    IASN1Type* value = kClasses[data[0] % kClassCount]();
    // ANY and CHOICE refuse implicit tag words and then stay untagged.
    value->SetTag(TagWordFrom(data[1]));
    const uint8_t* input = data + 2;
    const auto length = static_cast<uint32_t>(size - 2);
    uint32_t used = 0;
    if (value->Decode(input, length, &used) == QMK_OK) {
        if (used == 0 || used > length) qmk::fuzz::Fail("consumed count out of range", used);
        IASN1Type* fresh = qmk::fuzz::CloneOf(value);
        if (fresh == nullptr) qmk::fuzz::Fail("a decoded value does not clone", 0);
        qmk::fuzz::CheckRoundTrip(value, fresh, input, used);
        fresh->Release();
    }
    value->Release();
    return 0;
}
