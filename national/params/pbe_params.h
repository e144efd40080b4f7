// The national forms of the PBES2 and PBKDF2 parameters: they build and
// read the two combinations the library uses, so callers exchange salt,
// iteration count, IV and S-box instead of nested algorithm identifiers.
//
//   national:      PBKDF2 { salt, count, prf {1.2.804.2.1.1.1.1.1.2, NULL} },
//                  GOST 28147 (1.2.804.2.1.1.1.1.1.1.3) { IV, DKE }
//   international: PBKDF2 { salt, count }  -- prf omitted: hmac-sha1
//                  des-ede3-cbc (1.2.840.113549.3.7) IV
//
// Each puts its national interface first and the standard class behind it.
#ifndef QMK_NATIONAL_PARAMS_PBE_PARAMS_H
#define QMK_NATIONAL_PARAMS_PBE_PARAMS_H

#include "qmk/national_params.h"
#include "structures/pattern/beside.h"
#include "structures/pkcs/pbes2_params.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAPBKDF2ParamsTraits{
    .ids = {QMK_IID_IUAPBKDF2Params}, .baseIid = QMK_IID_IPKCS5PBKDF2Params};

class UAPBKDF2Params final
    : public structures::Beside<UAPBKDF2Params, IUAPBKDF2Params, structures::PKCS5PBKDF2Params,
                                kUAPBKDF2ParamsTraits> {
public:
    UAPBKDF2Params() = default;

    uint32_t Get(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                 int32_t* keyLength) override;
    uint32_t SetGOST(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                     int32_t keyLength) override;
    uint32_t SetDefaultPrf(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                           int32_t keyLength) override;
};

inline constexpr structures::BesideTraits kUAPBES2ParamsTraits{
    .ids = {QMK_IID_IUAPBES2Params}, .baseIid = QMK_IID_IPKCS5PBES2Params};

class UAPBES2Params final
    : public structures::Beside<UAPBES2Params, IUAPBES2Params, structures::PKCS5PBES2Params,
                                kUAPBES2ParamsTraits> {
public:
    UAPBES2Params() = default;

    uint32_t GetGOSTParams(uint8_t* salt, int32_t* saltLength, int32_t* iterations, uint8_t* iv,
                           uint8_t* sbox) override;
    uint32_t SetGOSTParams(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                           const uint8_t* iv, const uint8_t* sbox) override;
    uint32_t GetEncryptionSchemeOID(char* text, int32_t* length) override;
    uint32_t Get3DESParams(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                           uint8_t* iv) override;
    uint32_t Set3DESParams(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                           const uint8_t* iv) override;

private:
    // The key derivation's salt and count after the scheme's own check.
    uint32_t ReadDerivation(IX509Algorithm* kdf, uint8_t* salt, int32_t* saltLength,
                            int32_t* iterations);
    // Both algorithms from a new UAPBKDF2Params (`derive` fills it) and the
    // cipher `scheme` with `parameters`; they replace the held ones last.
    template <class Derive>
    uint32_t Store(Derive derive, const char* scheme, IQmkInterface* parameters);
};

}  // namespace qmk::national

#endif
