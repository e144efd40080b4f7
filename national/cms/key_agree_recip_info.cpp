/*
 * Adds and opens the recipient entries of a key-agreement CMS structure, under a standard scheme
 * and a private one. Adding builds the recipient's identifier, reads the curve and S-boxes from
 * the caller's parameters, lets the provider agree and wrap through WithKeyGuard, and only then
 * records the algorithm and appends the entry. Opening checks the recorded algorithm and lengths,
 * then runs the provider the other way. The held UKM is shared state: the standard scheme encodes
 * it into each agreement, so it has to be set before recipients are added, while the private
 * scheme stores the UKM of its own provider call.
 */
#include "national/cms/key_agree_recip_info.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frame/root.h"
#include "frame/wipe.h"
#include "national/cms/recipient_ids.h"
#include "national/params/algorithm_id.h"
#include "national/params/ctx_guard.h"
#include "national/params/gost28147_params.h"
#include "national/params/shared_info.h"
#include "structures/cms/identifiers.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

constexpr int32_t kSharedInfoKeyBits = 256;
constexpr uint32_t kUkmBytes = 64;
constexpr uint32_t kPrivateUkmBytes = 8;
constexpr uint32_t kWrappedKeyBytes = QMK_GOST_WRAPPED_KEY_BYTES;
constexpr uint32_t kProtectedKeyBytes = QMK_CONTENT_KEY_BYTES;

// Curve, point and S-boxes of one agreement, wiped when it ends.
struct AgreementRecords {
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};
    uint8_t sbox2[QMK_GOST_SBOX_BYTES] = {};
    ~AgreementRecords() {
        SecureWipe(sbox, sizeof sbox);
        SecureWipe(sbox2, sizeof sbox2);
    }
};

// A content key on the stack, wiped when it ends.
struct KeyBuffer {
    uint8_t bytes[QMK_CONTENT_KEY_BYTES] = {};
    ~KeyBuffer() { SecureWipe(bytes, sizeof bytes); }
};

// The encrypted key of `recipient` into out[size]; 259 for another length.
uint32_t ReadEncryptedKey(ICMSRecipEncKey* recipient, uint8_t* out, uint32_t size) {
    uint32_t length = 0;
    uint32_t rc = recipient->GetEncryptedKey(nullptr, &length);
    if (rc != QMK_OK) return rc;
    // Compared before the second call writes anything, so the buffer cannot be overrun: with
    // `size` 44, a stored key of 48 bytes stops here.
    if (length != size) return QMK_E_ENCODING;
    return recipient->GetEncryptedKey(out, &length);
}

// Tells whether the algorithm may label an originator key and, in `reversed`, whether the key
// bytes run in the opposite order. The two `Long` identifiers set the flag, the other two are
// accepted without it, and it is written even when the answer is false.
bool IsAcceptedOriginatorAlgorithm(IX509Algorithm* algorithm, bool* reversed) {
    *reversed = IsAlgorithm(algorithm, kDSTUSignPolynomialLong) ||
                IsAlgorithm(algorithm, kDSTUSignNormalLong);
    return *reversed || IsAlgorithm(algorithm, kDSTUSignPolynomial) ||
           IsAlgorithm(algorithm, kDSTUSignNormal);
}

}  // namespace

uint32_t UAKeyAgreeRecipInfo::QueryInterface(int32_t iid, void** out) {
    if (out != nullptr && iid == QMK_IID_IUACSPCtxHolder) return GiveHolder(out);
    return Beside::QueryInterface(iid, out);
}

// ---- originator ----

