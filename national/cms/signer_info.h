// UASignerInfo: the SignerInfo of a national signed message (class 0x1336)
// and the one interface through which a signer's attributes, digests and
// signatures are handled.
//
//   SignerInfo ::= SEQUENCE {
//       version             INTEGER,                       -- 1
//       sid                 SignerIdentifier,
//       digestAlgorithm     AlgorithmIdentifier,
//       signedAttrs         [0] IMPLICIT SET OF Attribute OPTIONAL,  -- UAAttribute
//       signatureAlgorithm  AlgorithmIdentifier,
//       signature           OCTET STRING,
//       unsignedAttrs       [1] IMPLICIT SET OF Attribute OPTIONAL } -- UAAttribute
//
// The members are CMSSignerInfo's; both attribute lists hold UAAttribute
// elements. The typed attribute slots find their attribute by type code
// through the attribute-type registry and read or replace its one value;
// a typed set or add that fails leaves the lists and values as they were.
#ifndef QMK_NATIONAL_CMS_SIGNER_INFO_H
#define QMK_NATIONAL_CMS_SIGNER_INFO_H

#include <cstdint>

#include "frame/object.h"
#include "frame/ref.h"
#include "qmk/csp_records.h"
#include "qmk/national_certs.h"
#include "qmk/national_signer.h"
#include "structures/cms/signer_info.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

// IUASignerInfo with its slot 70 under its own name: CMSSignerInfo's
// GetSignatureValue (the octets read as an OCTET STRING) keeps slot 29 of
// the ICMSSignerInfo view.
class SignerInfoSlots : public IUASignerInfo {
public:
    uint32_t GetSignatureValue(uint8_t* buf, uint32_t* len) final {
        return GetStoredSignature(buf, len);
    }
    virtual uint32_t GetStoredSignature(uint8_t* buf, uint32_t* len) = 0;

protected:
    ~SignerInfoSlots() = default;
};

inline constexpr structures::BesideTraits kUASignerInfoTraits{
    .ids = {QMK_IID_IUASignerInfoAlt, QMK_IID_IUASignerInfo, QMK_IID_IUASignerInfoEC},
    .baseIid = QMK_IID_ICMSSignerInfo};

