// The certificatePolicies extension value: the list, one policy and one
// qualifier.
//
//   certificatePolicies ::= SEQUENCE SIZE (1..MAX) OF PolicyInformation
//   PolicyInformation ::= SEQUENCE {
//       policyIdentifier  CertPolicyId,
//       policyQualifiers  SEQUENCE OF PolicyQualifierInfo OPTIONAL }
//   PolicyQualifierInfo ::= SEQUENCE {
//       policyQualifierId  PolicyQualifierId,
//       qualifier          ANY DEFINED BY policyQualifierId }
//
// The list reads and writes one qualifier kind itself, the CPS pointer
// (an IA5String URI); other qualifiers are reached through UAPolicyInfo
// with any value class. An empty policy list neither encodes nor decodes
// (260).
#ifndef QMK_NATIONAL_CERTS_CERT_POLICIES_H
#define QMK_NATIONAL_CERTS_CERT_POLICIES_H

#include "asn1/any.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/national_ext.h"
#include "structures/oids.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kPolicyQualifierTraits{QMK_IID_IUAPolicyQualifier};
inline constexpr structures::StructureTraits kPolicyInfoTraits{QMK_IID_IUAPolicyInfo};
inline constexpr structures::StructureTraits kCertPoliciesTraits{QMK_IID_IUACertPolicies};

class UAPolicyQualifier final
    : public structures::Structure<UAPolicyQualifier, asn1::ASN1Sequence, IUAPolicyQualifier,
                                   kPolicyQualifierTraits> {
public:
    UAPolicyQualifier();

    uint32_t Set(const char* oid, IQmkInterface* value) override;
    uint32_t GetOID(char* oid) override;
    uint32_t GetValueAs(QmkCreateFunction create, int32_t iid, void** out) override;

    // The identifier, for the searches of UAPolicyInfo.
    asn1::ASN1ObjectIdentifier& Id() noexcept { return id_; }

private:
    asn1::ASN1ObjectIdentifier id_;
    asn1::ASN1Any qualifier_;
};

class UAPolicyInfo final : public structures::Structure<UAPolicyInfo, asn1::ASN1Sequence,
                                                        IUAPolicyInfo, kPolicyInfoTraits> {
public:
    UAPolicyInfo();

    uint32_t GetPolicyOID(char* oid, int32_t* size) override { return id_.GetValue(oid, size); }
    uint32_t SetPolicyOID(const char* oid) override { return id_.SetValue(oid); }
    uint32_t AddQualifier(const char* qualifierOID, IQmkInterface* value) override;
    uint32_t FindQualifier(const char* qualifierOID, int32_t* index) override;
    uint32_t GetQualifierAs(const char* qualifierOID, QmkCreateFunction create, int32_t iid,
                            void** out) override;

private:
    asn1::ASN1ObjectIdentifier id_;
    asn1::ASN1SequenceOf qualifiers_;
};

class UACertPolicies final : public structures::Structure<UACertPolicies, asn1::ASN1SequenceOf,
                                                          IUACertPoliciesEx, kCertPoliciesTraits> {
public:
    UACertPolicies();

    // 4232 also gives the list interface.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetPolicy(int32_t index, char* oid, int32_t* size) override;
    uint32_t AddPolicy(const char* oid) override;
    uint32_t InsertPolicy(const char* oid, int32_t index) override;
    uint32_t RemovePolicy(int32_t index) override { return Remove(index); }
    uint32_t RemoveAll() override { return Clear(); }
    uint32_t FindPolicy(const char* oid, int32_t* index) override;
    uint32_t AddPolicyWithCPS(const char* oid, const qmk_wchar_t* cpsURI) override;
    uint32_t GetCPS(const char* oid, qmk_wchar_t* cpsURI) override;

private:
    UAPolicyInfo* PolicyAt(int32_t index) const;
    // A new policy of `oid`, with a CPS qualifier when `cpsURI` is given,
    // inserted at `index`; the list is unchanged on failure.
    uint32_t InsertNew(const char* oid, const qmk_wchar_t* cpsURI, int32_t index);
};

}  // namespace qmk::national

#endif
