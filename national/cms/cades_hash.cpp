/*
 * Stores and reads the hash values held by reference structures, and computes such hashes from the
 * DER of an object. An OtherHash is either bare octets, which mean SHA-1, or a UAHashAlgAndValue
 * naming its algorithm; GetOtherHash and SetOtherHash translate between these forms and a kind
 * number. The getters for bytes and names ask for the size first, so that a buffer that is too
 * small is left unwritten. HashNational and HashIntl encode into a temporary buffer, pass it to
 * their provider and free it.
 */
#include "national/cms/cades_hash.h"

#include <cstring>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/sign_engine.h"
#include "national/params/algorithm_id.h"
#include "structures/oids.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/beside.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace accessors = structures::accessors;

// ---- UAHashAlgAndValue -----------------------------------------------------------

UAHashAlgAndValue::UAHashAlgAndValue()
    : Structure(2), hashAlgorithm_(asn1::FactoryOf<structures::X509Algorithm>()) {
    // The members are added in SEQUENCE order, the algorithm before the value, and their number
    // matches the 2 given to Structure.
    Member(*this, hashAlgorithm_);
    Member(*this, hashValue_);
}

uint32_t UAHashAlgAndValue::GetHashValue(uint8_t* buf, uint32_t* len) {
    return cades::GetOctetsWithin(hashValue_, buf, len);
}

uint32_t UAHashAlgAndValue::SetHashValue(const uint8_t* buf, uint32_t len) {
    if (buf == nullptr && len != 0) return QMK_E_INVALIDARG;
    return accessors::SetValue(hashValue_, buf, len);
}

uint32_t UAHashAlgAndValue::GetHashAlgorithm(void** out) {
    return accessors::GetHeld(*hashAlgorithm_, QMK_IID_IX509Algorithm, out);
}

uint32_t UAHashAlgAndValue::SetHashAlgorithm(IQmkInterface* algorithm) {
    return accessors::SetHeld(*hashAlgorithm_, algorithm);
}

