/*
 * Keeps a list of certificate identifiers, each holding a certificate hash with its optional
 * algorithm, issuer and serial. Adding goes through Append, which completes a UACertIDV2 before
 * putting it at the end of certs_; reading goes through Element, which finds the entry and its
 * algorithm identifier before the getters copy the hash and then the issuer. National and SHA
 * entries share the one list and are told apart by that identifier, so a getter of one kind
 * refuses an entry of the other. The hashing methods do not touch the list; adding their result is
 * up to the caller.
 */
#include "national/cms/signing_cert.h"

#include <cstring>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/sign_engine.h"
#include "national/cms/cades_hash.h"
#include "national/params/algorithm_id.h"
#include "structures/oids.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

namespace accessors = structures::accessors;
using structures::Presence;

// Counts the members attached directly to UACertIDV2; the parts nested inside issuerSerial_ are
// not included.
constexpr int32_t kCertIdMembers = 3;
constexpr int32_t kGeneralNameText = 7;    // directoryName from semicolon text
constexpr int32_t kGeneralNameObject = 8;  // directoryName from a name object
constexpr uint32_t kMaxHashBytes = 64;

// The SHA identifiers of certificate hashes, by size.
struct HashIdentifier {
    int32_t bits;
    const char* oid;
};
constexpr HashIdentifier kShaIdentifiers[] = {
    {160, kOidSha1},
    {224, kOidSha224},
    {256, kOidSha256},
    {512, kOidSha512},
};

// Turns a size into its table row: 256 gives the SHA-256 row, while a size without a row, such as
// 384, gives null, which AddCertIDEx reports as QMK_E_HEADER. The result points into the static
// table and is not to be freed.
const HashIdentifier* ShaByBits(int32_t bits) {
    for (const HashIdentifier& row : kShaIdentifiers) {
        if (row.bits == bits) return &row;
    }
    return nullptr;
}

bool IsSha(const char* oid) {
    for (const HashIdentifier& row : kShaIdentifiers) {
        if (std::strcmp(row.oid, oid) == 0) return true;
    }
    return false;
}

}  // namespace

// ---- UACertIDV2 --------------------------------------------------------------

UACertIDV2::UACertIDV2()
    : Structure(kCertIdMembers), hashAlgorithm_(asn1::FactoryOf<structures::X509Algorithm>()) {
    // The order of these calls is the order of the encoded fields, and the first argument sets the
    // nesting: issuer_ and serialNumber_ sit in issuerSerial_, and name_ sits in issuer_. Moving a
    // line would change the encoding.
    Member(*this, hashAlgorithm_, {.presence = Presence::kOptional});
    Member(*this, certHash_);
    Member(*this, issuerSerial_, {.presence = Presence::kOptional});
    Member(issuerSerial_, issuer_);
    Member(issuer_, name_);
    Member(issuerSerial_, serialNumber_);
}

uint32_t UACertIDV2::GetHashAlgorithm(void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, *hashAlgorithm_, &present);
    // An absent algorithm is a success with a null output; Element relies on this to choose its
    // fallback.
    if (rc != QMK_OK || present == 0) return rc;
    return accessors::GetHeld(*hashAlgorithm_, QMK_IID_IX509Algorithm, out);
}

uint32_t UACertIDV2::SetHashAlgorithm(IQmkInterface* algorithm) {
    return accessors::SetAndMark(*this, *hashAlgorithm_,
                                 [&] { return accessors::SetHeld(*hashAlgorithm_, algorithm); });
}

uint32_t UACertIDV2::GetCertHash(uint8_t* buf, uint32_t* len) {
    return accessors::GetValue(certHash_, buf, len);
}

uint32_t UACertIDV2::SetCertHash(const uint8_t* buf, uint32_t len) {
    return accessors::SetValue(certHash_, buf, len);
}

