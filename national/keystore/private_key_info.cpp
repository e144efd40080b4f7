/*
 * Reads and writes a PKCS #8 private-key container that can hold a DSTU 4145, RSA or ECDSA key as
 * its main key, with further keys stored beside it as typed attributes. The algorithm identifier
 * of the main key decides where a key is read from or written to: RSA and ECDSA keys go to an
 * attribute when a main key of another kind is present, while a DSTU key takes the main place and
 * moves an RSA or EC key aside first. Typed attributes pass through ListView, which adapts the
 * container to the shared helpers. DSTU and ECDH parameters and cached keys leave the container
 * only after its provider context has been passed to them. Cached keys, cached data, the
 * certificate store and the user pointer are run-time members, apart from the main key and the
 * attribute list.
 */
#include "national/keystore/private_key_info.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "asn1/octet_string.h"
#include "frame/buffers.h"
#include "frame/ref.h"
#include "frame/root.h"
#include "frame/wipe.h"
#include "national/certs/attribute.h"
#include "national/certs/sign_engine.h"
#include "national/certs/typed_attributes.h"
#include "national/cms/signed_data.h"
#include "national/params/ctx_guard.h"
#include "national/params/dstu4145_params.h"
#include "national/params/ec_parameters.h"
#include "national/params/ec_private_key.h"
#include "national/params/private_key.h"
#include "national/params/rsa_keys.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

// Room for every OID text the container compares against.
constexpr int32_t kOidTextBytes = 64;

// Accepts three identifiers, though SetDSTUPrivateKey writes only the first two. A container read
// with the third, kDSTUSignPolynomialLong, also goes through the byte-order test in GetDSTUParams.
bool IsDSTUKeyOID(const char* oid) {
    return std::strcmp(oid, kDSTUSignPolynomial) == 0 || std::strcmp(oid, kDSTUSignNormal) == 0 ||
           std::strcmp(oid, kDSTUSignPolynomialLong) == 0;
}

// The two identifiers under which the key octets hold an RSA key.
bool IsRSAMainKeyOID(const char* oid) {
    return std::strcmp(oid, kOidRsaPrivateKeyAttr) == 0 || std::strcmp(oid, kOidRsaEncryption) == 0;
}

// Has the signature that MainKeyIs takes as its kind argument, as IsRSAMainKeyOID does.
bool IsECDSAKeyOID(const char* oid) {
    return std::strcmp(oid, kOidEcPublicKey) == 0;
}

// Wider than IsRSAMainKeyOID: the RSA signature identifiers count here too. This test serves the
// reports of key kinds, while the narrower one decides whether the key octets are decoded as an
// RSA key.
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

// Rounds up to whole bytes: 163 bits give 170 / 8 = 21, 256 give 263 / 8 = 32, and 0 gives 0. The
// argument must not be negative, since the cast would turn a sum below zero into a huge length.
uint32_t ByteLength(int32_t bits) {
    return static_cast<uint32_t>(bits + 7) / 8;
}

// Key octets read from the container, wiped when they go.
struct KeyOctets {
    // Size this once, while it is empty. Growing a vector that already holds key bytes would
    // release the old storage without the wipe, which reaches only the final buffer.
    std::vector<uint8_t> bytes;
    ~KeyOctets() {
        if (!bytes.empty()) SecureWipe(bytes.data(), bytes.size());
    }
};

// The privateKey octets of `info` into `octets`.
uint32_t ReadKeyOctets(structures::PKCS8PrivateKeyInfo& info, KeyOctets* octets) {
    // The first call passes no buffer and yields the length, the second fills the vector. An empty
    // key is a success with an empty vector; the second call is left out then, because data() of
    // an empty vector may be null and would make it a length query again.
    uint32_t length = 0;
    uint32_t rc = info.GetPrivateKey(nullptr, &length);
    if (rc != QMK_OK) return rc;
    octets->bytes.resize(length);
    return length == 0 ? QMK_OK : info.GetPrivateKey(octets->bytes.data(), &length);
}

// An RSA private-key block on the stack, wiped when it ends.
struct RSABlock {
    uint8_t bytes[sizeof(RSAPrivateKeyBlock)] = {};
    ~RSABlock() { SecureWipe(bytes, sizeof bytes); }
};

}  // namespace

// The container's attribute list as the shared typed patterns see it.
class UAPrivateKeyInfo::ListView final : public AttributeListView {
public:
    // Keeps a plain reference, so a view must not outlive its container. The methods below build
    // one on the stack for a single call.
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
        // The list yields IX509Attribute, while the typed helpers need IUAAttribute. The first
        // reference is dropped on return, and the caller owns the one that QueryInterface gives.
        Ref<IX509Attribute> element;
        uint32_t rc = info_.GetAttribute(index, element.Out());
        return rc != QMK_OK
                   ? rc
                   : element->QueryInterface(QMK_IID_IUAAttribute, reinterpret_cast<void**>(out));
    }
    uint32_t Add(IQmkInterface* attribute) override { return info_.AddAttribute(attribute); }
    uint32_t Remove(int32_t index) override { return info_.RemoveAttribute(index); }

private:
    UAPrivateKeyInfo& info_;
};

UAPrivateKeyInfo::UAPrivateKeyInfo() {
    // Must be in place before attributes are read: ListView::AttributeAt asks the list's elements
    // for IUAAttribute, which UAAttribute objects can answer.
    SetAttributeFactory(asn1::FactoryOf<UAAttribute>());
}

