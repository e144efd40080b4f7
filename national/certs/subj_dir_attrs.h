// The subjectDirectoryAttributes extension value and the value class of one
// of its national attributes.
//
//   SubjectDirectoryAttributes ::= SEQUENCE OF Attribute   -- UAAttribute elements
//   UAPrintableString ::= CHOICE { PrintableString, NumericString }
//
// Eight national attributes are single-valued texts with length limits
// (characters, without the terminator, never more than 32):
//
//   1.2.804.2.1.1.1.11.1.4.2.1   0..10  stored as its Latin transliteration
//   1.2.804.2.1.1.1.11.1.4.1.1   0..10  stored as its Latin transliteration
//   1.2.804.2.1.1.1.11.1.4.3.1   0..6
//   1.2.804.2.1.1.1.11.1.4.4.1   0..6
//   1.2.804.2.1.1.1.11.1.4.5.1   0..32
//   1.2.804.2.1.1.1.11.1.4.6.1   0..32
//   1.2.804.2.1.1.1.11.1.4.7.1   0..32
//   1.2.804.2.1.1.1.11.1.4.11.1  14..14
//
// Each is written as one PrintableString; the limits of the two
// transliterated ones hold for the Latin form.
#ifndef QMK_NATIONAL_CERTS_SUBJ_DIR_ATTRS_H
#define QMK_NATIONAL_CERTS_SUBJ_DIR_ATTRS_H

#include "asn1/choice.h"
#include "asn1/sequence_of.h"
#include "frame/object.h"
#include "qmk/national_attributes.h"
#include "qmk/national_ext.h"
#include "structures/pattern/beside.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// The CHOICE has no interface id of its own: 1 gives IUAPrintableString,
// 273 the chosen string (a new PrintableString is chosen when none is).
inline constexpr structures::StructureTraits kPrintableStringTraits{QMK_IID_IQmkInterface};

class UAPrintableString final
    : public structures::Structure<UAPrintableString, asn1::ASN1Choice, IUAPrintableString,
                                   kPrintableStringTraits> {
public:
    UAPrintableString();

    uint32_t QueryInterface(int32_t iid, void** out) override;
};

// The list puts its own interface, with the byte-buffer Encode and Decode,
// in front of its SEQUENCE OF, so it is not a Structure<> class: it stands
// beside it.
inline constexpr structures::BesideTraits kUASubjDirAttrsTraits{
    .ids = {QMK_IID_IUASubjDirAttrs, QMK_IID_IUASubjDirAttrsEx, QMK_IID_IUASubjDirAttrsCollection}};

class UASubjDirAttrs final
    : public structures::BufferedBeside<UASubjDirAttrs, IUASubjDirAttrs, asn1::ASN1SequenceOf,
                                        kUASubjDirAttrsTraits> {
public:
    UASubjDirAttrs();

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetAttribute(int32_t index, IUAAttribute** out) override;
    uint32_t GetAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) override;
    uint32_t GetAttributeByType(const char* oid, int32_t n, IUAAttribute** out) override;
    uint32_t CountAttributesOfCode(int32_t code, int32_t* count) override;
    uint32_t CountAttributesOfType(const char* oid, int32_t* count) override;
    uint32_t FindAttributeByCode(int32_t code, int32_t n, int32_t* index) override;
    uint32_t FindAttribute(const char* oid, int32_t n, int32_t* index) override;
    uint32_t AddAttribute(IQmkInterface* attr) override;
    uint32_t InsertAttribute(int32_t index, IQmkInterface* attr) override;
    uint32_t RemoveAttribute(int32_t index) override;
    uint32_t RemoveAll() override;

    uint32_t HasDirAttr2(int32_t* present) override;
    uint32_t GetDirAttr2(qmk_wchar_t* out) override;
    uint32_t SetDirAttr2(const qmk_wchar_t* text) override;
    uint32_t RemoveDirAttr2() override;
    uint32_t HasDirAttr1(int32_t* present) override;
    uint32_t GetDirAttr1(qmk_wchar_t* out) override;
    uint32_t SetDirAttr1(const qmk_wchar_t* text) override;
    uint32_t RemoveDirAttr1() override;
    uint32_t HasDirAttr3(int32_t* present) override;
    uint32_t GetDirAttr3(qmk_wchar_t* out) override;
    uint32_t SetDirAttr3(const qmk_wchar_t* text) override;
    uint32_t RemoveDirAttr3() override;
    uint32_t HasDirAttr4(int32_t* present) override;
    uint32_t GetDirAttr4(qmk_wchar_t* out) override;
    uint32_t SetDirAttr4(const qmk_wchar_t* text) override;
    uint32_t RemoveDirAttr4() override;
    uint32_t HasDirAttr5(int32_t* present) override;
    uint32_t GetDirAttr5(qmk_wchar_t* out) override;
    uint32_t SetDirAttr5(const qmk_wchar_t* text) override;
    uint32_t RemoveDirAttr5() override;
    uint32_t HasDirAttr6(int32_t* present) override;
    uint32_t GetDirAttr6(qmk_wchar_t* out) override;
    uint32_t SetDirAttr6(const qmk_wchar_t* text) override;
    uint32_t RemoveDirAttr6() override;
    uint32_t HasDirAttr7(int32_t* present) override;
    uint32_t GetDirAttr7(qmk_wchar_t* out) override;
    uint32_t SetDirAttr7(const qmk_wchar_t* text) override;
    uint32_t RemoveDirAttr7() override;

    uint32_t HasAttribute(const char* oid, int32_t* present) override;
    uint32_t HasAttributes(int32_t count, const char** oids, int32_t* presents) override;
    uint32_t GetAttributeString(const char* oid, qmk_wchar_t* out) override;
    uint32_t GetAttributeStrings(int32_t count, const char** oids, qmk_wchar_t** outs) override;
    uint32_t SetAttributeString(const char* oid, const qmk_wchar_t* text) override;
    uint32_t SetAttributeStrings(int32_t count, const char** oids,
                                 const qmk_wchar_t** texts) override;
    uint32_t RemoveAttributeByType(const char* oid) override;
    uint32_t RemoveAttributesByType(int32_t count, const char** oids) override;

private:
    class List;

    // Attribute `index` as the class, without a new reference; null outside
    // the range.
    IUAAttributeEx* AttributeAt(int32_t index) const;
    // Whether attribute `index` has the type `oid`; a getter's code.
    uint32_t TypeIs(int32_t index, const char* oid, bool* same) const;
    uint32_t InsertChecked(int32_t index, IQmkInterface* attr);
};

}  // namespace qmk::national

#endif