uint32_t UACertIDV2::GetIssuerSerial(qmk_wchar_t* issuer, int32_t* issuerLength,
                                     uint8_t* serial) {
    if (issuer == nullptr || issuerLength == nullptr || serial == nullptr)
        return QMK_E_INVALIDARG;
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, issuerSerial_, &present);
    if (rc != QMK_OK) return rc;
    // An entry may lack issuer and serial, so the caller gets an empty text, length 0 and a zeroed
    // serial instead of an error.
    if (present == 0) {
        issuer[0] = 0;
        *issuerLength = 0;
        std::memset(serial, 0, QMK_SIGNER_SERIAL_BYTES);
        return QMK_OK;
    }
    int32_t type = 0;
    rc = name_.GetName(&type, issuer);
    if (rc != QMK_OK) return rc;
    if (type != kGeneralNameText) return QMK_E_ENCODING;
    uint32_t length = 0;
    rc = serialNumber_.GetUnsigned(serial, &length, QMK_SIGNER_SERIAL_BYTES);
    if (rc != QMK_OK) return rc;
    // Counts the units before the terminating zero: "CN=A" gives 4.
    size_t units = 0;
    while (issuer[units] != 0) ++units;
    *issuerLength = static_cast<int32_t>(units);
    return QMK_OK;
}

uint32_t UACertIDV2::SetIssuer(int32_t type, const qmk_wchar_t* issuer, const uint8_t* serial) {
    if (issuer == nullptr || serial == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = name_.SetName(type, issuer);
    if (rc == QMK_OK) rc = accessors::SetPositive(serialNumber_, serial, QMK_SIGNER_SERIAL_BYTES);
    // The optional field is marked present last, so a refused name or serial cannot make a
    // half-filled issuerSerial_ appear in an entry that had none.
    if (rc == QMK_OK) rc = accessors::SetPresentIf(*this, issuerSerial_, true);
    return rc;
}

uint32_t UACertIDV2::SetIssuerSerial(const qmk_wchar_t* issuer, const uint8_t* serial) {
    return SetIssuer(kGeneralNameText, issuer, serial);
}

uint32_t UACertIDV2::SetIssuerSerialName(IQmkInterface* name, const uint8_t* serial) {
    // The object pointer travels in the text parameter, and the type passed with it is what tells
    // SetName how to take it. The two must stay paired: this pointer with kGeneralNameText would
    // be read as characters.
    return SetIssuer(kGeneralNameObject, reinterpret_cast<const qmk_wchar_t*>(name), serial);
}

// ---- UASigningCertV2 -----------------------------------------------------------

UASigningCertV2::UASigningCertV2() : Structure(1) {
    Member(*this, certs_, {.elements = asn1::FactoryOf<UACertIDV2>()});
}

uint32_t UASigningCertV2::GetCertIDCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = certs_.ElementCount();
    return QMK_OK;
}

uint32_t UASigningCertV2::Element(int32_t index, const char* fallback, Ref<IUACertIDV2>* out,
                                  char* oid) {
    uint32_t rc = certs_.GetElementAs(index, QMK_IID_IUACertIDV2, out->Out());
    if (rc != QMK_OK) return rc;
    Ref<IX509Algorithm> algorithm;
    rc = (*out)->GetHashAlgorithm(algorithm.Out());
    if (rc != QMK_OK) return rc;
    // With no algorithm stored, GetCertID passes SHA-256, the default of the structure, while
    // GetCertIDNational passes null and gets QMK_E_ABSENT, since a national hash has to be named.
    // `oid` must hold kIdentifierTextSize characters.
    if (!algorithm) {
        if (fallback == nullptr) return QMK_E_ABSENT;
        std::strcpy(oid, fallback);
        return QMK_OK;
    }
    return ReadFittingOID(*algorithm.Get(), oid, kIdentifierTextSize);
}

uint32_t UASigningCertV2::GetCertIDNational(int32_t index, uint8_t* hash, qmk_wchar_t* issuer,
                                            int32_t* issuerLength, uint8_t* serial) {
    if (hash == nullptr) return QMK_E_INVALIDARG;
    Ref<IUACertIDV2> id;
    char oid[kIdentifierTextSize];
    uint32_t rc = Element(index, nullptr, &id, oid);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(oid, kOidGost34311) != 0) return QMK_E_ENCODING;
    // The null buffer asks for the length alone. It is checked before the copy because the
    // caller's hash buffer has a fixed size and its capacity is not passed in.
    uint32_t length = 0;
    rc = id->GetCertHash(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (length != QMK_GOST_HASH_BYTES) return QMK_E_HEADER;
    rc = id->GetCertHash(hash, &length);
    return rc != QMK_OK ? rc : id->GetIssuerSerial(issuer, issuerLength, serial);
}

