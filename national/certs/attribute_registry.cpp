/*
 * Holds the fixed table that ties each attribute type to its identifier, code, value class and
 * interface, and offers it for lookup and for creating attributes by code. UAAttribute uses it in
 * two steps: its type text finds a row, then that row's code creates the empty value object to
 * decode into. Row order matters, because kOidKeyId7Attr stands in two rows: an attribute read by
 * its identifier is decoded as UAPublicKeyID, the earlier row, and not as UAIssuerAndSerial. Rows
 * and kAttributeTypeCount change together: a count too low does not compile, one too high leaves
 * value-initialized rows at the end.
 */
#include "national/certs/attribute_registry.h"

#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/string.h"
#include "asn1/time.h"
#include "frame/ref.h"
#include "national/certs/attribute.h"
#include "national/certs/extension_request.h"
#include "national/certs/key_id.h"
#include "national/certs/subj_dir_attrs.h"
#include "national/cms/cades_refs.h"
#include "national/cms/cades_values.h"
#include "national/cms/content_info.h"
#include "national/cms/sign_ext_info.h"
#include "national/cms/signing_cert.h"
#include "national/cms/small_values.h"
#include "national/params/ec_private_key.h"
#include "national/params/ecdh_params.h"
#include "national/params/gost34311_params.h"
#include "national/params/private_key.h"
#include "national/params/rsa_keys.h"
#include "qmk/asn1_strings.h"
#include "qmk/national_cms.h"
#include "qmk/national_ext.h"
#include "qmk/national_keys.h"
#include "qmk/national_params.h"
#include "qmk/national_signer.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

using asn1::FactoryOf;

