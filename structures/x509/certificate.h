// X509Certificate: an X.509 version 3 certificate, field by field.
//
//   Certificate ::= SEQUENCE {
//       tbsCertificate      TBSCertificate,
//       signatureAlgorithm  AlgorithmIdentifier,
//       signatureValue      BIT STRING }
//
//   TBSCertificate ::= SEQUENCE {
//       version              [0] EXPLICIT INTEGER,      -- always 2 (v3)
//       serialNumber         INTEGER,
//       signature            AlgorithmIdentifier,
//       issuer               Name,
//       validity             SEQUENCE { notBefore Time, notAfter Time },
//       subject              Name,
//       subjectPublicKeyInfo SEQUENCE { algorithm AlgorithmIdentifier,
//                                       subjectPublicKey BIT STRING },
//       issuerUniqueID       [1] IMPLICIT BIT STRING OPTIONAL,
//       subjectUniqueID      [2] IMPLICIT BIT STRING OPTIONAL,
//       extensions           [3] EXPLICIT SEQUENCE OF Extension OPTIONAL }
//
//   Time ::= CHOICE { utcTime UTCTime, generalTime GeneralizedTime }
//
// The version field is required: a version 1 certificate does not decode,
// and a decoded version other than 2 gives 259. The extensions field is
// written iff the list holds an extension. Every decoded certificate
// encodes back to the same bytes, so a signature over TBSCertificate made
// elsewhere verifies over EncodeTBSCertificate.
#ifndef QMK_STRUCTURES_X509_CERTIFICATE_H
#define QMK_STRUCTURES_X509_CERTIFICATE_H

#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/extension_list.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"

namespace qmk::structures {

namespace detail {
// Set by tests only: every certificate decode takes the structure's path.
inline constinit thread_local bool t_certificateUndoAlways = false;
// Read by tests only: decodes that took the path of a new certificate.
inline constinit thread_local uint32_t t_certificateFreshDecodes = 0;
}  // namespace detail

inline constexpr StructureTraits kCertificateTraits{QMK_IID_IX509Certificate};

class X509Certificate
    : public Structure<X509Certificate, asn1::ASN1Sequence,
                       ExtensionSlots<X509Certificate, IX509Certificate>, kCertificateTraits> {
    friend ExtensionSlots<X509Certificate, IX509Certificate>;

public:
    // QmkException with the code of a member step that fails.
    X509Certificate();

    uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return accessors::GetUnsigned(serialNumber_, buf, length, size);
    }
    uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) override {
        return accessors::SetPositive(serialNumber_, buf, length);
    }
    uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) override {
        return issuer_.GetText(buf, size);
    }
    uint32_t GetIssuerName(void** out) override { return accessors::GetEmbedded(issuer_, out); }
    uint32_t SetIssuerText(const qmk_wchar_t* text) override { return issuer_.SetText(text); }
    uint32_t SetIssuerName(IQmkInterface* name) override { return issuer_.Assign(name); }
    uint32_t GetValidity(SYSTEMTIME* notBefore, SYSTEMTIME* notAfter) override;
    uint32_t SetValidity(const SYSTEMTIME* notBefore, const SYSTEMTIME* notAfter) override;
    uint32_t GetSubjectText(qmk_wchar_t* buf, uint32_t* size) override {
        return subject_.GetText(buf, size);
    }
    uint32_t GetSubjectName(void** out) override { return accessors::GetEmbedded(subject_, out); }
    uint32_t SetSubjectText(const qmk_wchar_t* text) override { return subject_.SetText(text); }
    uint32_t SetSubjectName(IQmkInterface* name) override { return subject_.Assign(name); }
    uint32_t GetPublicKeyAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*keyAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetPublicKeyAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*keyAlgorithm_, algorithm);
    }
    uint32_t GetPublicKeyBits(uint8_t* buf, int32_t* bits) override {
        return accessors::GetBits(publicKey_, buf, bits);
    }
    uint32_t GetPublicKey(uint8_t* buf, int32_t* bits, int32_t unwrap) override {
        return accessors::GetWrapped(publicKey_, buf, bits, unwrap);
    }
    uint32_t SetPublicKeyBits(const uint8_t* buf, int32_t bits) override {
        return accessors::SetBits(publicKey_, buf, bits);
    }
    uint32_t SetPublicKey(const uint8_t* buf, int32_t bits, int32_t wrap) override {
        return accessors::SetWrapped(publicKey_, buf, bits, wrap);
    }
    uint32_t GetSubjectPublicKeyInfo(void** out) override {
        return accessors::GetEmbedded(keyInfo_, out);
    }
    uint32_t SetSubjectPublicKeyInfo(IQmkInterface* info) override {
        return accessors::CopyThroughDer(info, keyInfo_);
    }
    uint32_t GetIssuerUniqueID(uint8_t* buf, int32_t* bits) override {
        return accessors::GetIfPresent(
            tbs_, issuerUniqueId_, [&] { return accessors::GetBits(issuerUniqueId_, buf, bits); });
    }
    uint32_t SetIssuerUniqueID(const uint8_t* buf, int32_t bits) override {
        return accessors::SetAndMark(
            tbs_, issuerUniqueId_, [&] { return accessors::SetBits(issuerUniqueId_, buf, bits); });
    }
    uint32_t RemoveIssuerUniqueID() override { return accessors::Remove(tbs_, issuerUniqueId_); }
    uint32_t GetSubjectUniqueID(uint8_t* buf, int32_t* bits) override {
        return accessors::GetIfPresent(tbs_, subjectUniqueId_, [&] {
            return accessors::GetBits(subjectUniqueId_, buf, bits);
        });
    }
    uint32_t SetSubjectUniqueID(const uint8_t* buf, int32_t bits) override {
        return accessors::SetAndMark(tbs_, subjectUniqueId_, [&] {
            return accessors::SetBits(subjectUniqueId_, buf, bits);
        });
    }
    uint32_t RemoveSubjectUniqueID() override { return accessors::Remove(tbs_, subjectUniqueId_); }
    uint32_t GetExtensions(void** out) override { return accessors::GetEmbedded(extensions_, out); }
    uint32_t SetExtensions(IQmkInterface* extensions) override {
        return accessors::CopyThroughDerAnyTag(extensions, extensions_);
    }
    uint32_t EncodeTBSCertificate(uint8_t* buf, uint32_t* length) override;
    uint32_t GetSignatureAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*signatureAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) override;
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

    // An outermost decode into a certificate as its constructor left it
    // (nothing set, fetched and changed, or decoded since) runs without undo
    // records: the object holds nothing a failure must put back. When that
    // decode fails, the certificate is made fresh again and decodes as any
    // other, which gives the codes and the state of a failed decode. Any
    // other decode is the structure's.
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override;

    // Factory setter: the extension list takes elements of `create` (tag
    // word 0) only, and decoding creates them; UACertificate passes
    // UAExtension.
    void SetExtensionFactory(QmkCreateFunction create) { SetListFactory(extensions_, create); }

