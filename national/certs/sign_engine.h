// SignEngine: the DSTU 4145, RSA and ECDSA Sign and Verify of the national
// structures that carry a signature (their byte-buffer Encode and Decode
// are BufferedBeside's, structures/pattern/beside.h). Written once; a class
// describes what differs in a SignProfile and gives the engine its fields
// through SignedFields:
//
//   class UACRL ... : public SignedFields {
//       uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) override;  // TBSCertList
//       ...
//   };
//   rc = SignEngine::Verify(crl, kCrlProfile, publicKey, params);
//
// Sign: the identifier follows the parameters' basis (polynomial ".1.1",
// else ".1.2") and is stored before the to-be-signed part is hashed with
// GOST 34.311 (the parameters' S-box, the zero start vector); the provider
// signs through the context guard (the parameters' own context or none) and
// its 2 x ceil(L/8) bytes become the signature.
// Verify: the identifier is checked first (259), then the curve (and, where
// the profile says, the provider's CheckParams), the signature is read
// within 152 bytes (259 beyond, before anything is hashed), realigned where
// the profile says, the to-be-signed part hashed, and the provider verifies
// through the guard (the parameters' context, else the provider's default).
// Every provider refusal is 10; a provider L beyond 608 bits is 10 too.
//
// RSA and ECDSA go through the registered international provider (11 when
// none). Sign: the identifier of the call record's hash size (RSA with NULL
// parameters) is stored first, then the to-be-signed part is hashed and
// signed; RSA's keyBits-long signature is the BIT STRING value, ECDSA's r
// and s an ECDSA-Sig-Value inside it. Verify: the identifier must be one of
// the algorithm's (259), the signature is read (RSA within the 600-byte
// number field, 259 beyond), the to-be-signed part hashed with the
// identifier's hash, and the provider verifies (10 when it refuses).
#ifndef QMK_NATIONAL_CERTS_SIGN_ENGINE_H
#define QMK_NATIONAL_CERTS_SIGN_ENGINE_H

#include <cstdint>

#include "frame/ref.h"
#include "qmk/asn1_type.h"
#include "qmk/csp_records.h"
#include "qmk/intlcsp.h"
#include "qmk/national_params.h"
#include "qmk/types.h"
#include "qmk/uacsp.h"
#include "qmk/x509.h"
#include "structures/oids.h"

namespace qmk::national {

// Which signature algorithm identifiers Verify accepts.
enum class AcceptedIdentifiers {
    kShort,  // the two written by Sign
    kAll,    // also the two long forms (certificates and PKCS #10 requests)
};

// How the signature value is stored in its BIT STRING.
enum class SignatureForm {
    kOctetStringInBitString,  // the bytes wrapped in an inner OCTET STRING
    kRawBitString,            // the bytes as the BIT STRING value itself
};

class UACSPCtxGuard;

// What differs between the signed classes.
struct SignProfile {
    AcceptedIdentifiers accepted;
    bool checkParams;  // Verify asks the provider's CheckParams first
    bool realign;      // Verify cuts halves longer than ceil(L/8) bytes
    SignatureForm form;
};

// Certificates and PKCS #10 requests.
inline constexpr SignProfile kCertificateSignProfile{AcceptedIdentifiers::kAll, true, true,
                                                     SignatureForm::kOctetStringInBitString};
// CRLs, OCSP requests and responses, signed records.
inline constexpr SignProfile kPlainSignProfile{AcceptedIdentifiers::kShort, false, false,
                                               SignatureForm::kOctetStringInBitString};
// The national request form: raw signature bytes.
inline constexpr SignProfile kRawSignProfile{AcceptedIdentifiers::kShort, false, false,
                                             SignatureForm::kRawBitString};

// The fields of a signed structure that the engine reads and writes.
class SignedFields {
public:
    // The DER of the to-be-signed part; a null `buf` stores the length only,
    // else `*length` is the capacity of `buf`.
    virtual uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) = 0;
    // The outer signature algorithm's OID as dotted text (a null `buf` sizes).
    virtual uint32_t GetSignatureAlgorithmOID(char* buf, int32_t* size) = 0;
    // Stores `algorithm` (an X509Algorithm) in every signature algorithm
    // field of the structure.
    virtual uint32_t StoreSignatureAlgorithm(IQmkInterface* algorithm) = 0;
    // The signature bytes and `*bits` = 8 x their count; with `wrapped`, the
    // octets of the inner OCTET STRING. A null `buf` asks only for `*bits`.
    virtual uint32_t ReadSignature(uint8_t* buf, int32_t* bits, int32_t wrapped) = 0;
    // Stores the first ceil(bits / 8) bytes of `buf`, wrapped or raw.
    virtual uint32_t StoreSignature(const uint8_t* buf, int32_t bits, int32_t wrapped) = 0;
    // The signature BIT STRING as it stands: its bits and `*bits` their
    // count. A null `buf` asks only for `*bits`.
    virtual uint32_t ReadSignatureBits(uint8_t* buf, int32_t* bits) = 0;
    // Stores `bits` bits of `buf` as the signature BIT STRING.
    virtual uint32_t StoreSignatureBits(const uint8_t* buf, int32_t bits) = 0;
    // A signature over a digest given from outside instead of the hash of
    // the to-be-signed part: copies it into hash[32] and returns true.
    virtual bool GivenDigest(uint8_t* hash) {
        (void)hash;
        return false;
    }
    // Verify tells the bit length L the provider gives for the parameters
    // before the signature is read.
    virtual void UseSignatureBits(uint32_t L) { (void)L; }
    // Sign calls it once the guard is built, just before the provider signs;
    // `providerKey` when the provider signs with its own key. It may change
    // the curve record the provider gets; it cannot stop the signing.
    virtual void BeforeProviderSign(UACSPCtxGuard& guard, DSTUCurveRecord* curve,
                                    const DSTUPointRecord* point, bool providerKey) {
        (void)guard, (void)curve, (void)point, (void)providerKey;
    }
    // Verify's second attempt: when the provider refuses with `result`, the
    // S-box to hash the to-be-signed part with once more (null: none).
    virtual const uint8_t* RetrySBox(uint32_t result) {
        (void)result;
        return nullptr;
    }
    // The second attempt verified.
    virtual void VerifiedWithRetrySBox() {}

protected:
    ~SignedFields() = default;
};

