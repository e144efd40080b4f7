// Helpers of the national CMS tests: DER of an object through its ASN.1
// view and decoding into one.
#ifndef QMK_TESTS_CMS_NATIONAL_UTIL_H
#define QMK_TESTS_CMS_NATIONAL_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/ref.h"
#include "national/certs/certificate.h"
#include "national/cms/signer_info.h"
#include "qmk/asn1_type.h"
#include "qmk/cms.h"
#include "qmk/ids.h"
#include "structures/cms/content_info.h"
#include "structures/cms/signed_data.h"

namespace qmk::test {

// The DER of `object` through its ASN.1 view.
inline std::vector<uint8_t> DerOf(IQmkInterface* object) {
    Ref<IASN1Type> type;
    EXPECT_EQ(type.Query(object, QMK_IID_IASN1Type), QMK_OK);
    if (!type) return {};
    uint32_t length = 0;
    EXPECT_EQ(type->Encode(nullptr, &length), QMK_OK);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(type->Encode(der.data(), &length), QMK_OK);
    return der;
}

// Decodes `der` into `object` through its ASN.1 view; the decoder's code.
inline uint32_t DecodeInto(IQmkInterface* object, const std::vector<uint8_t>& der) {
    Ref<IASN1Type> type;
    EXPECT_EQ(type.Query(object, QMK_IID_IASN1Type), QMK_OK);
    if (!type) return QMK_E_NOINTERFACE;
    uint32_t used = 0;
    return type->Decode(der.data(), static_cast<uint32_t>(der.size()), &used);
}

// A ByteBuffer over `bytes` (not owned).
inline ByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// A signed message decoded with national signer infos and certificates:
// its ContentInfo and the SignedData inside.
struct SignedMessage {
    Ref<structures::CMSContentInfo> info;
    Ref<structures::CMSSignedData> data;
    uint32_t decoded = QMK_E_NOVALUE;

    explicit SignedMessage(const std::vector<uint8_t>& der) {
        structures::MakeObject(&info);
        structures::MakeObject(&data);
        data->SetSignerInfoFactory(asn1::FactoryOf<national::UASignerInfo>());
        data->SetCertificateFactory(asn1::FactoryOf<national::UACertificate>());
        decoded = DecodeInto(info->Value(), der);
        if (decoded == QMK_OK) decoded = info->DecodeContentInto(data->Value());
    }
    // Signer info `index` as IUASignerInfo.
    Ref<IUASignerInfo> Signer(int32_t index = 0) const {
        Ref<IQmkInterface> element;
        Ref<IUASignerInfo> signer;
        EXPECT_EQ(data->GetSignerInfo(index, element.Out()), QMK_OK);
        EXPECT_EQ(signer.Query(element.Get(), QMK_IID_IUASignerInfo), QMK_OK);
        return signer;
    }
    // The eContent octets.
    std::vector<uint8_t> Content() const {
        uint32_t length = 0;
        EXPECT_EQ(data->GetContent(nullptr, &length), QMK_OK);
        std::vector<uint8_t> content(length);
        EXPECT_EQ(data->GetContent(content.data(), &length), QMK_OK);
        return content;
    }
    // The first certificate as IUACertificate.
    Ref<IUACertificate> Certificate() const {
        Ref<IQmkInterface> element;
        Ref<IUACertificate> certificate;
        EXPECT_EQ(data->GetCertificate(0, element.Out()), QMK_OK);
        EXPECT_EQ(certificate.Query(element.Get(), QMK_IID_IUACertificate), QMK_OK);
        return certificate;
    }
};

// The signed attributes as the signer info writes them ([0] IMPLICIT).
inline std::vector<uint8_t> SignedAttributesDer(IUASignerInfo* signer) {
    Ref<ICMSSignerInfo> view;
    EXPECT_EQ(view.Query(signer, QMK_IID_ICMSSignerInfo), QMK_OK);
    uint32_t length = 0;
    EXPECT_EQ(view->EncodeSignedAttributes(nullptr, &length), QMK_OK);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(view->EncodeSignedAttributes(der.data(), &length), QMK_OK);
    return der;
}

}  // namespace qmk::test

#endif
