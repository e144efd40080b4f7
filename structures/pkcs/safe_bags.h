// PKCS12SafeBag and PKCS12SafeContents: the bags of a PKCS #12 file. A bag
// keeps its value as one encoding, decoded into an object of the caller's
// choice (key bag, shrouded key bag, certificate bag...); bags are found
// by their bagId.
//
//   SafeBag ::= SEQUENCE {
//       bagId          OBJECT IDENTIFIER,
//       bagValue       [0] EXPLICIT ANY DEFINED BY bagId,
//       bagAttributes  SET OF Attribute OPTIONAL }   -- written iff it holds one
//
//   SafeContents ::= SEQUENCE OF SafeBag
#ifndef QMK_STRUCTURES_PKCS_SAFE_BAGS_H
#define QMK_STRUCTURES_PKCS_SAFE_BAGS_H

#include "asn1/any.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/set_of.h"
#include "qmk/pkcs.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/list_accessors.h"
#include "structures/pattern/structure.h"
#include "structures/pkcs/attribute_slots.h"

namespace qmk::structures {

inline constexpr StructureTraits kSafeBagTraits{QMK_IID_IPKCS12SafeBag};
inline constexpr StructureTraits kSafeContentsTraits{QMK_IID_IPKCS12SafeContents};

class PKCS12SafeBag
    : public Structure<PKCS12SafeBag, asn1::ASN1Sequence,
                       AttributeSlots<PKCS12SafeBag, IPKCS12SafeBag>, kSafeBagTraits> {
    friend AttributeSlots<PKCS12SafeBag, IPKCS12SafeBag>;

public:
    PKCS12SafeBag();

    uint32_t GetBagId(char* buf, int32_t* size) override {
        return accessors::GetValue(bagId_, buf, size);
    }
    uint32_t SetBagId(const char* oid) override { return accessors::SetValue(bagId_, oid); }
    uint32_t GetBagValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                           void** out) override {
        return accessors::GetValueAs(bagValue_, create, tagWord, iid, out);
    }
    uint32_t SetBagValue(IQmkInterface* object) override {
        return accessors::SetFrom(bagValue_, object);
    }

    // Factory setter: removes every attribute, then takes elements of
    // `create` (tag word 0) only; the national bag passes its own class.
    void SetAttributeFactory(QmkCreateFunction create) {
        SetListFactory(bagAttributes_, create, 0, true);
    }

protected:
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, bagAttributes_); }
    asn1::ASN1SetOf& AttributeList() noexcept { return bagAttributes_; }

private:
    asn1::ASN1ObjectIdentifier bagId_;
    asn1::ASN1Any bagValue_;
    asn1::ASN1SetOf bagAttributes_;
};

class PKCS12SafeContents : public Structure<PKCS12SafeContents, asn1::ASN1SequenceOf,
                                            IPKCS12SafeContents, kSafeContentsTraits> {
public:
    using Bags = ListOf<IPKCS12SafeBag, QMK_IID_IPKCS12SafeBag, &IPKCS12SafeBag::GetBagId>;

    PKCS12SafeContents();

    uint32_t GetCount(int32_t* count) override { return Bags::Count(*this, count); }
    uint32_t CountBags(const char* bagId, int32_t* count) override {
        return Bags::CountOf(*this, bagId, count);
    }
    uint32_t GetBag(int32_t index, IPKCS12SafeBag** out) override {
        return Bags::Get(*this, index, out);
    }
    uint32_t GetBagById(const char* bagId, int32_t occurrence, IPKCS12SafeBag** out) override {
        return Bags::GetMatch(*this, bagId, occurrence, false, out);
    }
    uint32_t AddBag(IQmkInterface* bag) override { return Bags::Add(*this, bag); }
    uint32_t RemoveBag(int32_t index) override { return Bags::Remove(*this, index); }
    uint32_t RemoveBagById(const char* bagId, int32_t occurrence) override {
        return Bags::Remove(*this, bagId, occurrence);
    }
    uint32_t RemoveAllBags() override { return Bags::RemoveAll(*this); }
    uint32_t RemoveBagsById(const char* bagId) override { return Bags::RemoveAll(*this, bagId); }

    // Factory setter: removes every bag, then takes bags of `create` (tag
    // word 0) only; the national safe contents pass their bag class.
    void SetBagFactory(QmkCreateFunction create) { SetListFactory(*this, create, 0, true); }
};

}  // namespace qmk::structures

#endif