class UASignerInfo final
    : public structures::BufferedBeside<UASignerInfo, SignerInfoSlots, structures::CMSSignerInfo,
                                        kUASignerInfoTraits> {
public:
    // QmkException when a member or list cannot be made.
    UASignerInfo();
    // Closes a content hashing still open.
    ~UASignerInfo() override;

    // The ICMSSignerInfo slots of the same names stay reachable.
    using CMSSignerInfo::GetSignedAttribute;
    using CMSSignerInfo::GetSignedAttributeByType;
    using CMSSignerInfo::GetSignerID;
    using CMSSignerInfo::GetUnsignedAttribute;
    using CMSSignerInfo::GetUnsignedAttributeByType;
    using CMSSignerInfo::SetSignerID;

    // ---- Identifier and attribute lists ----
    uint32_t GetSignerID(int32_t* type, qmk_wchar_t* issuer, uint32_t* issuerSize, uint8_t* serial,
                         uint8_t* keyId) override;
    uint32_t SetSignerID(int32_t type, const void* issuer, const uint8_t* serial,
                         const uint8_t* keyId) override;
    // Slots shared with ICMSSignerInfo (same arguments, same behaviour).
    uint32_t GetSignedAttributeCount(int32_t* count) override {
        return CMSSignerInfo::GetSignedAttributeCount(count);
    }
    uint32_t CountSignedAttributesOfType(const char* oid, int32_t* count) override {
        return CMSSignerInfo::CountSignedAttributesOfType(oid, count);
    }
    uint32_t FindSignedAttribute(const char* oid, int32_t n, int32_t* index) override {
        return CMSSignerInfo::FindSignedAttribute(oid, n, index);
    }
    uint32_t AddSignedAttribute(IQmkInterface* attribute) override {
        return CMSSignerInfo::AddSignedAttribute(attribute);
    }
    uint32_t RemoveSignedAttribute(int32_t index) override {
        return CMSSignerInfo::RemoveSignedAttribute(index);
    }
    uint32_t RemoveAllSignedAttributes() override {
        return CMSSignerInfo::RemoveAllSignedAttributes();
    }
    uint32_t GetUnsignedAttributeCount(int32_t* count) override {
        return CMSSignerInfo::GetUnsignedAttributeCount(count);
    }
    uint32_t CountUnsignedAttributesOfType(const char* oid, int32_t* count) override {
        return CMSSignerInfo::CountUnsignedAttributesOfType(oid, count);
    }
    uint32_t FindUnsignedAttribute(const char* oid, int32_t n, int32_t* index) override {
        return CMSSignerInfo::FindUnsignedAttribute(oid, n, index);
    }
    uint32_t AddUnsignedAttribute(IQmkInterface* attribute) override {
        return CMSSignerInfo::AddUnsignedAttribute(attribute);
    }
    uint32_t RemoveUnsignedAttribute(int32_t index) override {
        return CMSSignerInfo::RemoveUnsignedAttribute(index);
    }
    uint32_t RemoveAllUnsignedAttributes() override {
        return CMSSignerInfo::RemoveAllUnsignedAttributes();
    }
    // The national forms: elements as IUAAttribute, searches by type code.
    uint32_t GetSignedAttribute(int32_t index, IUAAttribute** out) override;
    uint32_t GetSignedAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) override;
    uint32_t GetSignedAttributeByType(const char* oid, int32_t n, IUAAttribute** out) override;
    uint32_t CountSignedAttributesOfCode(int32_t code, int32_t* count) override;
    uint32_t FindSignedAttributeByCode(int32_t code, int32_t n, int32_t* index) override;
    uint32_t GetUnsignedAttribute(int32_t index, IUAAttribute** out) override;
    uint32_t GetUnsignedAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) override;
    uint32_t GetUnsignedAttributeByType(const char* oid, int32_t n, IUAAttribute** out) override;
    uint32_t CountUnsignedAttributesOfCode(int32_t code, int32_t* count) override;
    uint32_t FindUnsignedAttributeByCode(int32_t code, int32_t n, int32_t* index) override;

    // ---- Typed attributes ----
    uint32_t GetContentType(char* buf, int32_t* size) override;
    uint32_t SetContentType(const char* oid) override;
    uint32_t RemoveContentType() override;
    uint32_t GetMessageDigest(uint8_t* buf, uint32_t* len) override;
    uint32_t SetMessageDigest(const uint8_t* buf, uint32_t len) override;
    uint32_t RemoveMessageDigest() override;
    uint32_t GetSigningCertificateV2(void** out) override;
    uint32_t SetSigningCertificateV2(IQmkInterface* value) override;
    uint32_t RemoveSigningCertificateV2() override;
    uint32_t HasSignExtInfo(int32_t* present) override;
    uint32_t GetSignExtInfo(void** out) override;
    uint32_t IsCAdESBES(int32_t* result) override;
    uint32_t GetSigningTime(SYSTEMTIME* time) override;
    uint32_t SetSigningTime(const SYSTEMTIME* time) override;
    uint32_t RemoveSigningTime() override;
    uint32_t GetTimeStampToken(void** out) override;
    uint32_t SetTimeStampToken(IQmkInterface* token) override;
    uint32_t RemoveTimeStampToken() override;
    uint32_t HasContentTimestamp(int32_t* present) override;
    uint32_t GetContentTimestamp(void** out) override;
    uint32_t SetContentTimestamp(IQmkInterface* token) override;
    uint32_t RemoveContentTimestamp() override;
    // CAdES references and values: the slots over the value object as a
    // whole; the element slots need the CAdES value classes (9 until then).
    uint32_t GetCertificateRefCount(int32_t* count) override;
    uint32_t GetCertificateRefNational(int32_t index, uint8_t* hash, int32_t* hasIssuerSerial,
                                       qmk_wchar_t* issuer, uint32_t* issuerSize,
                                       uint8_t* serial) override;
    uint32_t AddCertificateRef(IQmkInterface* certificate, int32_t withIssuerSerial,
                               const uint8_t* sbox) override;
    uint32_t RemoveCertificateRefs() override;
    uint32_t GetRevocationRefCount(int32_t* count) override;
    uint32_t GetRevocationRef(int32_t index, void** out) override;
    uint32_t AddRevocationRef(IQmkInterface* reference) override;
    uint32_t RemoveRevocationRefs() override;
    uint32_t GetCertificateValueCount(int32_t* count) override;
    uint32_t GetCertificateValue(int32_t index, void** out) override;
    uint32_t AddCertificateValue(IQmkInterface* certificate) override;
    uint32_t RemoveCertificateValues() override;
    uint32_t GetCRLValueCount(int32_t* count) override;
    uint32_t GetCRLValue(int32_t index, void** out) override;
    uint32_t AddCRLValue(IQmkInterface* crl) override;
    uint32_t GetOCSPValueCount(int32_t* count) override;
    uint32_t GetOCSPValue(int32_t index, void** out) override;
    uint32_t AddOCSPValue(IQmkInterface* response) override;
    uint32_t RemoveRevocationValues() override;
    uint32_t GetCertificateRefs(void** out) override;
    uint32_t SetCertificateRefs(IQmkInterface* refs) override;
    uint32_t GetCertificateRefType(int32_t index, int32_t* kind) override;
    uint32_t GetCertificateRefInternational(int32_t index, uint8_t* hash, int32_t* hasIssuerSerial,
                                            qmk_wchar_t* issuer, uint32_t* issuerSize,
                                            uint8_t* serial) override;
    uint32_t FindCertificateRef(IQmkInterface* certificate, int32_t* index) override;

    // ---- Signature value, kind, encoding ----
    uint32_t GetStoredSignature(uint8_t* buf, uint32_t* len) override {
        return CMSSignerInfo::GetSignature(buf, len);
    }
    uint32_t SetSignatureValue(const uint8_t* buf, uint32_t len) override {
        return CMSSignerInfo::SetSignature(buf, len);
    }
    uint32_t GetSignatureKind(int32_t* kind) override;
    uint32_t IsHashing() override;
    uint32_t GetSignerIssuer(void** out) override;

    // ---- Digests and signatures ----
    uint32_t HashSignedAttributesNational(const uint8_t* sbox, uint8_t* hash) override;
    uint32_t HashSignedAttributes(int32_t bits, uint8_t* hash) override;
    uint32_t BeginHashNational(IUADSTU4145Params* params) override;
    uint32_t HashUpdate(const ByteBuffer* data) override;
    uint32_t HashFinal(int32_t setAttributes) override;
    uint32_t HashDataNational(IUADSTU4145Params* params, const ByteBuffer* data) override;
    uint32_t SetDigestNational(const uint8_t* digest) override;
    uint32_t HashAndSignNational(const ByteBuffer* data, const uint8_t* privateKey, int32_t useKey,
                                 IUADSTU4145Params* params) override;
    uint32_t SetDigestAndSignNational(const uint8_t* digest, const uint8_t* privateKey,
                                      int32_t useKey, IUADSTU4145Params* params) override;
    uint32_t SignNational(const uint8_t* privateKey, int32_t useKey,
                          IUADSTU4145Params* params) override;
    uint32_t HashAndVerifyNational(const ByteBuffer* data, const uint8_t* publicKey, int32_t value,
                                   IUADSTU4145Params* params) override;
    uint32_t SetNationalVerifier(const uint8_t* publicKey, int32_t value,
                                 IQmkInterface* params) override;
    uint32_t VerifyWithStoredKey() override;
    uint32_t VerifyNational(const uint8_t* digest, const uint8_t* publicKey, int32_t value,
                            IUADSTU4145Params* params) override;
    uint32_t BeginHashForRSAKey(const RSACallRecord* rec) override;
    uint32_t HashDataForRSAKey(const RSACallRecord* rec, const ByteBuffer* data) override;
    uint32_t SetDigestForRSAKey(const RSACallRecord* rec, const uint8_t* digest) override;
    uint32_t HashAndSignRSA(const ByteBuffer* data, const uint8_t* privateKey, int32_t useKey,
                            const RSACallRecord* rec) override;
    uint32_t SetDigestAndSignRSA(const uint8_t* digest, const uint8_t* privateKey, int32_t useKey,
                                 const RSACallRecord* rec) override;
    uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey, const RSACallRecord* rec) override;
    uint32_t HashAndVerifyRSA(const ByteBuffer* data, const uint8_t* publicKey, int32_t value,
                              const RSACallRecord* rec) override;
    uint32_t SetRSAVerifier(const uint8_t* publicKey, int32_t value,
                            const RSACallRecord* rec) override;
    uint32_t VerifyRSA(const uint8_t* digest, const uint8_t* publicKey, int32_t value,
                       const RSACallRecord* rec) override;
    uint32_t GetDigestBits(RSACallRecord* rec) override;
    uint32_t GetSignatureDigestBits(RSACallRecord* rec) override;
    uint32_t PrepareSignNational(IUADSTU4145Params* params, uint8_t* hash) override;
    uint32_t BeginHash(int32_t bits) override;
    uint32_t HashData(int32_t bits, const ByteBuffer* data) override;
    uint32_t SetDigest(int32_t bits, const uint8_t* digest) override;
    uint32_t HashAndSignECDSA(const ByteBuffer* data, const uint8_t* privateKey, int32_t useKey,
                              const ECDSACallRecord* rec) override;
    uint32_t SetDigestAndSignECDSA(int32_t reserved, const uint8_t* digest,
                                   const uint8_t* privateKey, int32_t useKey,
                                   const ECDSACallRecord* rec) override;
    uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                       const ECDSACallRecord* rec) override;
    uint32_t HashAndVerifyECDSA(const ByteBuffer* data, const uint8_t* publicKey, int32_t value,
                                const ECDSACallRecord* rec) override;
    uint32_t SetECDSAVerifier(const uint8_t* publicKey, int32_t value,
                              const ECCurveRecord* curve) override;
    uint32_t VerifyECDSA(int32_t hashBits, const uint8_t* digest, const uint8_t* publicKey,
                         int32_t value, const ECDSACallRecord* rec) override;

    // Which attribute list a typed operation works on.
    enum class List : uint8_t { kSigned, kUnsigned };