uint32_t UASigningCertV2::GetCertID(int32_t index, uint8_t* hash, int32_t* hashBits,
                                    qmk_wchar_t* issuer, int32_t* issuerLength, uint8_t* serial) {
    if (hash == nullptr || hashBits == nullptr) return QMK_E_INVALIDARG;
    Ref<IUACertIDV2> id;
    char oid[kIdentifierTextSize];
    uint32_t rc = Element(index, kOidSha256, &id, oid);
    if (rc != QMK_OK) return rc;
    if (!IsSha(oid)) return QMK_E_ENCODING;
    uint32_t length = 0;
    rc = id->GetCertHash(nullptr, &length);
    if (rc != QMK_OK) return rc;
    // The caller's buffer must hold kMaxHashBytes, as the stored hash may be as long as that. The
    // size reported below comes from the stored length: 32 bytes give 256 bits.
    if (length > kMaxHashBytes) return QMK_E_HEADER;
    rc = id->GetCertHash(hash, &length);
    if (rc != QMK_OK) return rc;
    *hashBits = static_cast<int32_t>(8 * length);
    return id->GetIssuerSerial(issuer, issuerLength, serial);
}

uint32_t UASigningCertV2::HashCertificateNational(IQmkInterface* certificate,
                                                  const uint8_t* sbox, uint8_t* hash) {
    return cades::HashNational(certificate, sbox, hash);
}

uint32_t UASigningCertV2::HashCertificate(IQmkInterface* certificate, int32_t bits,
                                          uint8_t* hash) {
    // Refused before the cast, which would turn a negative size into a huge unsigned one.
    if (bits <= 0) return QMK_E_INVALIDARG;
    return cades::HashIntl(certificate, static_cast<uint32_t>(bits), hash, 0);
}

// The common path of the adding methods. Each step runs only if the one before succeeded, and the
// insertion comes last, so a failure leaves certs_ as it was. `issuerIsObject` must match what
// `issuer` points to: nonzero for an IQmkInterface, 0 for zero-terminated text.
uint32_t UASigningCertV2::Append(const uint8_t* hash, uint32_t length, const char* oid,
                                 int32_t issuerIsObject, const void* issuer,
                                 const uint8_t* serial) {
    if (hash == nullptr) return QMK_E_INVALIDARG;
    Ref<IUACertIDV2> id;
    uint32_t rc = id.Create(asn1::FactoryOf<UACertIDV2>(), QMK_IID_IUACertIDV2);
    if (rc == QMK_OK) rc = id->SetCertHash(hash, length);
    if (rc == QMK_OK) {
        rc = issuerIsObject != 0
                 ? id->SetIssuerSerialName(
                       static_cast<IQmkInterface*>(const_cast<void*>(issuer)), serial)
                 : id->SetIssuerSerial(static_cast<const qmk_wchar_t*>(issuer), serial);
    }
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = MakeAlgorithm(oid, false, &algorithm);
    if (rc == QMK_OK) rc = id->SetHashAlgorithm(algorithm.Get());
    Ref<IASN1Type> type;
    if (rc == QMK_OK) rc = type.Query(id.Get(), QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : certs_.Insert(type.Get(), certs_.ElementCount());
}

uint32_t UASigningCertV2::AddCertIDNationalEx(const uint8_t* hash, int32_t issuerIsObject,
                                              const void* issuer, const uint8_t* serial) {
    return Append(hash, QMK_GOST_HASH_BYTES, kOidGost34311, issuerIsObject, issuer, serial);
}

uint32_t UASigningCertV2::AddCertIDEx(const uint8_t* hash, int32_t hashBits,
                                      int32_t issuerIsObject, const void* issuer,
                                      const uint8_t* serial) {
    const HashIdentifier* row = ShaByBits(hashBits);
    if (row == nullptr) return QMK_E_HEADER;
    // The row was found, so the size is a whole number of bytes: 224 bits become 28. The caller
    // must supply at least that many.
    return Append(hash, static_cast<uint32_t>(hashBits / 8), row->oid, issuerIsObject, issuer,
                  serial);
}

}  // namespace qmk::national