uint32_t UAPrivateKeyInfo::QueryInterface(int32_t iid, void** out) {
    // The context holder is answered here, ahead of the base class. A null out falls through, so
    // the base class decides the error code for it.
    if (out != nullptr && iid == QMK_IID_IUACSPCtxHolder) return GiveHolder(out);
    return BufferedBeside::QueryInterface(iid, out);
}

// Text of the main key's algorithm identifier, on which the choices between main key and attribute
// rest. The length that comes back is dropped, so callers rely on the terminated text and pass a
// zero-filled buffer of kOidTextBytes.
uint32_t UAPrivateKeyInfo::MainKeyOID(char* oid, int32_t size) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetPrivateKeyAlgorithm(algorithm.Out());
    if (rc != QMK_OK) return rc;
    int32_t length = size;
    return algorithm->GetAlgorithmOID(oid, &length);
}

// Reports a main DSTU or RSA key, and an RSA key stored beside a DSTU one. An ECDSA main key is no
// error here but leaves both results zero; GetKeyKindMask is the call that reports it.
uint32_t UAPrivateKeyInfo::GetKeyKinds(int32_t* dstu, int32_t* rsa) {
    if (dstu == nullptr || rsa == nullptr) return QMK_E_INVALIDARG;
    *dstu = 0;
    *rsa = 0;
    char oid[kOidTextBytes] = {};
    uint32_t rc = MainKeyOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (IsDSTUKeyOID(oid)) {
        *dstu = QMK_KIND_DSTU4145;
        // A failed count is taken as no RSA key, so it does not spoil the DSTU answer. With a DSTU
        // main key and one RSA attribute both outputs are set.
        int32_t count = 0;
        if (CountAttributes(kOidRsaPrivateKeyAttr, &count) == QMK_OK && count > 0) {
            *rsa = QMK_KIND_RSA;
        }
    } else if (IsRSAKeyOID(oid)) {
        *rsa = QMK_KIND_RSA;
    }
    return QMK_OK;
}

// Gives the curve parameters from the main key's algorithm, with this container's provider context
// passed on to them. The result is stored in *out only after the last step succeeds; on an error
// *out stays null and the reference held here is released.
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
    // Only the long identifier is open to the reversed form, and only a provider can tell the two
    // forms apart. Without one the parameters go out as they were written.
    if (std::strcmp(oid, kDSTUSignPolynomialLong) == 0 && provider != nullptr) {
        // Curve fields written byte-reversed: keep them reversed only when
        // the provider refuses them as written and accepts them reversed.
        CurveRecords records;
        rc = params->GetCurve(&records.curve, &records.point, records.sbox);
        if (rc != QMK_OK) return rc;
        if (provider->CheckParams(&records.curve, &records.point) != QMK_OK) {
            // Only the bytes that the field degree occupies are turned, so bytes beyond them stay
            // in place. For m = 163 that is 21 bytes, indexes 0 to 20, before the cap at
            // QMK_DSTU_PRIVATE_KEY_BYTES.
            const uint32_t n =
                std::min<uint32_t>(ByteLength(records.curve.m), QMK_DSTU_PRIVATE_KEY_BYTES);
            std::reverse(records.curve.b, records.curve.b + n);
            std::reverse(records.point.bp, records.point.bp + n);
            // The reversal so far touched only the local records. If the provider refuses this
            // form too, params keep the fields as written and the call still goes on.
            if (provider->CheckParams(&records.curve, &records.point) == QMK_OK) {
                rc = params->SetCurve(&records.curve, &records.point, records.sbox);
                if (rc != QMK_OK) return rc;
            }
        }
    }
    rc = HandContextTo(params.Get());
    if (rc == QMK_OK) *out = params.Detach();
    return rc;
}

// Passes the provider context of this container to another object through a guard that lives for
// this one call. PassContextTo reports success as nonzero, so its zero becomes QMK_E_PROVIDER.
uint32_t UAPrivateKeyInfo::HandContextTo(IQmkInterface* object) {
    UACSPCtxGuard guard(frame::NationalProvider(), static_cast<IUAPrivateKeyInfo*>(this), true,
                        false);
    return guard.PassContextTo(object) != 0 ? QMK_OK : QMK_E_PROVIDER;
}

// Reads the main key as DSTU, whether its octets are stored raw, as an INTEGER or as an OCTET
// STRING. The key buffer must have room for QMK_DSTU_PRIVATE_KEY_BYTES, since it is filled to that
// size whatever the key's length. The outputs are written only once no step can fail any more,
// apart from *params, which is cleared first.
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
    const int32_t n =
        provider != nullptr && provider->CheckParams(&records.curve, &records.point) == QMK_OK
            ? records.point.L
            : records.curve.m;
    // Bytes that a raw or OCTET STRING key may take on this curve: an L of 163 gives 21. The cap
    // keeps the bound within the caller's buffer.
    const uint32_t bound = std::min<uint32_t>(ByteLength(n), QMK_DSTU_PRIVATE_KEY_BYTES);

    KeyOctets raw;
    rc = ReadKeyOctets(*this, &raw);
    if (rc != QMK_OK) return rc;
    const uint32_t length = static_cast<uint32_t>(raw.bytes.size());

    enum class Form { kRaw, kInteger, kOctets } form = Form::kRaw;
    KeyOctets chosen;
    uint32_t size = 0;
    // A preferred raw reading wins if it fits the bound. Otherwise the INTEGER form is tried, then
    // the OCTET STRING form, which must fit the bound as well. If none of them matches, form keeps
    // its first value and the octets are taken raw. The query that picks a form also leaves its
    // length in size.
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
        // The INTEGER form has its bytes in the opposite order to the other two, so they are
        // turned round: 01 02 03 becomes 03 02 01. The zero padding added below then follows the
        // turned bytes.
        if (form == Form::kInteger) std::reverse(chosen.bytes.begin(), chosen.bytes.end());
    }
    // The INTEGER form and the raw fallback were not held to the bound, so this test is what keeps
    // the copy below inside the key buffer.
    if (chosen.bytes.size() > QMK_DSTU_PRIVATE_KEY_BYTES) return QMK_E_SIZE;

    // Clearing the whole buffer first gives a short key a zero tail. The bit count written next is
    // in whole bytes: 21 bytes are reported as 168 bits, and an empty key as 0.
    std::memset(key, 0, QMK_DSTU_PRIVATE_KEY_BYTES);
    if (!chosen.bytes.empty()) std::memcpy(key, chosen.bytes.data(), chosen.bytes.size());
    *bits = static_cast<int32_t>(8 * chosen.bytes.size());
    *params = held.Detach();
    return QMK_OK;
}

