// What the CAdES reference classes share: UAHashAlgAndValue, the OtherHash
// member and its two hash kinds, the bounded getters of their texts and
// bytes, and the hashing of a certificate, CRL or OCSP response's DER.
//
//   OtherHash ::= CHOICE {
//       sha1Hash   OCTET STRING,            -- kind 2 (SHA-1)
//       otherHash  OtherHashAlgAndValue }   -- kind 1 under GOST 34.311; kind 2 under SHA-1
//
//   OtherHashAlgAndValue ::= SEQUENCE {
//       hashAlgorithm  AlgorithmIdentifier,
//       hashValue      OCTET STRING }
#ifndef QMK_NATIONAL_CMS_CADES_HASH_H
#define QMK_NATIONAL_CMS_CADES_HASH_H

#include <cstring>
#include <span>

#include "asn1/choice.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/national_cades.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kHashAlgAndValueTraits{QMK_IID_IUAHashAlgAndValue};

class UAHashAlgAndValue final
    : public structures::Structure<UAHashAlgAndValue, asn1::ASN1Sequence, IUAHashAlgAndValue,
                                   kHashAlgAndValueTraits> {
public:
    // QmkException when a member cannot be made.
    UAHashAlgAndValue();

    uint32_t GetHashValue(uint8_t* buf, uint32_t* len) override;
    uint32_t SetHashValue(const uint8_t* buf, uint32_t len) override;
    uint32_t GetHashAlgorithm(void** out) override;
    uint32_t SetHashAlgorithm(IQmkInterface* algorithm) override;

private:
    structures::HolderMember hashAlgorithm_;
    asn1::ASN1OctetString hashValue_;
};

namespace cades {

constexpr uint32_t kGostHashBytes = 32;
constexpr uint32_t kSha1HashBytes = 20;
constexpr uint32_t kWideHashBytes = 64;  // the out[64] of the SHA-1 getters
constexpr uint32_t kSerialBytes = 20;

// The alternatives of an OtherHash CHOICE member, in order.
std::span<const structures::Alternative> OtherHashAlternatives();

// The kind of the selected hash (1 or 2; 259 for another algorithm, 257
// when none is selected) and, when `len` is given, its bytes (a null `buf`
// asks for the length; else `*len` is the capacity of `buf`, 260 when it
// does not fit). Each output may be null.
uint32_t GetOtherHash(asn1::ASN1Choice& hash, int32_t* kind, uint8_t* buf, uint32_t* len);
// Selects a new hash of `kind` holding `length` bytes; 9 for another kind.
// The selection is replaced only once the new value is complete.
uint32_t SetOtherHash(asn1::ASN1Choice& hash, int32_t kind, const uint8_t* bytes,
                      uint32_t length);

// The hash of exactly `size` bytes and kind `kind` that `get` (a GetHash of
// the IUAOtherCertID form) gives: 259 for another kind, `wrongLength` for
// another length; `out` is cleared to `clear` bytes before the copy. A null
// `out` reads nothing.
template <class Get>
uint32_t ReadHashOfKind(Get get, int32_t kind, uint32_t size, uint32_t wrongLength, uint8_t* out,
                        uint32_t clear) {
    if (out == nullptr) return QMK_OK;
    int32_t found = 0;
    uint32_t length = 0;
    uint32_t rc = get(&found, static_cast<uint8_t*>(nullptr), &length);
    if (rc != QMK_OK) return rc;
    if (found != kind) return QMK_E_ENCODING;
    if (length != size) return wrongLength;
    uint8_t bytes[kWideHashBytes] = {};
    rc = get(&found, bytes, &length);
    if (rc != QMK_OK) return rc;
    std::memset(out, 0, clear);
    std::memcpy(out, bytes, size);
    return QMK_OK;
}

// The octets of `octets` after a size query: a null `buf` gives the
// length; else `*len` is the capacity of `buf` (260 and the length needed
// when they do not fit, nothing written).
uint32_t GetOctetsWithin(asn1::ASN1OctetString& octets, uint8_t* buf, uint32_t* len);
// The semicolon text of `name` after a size query: a null `buf` gives the
// size; else `*size` is the capacity of `buf` in units (260 and the size
// needed when the text and its NUL do not fit, nothing written).
uint32_t GetNameWithin(structures::X509Name& name, qmk_wchar_t* buf, uint32_t* size);

// GOST 34.311 (sbox[64], zero start vector) of the DER of `object` (through
// its ASN.1 view) into out[32] with the national provider.
uint32_t HashNational(IQmkInterface* object, const uint8_t* sbox, uint8_t* out);
// SHA-`bits` of the DER of `object` into `out` with the international
// provider; `clear` bytes of `out` are zeroed first.
uint32_t HashIntl(IQmkInterface* object, uint32_t bits, uint8_t* out, uint32_t clear);
// The basic response that `response` carries, as the object to hash.
uint32_t BasicResponseOf(IUAOCSPResponse* response, Ref<IQmkInterface>* out);

}  // namespace cades
}  // namespace qmk::national

#endif
