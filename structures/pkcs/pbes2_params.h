// PKCS5PBES2Params and PKCS5PBKDF2Params: the PKCS #5 password-based
// parameters. The PBKDF2 class bounds the salt and the iteration count and
// supplies the default pseudo-random function when none is encoded.
//
//   PBES2-params ::= SEQUENCE {
//       keyDerivationFunc  AlgorithmIdentifier,
//       encryptionScheme   AlgorithmIdentifier }
//
//   PBKDF2-params ::= SEQUENCE {
//       salt            OCTET STRING,        -- the specified form only
//       iterationCount  INTEGER,
//       keyLength       INTEGER OPTIONAL,
//       prf             AlgorithmIdentifier OPTIONAL }   -- DEFAULT hmac-sha1
//
// Salts hold 8 to 32 bytes and counts 1 to kMaxIterationCount: a count read
// from a file is bounded before anything derives with it, so that a crafted
// file cannot hold the CPU for hours.
#ifndef QMK_STRUCTURES_PKCS_PBES2_PARAMS_H
#define QMK_STRUCTURES_PKCS_PBES2_PARAMS_H

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "frame/ref.h"
#include "qmk/pkcs.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kPBES2ParamsTraits{QMK_IID_IPKCS5PBES2Params};
inline constexpr StructureTraits kPBKDF2ParamsTraits{QMK_IID_IPKCS5PBKDF2Params};

inline constexpr uint32_t kMinSaltBytes = 8;
inline constexpr uint32_t kMaxSaltBytes = 32;
inline constexpr int32_t kMaxIterationCount = 10000000;

class PKCS5PBES2Params : public Structure<PKCS5PBES2Params, asn1::ASN1Sequence, IPKCS5PBES2Params,
                                          kPBES2ParamsTraits> {
public:
    PKCS5PBES2Params();

    uint32_t GetAlgorithms(IX509Algorithm** kdf, IX509Algorithm** encryptionScheme) override;
    uint32_t SetAlgorithms(IQmkInterface* kdf, IQmkInterface* encryptionScheme) override;

private:
    HolderMember keyDerivationFunc_;
    HolderMember encryptionScheme_;
};

class PKCS5PBKDF2Params : public Structure<PKCS5PBKDF2Params, asn1::ASN1Sequence,
                                           IPKCS5PBKDF2Params, kPBKDF2ParamsTraits> {
public:
    PKCS5PBKDF2Params();

    uint32_t GetParams(uint8_t* salt, uint32_t* saltLen, int32_t* iterations, int32_t* keyLength,
                       IX509Algorithm** prf) override;
    uint32_t SetParams(const uint8_t* salt, uint32_t saltLen, int32_t iterations, int32_t keyLength,
                       IQmkInterface* prf) override;

private:
    asn1::ASN1OctetString salt_;
    asn1::ASN1Integer iterationCount_;
    asn1::ASN1Integer keyLength_;
    HolderMember prf_;
};

}  // namespace qmk::structures

#endif
