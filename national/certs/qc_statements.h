// The qcStatements extension value: the list, one statement, and the two
// statementInfo values this library reads and writes.
//
//   QCStatements ::= SEQUENCE SIZE (1..MAX) OF QCStatement
//   QCStatement ::= SEQUENCE {
//       statementId    OBJECT IDENTIFIER,
//       statementInfo  ANY DEFINED BY statementId OPTIONAL }
//   MonetaryValue ::= SEQUENCE {           -- QcLimitValue
//       currency  PrintableString (SIZE (3)),  -- the alphabetic form only
//       amount    INTEGER,
//       exponent  INTEGER }
//   QualifiedType ::= SEQUENCE { OBJECT IDENTIFIER }
//       -- one QcType, or a SemanticsInformation with only its identifier
//
// The list offers presence, add and remove for six statements (the national
// one, QcCompliance, QcLimitValue, QcSSCD, QcType, QC syntax version 2) and
// typed access to the values of three. An empty list neither encodes nor
// decodes (260).
#ifndef QMK_NATIONAL_CERTS_QC_STATEMENTS_H
#define QMK_NATIONAL_CERTS_QC_STATEMENTS_H

#include "asn1/any.h"
#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/string.h"
#include "qmk/national_ext.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kQCStatementTraits{QMK_IID_IUAQCStatement};
inline constexpr structures::StructureTraits kMonetaryValueTraits{.iid = QMK_IID_IUAMonetaryValue,
                                                                  .counted = false};
inline constexpr structures::StructureTraits kQualifiedTypeTraits{.iid = QMK_IID_IUAQualifiedType,
                                                                  .counted = false};
inline constexpr structures::StructureTraits kQCStatementsTraits{QMK_IID_IUAQCStatements};

class UAQCStatement final : public structures::Structure<UAQCStatement, asn1::ASN1Sequence,
                                                         IUAQCStatement, kQCStatementTraits> {
public:
    UAQCStatement();

    uint32_t GetStatementID(char* oid, int32_t* size) override { return id_.GetValue(oid, size); }
    uint32_t SetStatementID(const char* oid) override { return id_.SetValue(oid); }
    uint32_t GetInfoAs(QmkCreateFunction create, int32_t iid, void** out) override;
    uint32_t SetInfo(IQmkInterface* value) override;
    uint32_t RemoveInfo() override;

private:
    asn1::ASN1ObjectIdentifier id_;
    asn1::ASN1Any info_;
};

class UAMonetaryValue final : public structures::Structure<UAMonetaryValue, asn1::ASN1Sequence,
                                                           IUAMonetaryValue, kMonetaryValueTraits> {
public:
    UAMonetaryValue();

    uint32_t Get(qmk_wchar_t* currency, int32_t* amount, int32_t* exponent) override;
    uint32_t Set(const qmk_wchar_t* currency, int32_t amount, int32_t exponent) override;

private:
    asn1::ASN1PrintableString currency_;
    asn1::ASN1Integer amount_;
    asn1::ASN1Integer exponent_;
};

class UAQualifiedType final : public structures::Structure<UAQualifiedType, asn1::ASN1Sequence,
                                                           IUAQualifiedType, kQualifiedTypeTraits> {
public:
    UAQualifiedType();

    uint32_t Get(char* oid) override;
    uint32_t Set(const char* oid) override { return id_.SetValue(oid); }

private:
    asn1::ASN1ObjectIdentifier id_;
};

class UAQCStatements final : public structures::Structure<UAQCStatements, asn1::ASN1SequenceOf,
                                                          IUAQCStatements, kQCStatementsTraits> {
public:
    UAQCStatements();

    // 4231 gives the same interface.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetCount(int32_t* count) override;
    uint32_t HasQualified(int32_t* present) override;
    uint32_t AddQualified() override;
    uint32_t RemoveQualified() override;
    uint32_t HasLimitValue(int32_t* present) override;
    uint32_t GetLimitValue(qmk_wchar_t* currency, int32_t* amount, int32_t* exponent) override;
    uint32_t SetLimitValue(const qmk_wchar_t* currency, int32_t amount, int32_t exponent) override;
    uint32_t RemoveLimitValue() override;
    uint32_t HasCompliance(int32_t* present) override;
    uint32_t AddCompliance() override;
    uint32_t RemoveCompliance() override;
    uint32_t HasSSCD(int32_t* present) override;
    uint32_t AddSSCD() override;
    uint32_t RemoveSSCD() override;
    uint32_t HasType(int32_t* present) override;
    uint32_t GetType(char* oid) override;
    uint32_t SetType(const char* oid) override;
    uint32_t RemoveType() override;
    uint32_t HasSemantics(int32_t* present) override;
    uint32_t GetSemantics(char* oid) override;
    uint32_t SetSemantics(const char* oid) override;
    uint32_t RemoveSemantics() override;

private:
    UAQCStatement* StatementAt(int32_t index) const;
    // The index of the first statement of `oid`; 11 when none, else a
    // getter's code.
    uint32_t Find(const char* oid, int32_t* index) const;
    uint32_t Has(const char* oid, int32_t* present) const;
    // Appends a statement of `oid` without statementInfo unless one is there.
    uint32_t Add(const char* oid);
    uint32_t RemoveOf(const char* oid);
    // The statementInfo of the first statement of `oid` as a new `Value`,
    // held as its interface `I`.
    template <class Value, class I>
    uint32_t InfoOf(const char* oid, Ref<I>* out) const;
    // Builds a statement of `oid` whose statementInfo is a `Value` that
    // `fill` (Value&) -> code sets, then puts it at the end in place of the
    // statement of `oid` there was; on failure the list is unchanged.
    template <class Value, class Fill>
    uint32_t Replace(const char* oid, Fill fill);
};

}  // namespace qmk::national

#endif
