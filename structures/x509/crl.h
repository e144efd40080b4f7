// X509CertificateList: an X.509 version 2 certificate revocation list.
//
//   CertificateList ::= SEQUENCE {
//       tbsCertList         TBSCertList,
//       signatureAlgorithm  AlgorithmIdentifier,
//       signatureValue      BIT STRING }
//
//   TBSCertList ::= SEQUENCE {
//       version              INTEGER,                 -- always 1 (v2)
//       signature            AlgorithmIdentifier,     -- the same object as above
//       issuer               Name,
//       thisUpdate           UTCTime,
//       nextUpdate           UTCTime OPTIONAL,
//       revokedCertificates  SEQUENCE OF ANY OPTIONAL,  -- each entry kept as its DER
//       crlExtensions        [0] EXPLICIT SEQUENCE OF Extension OPTIONAL }
//
// The version field is required: a version 1 list does not decode, and a
// decoded version other than 1 gives 259. The two AlgorithmIdentifier
// fields are one holder, so a list whose two fields differ would not encode
// back to its bytes: it is refused with 259. revokedCertificates and
// crlExtensions are written iff they hold an element; an empty
// revokedCertificates that was decoded is written back until the list
// changes.
//
// The entries are kept as one block of their encodings (RevokedEntries),
// each checked whole at decoding; an entry becomes an object (of the class
// the revoked-entry creation function makes) only when one is asked for.
// Decoding, counting and walking the entries so stay linear in the list's
// size with four bytes per entry beyond its DER.
#ifndef QMK_STRUCTURES_X509_CRL_H
#define QMK_STRUCTURES_X509_CRL_H

#include <cstdint>

#include "asn1/bit_string.h"
#include "asn1/check.h"
#include "asn1/collection.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/time.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/extension_list.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"
#include "structures/x509/revoked.h"
#include "structures/x509/revoked_entries.h"

namespace qmk::structures {

inline constexpr StructureTraits kCertificateListTraits{QMK_IID_IX509CertificateList};

class X509CertificateList
    : public Structure<X509CertificateList, asn1::ASN1Sequence,
                       ExtensionSlots<X509CertificateList, IX509CertificateList>,
                       kCertificateListTraits> {
    friend ExtensionSlots<X509CertificateList, IX509CertificateList>;

public:
    // QmkException with the code of setting the version.
    X509CertificateList();

    uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) override {
        return issuer_.GetText(buf, size);
    }
    uint32_t SetIssuerText(const qmk_wchar_t* text) override { return issuer_.SetText(text); }
    uint32_t GetThisUpdate(SYSTEMTIME* time) override { return thisUpdate_.GetTime(time); }
    // 2 for a year outside 1950-2049; the time is then unchanged.
    uint32_t SetThisUpdate(const SYSTEMTIME* time) override { return thisUpdate_.SetTime(time); }
    uint32_t HasNextUpdate(int32_t* present) override {
        return accessors::Has(tbs_, nextUpdate_, present);
    }
    uint32_t GetNextUpdate(SYSTEMTIME* time) override {
        return accessors::GetIfPresent(tbs_, nextUpdate_,
                                       [&] { return nextUpdate_.GetTime(time); });
    }
    uint32_t SetNextUpdate(const SYSTEMTIME* time) override;
    uint32_t RemoveNextUpdate() override { return accessors::Remove(tbs_, nextUpdate_); }
    uint32_t GetRevokedCount(int32_t* count) override;
    uint32_t GetRevoked(int32_t index, IX509Revoked** out) override {
        return DecodeRevoked(index, QMK_IID_IX509Revoked, reinterpret_cast<void**>(out));
    }
    uint32_t AddRevoked(IQmkInterface* entry) override {
        return InsertRevoked(entry, revoked_.Count());
    }
    uint32_t InsertRevoked(IQmkInterface* entry, int32_t index) override;
    uint32_t RemoveRevoked(int32_t index) override { return revoked_.Remove(index); }
    uint32_t RemoveAllRevoked() override {
        revoked_.Clear();
        return QMK_OK;
    }
    uint32_t EncodeTBSCertList(uint8_t* buf, uint32_t* length) override;
    uint32_t GetSignatureAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*signatureAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*signatureAlgorithm_, algorithm);
    }
    uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) override {
        return accessors::GetWrapped(signatureValue_, buf, bits, unwrap);
    }
    uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) override {
        return accessors::GetBits(signatureValue_, buf, bits);
    }
    uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) override {
        return accessors::SetWrapped(signatureValue_, buf, bits, wrap);
    }
    uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) override {
        return accessors::SetBits(signatureValue_, buf, bits);
    }
    uint32_t GetVersion(int32_t* version) override { return accessors::GetInt(version_, version); }
    uint32_t GetIssuerName(void** out) override { return accessors::GetEmbedded(issuer_, out); }
    uint32_t SetIssuerName(IQmkInterface* name) override { return issuer_.Assign(name); }

    // The base decoder and the version check, then the check that both
    // algorithm fields carry the same bytes (259 otherwise).
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override;

    // Factory setters. Entries are turned into objects of `create` (tag
    // word 0); UACRL passes UARevoked.
    void SetRevokedFactory(QmkCreateFunction create) {
        revokedFactory_ = create;
        revokedMaker_ = nullptr;
        entryListsChecked_ = -1;
    }
    // SetRevokedFactory with the creation function of `Entry`, X509Revoked
    // or a class derived from it that decodes exactly as it: an entry of the
    // decoded list is then filled from its checked bytes
    // (X509Revoked::FillChecked) instead of decoded.
    template <class Entry>
    void SetRevokedClass() {
        SetRevokedFactory(asn1::FactoryOf<Entry>());
        revokedMaker_ = &X509Revoked::MakeEntry<Entry>;
    }
    // The extension list takes elements of `create` only, and decoding
    // creates them; UACRL passes UAExtension.
    void SetExtensionFactory(QmkCreateFunction create) { SetListFactory(extensions_, create); }

    // Entry `index` decoded whole into a new object of the revoked-entry
    // class, asked for `iid`: 2 outside the range, the entry's decoding code,
    // 259 when bytes of the entry are left over.
    uint32_t DecodeRevoked(int32_t index, int32_t iid, void** out);
    // The first entry whose serial, read by `readSerial(object, key)` from an
    // object of the revoked-entry class asked for `iid` as
    // RevokedEntries::kSerialBytes bytes, equals that many bytes at `serial`:
    // 0 and `*index`, 11 when none, or the code of the first entry before it
    // that cannot be read. Serials are compared in the
    // stored bytes through an index built on the first search; an object is
    // made only for an entry the index cannot read.
    template <class ReadSerial>
    uint32_t FindRevokedSerial(const uint8_t* serial, int32_t iid, ReadSerial readSerial,
                               int32_t* index);