// Makes the DSTU key the main key. An RSA or EC main key is first saved as an attribute, because
// the algorithm and the octets are overwritten at the end; an earlier DSTU main key is replaced
// without being saved.
uint32_t UAPrivateKeyInfo::SetDSTUPrivateKey(const uint8_t* key, int32_t bits,
                                             IUADSTU4145Params* params) {
    if (key == nullptr || params == nullptr) return QMK_E_INVALIDARG;
    if (bits < 1 || bits > QMK_DSTU_PRIVATE_KEY_MAX_BITS) return QMK_E_INVALIDARG;
    // The result of the next call is ignored on purpose: a container without a readable algorithm
    // leaves the text empty, neither move below applies, and the new key simply becomes the first
    // one.
    char oid[kOidTextBytes] = {};
    (void)MainKeyOID(oid, sizeof oid);
    int32_t polynomial = 0;
    uint32_t rc = params->IsPolynomialBasis(&polynomial);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(oid, kOidEcPublicKey) == 0) {
        rc = MoveECMainKeyAside();
        if (rc != QMK_OK) return rc;
    }
    if (IsRSAMainKeyOID(oid)) {
        // The RSA main key moves into its attribute.
        RSABlock moved;
        int32_t rsaBits = 0;
        int32_t info[2] = {};
        // The info numbers matter only under kOidRsaPrivateKeyAttr, the identifier that
        // SetRSAMainKey writes when it is given them, so they are carried over just for that one.
        // A key that reports zero bits is passed on as a null block.
        rc = GetRSAMainKey(moved.bytes, &rsaBits, info);
        if (rc != QMK_OK) return rc;
        rc = SetRSAKeyAttribute(rsaBits != 0 ? moved.bytes : nullptr,
                                std::strcmp(oid, kOidRsaPrivateKeyAttr) == 0 ? info : nullptr);
        if (rc != QMK_OK) return rc;
    }
    // The new algorithm is complete before the container's own is replaced, so a failure up to
    // that point leaves the main key as it was, though a copy of it may already stand in an
    // attribute.
    Ref<structures::X509Algorithm> algorithm;
    rc = structures::MakeObject(&algorithm);
    if (rc == QMK_OK)
        rc = algorithm->SetAlgorithmOID(polynomial == 1 ? kDSTUSignPolynomial : kDSTUSignNormal);
    if (rc == QMK_OK) rc = algorithm->SetParameters(params);
    if (rc != QMK_OK) return rc;

    // The key's octets pass through a local copy that is wiped.
    uint8_t octets[QMK_DSTU_PRIVATE_KEY_BYTES];
    // Copies whole bytes without masking the last one: 163 bits take 21 bytes, or 168 bits, and
    // the 5 spare bits are stored as given. Read back in raw form, such a key therefore reports
    // 168 bits. The range check on bits above is what limits the copy.
    const uint32_t length = ByteLength(bits);
    std::memcpy(octets, key, length);
    rc = SetPrivateKeyAlgorithm(static_cast<IX509Algorithm*>(algorithm.Get()));
    if (rc == QMK_OK) rc = SetPrivateKey(octets, length);
    // No return may be put between the copy and this line, or the key would stay on the stack.
    SecureWipe(octets, sizeof octets);
    return rc;
}

// Decodes the main octets as an EC key without looking at the algorithm identifier, so callers
// test that first. If decoding fails, *out already holds the new object; judge by the return code,
// not by the reference.
uint32_t UAPrivateKeyInfo::DecodeMainECKey(Ref<UAECPrivateKey>* out) {
    KeyOctets octets;
    uint32_t rc = ReadKeyOctets(*this, &octets);
    if (rc == QMK_OK) rc = structures::MakeObject(out);
    if (rc != QMK_OK) return rc;
    ByteBuffer in{static_cast<uint32_t>(octets.bytes.size()), octets.bytes.data()};
    return structures::DecodeFromBuffer(*(*out)->Value(), &in);
}

// The curve of an EC main key is taken from the algorithm's parameters, not from the key octets.
// EC keys kept as attributes carry their own.
uint32_t UAPrivateKeyInfo::MainECParameters(IUAECParametersEx** out) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetPrivateKeyAlgorithm(algorithm.Out());
    return rc != QMK_OK ? rc
                        : algorithm->GetParametersAs(asn1::FactoryOf<UAECParametersEx>(), 0,
                                                     QMK_IID_IUAECParametersEx,
                                                     reinterpret_cast<void**>(out));
}

