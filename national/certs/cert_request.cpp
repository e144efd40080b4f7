/*
 * Implements the national-profile certification request: decoding, subject keys, signatures,
 * attributes, requested extensions and text output. The request holds the fields itself;
 * short-lived adapters built on the stack show them to shared code, RequestFields to the sign
 * engine, RequestKey to the subject-key functions and RequestAttributes to the typed-attribute
 * functions. The engine calls back into RequestFields around signing and verifying, and that is
 * how the S-box state reported by GetDKE gets changed. Requested extensions exist only as the
 * value of one attribute, so reading them decodes that value and changing them stores a whole new
 * list. For external signing, HashToBeSigned comes first and SetSignatureValue second.
 */
#include "national/certs/cert_request.h"

#include <cstring>

#include "frame/buffers.h"
#include "frame/csp_access.h"
#include "frame/root.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/extension_request.h"
#include "national/certs/pem.h"
#include "national/certs/sign_engine.h"
#include "national/certs/subject_key.h"
#include "national/certs/typed_attributes.h"
#include "national/params/algorithm_id.h"
#include "national/params/ctx_guard.h"
#include "national/params/sbox.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

constexpr uint32_t kDefaultSBoxIndex = 0;
// The provider's answer that Verify retries with the built-in S-box.
constexpr uint32_t kRetryWithBuiltInSBox = 32;
// The cofactor marker of a key pair only the alternative check accepts.
constexpr int32_t kAlternativeKeyPairMark = -5;
constexpr int32_t kExtensionsTag = 0x183;  // [3] EXPLICIT, as in TBSCertificate
// Attribute codes of two slot triples; neither has a registry row.
constexpr int32_t kAttributeCode1101 = 0x1101;
constexpr int32_t kAttributeCode1102 = 0x1102;

using RequestKey = SubjectKeyOf<structures::PKCS10CertRequest>;

// Decodes DER into the request's ASN.1 view.
class RequestDer final : public DerDecoder {
public:
    // Keeps only a reference, so the decoder must not outlive the value it fills. DecodeBuffer
    // meets this by using it within a single call.
    explicit RequestDer(IASN1Type& value) : value_(value) {}
    uint32_t DecodeDer(const uint8_t* data, uint32_t length) override {
        uint32_t consumed = 0;
        return value_.Decode(data, length, &consumed);
    }

private:
    IASN1Type& value_;
};

// The request's attributes as the typed-attribute patterns see them.
class RequestAttributes final : public AttributeListView {
public:
    // Borrows the request without taking a reference count. Each method that needs a view makes
    // its own and drops it on return, so a view holds no state between calls.
    explicit RequestAttributes(UACertRequest& request) : request_(request) {}
    uint32_t CountOfType(const char* oid, int32_t* count) override {
        return request_.CountAttributesByOID(oid, count);
    }
    uint32_t FindOfType(const char* oid, int32_t n, int32_t* index) override {
        return request_.FindAttributeByOID(oid, n, index);
    }
    // Goes through the request's own GetAttribute, which asks for IUAAttribute, rather than the
    // base class one, which gives IX509Attribute.
    uint32_t AttributeAt(int32_t index, IUAAttribute** out) override {
        return request_.GetAttribute(index, out);
    }
    // Uses the request's AddAttribute, so objects added by the typed functions pass the same
    // interface check as those added by a caller.
    uint32_t Add(IQmkInterface* attribute) override { return request_.AddAttribute(attribute); }
    uint32_t Remove(int32_t index) override { return request_.RemoveAttribute(index); }

private:
    UACertRequest& request_;
};

}  // namespace