// SignedFields over a structure class with the X.509 signature slots
// (GetSignatureAlgorithm, SetSignatureAlgorithm, GetSignature,
// SetSignature); `kToBeSigned` writes its to-be-signed part. A class with
// hooks of its own derives from it.
template <class T, uint32_t (T::*kToBeSigned)(uint8_t*, uint32_t*)>
class X509SignedFields : public SignedFields {
public:
    explicit X509SignedFields(T& structure) : structure_(structure) {}

    uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) override {
        return (structure_.*kToBeSigned)(buf, length);
    }
    uint32_t GetSignatureAlgorithmOID(char* buf, int32_t* size) override {
        Ref<IX509Algorithm> algorithm;
        uint32_t rc = structure_.GetSignatureAlgorithm(algorithm.Out());
        return rc != QMK_OK ? rc : algorithm->GetAlgorithmOID(buf, size);
    }
    uint32_t StoreSignatureAlgorithm(IQmkInterface* algorithm) override {
        return structure_.SetSignatureAlgorithm(algorithm);
    }
    uint32_t ReadSignature(uint8_t* buf, int32_t* bits, int32_t wrapped) override {
        return structure_.GetSignature(buf, bits, wrapped);
    }
    uint32_t StoreSignature(const uint8_t* buf, int32_t bits, int32_t wrapped) override {
        return structure_.SetSignature(buf, bits, wrapped);
    }
    uint32_t ReadSignatureBits(uint8_t* buf, int32_t* bits) override {
        return structure_.GetSignatureBits(buf, bits);
    }
    uint32_t StoreSignatureBits(const uint8_t* buf, int32_t bits) override {
        return structure_.SetSignatureBits(buf, bits);
    }

private:
    T& structure_;
};

// A new X509Algorithm (one reference) of the DSTU 4145 identifier for the
// parameters' basis (polynomial ".1.1", else ".1.2"), parameters absent.
uint32_t MakeDSTUAlgorithm(IUADSTU4145Params* params, IX509Algorithm** out);

// The OID of `algorithm` as dotted text in buf[size]. An identifier that
// does not fit is longer than any known one and reads as the empty text.
uint32_t ReadFittingOID(IX509Algorithm& algorithm, char* buf, int32_t size);