// Stores the EC main key as an attribute and changes nothing in the main place, so the caller can
// still fail or overwrite it afterwards. A curve that the key already holds is kept, and the
// algorithm's parameters are then not read.
uint32_t UAPrivateKeyInfo::MoveECMainKeyAside() {
    Ref<UAECPrivateKey> key;
    uint32_t rc = DecodeMainECKey(&key);
    // The curve goes with the key: the algorithm's parameters enter a key
    // that holds none, so the attribute's key can be used on its own.
    int32_t hasParameters = 0;
    if (rc == QMK_OK) rc = key->HasParameters(&hasParameters);
    if (rc == QMK_OK && hasParameters == 0) {
        Ref<IUAECParametersEx> curve;
        rc = MainECParameters(curve.Out());
        if (rc == QMK_OK) rc = key->SetParameters(curve.Get());
    }
    return rc != QMK_OK
               ? rc
               : SetTyped(QMK_ATTR_EC_PRIVATE_KEY, static_cast<IASN1TypeEx*>(key->Value()));
}

// An RSA main key comes before an RSA attribute. With a main key of another kind, or with an empty
// identifier, the attribute is read and its error is the result if there is none.
uint32_t UAPrivateKeyInfo::GetRSAPrivateKey(uint8_t* block, int32_t* bits, int32_t* info) {
    char oid[kOidTextBytes] = {};
    uint32_t rc = MainKeyOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (IsRSAMainKeyOID(oid)) return GetRSAMainKey(block, bits, info);
    return GetRSAKeyAttribute(block, bits, info);
}

uint32_t UAPrivateKeyInfo::SetRSAPrivateKey(const uint8_t* block, const int32_t* info) {
    // The key size is bounded before anything is read or changed.
    if (info != nullptr && (info[0] < 1 || info[0] > QMK_RSA_PRIVATE_KEY_MAX_BITS))
        return QMK_E_INVALIDARG;
    // The attribute is chosen only when there is a main key and it is not RSA. An empty container
    // and one with an RSA main key both take the new key in the main place, while a DSTU or ECDSA
    // main key stays where it is.
    return MainKeyKnown() && !MainKeyIs(IsRSAMainKeyOID) ? SetRSAKeyAttribute(block, info)
                                                         : SetRSAMainKey(block, info);
}

// A successful read with empty text still means that there is no main key.
bool UAPrivateKeyInfo::MainKeyKnown() {
    char oid[kOidTextBytes] = {};
    return MainKeyOID(oid, sizeof oid) == QMK_OK && oid[0] != '\0';
}

// Also false when the identifier cannot be read. Its negation alone would thus hold for an empty
// container, which is why the setters test MainKeyKnown first.
bool UAPrivateKeyInfo::MainKeyIs(bool (*kind)(const char*)) {
    char oid[kOidTextBytes] = {};
    return MainKeyOID(oid, sizeof oid) == QMK_OK && kind(oid);
}

// --- Typed attributes ---------------------------------------------------------------

uint32_t UAPrivateKeyInfo::GetTyped(int32_t code, void** out) {
    ListView view(*this);
    return typed_attributes::TypedValue(view, code, false, out);
}

uint32_t UAPrivateKeyInfo::SetTyped(int32_t code, IQmkInterface* value) {
    ListView view(*this);
    return typed_attributes::SetTypedValue(view, code, value);
}

uint32_t UAPrivateKeyInfo::RemoveTyped(int32_t code) {
    ListView view(*this);
    return typed_attributes::RemoveTyped(view, code);
}

// An error while looking counts as absent, so GetKeyKindMask leaves that kind out instead of
// failing.
bool UAPrivateKeyInfo::HasTyped(int32_t code) {
    ListView view(*this);
    int32_t present = 0;
    return typed_attributes::HasTyped(view, code, &present) == QMK_OK && present != 0;
}

// Four key identifiers are held under separate codes, and the method numbers do not match the code
// suffixes: 2 stands for QMK_ATTR_KEY_ID_5, 3 for QMK_ATTR_KEY_ID_7 and 4 for QMK_ATTR_KEY_ID_8.
uint32_t UAPrivateKeyInfo::GetKeyIDAttribute(void** out) {
    return GetTyped(QMK_ATTR_KEY_ID, out);
}
uint32_t UAPrivateKeyInfo::SetKeyIDAttribute(IQmkInterface* value) {
    return SetTyped(QMK_ATTR_KEY_ID, value);
}
uint32_t UAPrivateKeyInfo::RemoveKeyIDAttribute() {
    return RemoveTyped(QMK_ATTR_KEY_ID);
}

uint32_t UAPrivateKeyInfo::GetKeyIDAttribute2(void** out) {
    return GetTyped(QMK_ATTR_KEY_ID_5, out);
}
uint32_t UAPrivateKeyInfo::SetKeyIDAttribute2(IQmkInterface* value) {
    return SetTyped(QMK_ATTR_KEY_ID_5, value);
}
uint32_t UAPrivateKeyInfo::RemoveKeyIDAttribute2() {
    return RemoveTyped(QMK_ATTR_KEY_ID_5);
}

uint32_t UAPrivateKeyInfo::GetKeyIDAttribute3(void** out) {
    return GetTyped(QMK_ATTR_KEY_ID_7, out);
}
uint32_t UAPrivateKeyInfo::SetKeyIDAttribute3(IQmkInterface* value) {
    return SetTyped(QMK_ATTR_KEY_ID_7, value);
}
uint32_t UAPrivateKeyInfo::RemoveKeyIDAttribute3() {
    return RemoveTyped(QMK_ATTR_KEY_ID_7);
}

