/*
 * Reads and writes a public key and its algorithm in DSTU 4145, RSA and EC form, working through
 * the SubjectKeyFields passed in and keeping no state between calls. The readers ask for the key
 * size with a null buffer, check it, and only then fetch the bytes. GetDSTU and GetEC also check
 * the algorithm identifier and decode its parameters, while ReadRSA looks at the key bits alone.
 * The writers store the key bits first and the algorithm second. Failures come back as status
 * codes.
 */
#include "national/certs/subject_key.h"

#include <algorithm>
#include <cstring>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "frame/root.h"
#include "national/certs/sign_engine.h"
#include "national/params/algorithm_id.h"
#include "national/params/dstu4145_params.h"
#include "national/params/ec_parameters.h"
#include "national/params/rsa_keys.h"
#include "qmk/national_certs.h"
#include "structures/pattern/beside.h"
#include "structures/pattern/structure.h"

namespace qmk::national::subject_key {

namespace {

// Key kinds by algorithm OID.
struct KindRow {
    const char* oid;
    int32_t kind;
};

// Kind scans these rows by exact text, and an identifier without a row gives QMK_KIND_OTHER, not
// an error. The RSA signature identifiers stand beside rsaEncryption, so a key labelled with one
// of them still counts as RSA.
constexpr KindRow kKeyKinds[] = {
    {kDSTUSignPolynomial, QMK_KIND_DSTU4145}, {kDSTUSignPolynomialLong, QMK_KIND_DSTU4145},
    {kDSTUSignNormal, QMK_KIND_DSTU4145},     {kOidRsaEncryption, QMK_KIND_RSA},
    {kOidSha224WithRsa, QMK_KIND_RSA},        {kOidSha256WithRsa, QMK_KIND_RSA},
    {kOidSha512WithRsa, QMK_KIND_RSA},        {kOidEcPublicKey, QMK_KIND_ECDSA},
};

// A match makes GetDSTU reverse the key bytes and run RepairCurve on the parameters.
bool IsLongDSTUKeyOID(const char* oid) {
    return std::strcmp(oid, kDSTUSignPolynomialLong) == 0 ||
           std::strcmp(oid, kDSTUSignNormalLong) == 0;
}

void Reverse(uint8_t* bytes, uint32_t count) {
    std::reverse(bytes, bytes + count);
}

// Stores `length` bytes as the subjectPublicKey (8 bits per byte).
uint32_t StoreKeyBytes(SubjectKeyFields& fields, const uint8_t* bytes, uint32_t length) {
    // The bit count has to fit int32_t. INT32_MAX / 8 is 268435455 bytes, which makes 2147483640
    // bits; one byte more would make 2147483648 and overflow.
    if (length > static_cast<uint32_t>(INT32_MAX / 8)) return QMK_E_SIZE;
    return fields.SetKeyBits(bytes, static_cast<int32_t>(8 * length));
}

// A new key algorithm of `oid` with NULL parameters, `parameters`, or none.
uint32_t StoreAlgorithm(SubjectKeyFields& fields, const char* oid, bool nullParameters,
                        IQmkInterface* parameters) {
    Ref<IX509Algorithm> algorithm;
    // Non-null parameters take precedence, and nullParameters is then ignored.
    uint32_t rc = parameters != nullptr ? MakeAlgorithmWith(oid, parameters, &algorithm)
                                        : MakeAlgorithm(oid, nullParameters, &algorithm);
    return rc != QMK_OK ? rc : fields.SetAlgorithm(algorithm.Get());
}

// The key algorithm and whether it carries parameters (259 when it does not).
uint32_t AlgorithmWithParameters(SubjectKeyFields& fields, Ref<IX509Algorithm>* algorithm) {
    uint32_t rc = fields.GetAlgorithm(algorithm->Out());
    int32_t present = 0;
    if (rc == QMK_OK) rc = (*algorithm)->HasParameters(&present);
    if (rc != QMK_OK) return rc;
    // The algorithm stays in the caller's Ref on this failure too, so callers must go by the
    // return code and not by whether the Ref is filled.
    return present != 0 ? QMK_OK : QMK_E_ENCODING;
}

}  // namespace

uint32_t AlgorithmOID(SubjectKeyFields& fields, char* buf, int32_t size) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = fields.GetAlgorithm(algorithm.Out());
    return rc != QMK_OK ? rc : ReadFittingOID(*algorithm.Get(), buf, size);
}

uint32_t Kind(SubjectKeyFields& fields, int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = AlgorithmOID(fields, oid, sizeof oid);
    // The caller's *kind is written only past this point, so a failed read leaves it unchanged.
    if (rc != QMK_OK) return rc;
    *kind = QMK_KIND_OTHER;
    for (const KindRow& row : kKeyKinds) {
        if (std::strcmp(row.oid, oid) == 0) *kind = row.kind;
    }
    return QMK_OK;
}

