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

    // Fills this entry, new from its creation function, from der[length]:
    // bytes in `copy` that a revocation list's check accepted as an entry
    // of this class, whose lists fail the entry when they fail
    // (asn1::ListsCheckedWithWhole). The entry is left as its decode from
    // `copy` inside a KeptBytesDecode given that whole leaves it: members
    // present as the bytes have them, each keeping its span, the extensions
    // counted by their headers and made when first reached, and the codes
    // of that decode. `*filled` is false, with nothing changed, for bytes
    // of another shape or a nesting near the bound: those decode instead.
    uint32_t FillChecked(asn1::RawBytes* copy, const uint8_t* der, uint32_t length, bool* filled);

    // A new entry of class `Entry` (this class, or one derived from it that
    // decodes exactly as it) from its creation function, asked for `iid`
    // into `*out`; `*entry` receives it as this class, without a reference
    // of its own. The creation codes.
    template <class Entry>
    static uint32_t MakeEntry(int32_t iid, void** out, X509Revoked** entry);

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

template <class Entry>
uint32_t X509Revoked::MakeEntry(int32_t iid, void** out, X509Revoked** entry) {
    // FillChecked stands for the decode of this class: a class it fills
    // has no decode, class check or member walk of its own.
    static_assert(std::is_base_of_v<X509Revoked, Entry>);
    static_assert(std::is_same_v<decltype(&Entry::Decode), decltype(&X509Revoked::Decode)>);
    static_assert(std::is_same_v<decltype(&Entry::AfterDecode), decltype(&X509Revoked::AfterDecode)>);
    static_assert(std::is_same_v<decltype(&Entry::DecodeBody), decltype(&X509Revoked::DecodeBody)>);
    static_assert(std::is_same_v<decltype(&Entry::DecodeTLV), decltype(&X509Revoked::DecodeTLV)>);
    static_assert(
        std::is_same_v<decltype(&Entry::DecodeContent), decltype(&X509Revoked::DecodeContent)>);
    *entry = nullptr;
    const uint32_t rc = CloneWith(
        [entry]() -> IQmkInterface* {
            IQmkInterface* made = asn1::CreateInstance<Entry>();
            if (made != nullptr) {
                *entry = static_cast<Entry*>(
                    static_cast<ProtoType*>(static_cast<IASN1TypeEx*>(made)));
            }
            return made;
        },
        iid, out);
    if (rc != QMK_OK) *entry = nullptr;
    return rc;
}

}  // namespace qmk::structures

#endif