uint32_t UAKeyAgreeRecipInfo::GetOriginator(int32_t* kind, qmk_wchar_t* issuerText, uint32_t* size,
                                            uint8_t* serial, uint8_t* keyId, uint8_t* publicKey,
                                            uint32_t* bits) {
    // Which outputs are needed depends on the stored kind, so the others are checked once it is
    // known. `kind` is already filled when a missing key buffer is refused, so a caller can learn
    // the kind first and call again. A kind that is neither issuer and serial nor key id is read
    // as a public key.
    if (kind == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSOrigIDOrKey> originator;
    uint32_t rc = CMSKeyAgreeRecipInfo::GetOriginator(originator.Out());
    if (rc == QMK_OK) rc = originator->GetType(kind);
    if (rc != QMK_OK) return rc;
    switch (*kind) {
        case QMK_CMS_ID_ISSUER_AND_SERIAL: {
            Ref<ICMSIssuerAndSerial> ias;
            rc = originator->GetIssuerAndSerial(ias.Out());
            return rc != QMK_OK ? rc : ReadIssuerAndSerial(ias.Get(), issuerText, size, serial);
        }
        case QMK_CMS_ID_KEY_ID:
            if (keyId == nullptr) return QMK_E_INVALIDARG;
            return ReadKeyId(keyId, [&](uint8_t* buf, uint32_t* len) {
                return originator->GetSubjectKeyID(buf, len);
            });
        default:
            break;
    }
    if (publicKey == nullptr || bits == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSOrigPublicKey> key;
    Ref<IX509Algorithm> algorithm;
    rc = originator->GetOriginatorKey(key.Out());
    if (rc == QMK_OK) rc = key->GetAlgorithm(algorithm.Out());
    if (rc != QMK_OK) return rc;
    bool reversed = false;
    if (!IsAcceptedOriginatorAlgorithm(algorithm.Get(), &reversed)) return QMK_E_ENCODING;
    int32_t keyBits = 0;
    rc = key->GetPublicKey(nullptr, &keyBits, 1);
    if (rc != QMK_OK) return rc;
    if (keyBits < 0 || keyBits > static_cast<int32_t>(QMK_DSTU_MAX_FIELD_BITS)) return QMK_E_SIZE;
    // The caller's buffer must hold QMK_DSTU_FIELD_BYTES, since all of them are cleared here; a
    // shorter key is then followed by zeros, not by leftovers.
    std::memset(publicKey, 0, QMK_DSTU_FIELD_BYTES);
    rc = key->GetPublicKey(publicKey, &keyBits, 1);
    if (rc != QMK_OK) return rc;
    // Only the bytes the key occupies are turned round: 257 bits give (257 + 7) / 8 = 33 bytes.
    // Reversing the whole buffer would move the zero tail to the front.
    if (reversed) std::reverse(publicKey, publicKey + (keyBits + 7) / 8);
    *bits = static_cast<uint32_t>(keyBits);
    return QMK_OK;
}

// Builds the new originator completely before handing it to the base class, so a failure on the
// way leaves the old one in place. A kind that is neither an issuer form nor a key id takes the
// public-key branch, where `keyParams` serves only to choose between polynomial and normal basis.
uint32_t UAKeyAgreeRecipInfo::SetOriginator(int32_t kind, const void* issuer, const uint8_t* serial,
                                            const uint8_t* keyId, const uint8_t* publicKey,
                                            uint32_t bits, IUADSTU4145Params* keyParams) {
    Ref<ICMSOrigIDOrKey> originator;
    uint32_t rc =
        originator.Create(asn1::FactoryOf<structures::CMSOrigIDOrKey>(), QMK_IID_ICMSOrigIDOrKey);
    if (rc != QMK_OK) return rc;
    if (kind == QMK_RID_ISSUER_TEXT || kind == QMK_RID_ISSUER_NAME) {
        Ref<ICMSIssuerAndSerial> ias;
        rc = MakeIssuerAndSerial(kind, issuer, serial, &ias);
        if (rc == QMK_OK) rc = originator->SetIssuerAndSerial(ias.Get());
    } else if (kind == QMK_RID_KEY_ID) {
        rc = keyId == nullptr ? QMK_E_INVALIDARG
                              : originator->SetSubjectKeyID(keyId, QMK_KEY_ID_BYTES);
    } else {
        if (publicKey == nullptr || keyParams == nullptr || bits > QMK_DSTU_MAX_FIELD_BITS)
            return QMK_E_INVALIDARG;
        int32_t polynomial = 0;
        rc = keyParams->IsPolynomialBasis(&polynomial);
        Ref<ICMSOrigPublicKey> key;
        if (rc == QMK_OK)
            rc = key.Create(asn1::FactoryOf<structures::CMSOrigPublicKey>(),
                            QMK_IID_ICMSOrigPublicKey);
        if (rc == QMK_OK) rc = key->SetPublicKey(publicKey, static_cast<int32_t>(bits), 1);
        Ref<IX509Algorithm> algorithm;
        // The `Long` identifiers are not written, so GetOriginator returns a key stored here
        // without reversing it.
        if (rc == QMK_OK)
            rc = MakeAlgorithm(polynomial != 0 ? kDSTUSignPolynomial : kDSTUSignNormal, true,
                               &algorithm);
        if (rc == QMK_OK) rc = key->SetAlgorithm(algorithm.Get());
        if (rc == QMK_OK) rc = originator->SetOriginatorKey(key.Get());
    }
    return rc != QMK_OK ? rc : CMSKeyAgreeRecipInfo::SetOriginator(originator.Get());
}

// Stores 64 random bytes as the UKM, replacing a held one only once the draw has succeeded. Call
// it before AddRecipient: entries added earlier were agreed over the previous UKM, and DecryptKey
// would build a different SharedInfo for them.
uint32_t UAKeyAgreeRecipInfo::GenerateUKM() {
    // WithKeyGuard passes false as the last argument to rule out the default context; random bytes
    // need no particular key, so it is allowed here.
    UACSPCtxGuard guard(frame::NationalProvider(), static_cast<IUAKeyAgreeRecipInfo*>(this), true,
                        true);
    uint8_t ukm[kUkmBytes];
    if (guard.Call(UACSPOps::kGenerateRandom, ukm, kUkmBytes) != QMK_OK) return QMK_E_PROVIDER;
    return SetUKM(ukm, kUkmBytes);
}

uint32_t UAKeyAgreeRecipInfo::GetRecipientEncryptedKeyRID(int32_t index, int32_t* kind,
                                                          qmk_wchar_t* issuerText, uint32_t* size,
                                                          uint8_t* serial, uint8_t* keyId) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSRecipEncKey> recipient;
    Ref<ICMSRecipID> rid;
    uint32_t rc = GetRecipientEncryptedKey(index, recipient.Out());
    if (rc == QMK_OK) rc = recipient->GetRecipientID(rid.Out());
    if (rc == QMK_OK) rc = rid->GetType(kind);
    if (rc != QMK_OK) return rc;
    if (*kind == QMK_CMS_ID_ISSUER_AND_SERIAL) {
        Ref<ICMSIssuerAndSerial> ias;
        rc = rid->GetIssuerAndSerial(ias.Out());
        return rc != QMK_OK ? rc : ReadIssuerAndSerial(ias.Get(), issuerText, size, serial);
    }
    if (keyId == nullptr) return QMK_E_INVALIDARG;
    return ReadKeyId(keyId,
                     [&](uint8_t* buf, uint32_t* len) { return rid->GetKeyIdentifier(buf, len); });
}

// ---- the standard scheme ----

uint32_t UAKeyAgreeRecipInfo::EncodeSharedInfo(std::vector<uint8_t>* der) {
    // The vectors can throw when they grow, while callers expect a status code, so a failed
    // allocation becomes QMK_E_OUTOFMEMORY.
    try {
        std::vector<uint8_t> ukm;
        int32_t present = 0;
        uint32_t rc = HasUKM(&present);
        // Without a UKM the vector stays empty and a zero length goes into SetSharedInfo, so
        // absence is not an error. With one, the first GetUKM call gives the size and the second
        // the bytes.
        if (rc == QMK_OK && present != 0) {
            uint32_t length = 0;
            rc = GetUKM(nullptr, &length);
            if (rc == QMK_OK) {
                ukm.resize(length);
                rc = GetUKM(ukm.data(), &length);
            }
        }
        if (rc != QMK_OK) return rc;
        Ref<UASharedInfo> info;
        rc = structures::MakeObject(&info);
        if (rc == QMK_OK)
            rc = info->SetSharedInfo(ukm.data(), static_cast<uint32_t>(ukm.size()),
                                     kSharedInfoKeyBits);
        uint32_t length = 0;
        if (rc == QMK_OK) rc = info->Value()->Encode(nullptr, &length);
        if (rc != QMK_OK) return rc;
        der->assign(length, 0);
        return info->Value()->Encode(der->data(), &length);
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
}

uint32_t UAKeyAgreeRecipInfo::KeyEncryptionAlgorithm(Ref<IX509Algorithm>* out) {
    return GetKeyEncryptionAlgorithm(out->Out());
}

// Fills a fresh entry before adding it, so a failing setter leaves no half-built entry in the
// list. Both schemes end here.
uint32_t UAKeyAgreeRecipInfo::AppendRecipient(IQmkInterface* rid, const uint8_t* encrypted,
                                              uint32_t length) {
    Ref<ICMSRecipEncKey> recipient;
    uint32_t rc =
        recipient.Create(asn1::FactoryOf<structures::CMSRecipEncKey>(), QMK_IID_ICMSRecipEncKey);
    if (rc == QMK_OK) rc = recipient->SetRecipientID(rid);
    if (rc == QMK_OK) rc = recipient->SetEncryptedKey(encrypted, length);
    return rc != QMK_OK ? rc : AddRecipientEncryptedKey(recipient.Get());
}

// Adds one recipient under the standard scheme. `keyBits` serves only as a switch: nonzero means
// one attempt with `originatorKey`, zero means that no key is passed and the provider uses its
// own, with a second attempt under the other flag. The algorithm and the entry are stored after
// the wrap, so a refused agreement changes nothing in this object.
uint32_t UAKeyAgreeRecipInfo::AddRecipient(const uint8_t* contentKey, const uint8_t* originatorKey,
                                           int32_t keyBits, const uint8_t* recipientKey, int32_t,
                                           IUADSTU4145Params* recipientParams, int32_t standardFlag,
                                           int32_t ridKind, const void* issuer,
                                           const uint8_t* serial, const uint8_t* keyId) {
    if (contentKey == nullptr || recipientKey == nullptr || recipientParams == nullptr ||
        (keyBits != 0 && originatorKey == nullptr))
        return QMK_E_INVALIDARG;
    // The recipient's identifier first, so that a call the caller cannot
    // complete never reaches the provider.
    Ref<ICMSRecipID> rid;
    uint32_t rc = rid.Create(asn1::FactoryOf<structures::CMSRecipID>(), QMK_IID_ICMSRecipID);
    if (rc != QMK_OK) return rc;
    switch (ridKind) {
        case QMK_RID_ISSUER_TEXT:
        case QMK_RID_ISSUER_NAME: {
            Ref<ICMSIssuerAndSerial> ias;
            rc = MakeIssuerAndSerial(ridKind, issuer, serial, &ias);
            if (rc == QMK_OK) rc = rid->SetIssuerAndSerial(ias.Get());
            break;
        }
        case QMK_RID_KEY_ID:
        case QMK_RID_KEY_ID_PRIMITIVE:
            if (keyId == nullptr) return QMK_E_INVALIDARG;
            rc = ridKind == QMK_RID_KEY_ID
                     ? rid->SetKeyIdentifier(keyId, QMK_KEY_ID_BYTES)
                     : rid->SetKeyIdentifierPrimitive(keyId, QMK_KEY_ID_BYTES);
            break;
        default:
            return QMK_E_INVALIDARG;
    }
    if (rc != QMK_OK) return rc;

    std::vector<uint8_t> sharedInfo;
    rc = EncodeSharedInfo(&sharedInfo);
    if (rc != QMK_OK) return rc;
    AgreementRecords records;
    rc = recipientParams->GetCurve(&records.curve, &records.point, records.sbox);
    if (rc != QMK_OK) return rc;

    uint8_t wrapped[kWrappedKeyBytes];
    // A copy that the retry below may switch. The lambda captures it by reference, so the second
    // attempt sees the new value, and afterwards it names the scheme that worked.
    int32_t flag = standardFlag;
    rc = WithKeyGuard([&](UACSPCtxGuard& guard) {
        auto agree = [&](const uint8_t* key) {
            return guard.Call(UACSPOps::kAgreeAndWrapKey, &records.curve, &records.point, key,
                              recipientKey, flag, sharedInfo.data(),
                              static_cast<uint32_t>(sharedInfo.size()), records.sbox,
                              frame::StartVector(), records.sbox, contentKey, wrapped);
        };
        if (keyBits != 0) return agree(originatorKey);
        if (agree(nullptr) == QMK_OK) return uint32_t{QMK_OK};
        // The provider's own key may agree under the other scheme only.
        flag = standardFlag == 0 ? 1 : 0;
        return agree(nullptr);
    });
    if (rc != QMK_OK) return rc;

    Ref<IX509Algorithm> wrap, algorithm;
    // The recorded identifier follows `flag`, not `standardFlag`. If the caller passes 1 and the
    // provider's own key is refused, then accepted with 0, kOidDstuAgreement is written;
    // DecryptKey then finds `withCofactor` false and passes 0 as well.
    rc = MakeAlgorithm(kOidGostKeyWrap, true, &wrap);
    if (rc == QMK_OK)
        rc = MakeAlgorithmWith(flag != 0 ? kOidDstuAgreementCofactor : kOidDstuAgreement,
                               wrap.Get(), &algorithm);
    if (rc == QMK_OK) rc = SetKeyEncryptionAlgorithm(algorithm.Get());
    return rc != QMK_OK ? rc : AppendRecipient(rid.Get(), wrapped, kWrappedKeyBytes);
}

// Opens the entry at `index` under the standard scheme, with the roles of AddRecipient swapped:
// `key` is the recipient's own, replaced by null when `keyBits` is 0, and `originatorKey` is the
// other party's. The algorithm, its parameters and the length of the wrapped key are checked
// before the provider is called.
uint32_t UAKeyAgreeRecipInfo::DecryptKey(int32_t index, const uint8_t* key, int32_t keyBits,
                                         const uint8_t* originatorKey, int32_t,
                                         IUADSTU4145Params* keyParams, uint8_t* contentKey) {
    if (originatorKey == nullptr || keyParams == nullptr || contentKey == nullptr ||
        (keyBits != 0 && key == nullptr))
        return QMK_E_INVALIDARG;
    std::vector<uint8_t> sharedInfo;
    // Rebuilt from the held UKM, not stored with the entry. It must match the bytes AddRecipient
    // used, or the two sides agree on different keys.
    uint32_t rc = EncodeSharedInfo(&sharedInfo);
    if (rc != QMK_OK) return rc;

    Ref<IX509Algorithm> algorithm, wrap;
    rc = KeyEncryptionAlgorithm(&algorithm);
    if (rc != QMK_OK) return rc;
    const bool withCofactor = IsAlgorithm(algorithm.Get(), kOidDstuAgreementCofactor);
    if (!withCofactor && !IsAlgorithm(algorithm.Get(), kOidDstuAgreement)) return QMK_E_ENCODING;
    // The parameters are the key-wrap algorithm (also 259 when they do not read).
    rc = algorithm->GetParametersAs(asn1::FactoryOf<structures::X509Algorithm>(), 0,
                                    QMK_IID_IX509Algorithm, wrap.Out());
    if (rc != QMK_OK || !IsAlgorithm(wrap.Get(), kOidGostKeyWrap)) return QMK_E_ENCODING;

    Ref<ICMSRecipEncKey> recipient;
    rc = GetRecipientEncryptedKey(index, recipient.Out());
    if (rc != QMK_OK) return rc;
    uint8_t wrapped[kWrappedKeyBytes];
    rc = ReadEncryptedKey(recipient.Get(), wrapped, kWrappedKeyBytes);
    if (rc != QMK_OK) return rc;

    AgreementRecords records;
    rc = keyParams->GetCurve(&records.curve, &records.point, records.sbox);
    if (rc != QMK_OK) return rc;
    KeyBuffer unwrapped;
    rc = WithKeyGuard([&](UACSPCtxGuard& guard) {
        return guard.Call(UACSPOps::kAgreeAndUnwrapKey, &records.curve, &records.point,
                          keyBits != 0 ? key : nullptr, originatorKey, withCofactor ? 1 : 0,
                          sharedInfo.data(), static_cast<uint32_t>(sharedInfo.size()), records.sbox,
                          frame::StartVector(), records.sbox, wrapped, unwrapped.bytes);
    });
    if (rc != QMK_OK) return rc;
    std::memcpy(contentKey, unwrapped.bytes, QMK_CONTENT_KEY_BYTES);
    return QMK_OK;
}

// ---- the private-arc scheme ----

uint32_t UAKeyAgreeRecipInfo::AddRecipientPrivate(const uint8_t* contentKey,
                                                  const uint8_t* originatorKey, int32_t keyBits,
                                                  const uint8_t* recipientKey, int32_t,
                                                  IUAECDHParams* params,
                                                  const qmk_wchar_t* issuerText,
                                                  const uint8_t* serial) {
    // The private scheme names its recipient by issuer text and serial only. Unlike AddRecipient
    // it makes a single attempt, and it does not read the UKM already held.
    if (contentKey == nullptr || recipientKey == nullptr || params == nullptr ||
        (keyBits != 0 && originatorKey == nullptr))
        return QMK_E_INVALIDARG;
    Ref<ICMSIssuerAndSerial> ias;
    Ref<ICMSRecipID> rid;
    uint32_t rc = MakeIssuerAndSerial(QMK_RID_ISSUER_TEXT, issuerText, serial, &ias);
    if (rc == QMK_OK)
        rc = rid.Create(asn1::FactoryOf<structures::CMSRecipID>(), QMK_IID_ICMSRecipID);
    if (rc == QMK_OK) rc = rid->SetIssuerAndSerial(ias.Get());
    if (rc != QMK_OK) return rc;

    AgreementRecords records;
    rc = params->GetParams(&records.curve, &records.point, records.sbox, records.sbox2);
    if (rc != QMK_OK) return rc;
    KeyBuffer protectedKey;
    // The wrap works in place, so the content key is copied first: the buffer holds the plain key
    // before the call and the protected one after it, and the caller's input stays untouched.
    std::memcpy(protectedKey.bytes, contentKey, QMK_CONTENT_KEY_BYTES);
    // Both come out of the wrap and must travel with the entry: `ukm` goes into the UKM field and
    // `value` into the algorithm parameters, where DecryptKeyPrivate finds them.
    uint8_t ukm[kPrivateUkmBytes] = {}, value[QMK_KDP_VALUE_BYTES] = {};
    rc = WithKeyGuard([&](UACSPCtxGuard& guard) {
        return guard.Call(UACSPOps::kWrapKeyKDP, &records.curve, &records.point,
                          keyBits != 0 ? originatorKey : nullptr, recipientKey, ukm, records.sbox2,
                          frame::StartVector(), protectedKey.bytes, kProtectedKeyBytes, value);
    });
    if (rc != QMK_OK) return rc;

    // Replaces a UKM held so far, including one from GenerateUKM, because unwrapping needs the
    // bytes that belong to this wrap.
    rc = SetUKM(ukm, kPrivateUkmBytes);
    Ref<UAGOST28147KDPParams> kdp;
    if (rc == QMK_OK) rc = structures::MakeObject(&kdp);
    if (rc == QMK_OK) rc = kdp->Set(value, nullptr, 0);
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = MakeAlgorithmWith(kOidKeyProtection, kdp->Value(), &algorithm);
    if (rc == QMK_OK) rc = SetKeyEncryptionAlgorithm(algorithm.Get());
    return rc != QMK_OK ? rc : AppendRecipient(rid.Get(), protectedKey.bytes, kProtectedKeyBytes);
}

// Takes no index, as it reads entry 0. The UKM, the value in the algorithm parameters and the
// protected key must all stem from the same AddRecipientPrivate call.
uint32_t UAKeyAgreeRecipInfo::DecryptKeyPrivate(const uint8_t* key, int32_t keyBits,
                                                IUAECDHParams* params, const uint8_t* originatorKey,
                                                uint8_t* contentKey) {
    if (params == nullptr || originatorKey == nullptr || contentKey == nullptr ||
        (keyBits != 0 && key == nullptr))
        return QMK_E_INVALIDARG;
    uint8_t ukm[kPrivateUkmBytes];
    uint32_t length = 0;
    uint32_t rc = GetUKM(nullptr, &length);
    if (rc != QMK_OK) return rc;
    // The 64-byte UKM that GenerateUKM stores is refused here, before anything is copied into the
    // 8-byte buffer.
    if (length != kPrivateUkmBytes) return QMK_E_ENCODING;
    rc = GetUKM(ukm, &length);
    if (rc != QMK_OK) return rc;

    Ref<IX509Algorithm> algorithm;
    Ref<IUAGOST28147KDPParams> kdp;
    rc = KeyEncryptionAlgorithm(&algorithm);
    if (rc != QMK_OK) return rc;
    if (!IsAlgorithm(algorithm.Get(), kOidKeyProtection)) return QMK_E_ENCODING;
    rc = algorithm->GetParametersAs(asn1::FactoryOf<UAGOST28147KDPParams>(), 0,
                                    QMK_IID_IUAGOST28147KDPParams, kdp.Out());
    if (rc != QMK_OK) return QMK_E_ENCODING;
    uint8_t value[QMK_KDP_VALUE_BYTES], data[QMK_KDP_DATA_MAX_BYTES];
    uint32_t dataLength = 0;
    rc = kdp->Get(value, data, &dataLength);
    if (rc != QMK_OK) return rc;

    Ref<ICMSRecipEncKey> recipient;
    rc = GetRecipientEncryptedKey(0, recipient.Out());
    if (rc != QMK_OK) return rc;
    KeyBuffer protectedKey;
    rc = ReadEncryptedKey(recipient.Get(), protectedKey.bytes, kProtectedKeyBytes);
    if (rc != QMK_OK) return rc;

    AgreementRecords records;
    rc = params->GetParams(&records.curve, &records.point, records.sbox, records.sbox2);
    if (rc != QMK_OK) return rc;
    // Unwraps in place: `protectedKey` goes in encrypted and comes out as the content key, hence
    // the self-wiping KeyBuffer, where DecryptKey can hold its ciphertext in a plain array.
    rc = WithKeyGuard([&](UACSPCtxGuard& guard) {
        return guard.Call(UACSPOps::kUnwrapKeyKDP, &records.curve, &records.point,
                          keyBits != 0 ? key : nullptr, originatorKey, ukm, records.sbox2,
                          frame::StartVector(), protectedKey.bytes, kProtectedKeyBytes, value);
    });
    if (rc != QMK_OK) return rc;
    std::memcpy(contentKey, protectedKey.bytes, QMK_CONTENT_KEY_BYTES);
    return QMK_OK;
}

// Judges by the algorithm identifier alone. A result of 0 means only that the scheme is not the
// private one; DecryptKey still checks for its own two identifiers.
uint32_t UAKeyAgreeRecipInfo::IsPrivateScheme(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = KeyEncryptionAlgorithm(&algorithm);
    if (rc != QMK_OK) return rc;
    *out = IsAlgorithm(algorithm.Get(), kOidKeyProtection) ? 1 : 0;
    return QMK_OK;
}

}  // namespace qmk::national
