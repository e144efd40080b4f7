#include "asn1/check.h"

#include "asn1/bit_string.h"
#include "asn1/boolean.h"
#include "asn1/collection_of.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/string.h"
#include "asn1/time.h"
#include "asn1/type_ptr.h"
#include "asn1/undo.h"

namespace qmk::asn1 {

namespace {

// The primitive classes a check knows by their creation function.
struct PrimitiveRule {
    QmkCreateFunction create;
    uint8_t universal;
    ContentRule rule;
};

template <class T>
constexpr PrimitiveRule RuleOf(uint8_t universal) {
    return PrimitiveRule{FactoryOf<T>(), universal, &T::CheckOctets};
}

// A new OCTET STRING has no size limits: any content decodes.
uint32_t AnyContent(const uint8_t*, uint32_t) {
    return QMK_OK;
}

constexpr PrimitiveRule kPrimitiveRules[] = {
    RuleOf<ASN1UTF8String>(kTagUTF8String),
    RuleOf<ASN1PrintableString>(kTagPrintableString),
    RuleOf<ASN1BMPString>(kTagBMPString),
    RuleOf<ASN1IA5String>(kTagIA5String),
    RuleOf<ASN1NumericString>(kTagNumericString),
    RuleOf<ASN1ObjectIdentifier>(kTagObjectIdentifier),
    RuleOf<ASN1UTCTime>(kTagUTCTime),
    RuleOf<ASN1GeneralizedTime>(kTagGeneralizedTime),
    RuleOf<ASN1Boolean>(kTagBoolean),
    RuleOf<ASN1Integer>(kTagInteger),
    RuleOf<ASN1IntegerX>(kTagInteger),
    RuleOf<ASN1Null>(kTagNull),
    {FactoryOf<ASN1OctetString>(), kTagOctetString, &AnyContent},
    RuleOf<ASN1BitString>(kTagBitString),
    RuleOf<ASN1BitStringX>(kTagBitString),
};

const PrimitiveRule* FindRule(QmkCreateFunction create) noexcept {
    for (const PrimitiveRule& r : kPrimitiveRules) {
        if (r.create == create) return &r;
    }
    return nullptr;
}

}  // namespace

uint32_t CheckPrimitive(int32_t tagWord, uint8_t universal, ContentRule rule, const uint8_t* data,
                        uint32_t length, uint32_t* consumed) {
    DecodeDepth depth;
    if (depth.Exceeded()) return QMK_E_ENCODING;
    const bool implicit = TagIsImplicit(tagWord);
    const uint8_t number = implicit ? TagNumber(tagWord) : universal;
    const uint8_t tagClass = implicit ? TagClass(tagWord) : kClassUniversal;
    uint32_t used = 0;
    uint32_t rc = ReadFramed(tagWord, data, length, &used,
                             [&](const uint8_t* d, uint32_t l, uint32_t* u) {
                                 return ReadElement(number, tagClass, false, d, l, u, rule);
                             });
    if (rc != QMK_OK) return rc;
    if (consumed != nullptr) *consumed = used;
    return QMK_OK;
}

bool KnownFirstIdentifier(QmkCreateFunction create, int32_t tagWord, int32_t* identifier) {
    const PrimitiveRule* r = FindRule(create);
    if (r == nullptr || !TagWordIsValid(tagWord)) return false;
    if (TagIsExplicit(tagWord)) {
        *identifier = TagClass(tagWord) | kConstructed | TagNumber(tagWord);
    } else if (TagIsImplicit(tagWord)) {
        *identifier = TagClass(tagWord) | TagNumber(tagWord);
    } else {
        *identifier = r->universal;
    }
    return true;
}

uint32_t CheckValue(IASN1Type* value, const uint8_t* data, uint32_t length, uint32_t* consumed) {
    if (ProtoType* proto = AsProto(value)) return proto->CheckElement(data, length, consumed);
    if (ASN1TypePtr* holder = AsHolder(value)) return holder->CheckElement(data, length, consumed);
    return value->Decode(data, length, consumed);
}

uint32_t CheckAs(QmkCreateFunction create, int32_t tagWord, bool sameIdentity,
                 const uint8_t* data, uint32_t length, uint32_t* consumed, CheckMade* made) {
    CheckMade step = CheckMade::kMade;
    uint32_t rc = QMK_OK;
    if (const PrimitiveRule* r = FindRule(create)) {
        // What a new value of the class does: its tag word is taken as
        // SetTag takes it, and it reports its own identity.
        if (!TagWordIsValid(tagWord)) {
            step = CheckMade::kTagRefused;
            rc = QMK_E_INVALIDARG;
        } else {
            rc = CheckPrimitive(tagWord, r->universal, r->rule, data, length, consumed);
        }
    } else {
        CheckingValue checker(create, tagWord, sameIdentity);
        bool tagRefused = false;
        rc = checker.Take(&tagRefused);
        if (rc != QMK_OK) {
            step = tagRefused ? CheckMade::kTagRefused : CheckMade::kNotMade;
        } else {
            // The checking value's decode records nothing.
            UndoCover cover(true);
            rc = CheckValue(checker.Get(), data, length, consumed);
        }
    }
    if (made != nullptr) *made = step;
    return rc;
}

}  // namespace qmk::asn1