// The request's fields as the sign engine reads and writes them, with the
// key-pair check before a signature by the provider's own key and the
// retry of a refused verification with the built-in S-box.
class RequestFields final
    : public X509SignedFields<structures::PKCS10CertRequest,
                              &structures::PKCS10CertRequest::EncodeRequestInfo> {
public:
    // The default of true turns the S-box retry off. Only Verify passes the real answer of the
    // parameters; the other users of this class leave the default.
    explicit RequestFields(UACertRequest& request, bool parametersHaveDKE = true)
        : X509SignedFields(request), request_(request), parametersHaveDKE_(parametersHaveDKE) {}

    // The provider's key pair must match the request's own key; a key pair
    // that only the check of the other byte order accepts is marked in the
    // curve record. Neither outcome stops the signing.
    void BeforeProviderSign(UACSPCtxGuard& guard, DSTUCurveRecord* curve,
                            const DSTUPointRecord* point, bool providerKey) override {
        // A private key given by the caller is not checked here; the check concerns only a key the
        // provider holds itself, and it needs a guard that still accepts calls.
        if (!providerKey || !guard.CanCall()) return;
        uint8_t key[QMK_DSTU_FIELD_BYTES];
        int32_t bits = 0;
        Ref<IUADSTU4145Params> params;
        // A request without a readable DSTU 4145 key has nothing to compare with, so the check is
        // skipped and the curve record stays as it was.
        if (request_.GetDSTUPublicKey(key, &bits, params.Out()) != QMK_OK) return;
        // Only the key bytes are compared; the parameters are fetched because GetDSTUPublicKey
        // hands them out with the key, and they are released before the provider is called.
        params.Reset();
        // The normal check comes first, and its success returns with curve->h untouched. The mark
        // is set only when this check refuses the pair and the alternative one accepts it; if both
        // refuse, nothing is marked.
        if (guard.Call(UACSPOps::kCheckKeyPair, curve, point, nullptr, key) == QMK_OK) return;
        if (guard.Call(UACSPOps::kCheckKeyPairAlt, curve, point, nullptr, key) == QMK_OK)
            curve->h = kAlternativeKeyPairMark;
    }
    const uint8_t* RetrySBox(uint32_t result) override {
        // Offers an S-box only when both conditions hold: the provider answered 32 and the
        // parameters carry no DKE. With a DKE present, an answer of 32 yields null, because an
        // S-box named by the parameters must not be replaced by another one.
        return result == kRetryWithBuiltInSBox && !parametersHaveDKE_ ? BuiltInSBox() : nullptr;
    }
    void VerifiedWithRetrySBox() override {
        // The flag and the S-box bytes are set together, since GetDKE hands them out as a pair.
        request_.verifiedWithBuiltInSBox_ = 1;
        std::memcpy(request_.sbox_, BuiltInSBox(), sizeof request_.sbox_);
    }

private:
    UACertRequest& request_;
    bool parametersHaveDKE_;
};

UACertRequest::UACertRequest() {
    // Makes decoded attributes UAAttribute objects, the class that GetAttribute relies on when it
    // asks an element for IUAAttribute. A failure code becomes an exception, as a constructor
    // cannot return one.
    structures::ThrowOnFailure(SetAttributesFactory(asn1::FactoryOf<UAAttributes>()));
    structures::ThrowOnFailure(SetAttributesExplicit(0));
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) throw QmkException(static_cast<int32_t>(QMK_E_ABSENT));
    IUACSPParams* params = UACSPParamsOf(provider);
    // GetDefaultSBox is tested as true or false, not against QMK_OK like the calls around it. It
    // fills sbox_ directly, so GetDKE has an answer before any Verify.
    if (params == nullptr || !params->GetDefaultSBox(kDefaultSBoxIndex, sbox_))
        throw QmkException(static_cast<int32_t>(QMK_E_PROVIDER));
}

UACertRequest::~UACertRequest() = default;

uint32_t UACertRequest::DecodeBuffer(const ByteBuffer* in) {
    // A null data pointer passes only with length 0; such empty input is left for the decoder to
    // judge.
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    // Decoding writes straight into this request's own value rather than into a temporary one.
    RequestDer der(*Value());
    return DecodeWithTextForms(in->data, in->length, kCertRequestPemLabel,
                               kCertRequestPemAlternateLabel, der);
}