uint32_t UAPrivateKeyInfo::GetKeyIDAttribute4(void** out) {
    return GetTyped(QMK_ATTR_KEY_ID_8, out);
}
uint32_t UAPrivateKeyInfo::SetKeyIDAttribute4(IQmkInterface* value) {
    return SetTyped(QMK_ATTR_KEY_ID_8, value);
}
uint32_t UAPrivateKeyInfo::RemoveKeyIDAttribute4() {
    return RemoveTyped(QMK_ATTR_KEY_ID_8);
}

uint32_t UAPrivateKeyInfo::GetPRNGParams(void** out) {
    return GetTyped(QMK_ATTR_PRNG_PARAMS, out);
}
uint32_t UAPrivateKeyInfo::SetPRNGParams(IQmkInterface* value) {
    return SetTyped(QMK_ATTR_PRNG_PARAMS, value);
}
uint32_t UAPrivateKeyInfo::RemovePRNGParams() {
    return RemoveTyped(QMK_ATTR_PRNG_PARAMS);
}

uint32_t UAPrivateKeyInfo::GetECDHParams(void** out) {
    uint32_t rc = GetTyped(QMK_ATTR_ECDH_PARAMS, out);
    if (rc != QMK_OK) return rc;
    // The parameters carry the container's provider key context.
    Ref<IQmkInterface> params(static_cast<IQmkInterface*>(*out));
    *out = nullptr;
    // The reference has already moved from *out into params. If the context cannot be passed on,
    // the object is released and the caller sees null, not parameters that lack the context.
    rc = HandContextTo(params.Get());
    if (rc == QMK_OK) *out = params.Detach();
    return rc;
}
uint32_t UAPrivateKeyInfo::SetECDHParams(IQmkInterface* value) {
    return SetTyped(QMK_ATTR_ECDH_PARAMS, value);
}
uint32_t UAPrivateKeyInfo::RemoveECDHParams() {
    return RemoveTyped(QMK_ATTR_ECDH_PARAMS);
}

// Reads the DSTU key stored as an attribute, which is separate from the main key that
// GetDSTUPrivateKey returns. No curve comes with it.
uint32_t UAPrivateKeyInfo::GetDSTUKeyAttribute(uint8_t* key, int32_t* bits) {
    if (key == nullptr || bits == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAPrivateKey> value;
    uint32_t rc = GetTyped(QMK_ATTR_PRIVATE_KEY, value.Out());
    return rc != QMK_OK ? rc : value->GetKey(key, bits);
}

// Takes the same bit range as SetDSTUPrivateKey but writes just the attribute: the main key and
// its algorithm stay as they are, whatever their kind.
uint32_t UAPrivateKeyInfo::SetDSTUKeyAttribute(const uint8_t* key, int32_t bits) {
    if (key == nullptr || bits < 1 || bits > QMK_DSTU_PRIVATE_KEY_MAX_BITS) return QMK_E_INVALIDARG;
    Ref<UAPrivateKey> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetKey(key, bits);
    return rc != QMK_OK ? rc
                        : SetTyped(QMK_ATTR_PRIVATE_KEY, static_cast<IASN1TypeEx*>(value->Value()));
}

uint32_t UAPrivateKeyInfo::RemoveDSTUKeyAttribute() {
    return RemoveTyped(QMK_ATTR_PRIVATE_KEY);
}

uint32_t UAPrivateKeyInfo::GetKeyBlockAttribute(uint8_t* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1OctetString> octets;
    uint32_t rc = GetTyped(QMK_ATTR_OCTETS_20, octets.Out());
    uint32_t length = 0;
    if (rc == QMK_OK) rc = octets->GetValue(nullptr, &length);
    if (rc != QMK_OK) return rc;
    // The caller's buffer has a fixed size and no length is passed with it, so a value of another
    // length is refused before anything is copied.
    if (length != QMK_KEY_BLOCK_BYTES) return QMK_E_HEADER;
    return octets->GetValue(value, &length);
}

uint32_t UAPrivateKeyInfo::SetKeyBlockAttribute(const uint8_t* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1OctetString> octets;
    uint32_t rc = structures::MakeObject(&octets);
    // Reads exactly QMK_KEY_BLOCK_BYTES from value, the one length that GetKeyBlockAttribute
    // accepts.
    if (rc == QMK_OK) rc = octets->SetValue(value, QMK_KEY_BLOCK_BYTES);
    return rc != QMK_OK ? rc
                        : SetTyped(QMK_ATTR_OCTETS_20, static_cast<IASN1TypeEx*>(octets.Get()));
}

uint32_t UAPrivateKeyInfo::RemoveKeyBlockAttribute() {
    return RemoveTyped(QMK_ATTR_OCTETS_20);
}

// --- The attribute list -------------------------------------------------------------

uint32_t UAPrivateKeyInfo::GetAttributeCount(int32_t* count) {
    // This and the other forwarding list calls name the base class outright; an unqualified call
    // would come straight back to the same method without end.
    return PKCS8PrivateKeyInfo::GetAttributeCount(count);
}

uint32_t UAPrivateKeyInfo::GetAttribute(int32_t index, IUAAttribute** out) {
    ListView view(*this);
    return view.AttributeAt(index, out);
}

uint32_t UAPrivateKeyInfo::GetAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) {
    ListView view(*this);
    return typed_attributes::AttributeOfCode(view, code, n, out);
}

uint32_t UAPrivateKeyInfo::GetAttributeByType(const char* oid, int32_t n, IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    // Here n counts only attributes of this type, while GetAttribute takes a position in the whole
    // list, so the one has to be turned into the other.
    int32_t index = 0;
    uint32_t rc = FindAttribute(oid, n, &index);
    return rc != QMK_OK ? rc : GetAttribute(index, out);
}