uint32_t RequireAlgorithm(SubjectKeyFields& fields, const char* oid) {
    char read[kIdentifierTextSize];
    uint32_t rc = AlgorithmOID(fields, read, sizeof read);
    if (rc != QMK_OK) return rc;
    return std::strcmp(read, oid) == 0 ? QMK_OK : QMK_E_ENCODING;
}

uint32_t GetDSTU(SubjectKeyFields& fields, DSTUBound bound, uint8_t* key, int32_t* bits,
                 IUADSTU4145Params** params) {
    if (key == nullptr || bits == nullptr || params == nullptr) return QMK_E_INVALIDARG;
    *params = nullptr;
    // Bytes beyond a shorter key stay zero. A failure after the key has been fetched leaves key
    // and possibly *bits filled while *params is still null, so only the return code tells whether
    // the outputs belong together.
    std::memset(key, 0, QMK_DSTU_FIELD_BYTES);
    int32_t size = 0;
    // The whole content includes the header of the inner OCTET STRING, so the same key reaches the
    // limit sooner. A 76-byte key has 608 bits and passes as key octets, but with its two-byte
    // header it counts 78 bytes, or 624 bits, and is refused.
    uint32_t rc = bound == DSTUBound::kWholeContent ? fields.GetKeyBits(nullptr, &size)
                                                    : fields.GetKey(nullptr, &size, 1);
    if (rc != QMK_OK) return rc;
    if (size < 0 || static_cast<uint32_t>(size) > QMK_DSTU_MAX_FIELD_BITS) return QMK_E_ENCODING;
    // The octets inside are fewer than the whole content: they fit too.
    rc = fields.GetKey(key, &size, 1);
    if (rc != QMK_OK) return rc;
    *bits = size;

    char oid[kIdentifierTextSize];
    rc = AlgorithmOID(fields, oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (!SignEngine::IsAccepted(oid, AcceptedIdentifiers::kAll)) return QMK_E_ENCODING;
    Ref<IX509Algorithm> algorithm;
    rc = AlgorithmWithParameters(fields, &algorithm);
    if (rc != QMK_OK) return rc;
    Ref<IUADSTU4145Params> decoded;
    rc = algorithm->GetParametersAs(asn1::FactoryOf<UADSTU4145Params>(), 0,
                                    QMK_IID_IUADSTU4145Params, decoded.Out());
    if (rc != QMK_OK) return rc;

    if (IsLongDSTUKeyOID(oid)) {
        // The long identifiers carry the key big-endian.
        Reverse(key, (static_cast<uint32_t>(size) + 7) / 8);
        // This changes the decoded object in place before Detach hands it out, so on failure the
        // local Ref still holds it and *params stays null.
        rc = RepairCurve(decoded.Get());
        if (rc != QMK_OK) return rc;
    }
    *params = decoded.Detach();
    return QMK_OK;
}

uint32_t RepairCurve(IUADSTU4145Params* params) {
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    uint32_t rc = params->GetCurve(&curve, &point, sbox);
    if (rc != QMK_OK) return rc;
    IUACSP* provider = frame::NationalProvider();
    // Without a national provider the curve cannot be checked, so reading a key under a long
    // identifier fails here even if its curve needs no repair.
    if (provider == nullptr) return QMK_E_ABSENT;
    // A curve accepted as decoded is left alone; the reversal below is tried only for a refused
    // one.
    if (provider->CheckParams(&curve, &point) == QMK_OK) return QMK_OK;
    // Curves written with these identifiers may carry b and the base point
    // big-endian too; a degree outside the records leaves them as decoded.
    if (curve.m < 1 || static_cast<uint32_t>(curve.m) > QMK_DSTU_MAX_FIELD_BITS) return QMK_OK;
    // The degree check above keeps this between 1 and 76. A degree of 431, for example, gives (431
    // + 7) / 8 = 54 bytes.
    const uint32_t fieldBytes = (static_cast<uint32_t>(curve.m) + 7) / 8;
    Reverse(curve.b, fieldBytes);
    Reverse(point.bp, fieldBytes);
    // The reversal touched only the local records. If the provider refuses this order as well,
    // params keeps the curve as it was decoded and the caller still gets QMK_OK.
    if (provider->CheckParams(&curve, &point) != QMK_OK) return QMK_OK;
    // The sbox goes back as GetCurve gave it, since SetCurve takes all three parts together.
    return params->SetCurve(&curve, &point, sbox);
}

uint32_t SetDSTU(SubjectKeyFields& fields, const uint8_t* key, int32_t bits,
                 IUADSTU4145Params* params) {
    if (key == nullptr || params == nullptr) return QMK_E_INVALIDARG;
    if (bits < 1 || static_cast<uint32_t>(bits) > QMK_DSTU_MAX_FIELD_BITS) return QMK_E_INVALIDARG;
    // The last argument asks for the inner OCTET STRING, the counterpart of the unwrapping in
    // GetDSTU. The bytes are passed on in the caller's order; nothing is reversed on this path.
    uint32_t rc = fields.SetKey(key, bits, 1);
    if (rc != QMK_OK) return rc;

    Ref<IX509Algorithm> algorithm;
    rc = MakeDSTUAlgorithm(params, algorithm.Out());
    if (rc == QMK_OK) rc = algorithm->SetParameters(params);
    return rc != QMK_OK ? rc : fields.SetAlgorithm(algorithm.Get());
}

uint32_t ReadRSA(SubjectKeyFields& fields, uint8_t* key1200, int32_t* keyBits) {
    int32_t bits = 0;
    uint32_t rc = fields.GetKeyBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    // DER consists of whole octets, so 2160 bits give a buffer of 270 bytes, while 2161 bits are
    // refused.
    if (bits < 0 || bits % 8 != 0) return QMK_E_ENCODING;
    ByteBuffer der{0, nullptr};
    if (frame::AllocBuffer(&der, static_cast<uint32_t>(bits) / 8) != QMK_OK)
        return QMK_E_OUTOFMEMORY;
    // From here to FreeBuffer, failures travel in rc instead of returning, so the buffer is
    // released on each path.
    rc = fields.GetKeyBits(der.data, &bits);
    Ref<UARSAPubKey> key;
    if (rc == QMK_OK) rc = structures::MakeObject(&key);
    uint32_t used = 0;
    if (rc == QMK_OK) rc = key->Value()->Decode(der.data, der.length, &used);
    // Bytes left over after the RSAPublicKey make the key invalid; they are not silently dropped.
    if (rc == QMK_OK && used != der.length) rc = QMK_E_ENCODING;
    frame::FreeBuffer(&der);
    return rc != QMK_OK ? rc : key->GetKey(key1200, keyBits);
}

uint32_t SetRSA(SubjectKeyFields& fields, const uint8_t* key1200) {
    if (key1200 == nullptr) return QMK_E_INVALIDARG;
    Ref<UARSAPubKey> key;
    uint32_t rc = structures::MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetKey(key1200);
    ByteBuffer der{0, nullptr};
    if (rc == QMK_OK) rc = structures::EncodeToBuffer(*key->Value(), &der);
    if (rc != QMK_OK) return rc;
    rc = StoreKeyBytes(fields, der.data, der.length);
    // StoreKeyBytes was the last user of the buffer. Freeing it before rc is looked at covers a
    // failed store as well.
    frame::FreeBuffer(&der);
    return rc != QMK_OK ? rc
                        : StoreAlgorithm(fields, kOidRsaEncryption, /*nullParameters=*/true,
                                         nullptr);
}

uint32_t GetEC(SubjectKeyFields& fields, uint8_t* key152, ECCurveRecord* curve) {
    if (key152 == nullptr || curve == nullptr) return QMK_E_INVALIDARG;
    std::memset(key152, 0, QMK_EC_POINT_BYTES);
    int32_t bits = 0;
    uint32_t rc = fields.GetKeyBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    if (bits < 0 || static_cast<uint32_t>(bits) > 8 * QMK_EC_POINT_BYTES) return QMK_E_ENCODING;
    // The point is placed at the end of the buffer: 65 bytes (520 bits) start at offset 152 - 65 =
    // 87, and the bytes before them keep the zeros written above.
    rc = fields.GetKeyBits(key152 + QMK_EC_POINT_BYTES - static_cast<uint32_t>(bits) / 8, &bits);
    // The algorithm is checked after the copy, so a failure from here on can leave point bytes in
    // key152.
    if (rc == QMK_OK) rc = RequireAlgorithm(fields, kOidEcPublicKey);
    if (rc != QMK_OK) return rc;
    Ref<IX509Algorithm> algorithm;
    rc = AlgorithmWithParameters(fields, &algorithm);
    if (rc != QMK_OK) return rc;
    Ref<IUAECParametersEx> parameters;
    rc = algorithm->GetParametersAs(asn1::FactoryOf<UAECParametersEx>(), 0,
                                    QMK_IID_IUAECParametersEx, parameters.Out());
    return rc != QMK_OK ? rc : parameters->GetParams(curve);
}

uint32_t SetEC(SubjectKeyFields& fields, const uint8_t* key152, const ECCurveRecord* curve) {
    if (key152 == nullptr || curve == nullptr) return QMK_E_INVALIDARG;
    // Leading zeros are taken as the padding that GetEC produces, so a 65-byte point is found
    // again at offset 87. This works because an encoded point starts with a non-zero octet; the
    // point at infinity, a single zero octet, is refused below as empty.
    const uint32_t length = SignificantBytes(key152, QMK_EC_POINT_BYTES);
    if (length == 0) return QMK_E_INVALIDARG;
    uint32_t rc = StoreKeyBytes(fields, key152 + QMK_EC_POINT_BYTES - length, length);
    if (rc != QMK_OK) return rc;
    Ref<UAECParametersEx> parameters;
    rc = structures::MakeObject(&parameters);
    if (rc == QMK_OK) rc = parameters->SetNamedOrSpecified(curve);
    return rc != QMK_OK ? rc : StoreAlgorithm(fields, kOidEcPublicKey, false, parameters->Value());
}

}  // namespace qmk::national::subject_key
