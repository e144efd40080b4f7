// The digest and signature slots of UASignerInfo. RSA and ECDSA are not
// built yet: their slots answer 9.
#include "national/cms/signer_info.h"

namespace qmk::national {

uint32_t UASignerInfo::IsHashing() {
    return 0xFFFFFFFFu;
}

uint32_t UASignerInfo::HashSignedAttributesNational(const uint8_t*, uint8_t*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashSignedAttributes(int32_t, uint8_t*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::BeginHashNational(IUADSTU4145Params*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashUpdate(const ByteBuffer*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashFinal(int32_t) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashDataNational(IUADSTU4145Params*, const ByteBuffer*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetDigestNational(const uint8_t*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashAndSignNational(const ByteBuffer*, const uint8_t*, int32_t,
                                           IUADSTU4145Params*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetDigestAndSignNational(const uint8_t*, const uint8_t*, int32_t,
                                                IUADSTU4145Params*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SignNational(const uint8_t*, int32_t, IUADSTU4145Params*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashAndVerifyNational(const ByteBuffer*, const uint8_t*, int32_t,
                                             IUADSTU4145Params*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetNationalVerifier(const uint8_t*, int32_t, IQmkInterface*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::VerifyWithStoredKey() {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::VerifyNational(const uint8_t*, const uint8_t*, int32_t,
                                      IUADSTU4145Params*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::BeginHashForRSAKey(const RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashDataForRSAKey(const RSACallRecord*, const ByteBuffer*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetDigestForRSAKey(const RSACallRecord*, const uint8_t*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::GetDigestBits(RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::GetSignatureDigestBits(RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::PrepareSignNational(IUADSTU4145Params*, uint8_t*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::BeginHash(int32_t) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashData(int32_t, const ByteBuffer*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetDigest(int32_t, const uint8_t*) {
    return QMK_E_NOTSUPPORTED;
}

// ---- RSA and ECDSA ----

uint32_t UASignerInfo::HashAndSignRSA(const ByteBuffer*, const uint8_t*, int32_t,
                                      const RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetDigestAndSignRSA(const uint8_t*, const uint8_t*, int32_t,
                                           const RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SignRSA(const uint8_t*, int32_t, const RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashAndVerifyRSA(const ByteBuffer*, const uint8_t*, int32_t,
                                        const RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetRSAVerifier(const uint8_t*, int32_t, const RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::VerifyRSA(const uint8_t*, const uint8_t*, int32_t, const RSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashAndSignECDSA(const ByteBuffer*, const uint8_t*, int32_t,
                                        const ECDSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetDigestAndSignECDSA(int32_t, const uint8_t*, const uint8_t*, int32_t,
                                             const ECDSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SignECDSA(const uint8_t*, int32_t, const ECDSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::HashAndVerifyECDSA(const ByteBuffer*, const uint8_t*, int32_t,
                                          const ECDSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::SetECDSAVerifier(const uint8_t*, int32_t, const ECCurveRecord*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UASignerInfo::VerifyECDSA(int32_t, const uint8_t*, const uint8_t*, int32_t,
                                   const ECDSACallRecord*) {
    return QMK_E_NOTSUPPORTED;
}

}  // namespace qmk::national
