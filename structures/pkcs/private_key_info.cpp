/*
 * Lays out the plain and the encrypted key structure and reads a key that is itself DER inside the
 * privateKey octets. Both nested getters go through ReadNested, which decodes the octets into a
 * short-lived value and lets a callback copy the result out. Nothing decoded this way is kept, so
 * each call works from the current privateKey octets.
 */
#include "structures/pkcs/private_key_info.h"

#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"

namespace qmk::structures {

namespace {

constexpr int32_t kPrivateKeyInfoMembers = 4;
constexpr int32_t kEncPrivKeyInfoMembers = 2;
constexpr int32_t kVersion = 0;
constexpr int32_t kAttributesTag = 0x80;  // [0] IMPLICIT

// Decodes `octets` whole into a new value of class `Value` and hands it to
// `read(Value&)`; the decoder's code (259 when bytes are left over). The
// value is wiped with the octets it copied when it goes.
template <class Value, class Read>
uint32_t ReadNested(const asn1::WipedBytes& octets, Read read) {
    Ref<Value> value;
    uint32_t rc = MakeObject(&value);
    if (rc != QMK_OK) return rc;
    uint32_t used = 0;
    rc = value->Decode(octets.Data(), octets.Size(), &used);
    // Octets 02 01 05 00 decode as an INTEGER with used = 3 of 4, so they are refused and read is
    // not called.
    if (rc == QMK_OK && used != octets.Size()) rc = QMK_E_ENCODING;
    return rc != QMK_OK ? rc : read(*value.Get());
}

}  // namespace

PKCS8PrivateKeyInfo::PKCS8PrivateKeyInfo()
    : Structure(kPrivateKeyInfoMembers), privateKeyAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, version_);
    Member(*this, privateKeyAlgorithm_);
    Member(*this, privateKey_);
    // The set starts absent; BeforeEncode settles its presence from what it holds.
    Member(*this, attributes_,
           {.tag = kAttributesTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Attribute>()});
    ThrowOnFailure(version_.SetNewSmall(kVersion));
}

uint32_t PKCS8PrivateKeyInfo::GetPrivateKeyInteger(uint8_t* buf, uint32_t* len) {
    if (len == nullptr) return QMK_E_INVALIDARG;
    return ReadNested<asn1::ASN1Integer>(privateKey_.Bytes(), [&](asn1::ASN1Integer& value) {
        // The content octets as encoded: exactly their length, never padded.
        uint32_t length = 0;
        // A null buffer with size 0 asks only for the length, which the branches below need.
        uint32_t rc = value.GetValue(nullptr, &length, 0);
        if (rc != QMK_OK || buf == nullptr) {
            if (rc == QMK_OK) *len = length;
            return rc;
        }
        // A key whose top bit is set carries a leading zero octet in DER, so a 32-byte number can
        // need 33. With *len = 32 the caller gets QMK_E_SIZE and *len = 33, and buf is not
        // written.
        if (*len < length) {
            *len = length;
            return QMK_E_SIZE;
        }
        rc = value.GetValue(buf, &length, length);
        if (rc == QMK_OK) *len = length;
        return rc;
    });
}

// Unwraps one more OCTET STRING than GetPrivateKey does: privateKey octets 04 20 followed by 32
// bytes give those 32 bytes.
uint32_t PKCS8PrivateKeyInfo::GetPrivateKeyOctets(uint8_t* buf, uint32_t* len) {
    if (len == nullptr) return QMK_E_INVALIDARG;
    return ReadNested<asn1::ASN1OctetString>(
        privateKey_.Bytes(),
        [&](asn1::ASN1OctetString& value) { return value.GetValue(buf, len); });
}

PKCS8EncPrivKeyInfo::PKCS8EncPrivKeyInfo()
    : Structure(kEncPrivKeyInfoMembers), encryptionAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, encryptionAlgorithm_);
    Member(*this, encryptedData_);
}

uint32_t PKCS8EncPrivKeyInfo::SetEncryptionAlgorithmFactory(QmkCreateFunction create) {
    // Refused before the holder is touched, so a null factory leaves the present one in place.
    if (create == nullptr) return QMK_E_INVALIDARG;
    SetHolderFactory(*encryptionAlgorithm_, create);
    return QMK_OK;
}

}  // namespace qmk::structures