protected:
    // A certificate whose extensions are elements of `extensions` (tag word
    // 0), for the derived certificate class: as the factory setter after
    // construction.
    explicit X509Certificate(QmkCreateFunction extensions);

    // Extensions are written iff there is at least one. A certificate that
    // writes back its decoded bytes needs no mark: its decode left the list
    // present exactly when the input held it (an absent one empty), and any
    // change since to the list or to its presence makes the bytes stale.
    uint32_t BeforeEncode() override {
        if (RawCurrent()) return QMK_OK;
        return MarkPresentIfAny(tbs_, extensions_);
    }
    // The version must read 2 (v3).
    uint32_t AfterDecode() override;

    // The extension list, for the slots over it.
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }

private:
    // True while nothing anywhere changed since this certificate was made:
    // no member was set, decoded or reached in a way that makes a value.
    bool Fresh() const noexcept;
    // Puts back what a decode into a fresh certificate changed: every
    // member empty, presence as constructed, the version 2, no decoded
    // bytes kept anywhere.
    void RestoreFresh() noexcept;
    // Fills a fresh certificate from data[length], the decode's copy
    // `copy`, as its decode from that copy leaves it: each member through
    // its own content rule or decode, with the nesting, spans and presence
    // that decode gives. False for any input it does not take (a member
    // refusing, another shape, the class check refusing), with members
    // changed: RestoreFresh, then the decode, give the result.
    bool FillFresh(asn1::RawBytes* copy, const uint8_t* data, uint32_t length,
                   uint32_t* consumed);
    // The structure's decode, out of line: Decode then only tests one field
    // before it jumps there.
    [[gnu::noinline]] uint32_t DecodeStructure(const uint8_t* data, uint32_t length,
                                               uint32_t* consumed);
    // Decode of a certificate not decoded before.
    [[gnu::noinline]] uint32_t DecodeFirst(const uint8_t* data, uint32_t length,
                                           uint32_t* consumed);

    // The change epoch when construction ended; 0 once a decode started
    // (or for a certificate not known to be fresh).
    uint64_t born_ = 0;
    asn1::ASN1Sequence tbs_;
    asn1::ASN1Integer version_;
    asn1::ASN1Integer serialNumber_;
    HolderMember signature_;
    X509Name issuer_;
    asn1::ASN1Sequence validity_;
    asn1::ASN1Choice notBefore_;
    asn1::ASN1Choice notAfter_;
    X509Name subject_;
    asn1::ASN1Sequence keyInfo_;
    HolderMember keyAlgorithm_;
    asn1::ASN1BitStringX publicKey_;
    asn1::ASN1BitString issuerUniqueId_;
    asn1::ASN1BitString subjectUniqueId_;
    asn1::ASN1SequenceOf extensions_;
    HolderMember signatureAlgorithm_;
    asn1::ASN1BitStringX signatureValue_;
};

}  // namespace qmk::structures

#endif