private:
    // A side's list for the shared typed patterns (national/certs/typed_attributes.h).
    class ListView;
    // The list slots by side.
    uint32_t CountOfType(List list, const char* oid, int32_t* count);
    uint32_t FindOfType(List list, const char* oid, int32_t n, int32_t* index);
    uint32_t AttributeAt(List list, int32_t index, IUAAttribute** out);
    uint32_t AddToList(List list, IQmkInterface* attribute);
    uint32_t RemoveFromList(List list, int32_t index);
    // The by-code forms: the code's registry OID, then the by-type search.
    uint32_t CountOfCode(List list, int32_t code, int32_t* count);
    uint32_t FindOfCode(List list, int32_t code, int32_t n, int32_t* index);
    uint32_t AttributeOfCode(List list, int32_t code, int32_t n, IUAAttribute** out);

    // The typed patterns of national/certs/typed_attributes.h on one side.
    uint32_t SingleAttribute(List list, int32_t code, bool first, IUAAttribute** out);
    uint32_t TypedValue(List list, int32_t code, bool first, void** out);
    uint32_t SetTypedValue(List list, int32_t code, IQmkInterface* value);
    uint32_t RemoveTyped(List list, int32_t code);
    uint32_t HasTyped(List list, int32_t code, int32_t* present);
    // 259 when the signed list holds more than one attribute of `code`.
    uint32_t CountSignedOnce(int32_t code, int32_t* count);

    // GOST 34.311 of the content with the parameters' S-box into digest[32].
    uint32_t HashContentNational(IUADSTU4145Params* params, const ByteBuffer* data,
                                 uint8_t* digest);
    // The signed attributes' DER under the SET OF tag in a new buffer.
    uint32_t EncodeSignedForHash(ByteBuffer* out);
    // Closes the open hashing of either side into a scratch buffer.
    void CloseNationalHash();
    void CloseIntlHash();

    // RSA and ECDSA (signer_intl.cpp). The identifier `oid` becomes the
    // signature algorithm, the signed attributes are sorted and hashed
    // with `hashBits`, and `sign(hash)` stores the signature; on failure
    // the signature algorithm is put back.
    template <class Sign>
    uint32_t SignIntl(const char* oid, int32_t hashBits, Sign sign);
    // The signature algorithm's identifier into oid[kIdentifierTextSize].
    uint32_t SignatureAlgorithmOID(char* oid);
    // The content hashed with the digest algorithm's SHA (259 for another
    // algorithm) into digest, *bits its size.
    uint32_t HashContentIntl(const ByteBuffer* data, uint8_t* digest, int32_t* bits);
    // What the provider verifies for `digest`: hashBits must be the digest
    // algorithm's and the signature algorithm's hash size (259); with
    // signed attributes, their messageDigest must be the digest (10) and
    // their hash is the work value, else the digest itself.
    uint32_t IntlWorkValue(int32_t hashBits, const uint8_t* digest, uint8_t* work);
    // VerifyWithStoredKey for the international digest: the stored RSA or
    // ECDSA verifier, else 1.
    uint32_t VerifyWithStoredIntlKey();

    // Hashing in pieces and the stored verifier (never encoded).
    uint64_t nationalHash_ = 0;
    uint8_t nationalSbox_[QMK_GOST_SBOX_BYTES] = {};
    uint8_t nationalDigest_[QMK_GOST_HASH_BYTES] = {};
    bool nationalReady_ = false;
    uint64_t intlHash_ = 0;
    int32_t hashBits_ = 0;
    uint8_t intlDigest_[64] = {};
    bool intlReady_ = false;
    int32_t verifierKind_ = QMK_KIND_OTHER;
    uint8_t dstuKey_[QMK_DSTU_FIELD_BYTES] = {};
    int32_t dstuValue_ = 0;
    Ref<IUADSTU4145Params> dstuParams_;
    RSAPublicKeyBlock rsaKey_{};
    RSACallRecord rsaRecord_{};
    uint8_t ecKey_[QMK_EC_POINT_BYTES] = {};
    ECCurveRecord ecCurve_{};
    int32_t intlValue_ = 0;
};

}  // namespace qmk::national

#endif
