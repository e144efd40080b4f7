// The authorityInfoAccess and subjectInfoAccess extension values.
//
//   AuthorityInfoAccessSyntax ::= SEQUENCE SIZE (1..MAX) OF AccessDescription
//   AccessDescription ::= SEQUENCE {
//       accessMethod    OBJECT IDENTIFIER,
//       accessLocation  GeneralName }
//
// The location is read and written as a URI in wide text. The list sets no
// minimum count (a new one encodes as 30 00) and adds no live object of its
// own.
#ifndef QMK_NATIONAL_CERTS_INFO_ACCESS_H
#define QMK_NATIONAL_CERTS_INFO_ACCESS_H

#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/national_ext.h"
#include "structures/pattern/structure.h"
#include "structures/x509/general_name.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kAccDescrTraits{QMK_IID_IUAAccDescr, QMK_E_INVALIDARG};
inline constexpr structures::StructureTraits kInfoAccessTraits{QMK_IID_IUAInfoAccess,
                                                               QMK_E_NOINTERFACE, false, false};

class UAAccDescr final
    : public structures::Structure<UAAccDescr, asn1::ASN1Sequence, IUAAccDescr, kAccDescrTraits> {
public:
    UAAccDescr();

    uint32_t Get(qmk_wchar_t* uri, char* methodOID) override;
    uint32_t Set(const qmk_wchar_t* uri, const char* methodOID) override;

    // A plain SEQUENCE (not a UAAccDescr) with copies of both members; the
    // location is copied as a plain CHOICE of the general-name forms.
    uint32_t Clone(int32_t iid, void** out) override;

private:
    asn1::ASN1ObjectIdentifier method_;
    structures::X509GeneralName location_;
};

class UAInfoAccess final : public structures::Structure<UAInfoAccess, asn1::ASN1SequenceOf,
                                                        IUAInfoAccess, kInfoAccessTraits> {
public:
    UAInfoAccess();

    uint32_t GetCount(int32_t* count) override;
    uint32_t Get(int32_t index, qmk_wchar_t* uri, char* methodOID) override;
    uint32_t Add(const qmk_wchar_t* uri, const char* methodOID) override;
    uint32_t Insert(int32_t index, const qmk_wchar_t* uri, const char* methodOID) override;
    uint32_t Remove(int32_t index) override { return ASN1CollectionOf::Remove(index); }
    uint32_t RemoveAll() override { return Clear(); }
};

}  // namespace qmk::national

#endif