uint32_t UACertRequest::Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) {
    RequestFields fields(*this);
    return SignEngine::Sign(fields, kCertificateSignProfile, privateKey, useKey, params);
}

uint32_t UACertRequest::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    // Cleared before the arguments are looked at, so even a call refused for a null argument
    // forgets an earlier success with the built-in S-box.
    verifiedWithBuiltInSBox_ = 0;
    if (params == nullptr || publicKey == nullptr) return QMK_E_INVALIDARG;
    int32_t hasDKE = 0;
    uint32_t rc = params->HasDKE(&hasDKE);
    if (rc != QMK_OK) return rc;
    // Without a DKE the parameters do not say which S-box was used for signing; this flag is what
    // lets RetrySBox offer the built-in one.
    RequestFields fields(*this, hasDKE != 0);
    return SignEngine::Verify(fields, kCertificateSignProfile, publicKey, params);
}

uint32_t UACertRequest::GetPublicKeyAlgorithmKind(int32_t* kind) {
    // Reads the algorithm of the subject's key, which need not be the one the request is signed
    // with; GetSignatureAlgorithmKind reads that.
    RequestKey key(*this);
    return subject_key::Kind(key, kind);
}

uint32_t UACertRequest::GetSignatureAlgorithmKind(int32_t* kind) {
    RequestFields fields(*this);
    return SignEngine::SignatureKindOf(fields, kind);
}

uint32_t UACertRequest::GetRSAPublicKey(uint8_t* key1200, RSACallRecord* record) {
    if (key1200 == nullptr || record == nullptr) return QMK_E_INVALIDARG;
    RequestKey key(*this);
    uint32_t rc = subject_key::RequireAlgorithm(key, kOidRsaEncryption);
    if (rc != QMK_OK) return rc;
    // The hash size is told only by a request signed with RSA.
    char oid[kIdentifierTextSize];
    Ref<IX509Algorithm> signature;
    uint32_t hashBits = 0;
    rc = GetSignatureAlgorithm(signature.Out());
    // Failure here is tolerated: hashBits stays 0 and rc is overwritten by the key read below. An
    // unsigned request can therefore still give its key.
    if (rc == QMK_OK && ReadFittingOID(*signature.Get(), oid, sizeof oid) == QMK_OK)
        hashBits = SignEngine::RSAKeyHashBits(oid);
    int32_t keyBits = 0;
    rc = subject_key::ReadRSA(key, key1200, &keyBits);
    if (rc != QMK_OK) return rc;
    // The record is written only after the key was read, so a failed call leaves it unchanged.
    record->keyBits = keyBits;
    // With no hash size known, the caller's earlier hashBits value stays in place instead of
    // becoming 0.
    if (hashBits != 0) record->hashBits = static_cast<int32_t>(hashBits);
    return QMK_OK;
}

// BeforeProviderSign calls this with a buffer of QMK_DSTU_FIELD_BYTES, so a change to how much is
// written here must keep that buffer large enough.
uint32_t UACertRequest::GetDSTUPublicKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) {
    RequestKey fields(*this);
    return subject_key::GetDSTU(fields, subject_key::DSTUBound::kWholeContent, key, bits, params);
}

uint32_t UACertRequest::SetRSAPublicKey(const uint8_t* key1200) {
    RequestKey key(*this);
    return subject_key::SetRSA(key, key1200);
}

uint32_t UACertRequest::SetDSTUPublicKey(const uint8_t* key, int32_t bits,
                                         IUADSTU4145Params* params) {
    RequestKey fields(*this);
    return subject_key::SetDSTU(fields, key, bits, params);
}

uint32_t UACertRequest::GetECPublicKey(uint8_t* key152, ECCurveRecord* curve) {
    RequestKey key(*this);
    return subject_key::GetEC(key, key152, curve);
}

uint32_t UACertRequest::SetECPublicKey(const uint8_t* key152, const ECCurveRecord* curve) {
    RequestKey key(*this);
    return subject_key::SetEC(key, key152, curve);
}