// One row per attribute type, in search order: identifier, code, the
// creation function of the value class (null while that class is not
// built) and the interface the value is handed out as.
constexpr TypeRow kAttributeRows[kAttributeTypeCount] = {
    {kOidContentTypeAttr, QMK_ATTR_CONTENT_TYPE, FactoryOf<asn1::ASN1ObjectIdentifier>(),
     QMK_IID_IASN1ObjectIdentifier},
    {kOidKeyIdAttr, QMK_ATTR_KEY_ID, FactoryOf<UAPublicKeyID>(), QMK_IID_IUAPublicKeyID},
    {kOidEcdhParamsAttr, QMK_ATTR_ECDH_PARAMS, FactoryOf<UAECDHParams>(), QMK_IID_IUAECDHParams},
    {kOidPrivateKeyAttr, QMK_ATTR_PRIVATE_KEY, FactoryOf<UAPrivateKey>(), QMK_IID_IUAPrivateKey},
    {kOidRsaPrivateKeyAttr, QMK_ATTR_RSA_PRIVATE_KEY, FactoryOf<UARSAPrivKey>(),
     QMK_IID_IUARSAPrivKey},
    {kOidEcPrivateKeyAttr, QMK_ATTR_EC_PRIVATE_KEY, FactoryOf<UAECPrivateKey>(),
     QMK_IID_IUAECPrivateKey},
    {kOidKeyId5Attr, QMK_ATTR_KEY_ID_5, FactoryOf<UAPublicKeyID>(), QMK_IID_IUAPublicKeyID},
    {kOidKeyId7Attr, QMK_ATTR_KEY_ID_7, FactoryOf<UAPublicKeyID>(), QMK_IID_IUAPublicKeyID},
    {kOidKeyId8Attr, QMK_ATTR_KEY_ID_8, FactoryOf<UAPublicKeyID>(), QMK_IID_IUAPublicKeyID},
    {kOidMessageDigestAttr, QMK_ATTR_MESSAGE_DIGEST, FactoryOf<asn1::ASN1OctetString>(),
     QMK_IID_IASN1OctetString},
    {kOidPrngParamsAttr, QMK_ATTR_PRNG_PARAMS, FactoryOf<UAPRNGParams>(), QMK_IID_IUAPRNGParams},
    {kOidSignExtInfoAttr, QMK_ATTR_SIGN_EXT_INFO, FactoryOf<UASignExtInfo>(), QMK_IID_IUASignExtInfo},
    {kOidKeyId7Attr, QMK_ATTR_ISSUER_AND_SERIAL, FactoryOf<UAIssuerAndSerial>(),
     QMK_IID_IUAIssuerAndSerial},
    {kOidOctets20Attr, QMK_ATTR_OCTETS_20, FactoryOf<asn1::ASN1OctetString>(),
     QMK_IID_IASN1OctetString},
    {kOidTimeStampTokenAttr, QMK_ATTR_TIME_STAMP_TOKEN, FactoryOf<UAContentInfo>(),
     QMK_IID_IUAContentInfo},
    {kOidUA41Attr, QMK_ATTR_UA_4_1, FactoryOf<UAPrintableString>(), QMK_IID_IASN1String},
    {kOidUA42Attr, QMK_ATTR_UA_4_2, FactoryOf<asn1::ASN1PrintableString>(), QMK_IID_IASN1String},
    {kOidUA43Attr, QMK_ATTR_UA_4_3, FactoryOf<asn1::ASN1PrintableString>(), QMK_IID_IASN1String},
    {kOidUA44Attr, QMK_ATTR_UA_4_4, FactoryOf<asn1::ASN1PrintableString>(), QMK_IID_IASN1String},
    {kOidExtensionRequestAttr, QMK_ATTR_EXTENSION_REQUEST, FactoryOf<UAExtensionRequest>(),
     QMK_IID_IUAExtensionRequest},
    {kOidUA45Attr, QMK_ATTR_UA_4_5, FactoryOf<asn1::ASN1PrintableString>(), QMK_IID_IASN1String},
    {kOidUA46Attr, QMK_ATTR_UA_4_6, FactoryOf<asn1::ASN1PrintableString>(), QMK_IID_IASN1String},
    {kOidUA47Attr, QMK_ATTR_UA_4_7, FactoryOf<asn1::ASN1PrintableString>(), QMK_IID_IASN1String},
    {kOidUA411Attr, QMK_ATTR_UA_4_11, FactoryOf<asn1::ASN1PrintableString>(),
     QMK_IID_IASN1String},
    {kOidSigningTimeAttr, QMK_ATTR_SIGNING_TIME, FactoryOf<asn1::ASN1UTCTime>(),
     QMK_IID_IASN1Time},
    {kOidContentTimestampAttr, QMK_ATTR_CONTENT_TIMESTAMP, FactoryOf<UAContentInfo>(),
     QMK_IID_IUAContentInfo},
    {kOidCertRefsAttr, QMK_ATTR_CERT_REFS, FactoryOf<UACompleteCertRefs>(), QMK_IID_IUACompleteCertRefs},
    {kOidRevocationRefsAttr, QMK_ATTR_REVOCATION_REFS, FactoryOf<UACompleteRevocationRefs>(),
     QMK_IID_IUACompleteRevocationRefs},
    {kOidCertValuesAttr, QMK_ATTR_CERT_VALUES, FactoryOf<UACertValues>(), QMK_IID_IUACertValues},
    {kOidRevocationValuesAttr, QMK_ATTR_REVOCATION_VALUES, FactoryOf<UARevocationValues>(), QMK_IID_IUARevocationValues},
    {kOidSigningCertV2Attr, QMK_ATTR_SIGNING_CERT_V2, FactoryOf<UASigningCertV2>(),
     QMK_IID_IUASigningCertV2},
    {kOidLocalKeyIdAttr, QMK_ATTR_LOCAL_KEY_ID, FactoryOf<UAPublicKeyID>(),
     QMK_IID_IUAPublicKeyID},
};

// With constinit the compiler rejects an initializer that would have to run at start-up. The
// registry is therefore ready before any constructor of a static object runs, whatever the order
// of the source files. This holds only while each table entry is a constant expression, so a new
// row may name a creation function but cannot call code that runs at start-up.
constinit TypeRegistry g_attributeRegistry{kAttributeRows};

}  // namespace

// The reference stays valid for the whole run and is not owned by the caller. It is const, so code
// outside this file can look rows up but not change the registry.
const TypeRegistry& AttributeRegistry() {
    return g_attributeRegistry;
}

// Of the row only the identifier ends up in the new object: the class created is UAAttribute, not
// the row's value class. The lambda writes the identifier through IUAAttributeEx, while the caller
// receives the object as IUAAttribute. The code asked for is not stored, so a shared identifier
// does not lead back to it: an attribute created with QMK_ATTR_ISSUER_AND_SERIAL carries
// kOidKeyId7Attr, and its GetCode answers QMK_ATTR_KEY_ID_7.
uint32_t CreateAttributeByCode(int32_t code, IUAAttribute** out) {
    return g_attributeRegistry.CreateNamedByCode<IUAAttributeEx>(
        code, FactoryOf<UAAttribute>(), QMK_IID_IUAAttributeEx,
        [](IUAAttributeEx* attribute, const char* oid) { return attribute->SetTypeOID(oid); },
        out);
}

}  // namespace qmk::national
