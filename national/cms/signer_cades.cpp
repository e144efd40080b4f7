// The signer info's CAdES reference and value slots: the unsigned
// attributes complete-certificate-references, complete-revocation-
// references, certificate-values and revocation-values, read and extended
// element by element through their value classes.
//
// An addition reads the attribute's one value (a new empty value when the
// attribute is absent), adds the element to it and stores it back, so the
// attribute holds the whole value again; when the element cannot be added,
// the attribute stays as it was.
#include <cstring>
#include <string>
#include <string_view>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/attribute_registry.h"
#include "national/cms/cades_hash.h"
#include "national/cms/cades_refs.h"
#include "national/cms/cades_values.h"
#include "national/cms/signer_info.h"
#include "national/ocsp/response.h"
#include "qmk/national_cades.h"
#include "qmk/national_certs.h"
#include "qmk/ocsp.h"

namespace qmk::national {

namespace {

// The value of a CAdES attribute to extend: the one the typed getter gave
// (`found` 0) or, when the attribute is absent (11), a new empty one of
// class V. Called after the getter's statement, so that its output is in.
template <class V, class I>
uint32_t ValueToExtend(uint32_t found, int32_t iid, Ref<I>* value) {
    // Only QMK_E_ABSENT leads to a new value. QMK_OK passes through with the value already filled,
    // and any other code passes through as the failure it is, so an attribute that could not be
    // read is not replaced by an empty one.
    if (found != QMK_E_ABSENT) return found;
    return value->Create(asn1::FactoryOf<V>(), iid);
}

// What identifies a certificate among the references: the hash of its DER
// by its key kind (GOST 34.311 with `sbox`, else that of its own DSTU 4145
// parameters, for DSTU 4145; SHA-1 for RSA and ECDSA).
struct CertificateHash {
    // Decides which Add call stores the hash and which getter reads the stored hash for
    // comparison.
    int32_t kind = 0;  // QMK_CADES_HASH_*
    // Sized for the GOST hash of 32 bytes; a SHA-1 hash takes only the first 20, and length says
    // how many count.
    uint8_t bytes[cades::kGostHashBytes] = {};
    uint32_t length = 0;
};

// `unknownKind` is the code for a key of another algorithm.
uint32_t HashForReference(IUACertificate* certificate, IUACompleteCertRefs* refs,
                          const uint8_t* sbox, uint32_t unknownKind, CertificateHash* out) {
    // The certificate's own public key selects the hash, not the algorithm its issuer signed it
    // with.
    int32_t keyKind = 0;
    uint32_t rc = certificate->GetPublicKeyAlgorithmKind(&keyKind);
    if (rc != QMK_OK) return rc;
    if (keyKind == QMK_KIND_DSTU4145) {
        // Declared outside the inner block because sbox may point to it until the hash call
        // further down.
        uint8_t own[QMK_GOST_SBOX_BYTES];
        if (sbox == nullptr) {
            uint8_t key[QMK_DSTU_FIELD_BYTES];
            int32_t bits = 0;
            Ref<IUADSTU4145Params> params;
            // The key and its bit count are read only because the call gives them; what is wanted
            // is the parameters, whose GetCurve yields the S-box.
            rc = certificate->GetDSTUPublicKey(key, &bits, params.Out());
            DSTUCurveRecord curve{};
            DSTUPointRecord point{};
            if (rc == QMK_OK) rc = params->GetCurve(&curve, &point, own);
            if (rc != QMK_OK) return rc;
            sbox = own;
        }
        // Kind and length are set before the hash is computed, so out counts only when the
        // function returns QMK_OK.
        out->kind = QMK_CADES_HASH_GOST;
        out->length = cades::kGostHashBytes;
        return refs->HashCertificateNational(certificate, sbox, out->bytes);
    }
    // The S-box plays no part for these keys, so a caller may pass one or null with the same
    // result.
    if (keyKind == QMK_KIND_RSA || keyKind == QMK_KIND_ECDSA) {
        out->kind = QMK_CADES_HASH_SHA1;
        out->length = cades::kSha1HashBytes;
        return refs->HashCertificateSHA1(certificate, out->bytes);
    }
    // The two callers differ here: AddCertificateRef asks for QMK_E_ENCODING, FindCertificateRef
    // for QMK_E_NOTSUPPORTED.
    return unknownKind;
}

// Reference `index` matches `certificate`: the same hash, and no
// issuerSerial or the certificate's issuer text and serial.
uint32_t Matches(IUACompleteCertRefs* refs, int32_t index, const CertificateHash& hash,
                 const qmk_wchar_t* issuer, const uint8_t* serial, bool* match) {
    *match = false;
    int32_t kind = 0;
    uint32_t rc = refs->GetRefHashKind(index, &kind);
    // Another hash kind is an answer and no error: rc is then QMK_OK and match stays false, so the
    // search moves on to the next reference.
    if (rc != QMK_OK || kind != hash.kind) return rc;
    // One buffer serves both getters, and only the first hash.length bytes of it are compared.
    uint8_t stored[cades::kWideHashBytes];
    rc = kind == QMK_CADES_HASH_GOST ? refs->GetRefGOSTHash(index, stored)
                                     : refs->GetRefSHA1Hash(index, stored);
    if (rc != QMK_OK) return rc;
    // Issuer and serial are read only for a reference whose hash already agrees.
    if (std::memcmp(stored, hash.bytes, hash.length) != 0) return QMK_OK;
    // With present at 0 the hash alone decides. Otherwise text and serial must both be equal; the
    // text is compared through c_str(), which ends at the first zero unit, so the unused rest of
    // the buffer does not count.
    int32_t present = 0;
    std::u16string text(frame::kTextBufferUnits, u'\0');
    // Carries the buffer's capacity into the call, and is set anew for each reference because the
    // call may change it.
    uint32_t size = frame::kTextBufferUnits;
    uint8_t storedSerial[cades::kSerialBytes];
    rc = refs->GetRefIssuerSerial(index, &present, text.data(), &size, storedSerial);
    if (rc != QMK_OK) return rc;
    *match = present == 0 ||
             (std::u16string_view(text.c_str()) == std::u16string_view(issuer) &&
              std::memcmp(storedSerial, serial, cades::kSerialBytes) == 0);
    return QMK_OK;
}

}  // namespace

// ---- Certificate references ------------------------------------------------------

uint32_t UASignerInfo::GetCertificateRefCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    Ref<IUACompleteCertRefs> refs;
    // An absent attribute is reported as QMK_E_ABSENT and not as a count of 0; the other count
    // getters below do the same.
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, false, refs.Out());
    return rc != QMK_OK ? rc : refs->GetCount(count);
}