uint32_t UAPrivateKeyInfo::CountAttributesOfCode(int32_t code, int32_t* count) {
    ListView view(*this);
    return typed_attributes::CountOfCode(view, code, count);
}

uint32_t UAPrivateKeyInfo::CountAttributesOfType(const char* oid, int32_t* count) {
    return CountAttributes(oid, count);
}

uint32_t UAPrivateKeyInfo::FindAttributeByCode(int32_t code, int32_t n, int32_t* index) {
    ListView view(*this);
    return typed_attributes::FindOfCode(view, code, n, index);
}

uint32_t UAPrivateKeyInfo::FindAttribute(const char* oid, int32_t n, int32_t* index) {
    return PKCS8PrivateKeyInfo::FindAttribute(oid, n, index);
}

uint32_t UAPrivateKeyInfo::AddAttribute(IQmkInterface* attribute) {
    return PKCS8PrivateKeyInfo::AddAttribute(attribute);
}

uint32_t UAPrivateKeyInfo::RemoveAttribute(int32_t index) {
    return PKCS8PrivateKeyInfo::RemoveAttribute(index);
}

uint32_t UAPrivateKeyInfo::RemoveAllAttributes() {
    return PKCS8PrivateKeyInfo::RemoveAllAttributes();
}

// --- Run-time state -----------------------------------------------------------------

