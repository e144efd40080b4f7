// The RSA keys in their PKCS #1 forms and in the form a key container
// keeps, exchanged as the 600-byte number fields of RSAPublicKeyBlock and
// RSAPrivateKeyBlock.
//
//   RSAPublicKey ::= SEQUENCE {                 -- UARSAPubKey
//       modulus         INTEGER,                -- magnitudes: a 0x00 before a
//       publicExponent  INTEGER }               -- set top bit is kept as read
//
//   RSAPrivateKey ::= SEQUENCE {                -- UARSAPrivKeyStandard
//       version INTEGER,                        -- 0; RemoveVersion drops it
//       modulus, publicExponent, privateExponent, prime1, prime2,
//       exponent1, exponent2, coefficient  INTEGER }
//
//   RSAPrivKeyCustom ::= SEQUENCE {             -- UARSAPrivKeyCustom
//       keyBits     INTEGER,
//       paramSetId  INTEGER,                    -- as the provider lists RSA sets
//       key         RSAPrivateKey OPTIONAL }    -- without its version
//
//   RSAPrivKey ::= CHOICE {                     -- UARSAPrivKey
//       custom    RSAPrivKeyCustom,
//       standard  RSAPrivateKey }
//
// The INTEGER values wipe the private numbers before their memory is freed
// or reused.
#ifndef QMK_NATIONAL_PARAMS_RSA_KEYS_H
#define QMK_NATIONAL_PARAMS_RSA_KEYS_H

#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "qmk/national_keys.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// The eight numbers of a private key, in the block's order.
inline constexpr int32_t kRSAPrivateNumbers = 8;

inline constexpr structures::StructureTraits kRSAPubKeyTraits{QMK_IID_IUARSAPubKey};

class UARSAPubKey final : public structures::Structure<UARSAPubKey, asn1::ASN1Sequence,
                                                       IUARSAPubKey, kRSAPubKeyTraits> {
public:
    UARSAPubKey();

    uint32_t GetKey(uint8_t* block1200, int32_t* bits) override;
    uint32_t SetKey(const uint8_t* block1200) override;

private:
    asn1::ASN1IntegerX modulus_;
    asn1::ASN1IntegerX publicExponent_;
};

inline constexpr structures::StructureTraits kRSAPrivKeyStandardTraits{
    QMK_IID_IUARSAPrivKeyStandard};

class UARSAPrivKeyStandard final
    : public structures::Structure<UARSAPrivKeyStandard, asn1::ASN1Sequence, IUARSAPrivKeyStandard,
                                   kRSAPrivKeyStandardTraits> {
public:
    UARSAPrivKeyStandard();

    // A new key without its version member, the form a custom key holds
    // (one reference, null without memory).
    static IQmkInterface* CreateWithoutVersion();

    uint32_t GetKey(uint8_t* block4800, int32_t* bits) override;
    uint32_t SetKey(const uint8_t* block4800) override;
    uint32_t GetKeyInfo(int32_t* info2) override;
    uint32_t RemoveVersion() override;
    uint32_t GetVersion(int32_t* out) override;
    uint32_t SetVersion(int32_t version) override;

private:
    asn1::ASN1Integer version_;
    asn1::ASN1Integer numbers_[kRSAPrivateNumbers];
};

inline constexpr structures::StructureTraits kRSAPrivKeyCustomTraits{QMK_IID_IUARSAPrivKeyCustom};

class UARSAPrivKeyCustom final
    : public structures::Structure<UARSAPrivKeyCustom, asn1::ASN1Sequence, IUARSAPrivKeyCustom,
                                   kRSAPrivKeyCustomTraits> {
public:
    UARSAPrivKeyCustom();

    uint32_t Get(uint8_t* block4800, int32_t* bits, int32_t* info2) override;
    uint32_t Set(const uint8_t* block4800, const int32_t* info2) override;

private:
    asn1::ASN1Integer keyBits_;
    asn1::ASN1Integer paramSetId_;
    // Makes and decodes keys without their version, so the held key reads
    // as the eight numbers only.
    structures::HolderMember key_;
};

inline constexpr structures::StructureTraits kRSAPrivKeyTraits{QMK_IID_IUARSAPrivKey};

class UARSAPrivKey final : public structures::Structure<UARSAPrivKey, asn1::ASN1Choice,
                                                        IUARSAPrivKey, kRSAPrivKeyTraits> {
public:
    UARSAPrivKey();

    uint32_t GetKey(uint8_t* block4800, int32_t* bits, int32_t* info2) override;
    uint32_t SetKey(const uint8_t* block4800, const int32_t* info2) override;
};

}  // namespace qmk::national

#endif