uint32_t UASignerInfo::GetCertificateRefNational(int32_t index, uint8_t* hash,
                                                 int32_t* hasIssuerSerial, qmk_wchar_t* issuer,
                                                 uint32_t* issuerSize, uint8_t* serial) {
    Ref<IUACompleteCertRefs> refs;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, false, refs.Out());
    // A null hash skips this read and goes straight to the issuer and serial.
    if (rc == QMK_OK && hash != nullptr) rc = refs->GetRefGOSTHash(index, hash);
    return rc != QMK_OK ? rc
                        : refs->GetRefIssuerSerial(index, hasIssuerSerial, issuer, issuerSize,
                                                   serial);
}

uint32_t UASignerInfo::GetCertificateRefInternational(int32_t index, uint8_t* hash,
                                                      int32_t* hasIssuerSerial,
                                                      qmk_wchar_t* issuer, uint32_t* issuerSize,
                                                      uint8_t* serial) {
    Ref<IUACompleteCertRefs> refs;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, false, refs.Out());
    // Takes the same steps as the national form but reads a 20-byte SHA-1 hash;
    // GetCertificateRefType tells which of the two fits a reference.
    if (rc == QMK_OK && hash != nullptr) rc = refs->GetRefSHA1Hash(index, hash);
    return rc != QMK_OK ? rc
                        : refs->GetRefIssuerSerial(index, hasIssuerSerial, issuer, issuerSize,
                                                   serial);
}

uint32_t UASignerInfo::GetCertificateRefType(int32_t index, int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    Ref<IUACompleteCertRefs> refs;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, false, refs.Out());
    return rc != QMK_OK ? rc : refs->GetRefHashKind(index, kind);
}

uint32_t UASignerInfo::AddCertificateRef(IQmkInterface* certificate, int32_t withIssuerSerial,
                                         const uint8_t* sbox) {
    Ref<IUACertificate> cert;
    uint32_t rc = cert.Query(certificate, QMK_IID_IUACertificate);
    if (rc != QMK_OK) return rc;
    Ref<IUACompleteCertRefs> refs;
    rc = TypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, false, refs.Out());
    rc = ValueToExtend<UACompleteCertRefs>(rc, QMK_IID_IUACompleteCertRefs, &refs);
    int32_t index = 0;
    // The count before the addition is the index of the reference about to be appended: with 2
    // references present, at 0 and 1, the new one is at 2. Taken after the addition, it would
    // point one past it.
    if (rc == QMK_OK) rc = refs->GetCount(&index);
    CertificateHash hash;
    if (rc == QMK_OK) rc = HashForReference(cert.Get(), refs.Get(), sbox, QMK_E_ENCODING, &hash);
    if (rc == QMK_OK) {
        rc = hash.kind == QMK_CADES_HASH_GOST ? refs->AddRefGOST(hash.bytes)
                                              : refs->AddRefSHA1(hash.bytes);
    }
    // Issuer and serial go onto the reference just added, in the working value; if one of these
    // steps fails, the attribute is not stored and the new reference is lost with it.
    if (rc == QMK_OK && withIssuerSerial != 0) {
        Ref<IQmkInterface> issuer;
        uint8_t serial[cades::kSerialBytes];
        rc = cert->GetIssuerName(issuer.Out());
        if (rc == QMK_OK) rc = cert->GetSerialNumber(serial);
        if (rc == QMK_OK) rc = refs->SetRefIssuerSerialName(index, issuer.Get(), serial);
    }
    return rc != QMK_OK ? rc : SetTypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, refs.Get());
}

