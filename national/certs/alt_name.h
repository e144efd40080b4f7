// UAAltName: the subjectAltName and issuerAltName extension value.
//
//   GeneralNames ::= SEQUENCE SIZE (1..MAX) OF GeneralName
//
// Names are read and written as code-page-1251 text with the type numbers of
// X509GeneralName. An empty list neither encodes nor decodes (260).
#ifndef QMK_NATIONAL_CERTS_ALT_NAME_H
#define QMK_NATIONAL_CERTS_ALT_NAME_H

#include "asn1/sequence_of.h"
#include "qmk/national_ext.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {
class X509GeneralName;
}

namespace qmk::national {

// The wide text of a general name into buf (kExtTextUnits units) and its
// length in units: the type number, or the name's code (259 for a form
// without a text).
uint32_t ReadGeneralName(structures::X509GeneralName& name, int32_t* type, qmk_wchar_t* buf,
                         size_t* length);

inline constexpr structures::StructureTraits kAltNameTraits{QMK_IID_IUAAltName};

class UAAltName final
    : public structures::Structure<UAAltName, asn1::ASN1SequenceOf, IUAAltName, kAltNameTraits> {
public:
    UAAltName();

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetName(int32_t index, int32_t* type, char* text, int32_t* length) override;
    // Type 8 (a name object in place of the text) is refused with 2: this
    // interface passes text only.
    uint32_t AddName(int32_t type, const char* text) override;
    uint32_t InsertName(int32_t type, const char* text, int32_t index) override;
    uint32_t RemoveName(int32_t index) override { return Remove(index); }
    uint32_t RemoveAll() override { return Clear(); }
};

}  // namespace qmk::national

#endif
