#include "national/certs/sign_engine.h"

#include <cstring>

#include "frame/buffers.h"
#include "frame/object.h"
#include "frame/root.h"
#include "national/params/ctx_guard.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

// Largest dotted text of an accepted identifier, with room to tell a longer
// one apart.

// The to-be-signed part in a new buffer: size query, allocation, encoding.
uint32_t EncodeToBeSigned(SignedFields& fields, ByteBuffer* out) {
    uint32_t size = 0;
    uint32_t rc = fields.EncodeToBeSigned(nullptr, &size);
    if (rc != QMK_OK) return rc;
    if (frame::AllocBuffer(out, size) != QMK_OK) return QMK_E_OUTOFMEMORY;
    rc = fields.EncodeToBeSigned(out->data, &size);
    if (rc != QMK_OK) frame::FreeBuffer(out);
    return rc;
}

// GOST 34.311 of the to-be-signed part under `sbox` and the zero start
// vector. 10 when the provider refuses.
uint32_t HashToBeSigned(SignedFields& fields, IUACSP* provider, const uint8_t* sbox,
                        uint8_t* hash) {
    ByteBuffer tbs{0, nullptr};
    uint32_t rc = EncodeToBeSigned(fields, &tbs);
    if (rc != QMK_OK) return rc;
    rc = provider->Hash(tbs.data, tbs.length, sbox, frame::StartVector(), hash);
    frame::FreeBuffer(&tbs);
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

int32_t WrapFlag(const SignProfile& profile) {
    return profile.form == SignatureForm::kOctetStringInBitString ? 1 : 0;
}

}  // namespace

uint32_t SignEngine::Encode(IASN1Type& value, ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    out->length = 0;
    out->data = nullptr;
    uint32_t size = 0;
    uint32_t rc = value.Encode(nullptr, &size);
    if (rc != QMK_OK) return rc;
    if (frame::AllocBuffer(out, size) != QMK_OK) {
        out->length = 0;
        return QMK_E_OUTOFMEMORY;
    }
    rc = value.Encode(out->data, &out->length);
    if (rc != QMK_OK) frame::FreeBuffer(out);
    return rc;
}

uint32_t SignEngine::Decode(IASN1Type& value, const ByteBuffer* in) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    uint32_t consumed = 0;
    return value.Decode(in->data, in->length, &consumed);
}

bool SignEngine::HalfBytes(uint32_t L, uint32_t* half) {
    if (L > QMK_DSTU_MAX_FIELD_BITS) return false;
    *half = (L + 7) / 8;
    return true;
}

bool SignEngine::IsAccepted(const char* oid, AcceptedIdentifiers accepted) {
    if (std::strcmp(oid, kDSTUSignPolynomial) == 0 || std::strcmp(oid, kDSTUSignNormal) == 0)
        return true;
    return accepted == AcceptedIdentifiers::kAll &&
           (std::strcmp(oid, kDSTUSignPolynomialLong) == 0 ||
            std::strcmp(oid, kDSTUSignNormalLong) == 0);
}

void SignEngine::Realign(uint8_t* sig, uint32_t bits, uint32_t L) {
    const uint32_t n = (L + 7) / 8;
    const uint32_t h = (bits + 7) / 16;
    if (h <= n) return;
    // The second half starts at h; keep the first n bytes of each half.
    std::memmove(sig + n, sig + h, n);
    std::memset(sig + 2 * n, 0, QMK_DSTU_SIGNATURE_BYTES - 2 * n);
}