// There are three ways to finish a search. A match gives its position with QMK_OK, an absent
// attribute gives -1 with QMK_OK, and an attribute without a match gives QMK_E_NOELEMENT and
// leaves index unwritten.
uint32_t UASignerInfo::FindCertificateRef(IQmkInterface* certificate, int32_t* index) {
    if (index == nullptr) return QMK_E_INVALIDARG;
    Ref<IUACertificate> cert;
    uint32_t rc = cert.Query(certificate, QMK_IID_IUACertificate);
    if (rc != QMK_OK) return rc;
    std::u16string issuer(frame::kTextBufferUnits, u'\0');
    uint32_t length = 0;
    // Asked with a null buffer first, so a text longer than the buffer ends in QMK_E_SIZE before
    // anything is written. The length then goes into the second call unchanged.
    rc = cert->GetIssuerText(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (length > frame::kTextBufferUnits) return QMK_E_SIZE;
    rc = cert->GetIssuerText(issuer.data(), &length);
    uint8_t serial[cades::kSerialBytes];
    if (rc == QMK_OK) rc = cert->GetSerialNumber(serial);
    if (rc != QMK_OK) return rc;
    Ref<IUACompleteCertRefs> refs;
    rc = TypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, false, refs.Out());
    // Tested ahead of the other codes because absence is a valid answer here, while any other
    // failure falls through to the final return.
    if (rc == QMK_E_ABSENT) {
        *index = -1;
        return QMK_OK;
    }
    CertificateHash hash;
    if (rc == QMK_OK) {
        // The hash is computed once and compared with each reference. The null S-box stands for
        // that of the certificate's own parameters, so a DSTU 4145 reference is found when it was
        // added with null or with that same S-box.
        rc = HashForReference(cert.Get(), refs.Get(), nullptr, QMK_E_NOTSUPPORTED, &hash);
    }
    int32_t count = 0;
    if (rc == QMK_OK) rc = refs->GetCount(&count);
    // Runs in list order and stops at the first match, so the lowest index wins among duplicates.
    // A reference that cannot be read ends the search with its code instead of being passed over.
    for (int32_t i = 0; rc == QMK_OK && i < count; ++i) {
        bool match = false;
        rc = Matches(refs.Get(), i, hash, issuer.c_str(), serial, &match);
        if (rc == QMK_OK && match) {
            *index = i;
            return QMK_OK;
        }
    }
    return rc != QMK_OK ? rc : QMK_E_NOELEMENT;
}

// ---- Revocation references ---------------------------------------------------------

uint32_t UASignerInfo::GetRevocationRefCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    Ref<IUACompleteRevocationRefs> refs;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_REFS, false, refs.Out());
    return rc != QMK_OK ? rc : refs->GetCount(count);
}

uint32_t UASignerInfo::GetRevocationRef(int32_t index, void** out) {
    // The output is set to null before the attribute is read, so a later failure leaves no stale
    // pointer with the caller.
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IUACompleteRevocationRefs> refs;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_REFS, false, refs.Out());
    return rc != QMK_OK ? rc : refs->GetCrlOcspRef(index, out);
}

uint32_t UASignerInfo::AddRevocationRef(IQmkInterface* reference) {
    Ref<IUACompleteRevocationRefs> refs;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_REFS, false, refs.Out());
    rc = ValueToExtend<UACompleteRevocationRefs>(rc, QMK_IID_IUACompleteRevocationRefs, &refs);
    // The reference is not checked before this call. When it is refused, a new empty value made
    // for an absent attribute is dropped as well, so the attribute stays absent.
    if (rc == QMK_OK) rc = refs->AddCrlOcspRef(reference);
    return rc != QMK_OK ? rc
                        : SetTypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_REFS, refs.Get());
}

// ---- Certificate values ------------------------------------------------------------

uint32_t UASignerInfo::GetCertificateValueCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    Ref<IUACertValues> values;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_CERT_VALUES, false, values.Out());
    return rc != QMK_OK ? rc : values->GetCount(count);
}

