// Small national CMS value classes, each created by class id:
//
// UASimpleData (class 0x1325): the id-data content, a bare OCTET STRING.
//
// UAGenericData (class 0x134B): one complete DER element of any tag, kept
// and written back verbatim (an ANY), with a reader of DER headers.
//
// UAIssuerAndSerial (class 0x1317): a certificate named by its issuer and a
// serial of at most 20 bytes.
//
//   IssuerAndSerialNumber ::= SEQUENCE {
//       issuer        Name,
//       serialNumber  INTEGER }
#ifndef QMK_NATIONAL_CMS_SMALL_VALUES_H
#define QMK_NATIONAL_CMS_SMALL_VALUES_H

#include "asn1/any.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "frame/object.h"
#include "qmk/national_cms.h"
#include "structures/pattern/beside.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUASimpleDataTraits{.ids = {QMK_IID_IUASimpleData}};

class UASimpleData final
    : public structures::BufferedBeside<UASimpleData, IUASimpleData,
                                        structures::PrimitiveBase<asn1::ASN1OctetString>,
                                        kUASimpleDataTraits> {
public:
    UASimpleData() = default;

    // A value of no octets gives 0 and {0, null}.
    uint32_t GetData(ByteBuffer* out) override;
    uint32_t SetData(const ByteBuffer* in) override;
};

inline constexpr structures::BesideTraits kUAGenericDataTraits{
    .ids = {QMK_IID_IUAGenericData}, .typeExIid = true, .counted = false};

class UAGenericData final : public structures::Beside<UAGenericData, IUAGenericData, asn1::ASN1Any,
                                                      kUAGenericDataTraits> {
public:
    UAGenericData() = default;

    uint32_t ParseHeader(const ByteBuffer* in, int32_t* headerLength, int32_t* tagNumber,
                         int32_t* tagClass, int32_t* constructed,
                         uint32_t* contentLength) override;
};

inline constexpr structures::StructureTraits kUAIssuerAndSerialTraits{QMK_IID_IUAIssuerAndSerial};

class UAIssuerAndSerial final
    : public structures::Structure<UAIssuerAndSerial, asn1::ASN1Sequence, IUAIssuerAndSerial,
                                   kUAIssuerAndSerialTraits> {
public:
    // QmkException (3) when a member cannot be added.
    UAIssuerAndSerial();

    uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) override;
    uint32_t SetIssuerText(const qmk_wchar_t* text) override { return issuer_.SetText(text); }
    uint32_t GetSerial(uint8_t* serial) override;
    uint32_t SetSerial(const uint8_t* serial) override;

private:
    structures::X509Name issuer_;
    asn1::ASN1Integer serialNumber_;
};

}  // namespace qmk::national

#endif