protected:
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }

    // Both lists are written iff they hold an element.
    uint32_t BeforeEncode() override { return MarkLists(); }
    // The version must read 1 (v2).
    uint32_t AfterDecode() override;

private:
    uint32_t MarkLists();
    // Decodes entry `index` into `type`, whole.
    uint32_t DecodeEntryInto(int32_t index, IASN1Type* type);
    // Whether the lists of a new entry fail the entry when they fail.
    bool EntryListsChecked() {
        if (entryListsChecked_ < 0)
            entryListsChecked_ = asn1::ListsCheckedWithWhole(revokedFactory_, 0) ? 1 : 0;
        return entryListsChecked_ != 0;
    }
    // DecodeRevoked through revokedMaker_: entry `index` of the list's copy.
    uint32_t FillRevoked(int32_t index, int32_t iid, void** out);

    asn1::ASN1Sequence tbs_;
    asn1::ASN1Integer version_;
    HolderMember signatureAlgorithm_;
    X509Name issuer_;
    asn1::ASN1UTCTime thisUpdate_;
    asn1::ASN1UTCTime nextUpdate_;
    RevokedEntries revoked_;
    asn1::ASN1SequenceOf extensions_;
    asn1::ASN1BitStringX signatureValue_;
    QmkCreateFunction revokedFactory_;
    // X509Revoked::MakeEntry of the revoked-entry class, when it is one
    // that FillChecked fills (SetRevokedClass); else null.
    uint32_t (*revokedMaker_)(int32_t iid, void** out, X509Revoked** entry) = nullptr;
    // Whether the lists of a new entry fail the entry when they fail
    // (asn1::ListsCheckedWithWhole of the entry class); -1 until asked.
    int8_t entryListsChecked_ = -1;
};

template <class ReadSerial>
uint32_t X509CertificateList::FindRevokedSerial(const uint8_t* serial, int32_t iid,
                                                ReadSerial readSerial, int32_t* index) {
    return revoked_.FindSerial(
        serial,
        [&](int32_t at, uint8_t* key) -> uint32_t {
            Ref<IQmkInterface> object;
            uint32_t rc = DecodeRevoked(at, iid, object.Out());
            return rc != QMK_OK ? rc : readSerial(static_cast<void*>(object.Get()), key);
        },
        index);
}

}  // namespace qmk::structures

#endif
