// UACRL: the national certificate revocation list (class 0x130B), an
// X509CertificateList with one interface table of 58 slots (IUACRLEC over
// IUACRLEx, IUACRL and IUASignedType).
//
//   CertificateList ::= SEQUENCE {
//       tbsCertList         TBSCertList,          -- version 2 only
//       signatureAlgorithm  AlgorithmIdentifier,  -- also TBSCertList.signature
//       signatureValue      BIT STRING }
//
//   DSTU 4145:  { 1.2.804.2.1.1.1.1.3.1.1 or .2 }, an OCTET STRING of r and s
//               inside the BIT STRING (no realignment in Verify)
//   RSA:        sha1/224/256/512WithRSAEncryption with NULL parameters, the
//               signature as the BIT STRING value
//   ECDSA:      ecdsa-with-SHA1/224/256/384/512, an ECDSA-Sig-Value inside
//
// Entries come out as new UARevoked objects decoded from the stored bytes;
// extensions as the UAExtension elements themselves. The IX509CertificateList
// view (518) reaches the same fields.
#ifndef QMK_NATIONAL_CERTS_CRL_H
#define QMK_NATIONAL_CERTS_CRL_H

#include "frame/object.h"
#include "national/certs/revoked.h"
#include "qmk/intlcsp.h"
#include "qmk/national_crl.h"
#include "structures/pattern/beside.h"
#include "structures/x509/crl.h"

namespace qmk::national {

// The three ids can share one table because IUACRLEC extends IUACRLEx, which in turn extends
// IUACRL. baseIid names the X509 view that stands beside that table.
inline constexpr structures::BesideTraits kUACRLTraits{
    .ids = {QMK_IID_IUACRL, QMK_IID_IUACRLEx, QMK_IID_IUACRLEC},
    .baseIid = QMK_IID_IX509CertificateList};

// Puts the IUACRLEC table in front of the data that X509CertificateList holds. The short overrides
// forward to that base or address an extension by its registry code; signing, serial lookup and
// the entry check live in crl.cpp. The class is final, and its table must keep the slot order of
// the interfaces it implements.
class UACRL final
    : public structures::BufferedBeside<UACRL, RegistryExtensionSlots<UACRL, IUACRLEC>,
                                        structures::X509CertificateList, kUACRLTraits> {
    using Slots = RegistryExtensionSlots<UACRL, IUACRLEC>;
    // The slot base needs this to reach the private kTypedExtensions table at the end of the
    // class.
    friend Slots;

public:
    UACRL();

    using Slots::GetExtension;
    using Slots::GetExtensionByOID;
    using X509CertificateList::GetExtension;
    using X509CertificateList::GetExtensionByOID;
    using X509CertificateList::GetRevoked;

    // IUASignedType
    uint32_t Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) override;
    // The reserved argument has no effect on the result.
    uint32_t Verify(const uint8_t* publicKey, int32_t reserved, IUADSTU4145Params* params) override;

