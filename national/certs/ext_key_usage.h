// UAExtKeyUsage: the extKeyUsage extension value.
//
//   ExtKeyUsageSyntax ::= SEQUENCE SIZE (1..MAX) OF KeyPurposeId
//   KeyPurposeId ::= OBJECT IDENTIFIER
//
// An empty list neither encodes nor decodes (260).
#ifndef QMK_NATIONAL_CERTS_EXT_KEY_USAGE_H
#define QMK_NATIONAL_CERTS_EXT_KEY_USAGE_H

#include "asn1/sequence_of.h"
#include "qmk/national_ext.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kExtKeyUsageTraits{QMK_IID_IUAExtKeyUsage};

class UAExtKeyUsage final : public structures::Structure<UAExtKeyUsage, asn1::ASN1SequenceOf,
                                                         IUAExtKeyUsage, kExtKeyUsageTraits> {
public:
    UAExtKeyUsage();

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetPurpose(int32_t index, char* buf, int32_t* size) override;
    uint32_t AddPurpose(const char* oid) override;
    uint32_t InsertPurpose(const char* oid, int32_t index) override;
    uint32_t RemovePurpose(int32_t index) override { return Remove(index); }
    uint32_t RemoveAll() override { return Clear(); }
};

}  // namespace qmk::national

#endif