uint32_t UACertRequest::SignRSA(const uint8_t* privateKey, int32_t useKey,
                                const RSACallRecord* record) {
    RequestFields fields(*this);
    return SignEngine::SignRSA(fields, privateKey, useKey, record);
}

uint32_t UACertRequest::VerifyRSA(const uint8_t* publicKey, int32_t, const RSACallRecord* record) {
    // The fields use the default flag, so RetrySBox returns null and no S-box retry is offered on
    // this path.
    RequestFields fields(*this);
    return SignEngine::VerifyRSA(fields, publicKey, record);
}

uint32_t UACertRequest::SignECDSA(const uint8_t* privateKey, int32_t useKey,
                                  const ECDSACallRecord* record) {
    RequestFields fields(*this);
    return SignEngine::SignECDSA(fields, privateKey, useKey, record);
}

uint32_t UACertRequest::VerifyECDSA(const uint8_t* publicKey, int32_t,
                                    const ECDSACallRecord* record) {
    RequestFields fields(*this);
    return SignEngine::VerifyECDSA(fields, publicKey, record);
}

// ---- attributes -------------------------------------------------------------

uint32_t UACertRequest::GetAttribute(int32_t index, IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IX509Attribute> attribute;
    // The class name is needed: it selects the base method with the IX509Attribute result. The
    // local reference is released on return, and the caller owns the one QueryInterface gives.
    uint32_t rc = PKCS10CertRequest::GetAttribute(index, attribute.Out());
    return rc != QMK_OK ? rc
                        : attribute->QueryInterface(QMK_IID_IUAAttribute,
                                                    reinterpret_cast<void**>(out));
}

uint32_t UACertRequest::GetAttributeByCode(int32_t code, int32_t occurrence, IUAAttribute** out) {
    RequestAttributes view(*this);
    return typed_attributes::AttributeOfCode(view, code, occurrence, out);
}

uint32_t UACertRequest::GetAttributeByOID(const char* oid, int32_t occurrence,
                                          IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t index = 0;
    // The search turns OID and occurrence into a position in the whole attribute list, which is
    // what GetAttribute takes.
    uint32_t rc = FindAttributeByOID(oid, occurrence, &index);
    return rc != QMK_OK ? rc : GetAttribute(index, out);
}

uint32_t UACertRequest::CountAttributesByCode(int32_t code, int32_t* count) {
    RequestAttributes view(*this);
    return typed_attributes::CountOfCode(view, code, count);
}

uint32_t UACertRequest::FindAttributeByCode(int32_t code, int32_t occurrence, int32_t* index) {
    RequestAttributes view(*this);
    return typed_attributes::FindOfCode(view, code, occurrence, index);
}