uint32_t SignEngine::Sign(SignedFields& fields, const SignProfile& profile,
                          const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) {
    if (params == nullptr) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    Ref<IX509Algorithm> algorithm;
    uint32_t rc = MakeDSTUAlgorithm(params, algorithm.Out());
    if (rc == QMK_OK) rc = fields.StoreSignatureAlgorithm(algorithm.Get());
    if (rc != QMK_OK) return rc;

    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    rc = params->GetCurve(&curve, &point, sbox);
    if (rc != QMK_OK) return rc;

    uint8_t hash[QMK_GOST_HASH_BYTES];
    rc = HashToBeSigned(fields, provider, sbox, hash);
    if (rc != QMK_OK) return rc;

    UACSPCtxGuard guard(provider, params, /*allowPlain=*/true, /*useDefault=*/false);
    if (!guard.Active()) return QMK_E_PROVIDER;
    uint8_t sig[QMK_DSTU_SIGNATURE_BYTES] = {};
    const uint8_t* key = useKey != 0 ? privateKey : nullptr;
    if (guard.Call(UACSPOps::kSign, hash, &curve, &point, key, sig) != QMK_OK)
        return QMK_E_PROVIDER;

    // The provider sets L with the signature; the halves it sizes must fit.
    uint32_t half = 0;
    if (!HalfBytes(point.L, &half)) return QMK_E_PROVIDER;
    return fields.StoreSignature(sig, static_cast<int32_t>(16 * half), WrapFlag(profile));
}

uint32_t SignEngine::Verify(SignedFields& fields, const SignProfile& profile,
                            const uint8_t* publicKey, IUADSTU4145Params* params) {
    if (params == nullptr || publicKey == nullptr) return QMK_E_INVALIDARG;

    char oid[kIdentifierTextSize];
    int32_t size = 0;
    uint32_t rc = fields.GetSignatureAlgorithmOID(nullptr, &size);
    if (rc != QMK_OK) return rc;
    if (size <= 0 || size > kIdentifierTextSize) return QMK_E_ENCODING;
    rc = fields.GetSignatureAlgorithmOID(oid, &size);
    if (rc != QMK_OK) return rc;
    if (!IsAccepted(oid, profile.accepted)) return QMK_E_ENCODING;

    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    rc = params->GetCurve(&curve, &point, sbox);
    if (rc != QMK_OK) return rc;
    if (profile.checkParams && provider->CheckParams(&curve, &point) != QMK_OK)
        return QMK_E_PROVIDER;

    // The bound is tested before any byte is copied.
    uint8_t sig[QMK_DSTU_SIGNATURE_BYTES] = {};
    const int32_t wrapped = WrapFlag(profile);
    int32_t bits = 0;
    rc = fields.ReadSignature(nullptr, &bits, wrapped);
    if (rc != QMK_OK) return rc;
    if (bits < 0 || static_cast<uint32_t>(bits) > 8 * QMK_DSTU_SIGNATURE_BYTES)
        return QMK_E_ENCODING;
    rc = fields.ReadSignature(sig, &bits, wrapped);
    if (rc != QMK_OK) return rc;

    if (profile.realign) {
        uint32_t half = 0;
        if (!HalfBytes(point.L, &half)) return QMK_E_PROVIDER;
        Realign(sig, static_cast<uint32_t>(bits), point.L);
    }

    uint8_t hash[QMK_GOST_HASH_BYTES];
    rc = HashToBeSigned(fields, provider, sbox, hash);
    if (rc != QMK_OK) return rc;

    UACSPCtxGuard guard(provider, params, /*allowPlain=*/true, /*useDefault=*/true);
    if (!guard.Active()) return QMK_E_PROVIDER;
    rc = guard.Call(UACSPOps::kVerify, hash, &curve, &point, publicKey, sig);
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t ReadFittingOID(IX509Algorithm& algorithm, char* buf, int32_t size) {
    int32_t needed = 0;
    uint32_t rc = algorithm.GetAlgorithmOID(nullptr, &needed);
    if (rc != QMK_OK) return rc;
    if (needed > size) {
        buf[0] = 0;
        return QMK_OK;
    }
    return algorithm.GetAlgorithmOID(buf, &size);
}

uint32_t MakeDSTUAlgorithm(IUADSTU4145Params* params, IX509Algorithm** out) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc =
        algorithm.Create(asn1::FactoryOf<structures::X509Algorithm>(), QMK_IID_IX509Algorithm);
    if (rc != QMK_OK) return rc;
    int32_t polynomial = 0;
    rc = params->IsPolynomialBasis(&polynomial);
    if (rc == QMK_OK)
        rc = algorithm->SetAlgorithmOID(polynomial != 0 ? kDSTUSignPolynomial : kDSTUSignNormal);
    if (rc != QMK_OK) return rc;
    *out = algorithm.Detach();
    return QMK_OK;
}

}  // namespace qmk::national