class SignEngine {
public:
    // Signs `fields` with the registered national provider (11 when none).
    // With `useKey` 0 the provider gets a null key.
    static uint32_t Sign(SignedFields& fields, const SignProfile& profile,
                         const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params);
    // 0 when the signature of `fields` verifies under publicKey[76].
    static uint32_t Verify(SignedFields& fields, const SignProfile& profile,
                           const uint8_t* publicKey, IUADSTU4145Params* params);
    // GOST 34.311 of the to-be-signed part of `fields` under sbox[64] and
    // the zero start vector into hash[32]; 10 when the provider refuses.
    static uint32_t HashNational(SignedFields& fields, IUACSP* provider, const uint8_t* sbox,
                                 uint8_t* hash);

    // RSA with SHA-rec->hashBits (160, 224, 256 or 512; 2 otherwise) and a
    // signature of rec->keyBits (1 to 4800; 2 otherwise). With `useKey` 0
    // the provider gets a null key.
    static uint32_t SignRSA(SignedFields& fields, const uint8_t* privateKey, int32_t useKey,
                            const RSACallRecord* rec);
    // 0 when the RSA signature verifies under `publicKey` (an
    // RSAPublicKeyBlock) with rec->keyBits; the hash follows the identifier.
    static uint32_t VerifyRSA(SignedFields& fields, const uint8_t* publicKey,
                              const RSACallRecord* rec);
    // ECDSA with SHA-rec->hashBits (160, 224, 256, 384 or 512; 2 otherwise).
    static uint32_t SignECDSA(SignedFields& fields, const uint8_t* privateKey, int32_t useKey,
                              const ECDSACallRecord* rec);
    // 0 when the ECDSA signature verifies under `publicKey` on rec's curve;
    // the hash follows the identifier, and the provider gets rec's curve
    // with that hash size.
    static uint32_t VerifyECDSA(SignedFields& fields, const uint8_t* publicKey,
                                const ECDSACallRecord* rec);
    // The parts of RSA and ECDSA that the signed structures share with the
    // signer info. The identifiers written for a hash size (null for a
    // size without one: RSA has none for 384), and the hash size of such
    // an identifier (0 for any other).
    static const char* RSAIdentifier(uint32_t hashBits);
    static const char* ECDSAIdentifier(uint32_t hashBits);
    static uint32_t RSAHashBits(const char* oid);
    static uint32_t ECDSAHashBits(const char* oid);
    // The provider's RSA signature of `hash` into sig600 (right-aligned);
    // *bytes = ceil(rec->keyBits / 8), the signature being its last *bytes
    // bytes. keyBits outside 1-4800 gives 2 before the provider is asked,
    // a refusal 10.
    static uint32_t SignRSAHash(IIntlCSP* provider, const uint8_t* hash, const RSACallRecord* rec,
                                const uint8_t* key, uint8_t* sig600, uint32_t* bytes);
    // r and s of rs[152] as the DER of an ECDSA-Sig-Value, in a new
    // ByteBuffer; 3 without memory.
    static uint32_t EncodeECDSASignature(const uint8_t* rs, ByteBuffer* out);
    // `der`, which must be one whole ECDSA-Sig-Value (259 for bytes left
    // over), as r and s into rs[152]; the decoder's codes.
    static uint32_t DecodeECDSASignature(const uint8_t* der, uint32_t length, uint8_t* rs);
    // The hash size an RSA key is used with under the signature algorithm
    // `oid`: that of an RSA signature identifier, 160 for rsaEncryption
    // itself; 0 for any other identifier.
    static uint32_t RSAKeyHashBits(const char* oid);
    // QMK_KIND_DSTU4145, QMK_KIND_RSA or QMK_KIND_ECDSA for a signature
    // algorithm identifier of that algorithm, else QMK_KIND_OTHER.
    static int32_t SignatureKind(const char* oid);
    // SignatureKind of the outer signature algorithm of `fields`.
    static uint32_t SignatureKindOf(SignedFields& fields, int32_t* kind);

    // Cuts each half of `sig[152]` (holding `bits` bits as read) that is
    // longer than n = ceil(L/8) bytes to its first n bytes and clears the
    // rest. L must not exceed 608.
    static void Realign(uint8_t* sig, uint32_t bits, uint32_t L);
    // Bytes of one signature half, ceil(L/8), for a provider's L; false
    // when L is beyond what two halves of the 152-byte buffer hold.
    static bool HalfBytes(uint32_t L, uint32_t* half);
    // True when `oid` is one of the accepted identifiers.
    static bool IsAccepted(const char* oid, AcceptedIdentifiers accepted);
};

}  // namespace qmk::national

#endif