uint32_t UACertRequest::AddAttribute(IQmkInterface* attribute) {
    if (attribute == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Attribute> view;
    // The queried view serves only as a test that the object is an attribute; the original pointer
    // is what goes to the base class. Attributes lie inside the signed part, so adding one to a
    // signed request calls for a new signature.
    uint32_t rc = view.Query(attribute, QMK_IID_IX509Attribute);
    return rc != QMK_OK ? rc : PKCS10CertRequest::AddAttribute(attribute);
}

uint32_t UACertRequest::GetKeyIDAttribute(IQmkInterface** out) {
    RequestAttributes view(*this);
    return typed_attributes::TypedValue(view, QMK_ATTR_KEY_ID, false,
                                        reinterpret_cast<void**>(out));
}

uint32_t UACertRequest::SetKeyIDAttribute(IQmkInterface* value) {
    RequestAttributes view(*this);
    return typed_attributes::SetTypedValue(view, QMK_ATTR_KEY_ID, value);
}

uint32_t UACertRequest::RemoveKeyIDAttribute() {
    RequestAttributes view(*this);
    return typed_attributes::RemoveTyped(view, QMK_ATTR_KEY_ID);
}

uint32_t UACertRequest::GetAttr1102(IQmkInterface** out) {
    RequestAttributes view(*this);
    return typed_attributes::TypedValue(view, kAttributeCode1102, false,
                                        reinterpret_cast<void**>(out));
}

uint32_t UACertRequest::SetAttr1102(IQmkInterface* value) {
    RequestAttributes view(*this);
    return typed_attributes::SetTypedValue(view, kAttributeCode1102, value);
}

uint32_t UACertRequest::RemoveAttr1102() {
    RequestAttributes view(*this);
    return typed_attributes::RemoveTyped(view, kAttributeCode1102);
}

uint32_t UACertRequest::GetAttr1101(IQmkInterface** out) {
    RequestAttributes view(*this);
    return typed_attributes::TypedValue(view, kAttributeCode1101, false,
                                        reinterpret_cast<void**>(out));
}

uint32_t UACertRequest::SetAttr1101(IQmkInterface* value) {
    RequestAttributes view(*this);
    return typed_attributes::SetTypedValue(view, kAttributeCode1101, value);
}

uint32_t UACertRequest::RemoveAttr1101() {
    RequestAttributes view(*this);
    return typed_attributes::RemoveTyped(view, kAttributeCode1101);
}

uint32_t UACertRequest::GetIssuerAndSerialAttribute(IQmkInterface** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    RequestAttributes view(*this);
    Ref<IUAAttribute> attribute;
    uint32_t rc = typed_attributes::SingleAttribute(view, QMK_ATTR_ISSUER_AND_SERIAL, false,
                                                    attribute.Out());
    if (rc != QMK_OK) return rc;
    // The type OID leads back to another row; the value class is the one of
    // this code's own row.
    Ref<IASN1Type> value;
    int32_t iid = 0;
    // Creates an empty value object and also tells the interface under which it is to be returned
    // at the end.
    rc = AttributeRegistry().CreateValueByCode(QMK_ATTR_ISSUER_AND_SERIAL, value.Out(), &iid);
    Ref<IX509Attribute> x509;
    if (rc == QMK_OK) rc = x509.Query(attribute.Get(), QMK_IID_IX509Attribute);
    // Decodes the attribute's first value, index 0, into the object just made. Each step runs only
    // if the one before succeeded, and *out stays null on any failure.
    if (rc == QMK_OK) rc = x509->DecodeValueInto(0, value.Get());
    return rc != QMK_OK ? rc : value->QueryInterface(iid, reinterpret_cast<void**>(out));
}

// ---- extensions -------------------------------------------------------------

uint32_t UACertRequest::HasExtensionRequest(int32_t* has) {
    if (has == nullptr) return QMK_E_INVALIDARG;
    int32_t count = 0;
    uint32_t rc = CountAttributesByCode(QMK_ATTR_EXTENSION_REQUEST, &count);
    if (rc != QMK_OK) return rc;
    // The count doubles as the answer: 0 gives 0 and 1 gives 1. Two or more is an encoding error,
    // and *has is then not written.
    if (count > 1) return QMK_E_ENCODING;
    *has = count;
    return QMK_OK;
}

uint32_t UACertRequest::GetExtensionRequestAttribute(IQmkInterface** out) {
    RequestAttributes view(*this);
    return typed_attributes::TypedValue(view, QMK_ATTR_EXTENSION_REQUEST, false,
                                        reinterpret_cast<void**>(out));
}

// Also the write-back step of the typed extension setters and removers, which change a decoded
// list and store it here.
uint32_t UACertRequest::SetExtensionRequestAttribute(IQmkInterface* list) {
    RequestAttributes view(*this);
    return typed_attributes::SetTypedValue(view, QMK_ATTR_EXTENSION_REQUEST, list);
}

// Drops all requested extensions at once, since they are kept nowhere else.
uint32_t UACertRequest::RemoveExtensionRequestAttribute() {
    RequestAttributes view(*this);
    return typed_attributes::RemoveTyped(view, QMK_ATTR_EXTENSION_REQUEST);
}

uint32_t UACertRequest::RequestedList(Ref<IUAExtensionRequestEx>* list) {
    Ref<IQmkInterface> read;
    uint32_t rc = GetExtensionRequestAttribute(read.Out());
    // Only absence leads to a new empty list. Any other error, such as a value that does not
    // decode, is returned; otherwise a setter would overwrite the existing list with one holding
    // only its own extension.
    if (rc == QMK_E_ABSENT)
        rc = read.Create(asn1::FactoryOf<UAExtensionRequest>(), QMK_IID_IUAExtensionRequest);
    return rc != QMK_OK ? rc : list->Query(read.Get(), QMK_IID_IUAExtensionRequestEx);
}

uint32_t UACertRequest::GetExtensionRequest(IQmkInterface** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IQmkInterface> list;
    // Unlike RequestedList, an absent attribute is reported as an error here and not turned into
    // an empty list.
    uint32_t rc = GetExtensionRequestAttribute(list.Out());
    Ref<IASN1Type> type;
    if (rc == QMK_OK) rc = type.Query(list.Get(), QMK_IID_IASN1Type);
    // The list is an object decoded for this call, so the new tag does not reach the attribute
    // stored in the request.
    if (rc == QMK_OK) rc = type->SetTag(kExtensionsTag);
    if (rc != QMK_OK) return rc;
    *out = type.Detach();
    return QMK_OK;
}

// ---- DKE, text forms, external signing --------------------------------------

uint32_t UACertRequest::GetDKE(int32_t* verifiedWithBuiltInSBox, uint8_t* sbox) {
    if (verifiedWithBuiltInSBox == nullptr || sbox == nullptr) return QMK_E_INVALIDARG;
    *verifiedWithBuiltInSBox = verifiedWithBuiltInSBox_;
    // Copies the full QMK_GOST_SBOX_BYTES, which the caller's buffer must be able to hold; no
    // length is passed.
    std::memcpy(sbox, sbox_, sizeof sbox_);
    return QMK_OK;
}

uint32_t UACertRequest::GetBase64(ByteBuffer* out) {
    // A null label asks for bare Base64, while GetPEM passes the label to be written around it.
    return EncodeAsText(*Value(), nullptr, out);
}

uint32_t UACertRequest::GetPEM(ByteBuffer* out) {
    return EncodeAsText(*Value(), kCertRequestPemLabel, out);
}

uint32_t UACertRequest::HashToBeSigned(const char* signatureOID, const uint8_t* sbox,
                                       uint8_t* hash) {
    if (signatureOID == nullptr || sbox == nullptr || hash == nullptr) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    // Checked before the signature algorithm is replaced, so a missing provider leaves the request
    // unchanged.
    if (provider == nullptr) return QMK_E_ABSENT;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = MakeAlgorithm(signatureOID, false, &algorithm);
    // The algorithm is stored before hashing and remains even if the hash then fails. The request
    // information must not change between this call and SetSignatureValue, or the signature will
    // not match it.
    if (rc == QMK_OK) rc = SetSignatureAlgorithm(algorithm.Get());
    if (rc != QMK_OK) return rc;
    RequestFields fields(*this);
    return SignEngine::HashNational(fields, provider, sbox, hash);
}

uint32_t UACertRequest::SetSignatureValue(int32_t byteLength, const uint8_t* signature) {
    // A length beyond the 152-byte signature buffer is refused before any
    // byte is read.
    if (byteLength < 0 || static_cast<uint32_t>(byteLength) > QMK_DSTU_SIGNATURE_BYTES)
        return QMK_E_INVALIDARG;
    // Null is accepted only for length 0, which stores a signature of 0 bits.
    if (signature == nullptr && byteLength != 0) return QMK_E_INVALIDARG;
    // The length is passed on in bits: 64 bytes become 512. The limit above keeps the product at
    // 1216 or less, so it cannot overflow.
    return SetSignature(signature, 8 * byteLength, 1);
}

}  // namespace qmk::national
