// X509Name: a distinguished name, with its semicolon text form (read and
// written) and its formatted form (written only).
//
//   Name ::= RDNSequence
//   RDNSequence ::= SEQUENCE OF RelativeDistinguishedName
//
// Id 1 gives the name's IASN1Type, so a name goes wherever an ASN.1 value
// is expected.
#ifndef QMK_STRUCTURES_X509_NAME_H
#define QMK_STRUCTURES_X509_NAME_H

#include "asn1/sequence_of.h"
#include "qmk/x509.h"
#include "structures/pattern/structure.h"
#include "structures/x509/atv.h"
#include "structures/x509/rdn.h"

namespace qmk::structures {

inline constexpr StructureTraits kNameTraits{.iid = QMK_IID_IX509Name,
                                             .unknownCode = QMK_E_NOINTERFACE,
                                             .primaryIsType = true,
                                             .checkedAsBase = true};

class X509Name final : public Structure<X509Name, asn1::ASN1SequenceOf, IX509Name, kNameTraits> {
public:
    X509Name();

    uint32_t GetText(qmk_wchar_t* buf, uint32_t* size) override;
    uint32_t GetASN1Type(void** out) override { return QueryInterface(QMK_IID_IQmkInterface, out); }
    uint32_t SetText(const qmk_wchar_t* text) override;
    uint32_t Assign(IQmkInterface* name) override;
    uint32_t GetAttributeValue(const char* oid, int32_t occurrence, qmk_wchar_t* buf) override;
    uint32_t SetAttributeValue(const char* oid, int32_t occurrence,
                               const qmk_wchar_t* text) override;
    uint32_t AddAttribute(const char* oid, const qmk_wchar_t* text) override;
    uint32_t FormatText(qmk_wchar_t* buf, int32_t capacity, const qmk_wchar_t* prefix,
                        qmk_wchar_t separator) override;

    // The occurrence-th attribute (from 0) of type `oid`, RDN by RDN, without
    // a new reference; 11 when none.
    uint32_t FindATV(const char* oid, int32_t occurrence, X509ATV** out);
    // The index-th attribute counted over all RDNs; 8 past the end.
    uint32_t GetATVByIndex(int32_t index, X509ATV** out);
    // A new one-attribute RDN of `oid` and `text`, written as `kind` (0: the
    // kind of the type's first table row, 2 when it has none).
    static uint32_t CreateRDN(const char* oid, const qmk_wchar_t* text, int32_t kind,
                              IASN1Type** out);

private:
    // Calls `visit` (X509ATV&) -> code on every attribute in stored order;
    // stops at the first code other than 0 (kStopWalk ends it with 0).
    template <class Visit>
    uint32_t ForEachAttribute(Visit visit);
    // The occurrence-th attribute for which `match` (X509ATV&, bool*) -> code
    // says yes; 8 when there is none.
    template <class Match>
    uint32_t FindNth(int32_t occurrence, Match match, X509ATV** out);
    uint32_t AppendRDN(const char* oid, const qmk_wchar_t* text, int32_t kind);
};

}  // namespace qmk::structures

#endif
