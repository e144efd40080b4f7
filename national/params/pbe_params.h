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

#include "frame/object.h"
#include "qmk/national_params.h"
#include "structures/pkcs/pbes2_params.h"

namespace qmk::national {

class UAPBKDF2Params final : public IUAPBKDF2Params, public structures::PKCS5PBKDF2Params {
public:
    UAPBKDF2Params() = default;

    // 1 and 1313 IUAPBKDF2Params; 772 the IPKCS5PBKDF2Params view; 275
    // IASN1Type; else null and 7.
    uint32_t AddRef() override { return Refs().Add(); }
    uint32_t Release() override;
    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t GetFactory(QmkCreateFunction* out) override;

    uint32_t Get(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                 int32_t* keyLength) override;
    uint32_t SetGOST(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                     int32_t keyLength) override;
    uint32_t SetDefaultPrf(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                           int32_t keyLength) override;

private:
    LiveCount live_;
};

class UAPBES2Params final : public IUAPBES2Params, public structures::PKCS5PBES2Params {
public:
    UAPBES2Params() = default;

    // 1 and 1314 IUAPBES2Params; 773 the IPKCS5PBES2Params view; 275
    // IASN1Type; else null and 7.
    uint32_t AddRef() override { return Refs().Add(); }
    uint32_t Release() override;
    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t GetFactory(QmkCreateFunction* out) override;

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

    LiveCount live_;
};

}  // namespace qmk::national

#endif
