// CMSIssuerAndSerial: a certificate named by its issuer and serial number.
//
//   IssuerAndSerialNumber ::= SEQUENCE {
//       issuer        Name,
//       serialNumber  INTEGER }
//
// The serial is set from unsigned bytes and stored as a positive INTEGER.
#ifndef QMK_STRUCTURES_CMS_ISSUER_AND_SERIAL_H
#define QMK_STRUCTURES_CMS_ISSUER_AND_SERIAL_H

#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "qmk/cms.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"

namespace qmk::structures {

// The issuer's text (X509Name::GetText) into a caller buffer of no stated
// size: it holds the 2,048 units of a text buffer, so with `buf` a text of
// more than that with its NUL gives 260, the size needed and nothing
// written. A null `buf` asks only for the size.
uint32_t GetIssuerTextBounded(X509Name& issuer, qmk_wchar_t* buf, uint32_t* size);

inline constexpr StructureTraits kIssuerAndSerialTraits{QMK_IID_ICMSIssuerAndSerial};

class CMSIssuerAndSerial : public Structure<CMSIssuerAndSerial, asn1::ASN1Sequence,
                                            ICMSIssuerAndSerial, kIssuerAndSerialTraits> {
public:
    CMSIssuerAndSerial();

    uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) override {
        return GetIssuerTextBounded(issuer_, buf, size);
    }
    uint32_t SetIssuerText(const qmk_wchar_t* text) override { return issuer_.SetText(text); }
    uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return accessors::GetUnsigned(serialNumber_, buf, length, size);
    }
    uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) override {
        return accessors::SetPositive(serialNumber_, buf, length);
    }
    uint32_t GetIssuerName(void** out) override { return accessors::GetEmbedded(issuer_, out); }
    uint32_t SetIssuerName(IQmkInterface* name) override { return issuer_.Assign(name); }

private:
    X509Name issuer_;
    asn1::ASN1Integer serialNumber_;
};

}  // namespace qmk::structures

#endif
