/*
 * Computes hashes through the registered providers and runs small operations on name objects. Most
 * hash helpers build a temporary object or query the given one, encode it to DER in a WipedBytes
 * buffer and pass that to the provider; HashKeyBytesIntl hashes raw bytes instead. The hash
 * helpers look for the provider before they check arguments, so QMK_E_ABSENT wins over
 * QMK_E_INVALIDARG. Temporary references sit in Ref holders, which lets any step return early.
 */
#include "frame/root_helpers.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "asn1/der.h"
#include "asn1/octet_string.h"
#include "frame/csp_access.h"
#include "frame/ref.h"
#include "frame/root.h"
#include "national/params/rsa_keys.h"
#include "national/params/sbox.h"
#include "qmk/x509.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"

namespace qmk::frame {

namespace {

using asn1::WipedBytes;
using structures::MakeObject;

constexpr uint32_t kHashBytes = 32;
constexpr uint32_t kSha1Bits = 160;
// The caller must supply this many bytes, since no length is passed along with the value.
constexpr uint32_t kKeyValueBytes = 152;
// The provider's S-box 0 is its default one.
constexpr uint32_t kDefaultSBoxIndex = 0;

// The national provider's default S-box into `sbox`: 10 when it has none.
uint32_t DefaultSBox(IUACSP* provider, uint8_t* sbox) {
    IUACSPParams* params = UACSPParamsOf(provider);
    // True means success here, whereas the providers' Hash calls report success as 0. `sbox` must
    // have room for national::kSBoxBytes.
    return params->GetDefaultSBox(kDefaultSBoxIndex, sbox) ? QMK_OK : QMK_E_PROVIDER;
}

// The DER of `object` (asked for IASN1Type) into `der`.
uint32_t DerOf(IQmkInterface* object, WipedBytes* der) {
    // Query takes its own reference and Ref drops it on return, so the caller's count ends where
    // it began. A null `object` comes back as QMK_E_INVALIDARG from Query.
    Ref<IASN1Type> value;
    uint32_t rc = value.Query(object, QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : asn1::EncodeToBytes(value.Get(), der);
}

// The DER of a new name set from `text`.
uint32_t NameDer(const qmk_wchar_t* text, WipedBytes* der) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    Ref<structures::X509Name> name;
    // What gets hashed is the encoded name, not the characters of the text. `name` is empty when
    // MakeObject fails, so it is used only after QMK_OK.
    uint32_t rc = MakeObject(&name);
    if (rc == QMK_OK) rc = name->SetText(text);
    return rc != QMK_OK ? rc : asn1::EncodeToBytes(name->Value(), der);
}

// Any nonzero answer becomes QMK_E_PROVIDER; the provider's own code does not reach the caller.
uint32_t NationalHash(IUACSP* provider, const WipedBytes& der, const uint8_t* sbox,
                      uint8_t* hash32) {
    return provider->Hash(der.Data(), der.Size(), sbox, StartVector(), hash32) == 0
               ? QMK_OK
               : QMK_E_PROVIDER;
}

uint32_t IntlHash(IIntlCSP* provider, const uint8_t* data, uint32_t length, int32_t hashBits,
                  uint8_t* hash) {
    return provider->Hash(data, length, static_cast<uint32_t>(hashBits), hash) == 0
               ? QMK_OK
               : QMK_E_PROVIDER;
}

// GOST 34.311 with the default S-box of the DER `make` writes.
template <class Make>
uint32_t HashUA(uint8_t* hash32, Make make) {
    // The S-box is fetched before `make` runs, so a provider without one fails before any encoding
    // is done, and a null name text or object is noticed only after that.
    IUACSP* provider = NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    if (hash32 == nullptr) return QMK_E_INVALIDARG;
    uint8_t sbox[national::kSBoxBytes];
    uint32_t rc = DefaultSBox(provider, sbox);
    if (rc != QMK_OK) return rc;
    WipedBytes der;
    rc = make(&der);
    return rc != QMK_OK ? rc : NationalHash(provider, der, sbox, hash32);
}

// The international hash of `hashBits` of the DER `make` writes.
template <class Make>
uint32_t HashIntl(int32_t hashBits, uint8_t* hash, Make make) {
    // The room needed at `hash` follows from `hashBits`, for example 48 bytes for 384 bits, and
    // only null can be checked here.
    IIntlCSP* provider = IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    if (hash == nullptr) return QMK_E_INVALIDARG;
    WipedBytes der;
    uint32_t rc = make(&der);
    return rc != QMK_OK ? rc : IntlHash(provider, der.Data(), der.Size(), hashBits, hash);
}

// `name` as IX509Name, then `call` on it.
template <class Call>
uint32_t WithName(IQmkInterface* name, Call call) {
    // The holder keeps the name alive during `call`, which must not store the reference it is
    // given. The lambdas below can capture by reference because `call` finishes before this
    // returns.
    Ref<IX509Name> x509;
    uint32_t rc = x509.Query(name, QMK_IID_IX509Name);
    return rc != QMK_OK ? rc : call(*x509.Get());
}

}  // namespace

uint32_t HashNameUA(const qmk_wchar_t* nameText, uint8_t* hash32) {
    return HashUA(hash32, [nameText](WipedBytes* der) { return NameDer(nameText, der); });
}

uint32_t HashNameIntl(const qmk_wchar_t* nameText, int32_t hashBits, uint8_t* hash) {
    return HashIntl(hashBits, hash, [nameText](WipedBytes* der) { return NameDer(nameText, der); });
}

uint32_t HashRSAPublicKeyIntl(const uint8_t* key1200, uint8_t* hash32) {
    IIntlCSP* provider = IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    if (key1200 == nullptr || hash32 == nullptr) return QMK_E_INVALIDARG;
    Ref<national::UARSAPubKey> key;
    uint32_t rc = MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetKey(key1200);
    WipedBytes der;
    if (rc == QMK_OK) rc = asn1::EncodeToBytes(key->Value(), &der);
    if (rc != QMK_OK) return rc;
    // SHA-1 fills 160 / 8 = 20 bytes, so clearing first leaves the last 12 of the 32 at zero.
    // Failures before this point leave the caller's buffer untouched.
    std::memset(hash32, 0, kHashBytes);
    return IntlHash(provider, der.Data(), der.Size(), kSha1Bits, hash32);
}

uint32_t HashOctetStringUA(const uint8_t* data, uint32_t length, const uint8_t* sbox64,
                           uint8_t* hash32) {
    IUACSP* provider = NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    // Null data with length 0 is accepted and stands for an empty octet string.
    if ((data == nullptr && length != 0) || sbox64 == nullptr || hash32 == nullptr) {
        return QMK_E_INVALIDARG;
    }
    // The hash covers the DER wrapping too: the bytes 01 02 03 are hashed as 04 03 01 02 03. The
    // S-box is the caller's, not the provider's default.
    Ref<asn1::ASN1OctetString> octets;
    uint32_t rc = MakeObject(&octets);
    if (rc == QMK_OK) rc = octets->SetValue(data, length);
    WipedBytes der;
    if (rc == QMK_OK) rc = asn1::EncodeToBytes(asn1::TypeOf(octets.Get()), &der);
    return rc != QMK_OK ? rc : NationalHash(provider, der, sbox64, hash32);
}

uint32_t GetEncodedLength(const uint8_t* data, uint32_t* length) {
    if (data == nullptr || length == nullptr) return QMK_E_INVALIDARG;
    // The longest header this reader takes: identifier, length byte and
    // four length octets. Only the octets the header announces are read.
    constexpr uint32_t kLongestHeader = 6;
    asn1::Header header{};
    // Only the header is examined, not whether the content is present. For 30 82 01 0A the header
    // is 4 bytes and the content 266, giving 270.
    if (!asn1::ParseHeader(data, kLongestHeader, &header)) return QMK_E_HEADER;
    // Compares by subtraction because the sum could wrap: with a 6-byte header, content of
    // 0xFFFFFFFA exceeds the limit 0xFFFFFFF9 and is refused.
    if (header.contentLength > UINT32_MAX - header.headerLength) return QMK_E_HEADER;
    *length = header.headerLength + header.contentLength;
    return QMK_OK;
}

uint32_t HashObjectIntl(IQmkInterface* object, int32_t hashBits, uint8_t* hash) {
    return HashIntl(hashBits, hash, [object](WipedBytes* der) { return DerOf(object, der); });
}

uint32_t HashObjectUA(IQmkInterface* object, uint8_t* hash32) {
    return HashUA(hash32, [object](WipedBytes* der) { return DerOf(object, der); });
}

uint32_t HashKeyBytesIntl(const uint8_t* value152, uint8_t* hash32) {
    IIntlCSP* provider = IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    if (value152 == nullptr || hash32 == nullptr) return QMK_E_INVALIDARG;
    // Leading zeros are left out of the hash, so a value with 20 significant bytes at the end
    // gives skip = 132 and hashes 20 bytes.
    uint32_t skip = 0;
    while (skip < kKeyValueBytes && value152[skip] == 0) ++skip;
    // Nothing would be left to hash in an all-zero value.
    if (skip == kKeyValueBytes) return QMK_E_INVALIDARG;
    // Clears the output before the input is read, so the two buffers must not overlap.
    std::memset(hash32, 0, kHashBytes);
    return IntlHash(provider, value152 + skip, kKeyValueBytes - skip, kSha1Bits, hash32);
}

uint32_t CompareNameText(IQmkInterface* name, const qmk_wchar_t* text, int32_t* equal) {
    if (text == nullptr || equal == nullptr) return QMK_E_INVALIDARG;
    return WithName(name, [text, equal](IX509Name& x509) {
        // The text is read at the size the name reports, so a long name is
        // compared whole rather than cut.
        uint32_t size = 0;
        // The first call, without a buffer, only asks for the size; the second fills the buffer.
        uint32_t rc = x509.GetText(nullptr, &size);
        if (rc != QMK_OK) return rc;
        // The extra zero element ends the text even if the reported size does not count a
        // terminator.
        std::vector<qmk_wchar_t> own(size + 1, 0);
        rc = x509.GetText(own.data(), &size);
        if (rc != QMK_OK) return rc;
        *equal = std::u16string_view(own.data()) == std::u16string_view(text) ? 1 : 0;
        // The match is exact, code unit by code unit, so case and spacing count. `equal` is
        // written only when the name's text was read.
        return QMK_OK;
    });
}

// No capacity is passed, so `out` must already be large enough for the value; FormatNameText does
// take one.
uint32_t GetNameAttributeValue(IQmkInterface* name, const char* oid, int32_t occurrence,
                               qmk_wchar_t* out) {
    return WithName(name,
                    [&](IX509Name& x509) { return x509.GetAttributeValue(oid, occurrence, out); });
}

uint32_t SetNameAttributeValue(IQmkInterface* name, const char* oid, int32_t occurrence,
                               const qmk_wchar_t* text) {
    return WithName(name,
                    [&](IX509Name& x509) { return x509.SetAttributeValue(oid, occurrence, text); });
}

uint32_t AddNameAttribute(IQmkInterface* name, const char* oid, const qmk_wchar_t* text) {
    return WithName(name, [&](IX509Name& x509) { return x509.AddAttribute(oid, text); });
}

uint32_t FormatNameText(IQmkInterface* name, qmk_wchar_t* out, int32_t capacity,
                        const qmk_wchar_t* prefix, qmk_wchar_t separator) {
    return WithName(
        name, [&](IX509Name& x509) { return x509.FormatText(out, capacity, prefix, separator); });
}

}  // namespace qmk::frame
