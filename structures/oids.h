// The object identifiers the library names, as dotted text, and the one size
// of a buffer that holds an identifier's text. Every class and table takes
// its identifiers from here.
#ifndef QMK_STRUCTURES_OIDS_H
#define QMK_STRUCTURES_OIDS_H

#include <cstdint>

#include "asn1/object_identifier.h"

namespace qmk {

// Room for the dotted text of any identifier the runtime holds, with its NUL.
inline constexpr int32_t kIdentifierTextSize = asn1::ASN1ObjectIdentifier::kMaxTextLength + 1;

// ---- Name attribute types ---------------------------------------------------
inline constexpr char kOidCommonName[] = "2.5.4.3";
inline constexpr char kOidSurname[] = "2.5.4.4";
inline constexpr char kOidSerialNumber[] = "2.5.4.5";
inline constexpr char kOidCountryName[] = "2.5.4.6";
inline constexpr char kOidLocality[] = "2.5.4.7";
inline constexpr char kOidStateOrProvince[] = "2.5.4.8";
inline constexpr char kOidStreetAddress[] = "2.5.4.9";
inline constexpr char kOidOrganization[] = "2.5.4.10";
inline constexpr char kOidOrganizationalUnit[] = "2.5.4.11";
inline constexpr char kOidTitle[] = "2.5.4.12";
inline constexpr char kOidPostalCode[] = "2.5.4.17";
inline constexpr char kOidTelephoneNumber[] = "2.5.4.20";
inline constexpr char kOidGivenName[] = "2.5.4.42";
inline constexpr char kOidOrganizationIdentifier[] = "2.5.4.97";

// ---- Other-name types ---------------------------------------------------------
inline constexpr char kOidOtherNameUA1[] = "1.3.6.1.4.1.19398.1.1.4.1";
inline constexpr char kOidOtherNameUA2[] = "1.3.6.1.4.1.19398.1.1.4.2";
inline constexpr char kOidUserPrincipalName[] = "1.3.6.1.4.1.311.20.2.3";

// ---- Extension types ----------------------------------------------------------
inline constexpr char kOidAuthorityKeyId[] = "2.5.29.35";
inline constexpr char kOidBasicConstraints[] = "2.5.29.19";
inline constexpr char kOidCertPolicies[] = "2.5.29.32";
inline constexpr char kOidCrlDistrPoints[] = "2.5.29.31";
inline constexpr char kOidFreshestCrl[] = "2.5.29.46";
inline constexpr char kOidCrlNumber[] = "2.5.29.20";
inline constexpr char kOidDeltaCrlIndicator[] = "2.5.29.27";
inline constexpr char kOidCrlReason[] = "2.5.29.21";
inline constexpr char kOidEcdhParams[] = "1.3.6.1.4.1.19398.1.1.3.1";
inline constexpr char kOidDstuPublicKey[] = "1.3.6.1.4.1.19398.1.1.3.2";
inline constexpr char kOidPublicKeyId[] = "1.3.6.1.4.1.19398.1.1.3.3";
inline constexpr char kOidExtKeyUsage[] = "2.5.29.37";
inline constexpr char kOidInvalidityDate[] = "2.5.29.24";
inline constexpr char kOidIssuerAltName[] = "2.5.29.18";
inline constexpr char kOidKeyUsage[] = "2.5.29.15";
inline constexpr char kOidKeyUsagePeriod[] = "2.5.29.16";
inline constexpr char kOidQcStatements[] = "1.3.6.1.5.5.7.1.3";
// Qualified certificate statements: the national one, ETSI EN 319 412-5 and
// RFC 3739 QC syntax version 2.
inline constexpr char kOidQcNationalQualified[] = "1.2.804.2.1.1.1.2.1";
inline constexpr char kOidQcCompliance[] = "0.4.0.1862.1.1";
inline constexpr char kOidQcLimitValue[] = "0.4.0.1862.1.2";
inline constexpr char kOidQcSSCD[] = "0.4.0.1862.1.4";
inline constexpr char kOidQcType[] = "0.4.0.1862.1.6";
inline constexpr char kOidQcSyntaxV2[] = "1.3.6.1.5.5.7.11.2";
inline constexpr char kOidSubjectAltName[] = "2.5.29.17";
inline constexpr char kOidSubjDirAttrs[] = "2.5.29.9";
inline constexpr char kOidSubjectKeyId[] = "2.5.29.14";
inline constexpr char kOidOcspStatusTime[] = "1.3.6.1.4.1.19398.1.1.3.6";
inline constexpr char kOidAuthorityInfoAccess[] = "1.3.6.1.5.5.7.1.1";
inline constexpr char kOidSubjectInfoAccess[] = "1.3.6.1.5.5.7.1.11";
inline constexpr char kOidOcspNonce[] = "1.3.6.1.5.5.7.48.1.2";
inline constexpr char kOidOcspAcceptResponses[] = "1.3.6.1.5.5.7.48.1.4";
inline constexpr char kOidOcspCrlId[] = "1.3.6.1.5.5.7.48.1.3";

// ---- Attribute types ------------------------------------------------------------
inline constexpr char kOidContentTypeAttr[] = "1.2.840.113549.1.9.3";
inline constexpr char kOidMessageDigestAttr[] = "1.2.840.113549.1.9.4";
inline constexpr char kOidSigningTimeAttr[] = "1.2.840.113549.1.9.5";
inline constexpr char kOidExtensionRequestAttr[] = "1.2.840.113549.1.9.14";
inline constexpr char kOidLocalKeyIdAttr[] = "1.2.840.113549.1.9.21";
inline constexpr char kOidTimeStampTokenAttr[] = "1.2.840.113549.1.9.16.2.14";
inline constexpr char kOidContentTimestampAttr[] = "1.2.840.113549.1.9.16.2.20";
inline constexpr char kOidCertRefsAttr[] = "1.2.840.113549.1.9.16.2.21";
inline constexpr char kOidRevocationRefsAttr[] = "1.2.840.113549.1.9.16.2.22";
inline constexpr char kOidCertValuesAttr[] = "1.2.840.113549.1.9.16.2.23";
inline constexpr char kOidRevocationValuesAttr[] = "1.2.840.113549.1.9.16.2.24";
inline constexpr char kOidSigningCertV2Attr[] = "1.2.840.113549.1.9.16.2.47";
inline constexpr char kOidKeyIdAttr[] = "1.3.6.1.4.1.19398.1.1.2.1";
inline constexpr char kOidEcdhParamsAttr[] = "1.3.6.1.4.1.19398.1.1.2.2";
inline constexpr char kOidPrivateKeyAttr[] = "1.3.6.1.4.1.19398.1.1.2.3";
inline constexpr char kOidKeyId5Attr[] = "1.3.6.1.4.1.19398.1.1.2.5";
inline constexpr char kOidPrngParamsAttr[] = "1.3.6.1.4.1.19398.1.1.2.6";
inline constexpr char kOidKeyId7Attr[] = "1.3.6.1.4.1.19398.1.1.2.7";
inline constexpr char kOidKeyId8Attr[] = "1.3.6.1.4.1.19398.1.1.2.8";
inline constexpr char kOidSignExtInfoAttr[] = "1.3.6.1.4.1.19398.1.1.2.14";
inline constexpr char kOidOctets20Attr[] = "1.3.6.1.4.1.19398.1.1.2.20";
inline constexpr char kOidRsaPrivateKeyAttr[] = "1.3.6.1.4.1.19398.1.1.1.5";
inline constexpr char kOidEcPrivateKeyAttr[] = "1.3.6.1.4.1.19398.1.1.1.6";
inline constexpr char kOidUA41Attr[] = "1.2.804.2.1.1.1.11.1.4.1.1";
inline constexpr char kOidUA42Attr[] = "1.2.804.2.1.1.1.11.1.4.2.1";
inline constexpr char kOidUA43Attr[] = "1.2.804.2.1.1.1.11.1.4.3.1";
inline constexpr char kOidUA44Attr[] = "1.2.804.2.1.1.1.11.1.4.4.1";
inline constexpr char kOidUA45Attr[] = "1.2.804.2.1.1.1.11.1.4.5.1";
inline constexpr char kOidUA46Attr[] = "1.2.804.2.1.1.1.11.1.4.6.1";
inline constexpr char kOidUA47Attr[] = "1.2.804.2.1.1.1.11.1.4.7.1";
inline constexpr char kOidUA411Attr[] = "1.2.804.2.1.1.1.11.1.4.11.1";

// Policy qualifier: the CPS pointer.
inline constexpr char kCpsQualifierOid[] = "1.3.6.1.5.5.7.2.1";

// ---- CMS content types ----------------------------------------------------------
inline constexpr char kOidCmsData[] = "1.2.840.113549.1.7.1";
inline constexpr char kOidCmsSignedData[] = "1.2.840.113549.1.7.2";
inline constexpr char kOidCmsEnvelopedData[] = "1.2.840.113549.1.7.3";

// ---- OCSP response types ----------------------------------------------------------
inline constexpr char kOidOcspBasic[] = "1.3.6.1.5.5.7.48.1.1";

// ---- Algorithms -----------------------------------------------------------------
// DSTU 4145 signature (parameters absent); the long forms carry the key and
// the curve big-endian.
inline constexpr char kDSTUSignPolynomial[] = "1.2.804.2.1.1.1.1.3.1.1";
inline constexpr char kDSTUSignNormal[] = "1.2.804.2.1.1.1.1.3.1.2";
inline constexpr char kDSTUSignPolynomialLong[] = "1.2.804.2.1.1.1.1.3.1.1.1.1";
inline constexpr char kDSTUSignNormalLong[] = "1.2.804.2.1.1.1.1.3.1.2.1.1";

// Key agreement: the national key wrap, the two key-encryption algorithms
// of the standard scheme (with and without the cofactor) and the private-arc
// key-protection scheme with its decrypt-only password form.
inline constexpr char kOidGostKeyWrap[] = "1.2.804.2.1.1.1.1.1.1.5";
inline constexpr char kOidDstuAgreementCofactor[] = "1.2.804.2.1.1.1.1.3.4";
inline constexpr char kOidDstuAgreement[] = "1.2.804.2.1.1.1.1.3.5";
inline constexpr char kOidKeyProtection[] = "1.3.6.1.4.1.19398.1.1.1.2";
inline constexpr char kOidKeyProtectionDecryptOnly[] = "1.3.6.1.4.1.19398.1.1.1.2.1";

// Digest algorithms (parameters absent); also the hashes of an OCSP
// certificate id.
inline constexpr char kOidGost34311[] = "1.2.804.2.1.1.1.1.2.1";
inline constexpr char kOidSha1[] = "1.3.14.3.2.26";
inline constexpr char kOidSha224[] = "2.16.840.1.101.3.4.2.4";
inline constexpr char kOidSha256[] = "2.16.840.1.101.3.4.2.1";
inline constexpr char kOidSha384[] = "2.16.840.1.101.3.4.2.2";
inline constexpr char kOidSha512[] = "2.16.840.1.101.3.4.2.3";

inline constexpr char kOidRsaEncryption[] = "1.2.840.113549.1.1.1";
inline constexpr char kOidSha1WithRsa[] = "1.2.840.113549.1.1.5";
inline constexpr char kOidSha224WithRsa[] = "1.2.840.113549.1.1.14";
inline constexpr char kOidSha256WithRsa[] = "1.2.840.113549.1.1.11";
inline constexpr char kOidSha512WithRsa[] = "1.2.840.113549.1.1.13";

inline constexpr char kOidEcPublicKey[] = "1.2.840.10045.2.1";
inline constexpr char kOidEcdsaWithSha1[] = "1.2.840.10045.4.1";
inline constexpr char kOidEcdsaWithSha224[] = "1.2.840.10045.4.3.1";
inline constexpr char kOidEcdsaWithSha256[] = "1.2.840.10045.4.3.2";
inline constexpr char kOidEcdsaWithSha384[] = "1.2.840.10045.4.3.3";
inline constexpr char kOidEcdsaWithSha512[] = "1.2.840.10045.4.3.4";
// Field type of a prime-field curve.
inline constexpr char kPrimeFieldOID[] = "1.2.840.10045.1.1";

// Password-based encryption: PBES2 and PBKDF2, the pseudo-random function a
// PBKDF2 without prf reads as, HMAC with GOST 34.311, and the two ciphers of
// PBES2 the library builds.
inline constexpr char kOidPbes2[] = "1.2.840.113549.1.5.13";
inline constexpr char kOidPbkdf2[] = "1.2.840.113549.1.5.12";
inline constexpr char kOidHmacSha1Default[] = "1.3.6.1.5.5.8.1.2";
inline constexpr char kOidHmacGost34311[] = "1.2.804.2.1.1.1.1.1.2";
inline constexpr char kOidGost28147Pbes2[] = "1.2.804.2.1.1.1.1.1.1.3";
inline constexpr char kOidDesEde3Cbc[] = "1.2.840.113549.3.7";
// Password schemes of protected private keys beside PBES2 and the national
// key protection: PKCS #12 pbeWithSHAAnd3-KeyTripleDES-CBC and the key
// protector of Java key stores.
inline constexpr char kOidPbeSha1TripleDes[] = "1.2.840.113549.1.12.1.3";
// PKCS #12 pbeWithSHAAnd40BitRC2-CBC, the 40-bit scheme of older PKCS #12 files.
inline constexpr char kOidPbeSha1Rc2_40[] = "1.2.840.113549.1.12.1.6";
// PKCS #12: the encryptedData content type of encrypted safes, the three
// bag types the national safe contents know, and the certificate and CRL
// types inside their bags.
inline constexpr char kOidCmsEncryptedData[] = "1.2.840.113549.1.7.6";
inline constexpr char kOidPkcs12ShroudedKeyBag[] = "1.2.840.113549.1.12.10.1.2";
inline constexpr char kOidPkcs12CertBag[] = "1.2.840.113549.1.12.10.1.3";
inline constexpr char kOidPkcs12CrlBag[] = "1.2.840.113549.1.12.10.1.4";
inline constexpr char kOidPkcs9X509Certificate[] = "1.2.840.113549.1.9.22.1";
inline constexpr char kOidPkcs9X509Crl[] = "1.2.840.113549.1.9.23.1";
inline constexpr char kOidKeyProtector[] = "1.3.6.1.4.1.42.2.17.1.1";
// Content ciphers of an EnvelopedData beside the two above: GOST 28147
// (its second mode is the PBES2 one), the private-arc cipher and AES-CBC.
inline constexpr char kOidGost28147Content[] = "1.2.804.2.1.1.1.1.1.1.2";
inline constexpr char kOidPrivateContentCipher[] = "1.3.6.1.4.1.19398.1.1.1.3";
inline constexpr char kOidAes128Cbc[] = "2.16.840.1.101.3.4.1.2";
inline constexpr char kOidAes192Cbc[] = "2.16.840.1.101.3.4.1.22";
inline constexpr char kOidAes256Cbc[] = "2.16.840.1.101.3.4.1.42";

}  // namespace qmk

#endif