uint32_t UAPrivateKeyInfo::GetUserData(void** out) {
    // The pointer comes back just as SetUserData stored it. Neither call copies or frees what it
    // points to, so its lifetime is the caller's concern.
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = userData_;
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::SetUserData(void* value) {
    userData_ = value;
    return QMK_OK;
}

// Nonzero makes GetDSTUPrivateKey try the raw octets first. They must still fit the curve's bound,
// or the other forms are tried as usual.
uint32_t UAPrivateKeyInfo::SetKeyFormat(int32_t preferRaw) {
    preferRawKey_ = preferRaw;
    return QMK_OK;
}

// Finds the entry numbered n, from zero, among those of one kind; kind 0 takes in every entry.
// With kinds DSTU, RSA, DSTU, asking for DSTU and n = 1 gives index 2, and asking for kind 0 and n
// = 1 gives index 1. The pointer is into the vector and is good only until the list changes.
UAPrivateKeyInfo::CachedKey* UAPrivateKeyInfo::SelectedKey(int32_t kind, int32_t n,
                                                            size_t* index) {
    if (n < 0) return nullptr;
    for (size_t i = 0; i < cachedKeys_.size(); ++i) {
        // Kinds are compared as whole masks, not bit by bit. An entry that holds both a DSTU and
        // an RSA key is found under the two bits together or under 0, not under one of them alone.
        if (kind != 0 && cachedKeys_[i].kind != kind) continue;
        if (n-- == 0) {
            if (index != nullptr) *index = i;
            return &cachedKeys_[i];
        }
    }
    return nullptr;
}

// Selects as SelectedKey does, so with the same kind the valid numbers run from 0 to count - 1.
uint32_t UAPrivateKeyInfo::CountCachedKeys(int32_t kind, int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    int32_t selected = 0;
    for (const CachedKey& entry : cachedKeys_)
        if (kind == 0 || entry.kind == kind) ++selected;
    *count = selected;
    return QMK_OK;
}

// Adds another container with an optional identifier of kCachedKeyIdBytes. The object must offer
// IUAPrivateKeyInfoEC, as its kind mask is read from it now and kept; later changes to that
// container do not alter the entry. Duplicates are not looked for.
uint32_t UAPrivateKeyInfo::AddCachedKey(IQmkInterface* key, int32_t hasId, const uint8_t* id) {
    if (key == nullptr || (hasId != 0 && id == nullptr)) return QMK_E_INVALIDARG;
    Ref<IUAPrivateKeyInfoEC> kinds;
    uint32_t rc = kinds.Query(key, QMK_IID_IUAPrivateKeyInfoEC);
    CachedKey entry;
    if (rc == QMK_OK) rc = kinds->GetKeyKindMask(&entry.kind);
    if (rc != QMK_OK) return rc;
    entry.key = Ref<IQmkInterface>::Share(key);
    entry.hasId = hasId;
    if (hasId != 0) std::memcpy(entry.id, id, kCachedKeyIdBytes);
    try {
        // If the vector cannot grow, the list stays as it was and the reference taken above is
        // released with the local entry.
        cachedKeys_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    return QMK_OK;
}

// The three outputs are optional. With a null out the call only looks up the entry and its
// identifier, and no context is passed on.
uint32_t UAPrivateKeyInfo::GetCachedKey(int32_t kind, int32_t n, IQmkInterface** out,
                                        int32_t* hasId, uint8_t* id) {
    if (out != nullptr) *out = nullptr;
    CachedKey* entry = SelectedKey(kind, n, nullptr);
    if (entry == nullptr) return QMK_E_NOELEMENT;
    if (out != nullptr) {
        // The cached key works under this container's provider key context.
        if (HandContextTo(entry->key.Get()) != QMK_OK) return QMK_E_PROVIDER;
        *out = Ref<IQmkInterface>::Share(entry->key.Get()).Detach();
    }
    if (hasId != nullptr) *hasId = entry->hasId;
    // The buffer is left untouched for an entry without an identifier, so a caller has to check
    // hasId before using id.
    if (id != nullptr && entry->hasId != 0) std::memcpy(id, entry->id, kCachedKeyIdBytes);
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::RemoveCachedKey(int32_t kind, int32_t n) {
    size_t index = 0;
    if (SelectedKey(kind, n, &index) == nullptr) return QMK_E_NOELEMENT;
    // Later entries move down by one, so a caller removing several should go from the highest
    // number to the lowest, or keep removing number 0.
    cachedKeys_.erase(cachedKeys_.begin() + static_cast<std::ptrdiff_t>(index));
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::RemoveAllCachedKeys(int32_t kind) {
    std::erase_if(cachedKeys_,
                  [kind](const CachedKey& entry) { return kind == 0 || entry.kind == kind; });
    // erase_if keeps the vector's capacity, so the storage is given up separately once nothing is
    // left. Finding no match is still a success.
    if (cachedKeys_.empty()) cachedKeys_.shrink_to_fit();
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::GetCertificateStore(IUASignedData** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    // The store is created at the first request and kept. Later calls return the same object with
    // a further reference, so changes made through one are seen through the others.
    if (!certificateStore_) {
        const uint32_t rc =
            certificateStore_.Create(asn1::FactoryOf<UASignedData>(), QMK_IID_IUASignedData);
        if (rc != QMK_OK) return rc;
    }
    *out = Ref<IUASignedData>::Share(certificateStore_.Get()).Detach();
    return QMK_OK;
}

// A linear search that gives end() when the key is absent. At most one entry can match, because
// SetCachedData replaces the data of an existing key instead of adding a second entry. Adding or
// removing entries makes the iterator invalid.
std::vector<std::unique_ptr<UAPrivateKeyInfo::CachedData>>::iterator UAPrivateKeyInfo::DataEntry(
    int32_t key) {
    return std::find_if(cachedData_.begin(), cachedData_.end(),
                        [key](const std::unique_ptr<CachedData>& entry) { return entry->key == key; });
}

// Stores a copy of the bytes under key. A null value or a zero length stores an empty entry, which
// GetCachedData still finds; only RemoveCachedData takes the entry away.
uint32_t UAPrivateKeyInfo::SetCachedData(int32_t key, const ByteBuffer* value) {
    if (value != nullptr && value->data == nullptr && value->length != 0) return QMK_E_INVALIDARG;
    // The copy is made before the list is touched, so running out of memory here leaves the
    // earlier data under this key in place.
    asn1::WipedBytes copy;
    if (value != nullptr && value->length != 0 && !copy.Assign(value->data, value->length))
        return QMK_E_OUTOFMEMORY;
    auto found = DataEntry(key);
    if (found != cachedData_.end()) {
        (*found)->data.Take(copy);
        return QMK_OK;
    }
    try {
        auto entry = std::make_unique<CachedData>();
        entry->key = key;
        entry->data.Take(copy);
        cachedData_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::GetCachedData(int32_t key, ByteBuffer* out) {
    auto found = DataEntry(key);
    if (found == cachedData_.end()) return QMK_E_NOELEMENT;
    // A null out turns the call into a test of presence. Otherwise the buffer record is
    // overwritten without freeing what it held, so the caller must not pass one it still needs.
    // Empty data comes back as length 0 with a null pointer and QMK_OK.
    if (out == nullptr) return QMK_OK;
    *out = ByteBuffer{0, nullptr};
    const asn1::WipedBytes& data = (*found)->data;
    if (data.Empty()) return QMK_OK;
    if (frame::AllocBuffer(out, data.Size()) != QMK_OK) {
        *out = ByteBuffer{0, nullptr};
        return QMK_E_OUTOFMEMORY;
    }
    std::memcpy(out->data, data.Data(), data.Size());
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::RemoveCachedData(int32_t key) {
    auto found = DataEntry(key);
    if (found == cachedData_.end()) return QMK_E_NOELEMENT;
    cachedData_.erase(found);
    return QMK_OK;
}

// --- Key kinds and ECDSA keys -------------------------------------------------------

uint32_t UAPrivateKeyInfo::GetKeyKindMask(int32_t* mask) {
    if (mask == nullptr) return QMK_E_INVALIDARG;
    *mask = 0;
    char oid[kOidTextBytes] = {};
    uint32_t rc = MainKeyOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (IsDSTUKeyOID(oid)) *mask |= QMK_KIND_DSTU4145;
    if (IsRSAKeyOID(oid) || HasTyped(QMK_ATTR_RSA_PRIVATE_KEY)) *mask |= QMK_KIND_RSA;
    if (IsECDSAKeyOID(oid) || HasTyped(QMK_ATTR_EC_PRIVATE_KEY)) *mask |= QMK_KIND_ECDSA;
    return QMK_OK;
}

uint32_t UAPrivateKeyInfo::GetECDSAPrivateKey(uint8_t* key, int32_t* bits, int32_t* hasPublicKey,
                                              uint8_t* publicKey, ECCurveRecord* curve) {
    if (key == nullptr || curve == nullptr) return QMK_E_INVALIDARG;
    char oid[kOidTextBytes] = {};
    uint32_t rc = MainKeyOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    Ref<IUAECPrivateKey> held;
    Ref<IUAECParametersEx> parameters;
    // The source of the curve differs with the place of the key: the algorithm's parameters for a
    // main key, the key's own parameters for an attribute. The two setters store it the same way.
    if (IsECDSAKeyOID(oid)) {
        Ref<UAECPrivateKey> decoded;
        rc = DecodeMainECKey(&decoded);
        if (rc == QMK_OK)
            rc = held.Query(static_cast<IUAECPrivateKey*>(decoded.Get()), QMK_IID_IUAECPrivateKey);
        if (rc == QMK_OK) rc = MainECParameters(parameters.Out());
    } else {
        rc = GetTyped(QMK_ATTR_EC_PRIVATE_KEY, held.Out());
        if (rc == QMK_OK) rc = held->GetParameters(parameters.Out());
    }
    if (rc == QMK_OK) rc = parameters->GetParams(curve);
    if (rc == QMK_OK && hasPublicKey != nullptr) {
        rc = held->HasPublicKey(hasPublicKey);
        // The public key is copied only when the caller also asks for hasPublicKey; publicKey on
        // its own has no effect.
        if (rc == QMK_OK && *hasPublicKey == 1 && publicKey != nullptr)
            rc = held->GetPublicKey(publicKey);
    }
    if (rc == QMK_OK) rc = held->GetPrivateKey(key);
    if (rc != QMK_OK || bits == nullptr) return rc;
    // The bit count is the curve's, not the length of this particular number; a key of nothing but
    // zero bytes reports 0. The buffer must hold QMK_EC_NUMBER_BYTES, as the scan reads that many.
    const bool zero = std::all_of(key, key + QMK_EC_NUMBER_BYTES, [](uint8_t b) { return b == 0; });
    *bits = zero ? 0 : curve->bits;
    return QMK_OK;
}

// Builds the key and its curve first, then stores them as SetRSAPrivateKey does: in the main place
// if that is empty or already ECDSA, else as an attribute. A null publicKey leaves the public part
// out.
uint32_t UAPrivateKeyInfo::SetECDSAPrivateKey(const uint8_t* key, const uint8_t* publicKey,
                                              const ECCurveRecord* curve) {
    if (key == nullptr || curve == nullptr) return QMK_E_INVALIDARG;
    Ref<UAECPrivateKey> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetPrivateKey(key);
    if (rc == QMK_OK && publicKey != nullptr) rc = value->SetPublicKey(publicKey);
    // A named curve only when every parameter but the seed matches one the
    // provider lists.
    Ref<UAECParametersEx> parameters;
    if (rc == QMK_OK) rc = structures::MakeObject(&parameters);
    if (rc == QMK_OK) rc = parameters->SetNamedOrSpecified(curve);
    if (rc != QMK_OK) return rc;
    // A borrowed pointer without a reference of its own: parameters has to stay alive until the
    // curve has been set on the key or the algorithm below.
    IQmkInterface* curveValue = static_cast<IASN1TypeEx*>(parameters->Value());
    if (MainKeyKnown() && !MainKeyIs(IsECDSAKeyOID)) {
        // Beside a main key of another kind: the key carries its curve.
        rc = value->SetParameters(curveValue);
        return rc != QMK_OK
                   ? rc
                   : SetTyped(QMK_ATTR_EC_PRIVATE_KEY, static_cast<IASN1TypeEx*>(value->Value()));
    }
    Ref<structures::X509Algorithm> algorithm;
    rc = structures::MakeObject(&algorithm);
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(kOidEcPublicKey);
    if (rc == QMK_OK) rc = algorithm->SetParameters(curveValue);
    asn1::WipedBytes der;
    // Encoded before the container is changed, so an encoding error leaves the old algorithm and
    // octets together.
    if (rc == QMK_OK) rc = asn1::EncodeToBytes(value->Value(), &der);
    if (rc == QMK_OK) rc = SetPrivateKeyAlgorithm(static_cast<IX509Algorithm*>(algorithm.Get()));
    return rc != QMK_OK ? rc : SetPrivateKey(der.Data(), der.Size());
}

uint32_t UAPrivateKeyInfo::GetRSAMainKey(uint8_t* block, int32_t* bits, int32_t* info) {
    KeyOctets octets;
    uint32_t rc = ReadKeyOctets(*this, &octets);
    Ref<UARSAPrivKey> key;
    if (rc == QMK_OK) rc = structures::MakeObject(&key);
    if (rc != QMK_OK) return rc;
    ByteBuffer in{static_cast<uint32_t>(octets.bytes.size()), octets.bytes.data()};
    rc = structures::DecodeFromBuffer(*key->Value(), &in);
    return rc != QMK_OK ? rc : key->GetKey(block, bits, info);
}

uint32_t UAPrivateKeyInfo::GetRSAKeyAttribute(uint8_t* block, int32_t* bits, int32_t* info) {
    Ref<IUARSAPrivKey> key;
    uint32_t rc = GetTyped(QMK_ATTR_RSA_PRIVATE_KEY, key.Out());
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
    // The presence of info picks the identifier, and SetDSTUPrivateKey later reads it back from
    // there to decide whether the info numbers go along with a moved key.
    if (rc == QMK_OK)
        rc =
            algorithm->SetAlgorithmOID(info != nullptr ? kOidRsaPrivateKeyAttr : kOidRsaEncryption);
    if (rc == QMK_OK) rc = SetPrivateKeyAlgorithm(static_cast<IX509Algorithm*>(algorithm.Get()));
    return rc != QMK_OK ? rc : SetPrivateKey(der.Data(), der.Size());
}

// The block may be null: SetDSTUPrivateKey passes none for a main key that reports zero bits.
// Unlike the main place, the attribute has no algorithm identifier to show whether info was given.
uint32_t UAPrivateKeyInfo::SetRSAKeyAttribute(const uint8_t* block, const int32_t* info) {
    Ref<UARSAPrivKey> key;
    uint32_t rc = structures::MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetKey(block, info);
    return rc != QMK_OK
               ? rc
               : SetTyped(QMK_ATTR_RSA_PRIVATE_KEY, static_cast<IASN1TypeEx*>(key->Value()));
}

}  // namespace qmk::national
