// X509Revoked: one entry of a CRL's revokedCertificates list.
//
//   SEQUENCE {
//       userCertificate     CertificateSerialNumber,   -- INTEGER
//       revocationDate      UTCTime,                   -- 1950-2049 only
//       crlEntryExtensions  SEQUENCE OF Extension OPTIONAL }
//
// crlEntryExtensions is written iff the list holds an extension. A new entry
// holds an empty serial and the current time.
#ifndef QMK_STRUCTURES_X509_REVOKED_H
#define QMK_STRUCTURES_X509_REVOKED_H

#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/time.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/extension_list.h"
#include "structures/pattern/structure.h"
#include "structures/x509/extension.h"

namespace qmk::structures {

inline constexpr StructureTraits kRevokedTraits{.iid = QMK_IID_IX509Revoked, .checkedAsBase = true};

class X509Revoked : public Structure<X509Revoked, asn1::ASN1Sequence,
                                     ExtensionSlots<X509Revoked, IX509Revoked>, kRevokedTraits> {
    friend ExtensionSlots<X509Revoked, IX509Revoked>;

public:
    X509Revoked() : X509Revoked(asn1::FactoryOf<X509Extension>()) {}

    uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return accessors::GetUnsigned(serialNumber_, buf, length, size);
    }
    uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) override {
        return accessors::SetPositive(serialNumber_, buf, length);
    }
    uint32_t GetRevocationDate(SYSTEMTIME* time) override { return revocationDate_.GetTime(time); }
    // 2 for a year outside 1950-2049; the date is then unchanged.
    uint32_t SetRevocationDate(const SYSTEMTIME* time) override {
        return revocationDate_.SetTime(time);
    }

    // Factory setter: the entry extensions take elements of `create` (tag
    // word 0) only, and decoding creates them; UARevoked passes UAExtension.
    void SetExtensionFactory(QmkCreateFunction create) { SetListFactory(extensions_, create); }

protected:
    // An entry whose extensions are elements of `extensions` (tag word 0), for
    // the derived entry class: as the factory setter after construction.
    explicit X509Revoked(QmkCreateFunction extensions);

    // The extension list, for the derived entry class.
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }
    asn1::ASN1Integer& SerialMember() noexcept { return serialNumber_; }

    // crlEntryExtensions is written iff there is at least one.
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, extensions_); }

private:
    asn1::ASN1Integer serialNumber_;
    asn1::ASN1UTCTime revocationDate_;
    asn1::ASN1SequenceOf extensions_;
};

}  // namespace qmk::structures

#endif