namespace cades {

namespace {

const structures::Alternative kOtherHashAlternatives[] = {
    {asn1::FactoryOf<asn1::ASN1OctetString>(), 0},
    {asn1::FactoryOf<UAHashAlgAndValue>(), 0},
};

// The DER of `object` through its ASN.1 view in a new buffer.
uint32_t EncodeObject(IQmkInterface* object, ByteBuffer* der) {
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(object, QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : structures::EncodeToBuffer(*type.Get(), der);
}

}  // namespace

std::span<const structures::Alternative> OtherHashAlternatives() {
    return kOtherHashAlternatives;
}

uint32_t GetOtherHash(asn1::ASN1Choice& hash, int32_t* kind, uint8_t* buf, uint32_t* len) {
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    // Only the return code is of use here, as it reports a choice with nothing selected; create
    // and tagWord are not read afterwards.
    uint32_t rc = hash.GetSelection(&create, &tagWord);
    if (rc != QMK_OK) return rc;
    IASN1Type* selected = hash.Selected();
    if (selected == nullptr) return QMK_E_NOVALUE;
    int32_t found = 0;
    // The form is recognised by the class of the selected object; ElementAs gives null for another
    // class, and the next test is tried.
    if (auto* other = structures::ElementAs<UAHashAlgAndValue>(selected)) {
        Ref<IX509Algorithm> algorithm;
        rc = other->GetHashAlgorithm(algorithm.Out());
        char oid[kIdentifierTextSize];
        if (rc == QMK_OK) rc = ReadFittingOID(*algorithm.Get(), oid, kIdentifierTextSize);
        if (rc != QMK_OK) return rc;
        // SHA-1 can arrive named here or as bare octets below, and both report the same kind.
        // SetOtherHash writes the bare form, so reading a named SHA-1 value and setting it again
        // changes its encoding.
        if (std::strcmp(oid, kOidGost34311) == 0) {
            found = QMK_CADES_HASH_GOST;
        } else if (std::strcmp(oid, kOidSha1) == 0) {
            found = QMK_CADES_HASH_SHA1;
        } else {
            return QMK_E_ENCODING;
        }
        if (len != nullptr) rc = other->GetHashValue(buf, len);
    } else if (auto* octets = structures::ElementAs<asn1::ASN1OctetString>(selected)) {
        found = QMK_CADES_HASH_SHA1;
        if (len != nullptr) rc = GetOctetsWithin(*octets, buf, len);
    } else {
        return QMK_E_ENCODING;
    }
    if (rc != QMK_OK) return rc;
    // Written only on success: when buf is too small the caller learns the needed length through
    // *len, but not the kind.
    if (kind != nullptr) *kind = found;
    return QMK_OK;
}

uint32_t SetOtherHash(asn1::ASN1Choice& hash, int32_t kind, const uint8_t* bytes,
                      uint32_t length) {
    // The length is stored as given for either kind; ReadHashOfKind compares it with the expected
    // size when the hash is read.
    if (bytes == nullptr && length != 0) return QMK_E_INVALIDARG;
    if (kind == QMK_CADES_HASH_GOST) {
        Ref<UAHashAlgAndValue> value;
        Ref<IX509Algorithm> algorithm;
        uint32_t rc = structures::MakeObject(&value);
        // The `false` leaves the algorithm parameters out altogether instead of writing NULL.
        if (rc == QMK_OK) rc = MakeAlgorithm(kOidGost34311, false, &algorithm);
        if (rc == QMK_OK) rc = value->SetHashAlgorithm(algorithm.Get());
        if (rc == QMK_OK) rc = value->SetHashValue(bytes, length);
        return rc != QMK_OK ? rc : hash.SetValue(value->Value());
    }
    if (kind == QMK_CADES_HASH_SHA1) {
        Ref<asn1::ASN1OctetString> value;
        uint32_t rc = structures::MakeObject(&value);
        if (rc == QMK_OK) rc = value->SetValue(bytes, length);
        return rc != QMK_OK ? rc : hash.SetValue(value.Get());
    }
    return QMK_E_NOTSUPPORTED;
}

uint32_t GetOctetsWithin(asn1::ASN1OctetString& octets, uint8_t* buf, uint32_t* len) {
    if (len == nullptr) return QMK_E_INVALIDARG;
    if (buf == nullptr) return octets.GetValue(nullptr, len);
    uint32_t needed = 0;
    uint32_t rc = octets.GetValue(nullptr, &needed);
    if (rc != QMK_OK) return rc;
    // With 32 octets held and *len at 20, *len becomes 32, the call returns QMK_E_SIZE and buf is
    // untouched.
    if (needed > *len) {
        *len = needed;
        return QMK_E_SIZE;
    }
    return octets.GetValue(buf, len);
}

uint32_t GetNameWithin(structures::X509Name& name, qmk_wchar_t* buf, uint32_t* size) {
    if (size == nullptr) return QMK_E_INVALIDARG;
    if (buf == nullptr) return name.GetText(nullptr, size);
    uint32_t needed = 0;
    uint32_t rc = name.GetText(nullptr, &needed);
    if (rc != QMK_OK) return rc;
    // The size counts one unit more than a non-empty text and its NUL.
    const uint32_t written = needed > 1 ? needed - 1 : 1;
    // A text of 5 units is reported as 7 although only 6 are written with its NUL, so a buffer of
    // 6 is enough. On refusal the caller is still given 7, the larger figure. An empty text needs
    // 1 unit for the NUL.
    if (written > *size) {
        *size = needed;
        return QMK_E_SIZE;
    }
    return name.GetText(buf, size);
}

uint32_t HashNational(IQmkInterface* object, const uint8_t* sbox, uint8_t* out) {
    if (sbox == nullptr || out == nullptr) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    ByteBuffer der{0, nullptr};
    uint32_t rc = EncodeObject(object, &der);
    if (rc != QMK_OK) return rc;
    rc = provider->Hash(der.data, der.length, sbox, frame::StartVector(), out);
    frame::FreeBuffer(&der);
    // The provider's own code is replaced by QMK_E_PROVIDER, which lets callers tell a failed hash
    // from a failed encoding, whose code is returned as it is.
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t HashIntl(IQmkInterface* object, uint32_t bits, uint8_t* out, uint32_t clear) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    ByteBuffer der{0, nullptr};
    uint32_t rc = EncodeObject(object, &der);
    if (rc != QMK_OK) return rc;
    // Clearing waits until the encoding has succeeded, so earlier failures leave out as it was.
    // The caller must provide at least `clear` bytes: with SHA-1 and 64, the 20 hash bytes are
    // followed by 44 zeros.
    std::memset(out, 0, clear);
    rc = provider->Hash(der.data, der.length, bits, out);
    frame::FreeBuffer(&der);
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t BasicResponseOf(IUAOCSPResponse* response, Ref<IQmkInterface>* out) {
    if (response == nullptr) return QMK_E_INVALIDARG;
    // The object goes into the caller's Ref, which has to hold it until the hashing is done.
    return response->GetBasicResponse(out->Out());
}

}  // namespace cades
}  // namespace qmk::national