uint32_t UASignerInfo::GetCertificateValue(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IUACertValues> values;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_CERT_VALUES, false, values.Out());
    Ref<IQmkInterface> certificate;
    if (rc == QMK_OK) rc = values->GetCertificate(index, certificate.Out());
    // The list gives a plain interface, and the caller receives the same certificate under
    // IUACertificateEx. The local reference is released on return; the one the query added belongs
    // to the caller.
    return rc != QMK_OK ? rc : certificate->QueryInterface(QMK_IID_IUACertificateEx, out);
}

uint32_t UASignerInfo::AddCertificateValue(IQmkInterface* certificate) {
    Ref<IUACertValues> values;
    // Kept apart from rc because it decides twice: whether a null certificate has nothing left to
    // do, and whether a new value must be made.
    const uint32_t found =
        TypedValue(List::kUnsigned, QMK_ATTR_CERT_VALUES, false, values.Out());
    // A null certificate only makes sure the attribute exists.
    if (certificate == nullptr && found == QMK_OK) return QMK_OK;
    // For a null certificate this is reached only if the attribute was absent or unreadable. When
    // absent, an empty value is made, the addition is skipped and the empty value is stored; when
    // unreadable, the code is returned.
    uint32_t rc = ValueToExtend<UACertValues>(found, QMK_IID_IUACertValues, &values);
    if (rc == QMK_OK && certificate != nullptr) rc = values->AddCertificate(certificate);
    return rc != QMK_OK ? rc
                        : SetTypedValue(List::kUnsigned, QMK_ATTR_CERT_VALUES, values.Get());
}

// ---- Revocation values -------------------------------------------------------------

uint32_t UASignerInfo::GetCRLValueCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    Ref<IUARevocationValues> values;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES, false, values.Out());
    return rc != QMK_OK ? rc : values->GetCRLCount(count);
}

uint32_t UASignerInfo::GetCRLValue(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IUARevocationValues> values;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES, false, values.Out());
    // CRLs and OCSP responses lie in one attribute but are counted and indexed apart, so index 0
    // here and index 0 in GetOCSPValue are different elements.
    return rc != QMK_OK ? rc : values->GetCRL(index, out);
}

uint32_t UASignerInfo::AddCRLValue(IQmkInterface* crl) {
    Ref<IUARevocationValues> values;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES, false, values.Out());
    // The value read here also holds the OCSP responses, and starting from it keeps them when the
    // whole attribute is stored again.
    rc = ValueToExtend<UARevocationValues>(rc, QMK_IID_IUARevocationValues, &values);
    if (rc == QMK_OK) rc = values->AddCRL(crl);
    return rc != QMK_OK
               ? rc
               : SetTypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES, values.Get());
}

uint32_t UASignerInfo::GetOCSPValueCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    Ref<IUARevocationValues> values;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES, false, values.Out());
    return rc != QMK_OK ? rc : values->GetOCSPCount(count);
}

uint32_t UASignerInfo::GetOCSPValue(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IUARevocationValues> values;
    uint32_t rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES, false, values.Out());
    Ref<IQmkInterface> basic;
    if (rc == QMK_OK) rc = values->GetOCSPResponse(index, basic.Out());
    // The basic response handed out as a successful OCSP response around it.
    Ref<IUAOCSPResponseEx> response;
    // Each call makes a new response object, so two calls with the same index hand out two
    // separate wrappers.
    if (rc == QMK_OK) rc = response.Create(asn1::FactoryOf<UAOCSPResponse>(), QMK_IID_IUAOCSPResponseEx);
    if (rc == QMK_OK) rc = response->SetBasicResponse(basic.Get());
    // Detach passes the reference on to the caller without releasing it, and runs only once the
    // basic response is in; after a failure out stays null.
    if (rc == QMK_OK) *out = response.Detach();
    return rc;
}

// Stores only the basic response found inside the given one. The outer response is not kept, and
// GetOCSPValue builds a new one when the element is read.
uint32_t UASignerInfo::AddOCSPValue(IQmkInterface* response) {
    Ref<IUAOCSPResponse> given;
    uint32_t rc = given.Query(response, QMK_IID_IUAOCSPResponse);
    Ref<IQmkInterface> basic;
    // Opened before the attribute is touched, so an object that is not an OCSP response, or has no
    // basic response to give, fails first.
    if (rc == QMK_OK) rc = given->GetBasicResponse(basic.Out());
    Ref<IUARevocationValues> values;
    // The guard has to cover both statements: TypedValue overwrites rc, so without it an earlier
    // failure would be lost and the addition would go on with an empty reference.
    if (rc == QMK_OK) {
        rc = TypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES, false, values.Out());
        rc = ValueToExtend<UARevocationValues>(rc, QMK_IID_IUARevocationValues, &values);
    }
    if (rc == QMK_OK) rc = values->AddOCSPResponse(basic.Get());
    return rc != QMK_OK
               ? rc
               : SetTypedValue(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES, values.Get());
}

}  // namespace qmk::national