    // IUACRL. Slots whose form the IX509CertificateList view shares serve
    // both interfaces.
    uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) override {
        // The base is named in this and the other forwarding slots on purpose: an unqualified call
        // with the same arguments would pick this override again and never end.
        return X509CertificateList::GetIssuerText(buf, size);
    }
    // Reports success and changes nothing, so its result tells a caller nothing. The slot has to
    // stay, since callers reach the later ones by their position in the table.
    uint32_t Reserved8() override { return QMK_OK; }
    uint32_t GetIssuerName(void** out) override { return X509CertificateList::GetIssuerName(out); }
    uint32_t SetIssuerText(const qmk_wchar_t* text) override {
        return X509CertificateList::SetIssuerText(text);
    }
    // A placeholder on the same terms as Reserved8.
    uint32_t Reserved11() override { return QMK_OK; }
    uint32_t SetIssuerName(IQmkInterface* name) override {
        return X509CertificateList::SetIssuerName(name);
    }
    uint32_t GetThisUpdate(SYSTEMTIME* out) override {
        return X509CertificateList::GetThisUpdate(out);
    }
    uint32_t SetThisUpdate(const SYSTEMTIME* in) override {
        return X509CertificateList::SetThisUpdate(in);
    }
    // nextUpdate is optional in a TBSCertList, which is why it has a presence test and a remove
    // call while thisUpdate has neither.
    uint32_t HasNextUpdate(int32_t* present) override {
        return X509CertificateList::HasNextUpdate(present);
    }
    uint32_t GetNextUpdate(SYSTEMTIME* out) override {
        return X509CertificateList::GetNextUpdate(out);
    }
    uint32_t SetNextUpdate(const SYSTEMTIME* in) override {
        return X509CertificateList::SetNextUpdate(in);
    }
    uint32_t RemoveNextUpdate() override { return X509CertificateList::RemoveNextUpdate(); }
    uint32_t GetRevokedCount(int32_t* count) override {
        return X509CertificateList::GetRevokedCount(count);
    }
    // Declaring this overload would hide the X509 form of GetRevoked, hence the using declaration
    // above. The cast is sound only while the id passed here names the same interface as the
    // pointer type, because DecodeRevoked sees just a void**.
    uint32_t GetRevoked(int32_t index, IUARevoked** out) override {
        return DecodeRevoked(index, QMK_IID_IUARevoked, reinterpret_cast<void**>(out));
    }
    uint32_t GetRevokedBySerial(const uint8_t* serial, IUARevoked** out) override;
    // The index fits GetRevoked and RemoveRevoked, but only until entries are added or removed, as
    // later positions may then shift.
    uint32_t FindRevoked(const uint8_t* serial, int32_t* index) override;
    // Entries must be CRL entries (524), on both views.
    uint32_t AddRevoked(IQmkInterface* entry) override;
    uint32_t RemoveRevoked(int32_t index) override {
        return X509CertificateList::RemoveRevoked(index);
    }
    uint32_t RemoveAllRevoked() override { return X509CertificateList::RemoveAllRevoked(); }
    uint32_t GetExtensionCount(int32_t* count) override {
        return X509CertificateList::GetExtensionCount(count);
    }
    // Appending is an insertion at the current count: with three extensions present, the new one
    // goes to index 3.
    uint32_t AddExtension(IQmkInterface* extension) override {
        return InsertExtensionAt(extension, ExtensionList().ElementCount());
    }
    // The index is handed on as given; this slot makes no range check itself.
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return InsertExtensionAt(extension, index);
    }
    // Removes by position, whereas the typed Remove slots below find their extension by code and
    // need no index.
    uint32_t RemoveExtension(int32_t index) override {
        return X509CertificateList::RemoveExtension(index);
    }
    uint32_t RemoveAllExtensions() override { return X509CertificateList::RemoveAllExtensions(); }

    // IUACRLEx
    uint32_t GetSignatureAlgorithmKind(int32_t* kind) override;
    uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey, const RSACallRecord* rec) override;
    uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                       const RSACallRecord* rec) override;
    // This and the typed slots that follow differ only in the registry code they pass. A code used
    // with a Get or Set needs its row in kTypedExtensions, because GetTypedExtension and
    // SetTypedExtension refuse a code without one.
    uint32_t HasAuthorityKeyID(int32_t* present) override {
        return HasTyped(QMK_EXT_AUTHORITY_KEY_ID, present);
    }
    uint32_t GetAuthorityKeyID(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_AUTHORITY_KEY_ID, out);
    }
    // The kKeep row means that storing a value does not touch the critical flag: an extension
    // already marked critical stays so, and a new one is not marked here. SetCRLNumber and
    // SetFreshestCRL follow the same rule.
    uint32_t SetAuthorityKeyID(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_AUTHORITY_KEY_ID, value);
    }
    uint32_t RemoveAuthorityKeyID() override {
        return RemoveExtensionByCode(QMK_EXT_AUTHORITY_KEY_ID);
    }
    uint32_t HasCRLNumber(int32_t* present) override {
        return HasTyped(QMK_EXT_CRL_NUMBER, present);
    }
    uint32_t GetCRLNumber(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_CRL_NUMBER, out);
    }
    uint32_t SetCRLNumber(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_CRL_NUMBER, value);
    }
    uint32_t RemoveCRLNumber() override { return RemoveExtensionByCode(QMK_EXT_CRL_NUMBER); }
    uint32_t HasDeltaCRLIndicator(int32_t* present) override {
        return HasTyped(QMK_EXT_DELTA_CRL_INDICATOR, present);
    }
    uint32_t GetDeltaCRLIndicator(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_DELTA_CRL_INDICATOR, out);
    }
    // The kAlways row marks this extension critical on each Set, as RFC 5280 demands: a reader
    // that does not understand the indicator must not take a delta CRL for a complete one.
    uint32_t SetDeltaCRLIndicator(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_DELTA_CRL_INDICATOR, value);
    }
    uint32_t RemoveDeltaCRLIndicator() override {
        return RemoveExtensionByCode(QMK_EXT_DELTA_CRL_INDICATOR);
    }
    // There is no presence slot for this extension. Its row says kAbsent, so a missing one shows
    // as the QMK_E_ABSENT that GetTypedExtension returns, with the output pointer set to null.
    uint32_t GetFreshestCRL(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_FRESHEST_CRL, out);
    }
    uint32_t SetFreshestCRL(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_FRESHEST_CRL, value);
    }
    uint32_t RemoveFreshestCRL() override { return RemoveExtensionByCode(QMK_EXT_FRESHEST_CRL); }

    // IUACRLEC
    uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                       const ECDSACallRecord* rec) override;
    uint32_t VerifyECDSA(const uint8_t* publicKey, int32_t reserved,
                         const ECDSACallRecord* rec) override;

private:
    // The CRL's typed extensions: the rules of the Sets, the defaults of the
    // Gets.
    static constexpr TypedExtension kTypedExtensions[] = {
        {QMK_EXT_AUTHORITY_KEY_ID, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_CRL_NUMBER, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_DELTA_CRL_INDICATOR, CriticalRule::kAlways, AbsentValue::kAbsent},
        {QMK_EXT_FRESHEST_CRL, CriticalRule::kKeep, AbsentValue::kAbsent},
    };
};

}  // namespace qmk::national

#endif
