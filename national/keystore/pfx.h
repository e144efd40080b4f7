// UAPFX: the national PKCS #12 file (class 0x1343, IUAPFX 4208), a
// PKCS12PFX whose interface works in whole safes (UASafeContents) stored in
// the clear (id-data) or under a password (id-encryptedData, a
// UAEncryptedData), with a password MAC over the AuthenticatedSafe in its
// national (HMAC-GOST 34.311) or standard (HMAC-SHA-1) form.
//
//   PFX ::= SEQUENCE {
//       version   INTEGER (3),
//       authSafe  ContentInfo,            -- id-data: OCTET STRING of AuthenticatedSafe
//       macData   MacData OPTIONAL }
//   AuthenticatedSafe ::= SEQUENCE OF ContentInfo
#ifndef QMK_NATIONAL_KEYSTORE_PFX_H
#define QMK_NATIONAL_KEYSTORE_PFX_H

#include <cstdint>

#include "qmk/national_pfx.h"
#include "structures/pattern/beside.h"
#include "structures/pkcs/pfx.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAPFXTraits{.ids = {QMK_IID_IUAPFX},
                                                       .baseIid = QMK_IID_IPKCS12PFX};

class UAPFX final
    : public structures::BufferedBeside<UAPFX, IUAPFX, structures::PKCS12PFX, kUAPFXTraits> {
public:
    // The authSafe is id-data.
    UAPFX();

    uint32_t GetDataSafeCount(int32_t* count) override;
    uint32_t GetDataSafe(int32_t index, IUASafeContents** out) override;
    uint32_t AddDataSafe(IQmkInterface* safeContents) override;
    uint32_t RemoveDataSafe(int32_t index) override;
    uint32_t RemoveAllDataSafes() override;
    uint32_t GetEncryptedSafeCount(int32_t* count) override;
    uint32_t GetEncryptedSafe(int32_t index, const char* password,
                              IUASafeContents** out) override;
    uint32_t AddEncryptedSafe(int32_t national, const char* password,
                              IQmkInterface* safeContents) override;
    uint32_t RemoveEncryptedSafe(int32_t index) override;
    uint32_t RemoveAllEncryptedSafes() override;
    uint32_t SetMac(int32_t national, const char* password) override;
    uint32_t VerifyMac(const char* password) override;
    uint32_t HasMac(int32_t* present) override;
    // The IPKCS12PFX view answers as HasMac.
    uint32_t HasMacData(int32_t* present) override { return HasMac(present); }

private:
    // 259 unless the authSafe content type is id-data, else the count of
    // ContentInfos of `type`.
    uint32_t CountSafes(const char* type, int32_t* count);
    // A new ContentInfo of `type` holding `content`, appended.
    uint32_t AddSafe(const char* type, IQmkInterface* content);
};

}  // namespace qmk::national

#endif
