#include "national/keystore/private_key_info.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/ref.h"
#include "frame/root.h"
#include "frame/wipe.h"
#include "asn1/octet_string.h"
#include "national/certs/attribute.h"
#include "national/certs/sign_engine.h"
#include "national/certs/typed_attributes.h"
#include "national/params/ctx_guard.h"
#include "national/params/dstu4145_params.h"
#include "national/params/ec_parameters.h"
#include "national/params/ec_private_key.h"
#include "national/params/rsa_keys.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

// Room for every OID text the container compares against.
constexpr int32_t kOidTextBytes = 64;

bool IsDSTUKeyOID(const char* oid) {
    return std::strcmp(oid, kDSTUSignPolynomial) == 0 || std::strcmp(oid, kDSTUSignNormal) == 0 ||
           std::strcmp(oid, kDSTUSignPolynomialLong) == 0;
}

bool IsRSAKeyOID(const char* oid) {
    for (const char* rsa : {kOidRsaPrivateKeyAttr, kOidRsaEncryption, kOidSha1WithRsa,
                            kOidSha224WithRsa, kOidSha256WithRsa, kOidSha512WithRsa}) {
        if (std::strcmp(oid, rsa) == 0) return true;
    }
    return false;
}

// Curve records and S-box of one key read, the S-box wiped when it ends.
struct CurveRecords {
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};
    ~CurveRecords() { SecureWipe(sbox, sizeof sbox); }
};

uint32_t ByteLength(int32_t bits) { return static_cast<uint32_t>(bits + 7) / 8; }

// Key octets read from the container, wiped when they go.
struct KeyOctets {
    std::vector<uint8_t> bytes;
    ~KeyOctets() {
        if (!bytes.empty()) SecureWipe(bytes.data(), bytes.size());
    }
};

// An RSA private-key block on the stack, wiped when it ends.
struct RSABlock {
    uint8_t bytes[sizeof(RSAPrivateKeyBlock)] = {};
    ~RSABlock() { SecureWipe(bytes, sizeof bytes); }
};

}  // namespace

// The container's attribute list as the shared typed patterns see it.
class UAPrivateKeyInfo::ListView final : public AttributeListView {
public:
    explicit ListView(UAPrivateKeyInfo& info) : info_(info) {}
    uint32_t CountOfType(const char* oid, int32_t* count) override {
        return info_.CountAttributes(oid, count);
    }
    uint32_t FindOfType(const char* oid, int32_t n, int32_t* index) override {
        return info_.FindAttribute(oid, n, index);
    }
    uint32_t AttributeAt(int32_t index, IUAAttribute** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = nullptr;
        Ref<IX509Attribute> element;
        uint32_t rc = info_.GetAttribute(index, element.Out());
        return rc != QMK_OK ? rc
                            : element->QueryInterface(QMK_IID_IUAAttribute,
                                                      reinterpret_cast<void**>(out));
    }
    uint32_t Add(IQmkInterface* attribute) override { return info_.AddAttribute(attribute); }
    uint32_t Remove(int32_t index) override { return info_.RemoveAttribute(index); }

private:
    UAPrivateKeyInfo& info_;
};

UAPrivateKeyInfo::UAPrivateKeyInfo() { SetAttributeFactory(asn1::FactoryOf<UAAttribute>()); }

uint32_t UAPrivateKeyInfo::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUAPrivateKeyInfo:
            return GiveInterface<IUAPrivateKeyInfo>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        case QMK_IID_IPKCS8PrivateKeyInfo:
            return GiveInterface<IPKCS8PrivateKeyInfo>(this, out);
        case QMK_IID_IUACSPCtxHolder:
            return GiveHolder(out);
        default:
            *out = nullptr;
            return QMK_E_NOINTERFACE;
    }
}

uint32_t UAPrivateKeyInfo::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UAPrivateKeyInfo>(out);
}

uint32_t UAPrivateKeyInfo::Encode(ByteBuffer* out) { return SignEngine::Encode(*Value(), out); }

uint32_t UAPrivateKeyInfo::Decode(const ByteBuffer* in) { return SignEngine::Decode(*Value(), in); }

uint32_t UAPrivateKeyInfo::MainKeyOID(char* oid, int32_t size) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetPrivateKeyAlgorithm(algorithm.Out());
    if (rc != QMK_OK) return rc;
    int32_t length = size;
    return algorithm->GetAlgorithmOID(oid, &length);
}

uint32_t UAPrivateKeyInfo::GetKeyKinds(int32_t* dstu, int32_t* rsa) {
    if (dstu == nullptr || rsa == nullptr) return QMK_E_INVALIDARG;
    *dstu = 0;
    *rsa = 0;
    char oid[kOidTextBytes] = {};
    uint32_t rc = MainKeyOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (IsDSTUKeyOID(oid)) {
        *dstu = QMK_KIND_DSTU4145;
        int32_t count = 0;
        if (CountAttributes(kOidRsaPrivateKeyAttr, &count) == QMK_OK && count > 0) {
            *rsa = QMK_KIND_RSA;
        }
    } else if (IsRSAKeyOID(oid)) {
        *rsa = QMK_KIND_RSA;
    }
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::GetDSTUParams(IUADSTU4145Params** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    char oid[kOidTextBytes] = {};
    uint32_t rc = MainKeyOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (!IsDSTUKeyOID(oid)) return QMK_E_ENCODING;
    Ref<IUADSTU4145Params> params;
    {
        Ref<IX509Algorithm> algorithm;
        rc = GetPrivateKeyAlgorithm(algorithm.Out());
        if (rc != QMK_OK) return rc;
        rc = algorithm->GetParametersAs(asn1::FactoryOf<UADSTU4145Params>(), 0,
                                        QMK_IID_IUADSTU4145Params, params.Out());
        if (rc != QMK_OK) return rc;
    }
    IUACSP* provider = frame::NationalProvider();
    if (std::strcmp(oid, kDSTUSignPolynomialLong) == 0 && provider != nullptr) {
        // Curve fields written byte-reversed: keep them reversed only when
        // the provider refuses them as written and accepts them reversed.
        CurveRecords records;
        rc = params->GetCurve(&records.curve, &records.point, records.sbox);
        if (rc != QMK_OK) return rc;
        if (provider->CheckParams(&records.curve, &records.point) != QMK_OK) {
            const uint32_t n = std::min<uint32_t>(ByteLength(records.curve.m),
                                                  QMK_DSTU_PRIVATE_KEY_BYTES);
            std::reverse(records.curve.b, records.curve.b + n);
            std::reverse(records.point.bp, records.point.bp + n);
            if (provider->CheckParams(&records.curve, &records.point) == QMK_OK) {
                rc = params->SetCurve(&records.curve, &records.point, records.sbox);
                if (rc != QMK_OK) return rc;
            }
        }
    }
    UACSPCtxGuard guard(provider, static_cast<IUAPrivateKeyInfo*>(this), true, false);
    if (guard.PassContextTo(params.Get()) == 0) return QMK_E_PROVIDER;
    *out = params.Detach();
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::GetDSTUPrivateKey(uint8_t* key, int32_t* bits,
                                             IUADSTU4145Params** params) {
    if (key == nullptr || bits == nullptr || params == nullptr) return QMK_E_INVALIDARG;
    *params = nullptr;
    char oid[kOidTextBytes] = {};
    uint32_t rc = MainKeyOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (!IsDSTUKeyOID(oid)) return QMK_E_ENCODING;
    Ref<IUADSTU4145Params> held;
    rc = GetDSTUParams(held.Out());
    if (rc != QMK_OK) return rc;

    // The longest key the curve allows: L of the point when the provider
    // accepts the curve, else its field degree m.
    CurveRecords records;
    rc = held->GetCurve(&records.curve, &records.point, records.sbox);
    if (rc != QMK_OK) return rc;
    IUACSP* provider = frame::NationalProvider();
    const int32_t n = provider != nullptr &&
                              provider->CheckParams(&records.curve, &records.point) == QMK_OK
                          ? records.point.L
                          : records.curve.m;
    const uint32_t bound = std::min<uint32_t>(ByteLength(n), QMK_DSTU_PRIVATE_KEY_BYTES);

    KeyOctets raw;
    uint32_t length = 0;
    rc = GetPrivateKey(nullptr, &length);
    if (rc != QMK_OK) return rc;
    raw.bytes.resize(length);
    if (length != 0) {
        rc = GetPrivateKey(raw.bytes.data(), &length);
        if (rc != QMK_OK) return rc;
    }

    enum class Form { kRaw, kInteger, kOctets } form = Form::kRaw;
    KeyOctets chosen;
    uint32_t size = 0;
    if (preferRawKey_ != 0 && length <= bound) {
        form = Form::kRaw;
    } else if (GetPrivateKeyInteger(nullptr, &size) == QMK_OK) {
        form = Form::kInteger;
    } else if (GetPrivateKeyOctets(nullptr, &size) == QMK_OK && size <= bound) {
        form = Form::kOctets;
    }
    if (form == Form::kRaw) {
        chosen.bytes = raw.bytes;
    } else {
        chosen.bytes.resize(size);
        if (size != 0) {
            rc = form == Form::kInteger ? GetPrivateKeyInteger(chosen.bytes.data(), &size)
                                        : GetPrivateKeyOctets(chosen.bytes.data(), &size);
            if (rc != QMK_OK) return rc;
        }
        if (form == Form::kInteger) std::reverse(chosen.bytes.begin(), chosen.bytes.end());
    }
    if (chosen.bytes.size() > QMK_DSTU_PRIVATE_KEY_BYTES) return QMK_E_SIZE;

    std::memset(key, 0, QMK_DSTU_PRIVATE_KEY_BYTES);
    if (!chosen.bytes.empty()) std::memcpy(key, chosen.bytes.data(), chosen.bytes.size());
    *bits = static_cast<int32_t>(8 * chosen.bytes.size());
    *params = held.Detach();
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::SetDSTUPrivateKey(const uint8_t* key, int32_t bits,
                                             IUADSTU4145Params* params) {
    if (key == nullptr || params == nullptr) return QMK_E_INVALIDARG;
    if (bits < 1 || bits > QMK_DSTU_PRIVATE_KEY_MAX_BITS) return QMK_E_INVALIDARG;
    char oid[kOidTextBytes] = {};
    (void)MainKeyOID(oid, sizeof oid);
    int32_t polynomial = 0;
    uint32_t rc = params->IsPolynomialBasis(&polynomial);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(oid, kOidEcPublicKey) == 0) {
        rc = MoveECMainKeyAside();
        if (rc != QMK_OK) return rc;
    }
    if (std::strcmp(oid, kOidRsaPrivateKeyAttr) == 0 || std::strcmp(oid, kOidRsaEncryption) == 0) {
        // The RSA main key moves into its attribute.
        RSABlock moved;
        int32_t rsaBits = 0;
        int32_t info[2] = {};
        rc = GetRSAMainKey(moved.bytes, &rsaBits, info);
        if (rc != QMK_OK) return rc;
        rc = SetRSAKeyAttribute(rsaBits != 0 ? moved.bytes : nullptr,
                                std::strcmp(oid, kOidRsaPrivateKeyAttr) == 0 ? info : nullptr);
        if (rc != QMK_OK) return rc;
    }
    Ref<structures::X509Algorithm> algorithm;
    rc = structures::MakeObject(&algorithm);
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(polynomial == 1 ? kDSTUSignPolynomial : kDSTUSignNormal);
    if (rc == QMK_OK) rc = algorithm->SetParameters(params);
    if (rc != QMK_OK) return rc;

    // The key's octets pass through a local copy that is wiped.
    uint8_t octets[QMK_DSTU_PRIVATE_KEY_BYTES];
    const uint32_t length = ByteLength(bits);
    std::memcpy(octets, key, length);
    rc = SetPrivateKeyAlgorithm(static_cast<IX509Algorithm*>(algorithm.Get()));
    if (rc == QMK_OK) rc = SetPrivateKey(octets, length);
    SecureWipe(octets, sizeof octets);
    return rc;
}

uint32_t UAPrivateKeyInfo::MoveECMainKeyAside() {
    KeyOctets octets;
    uint32_t length = 0;
    uint32_t rc = GetPrivateKey(nullptr, &length);
    if (rc != QMK_OK) return rc;
    octets.bytes.resize(length);
    if (length != 0) rc = GetPrivateKey(octets.bytes.data(), &length);
    if (rc != QMK_OK) return rc;
    Ref<UAECPrivateKey> key;
    rc = structures::MakeObject(&key);
    ByteBuffer in{length, octets.bytes.data()};
    if (rc == QMK_OK) rc = SignEngine::Decode(*key->Value(), &in);
    // The curve goes with the key: the algorithm's parameters enter a key
    // that holds none, so the attribute's key can be used on its own.
    int32_t hasParameters = 0;
    if (rc == QMK_OK) rc = key->HasParameters(&hasParameters);
    if (rc == QMK_OK && hasParameters == 0) {
        Ref<IX509Algorithm> algorithm;
        rc = GetPrivateKeyAlgorithm(algorithm.Out());
        Ref<IUAECParametersEx> curve;
        if (rc == QMK_OK)
            rc = algorithm->GetParametersAs(asn1::FactoryOf<UAECParametersEx>(), 0,
                                            QMK_IID_IUAECParametersEx, curve.Out());
        if (rc == QMK_OK) rc = key->SetParameters(curve.Get());
    }
    ListView view(*this);
    return rc != QMK_OK ? rc
                        : typed_attributes::SetTypedValue(view, QMK_ATTR_EC_PRIVATE_KEY,
                                                          static_cast<IASN1TypeEx*>(key->Value()));
}

uint32_t UAPrivateKeyInfo::GetRSAPrivateKey(uint8_t* block, int32_t* bits, int32_t* info) {
    char oid[kOidTextBytes] = {};
    uint32_t rc = MainKeyOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(oid, kOidRsaPrivateKeyAttr) == 0 || std::strcmp(oid, kOidRsaEncryption) == 0) {
        return GetRSAMainKey(block, bits, info);
    }
    return GetRSAKeyAttribute(block, bits, info);
}

uint32_t UAPrivateKeyInfo::SetRSAPrivateKey(const uint8_t* block, const int32_t* info) {
    char oid[kOidTextBytes] = {};
    if (MainKeyOID(oid, sizeof oid) != QMK_OK || oid[0] == '\0' ||
        std::strcmp(oid, kOidRsaPrivateKeyAttr) == 0 || std::strcmp(oid, kOidRsaEncryption) == 0) {
        return SetRSAMainKey(block, info);
    }
    return SetRSAKeyAttribute(block, info);
}

uint32_t UAPrivateKeyInfo::GetKeyIDAttribute(void** out) {
    ListView view(*this);
    return typed_attributes::TypedValue(view, QMK_ATTR_KEY_ID, false, out);
}

uint32_t UAPrivateKeyInfo::SetKeyIDAttribute(IQmkInterface* value) {
    ListView view(*this);
    return typed_attributes::SetTypedValue(view, QMK_ATTR_KEY_ID, value);
}

uint32_t UAPrivateKeyInfo::RemoveKeyIDAttribute() {
    ListView view(*this);
    return typed_attributes::RemoveTyped(view, QMK_ATTR_KEY_ID);
}

uint32_t UAPrivateKeyInfo::GetRSAMainKey(uint8_t* block, int32_t* bits, int32_t* info) {
    KeyOctets octets;
    uint32_t length = 0;
    uint32_t rc = GetPrivateKey(nullptr, &length);
    if (rc != QMK_OK) return rc;
    octets.bytes.resize(length);
    if (length != 0) rc = GetPrivateKey(octets.bytes.data(), &length);
    if (rc != QMK_OK) return rc;
    Ref<UARSAPrivKey> key;
    rc = structures::MakeObject(&key);
    if (rc != QMK_OK) return rc;
    ByteBuffer in{length, octets.bytes.data()};
    rc = SignEngine::Decode(*key->Value(), &in);
    return rc != QMK_OK ? rc : key->GetKey(block, bits, info);
}

uint32_t UAPrivateKeyInfo::GetRSAKeyAttribute(uint8_t* block, int32_t* bits, int32_t* info) {
    ListView view(*this);
    Ref<IUARSAPrivKey> key;
    uint32_t rc =
        typed_attributes::TypedValue(view, QMK_ATTR_RSA_PRIVATE_KEY, false, key.Out());
    return rc != QMK_OK ? rc : key->GetKey(block, bits, info);
}

uint32_t UAPrivateKeyInfo::SetRSAMainKey(const uint8_t* block, const int32_t* info) {
    Ref<UARSAPrivKey> key;
    uint32_t rc = structures::MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetKey(block, info);
    asn1::WipedBytes der;
    if (rc == QMK_OK) rc = asn1::EncodeToBytes(key->Value(), &der);
    Ref<structures::X509Algorithm> algorithm;
    if (rc == QMK_OK) rc = structures::MakeObject(&algorithm);
    if (rc == QMK_OK)
        rc = algorithm->SetAlgorithmOID(info != nullptr ? kOidRsaPrivateKeyAttr : kOidRsaEncryption);
    if (rc == QMK_OK) rc = SetPrivateKeyAlgorithm(static_cast<IX509Algorithm*>(algorithm.Get()));
    return rc != QMK_OK ? rc : SetPrivateKey(der.Data(), der.Size());
}

uint32_t UAPrivateKeyInfo::SetRSAKeyAttribute(const uint8_t* block, const int32_t* info) {
    Ref<UARSAPrivKey> key;
    uint32_t rc = structures::MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetKey(block, info);
    ListView view(*this);
    return rc != QMK_OK ? rc
                        : typed_attributes::SetTypedValue(view, QMK_ATTR_RSA_PRIVATE_KEY,
                                                          static_cast<IASN1TypeEx*>(key->Value()));
}

}  // namespace qmk::national
