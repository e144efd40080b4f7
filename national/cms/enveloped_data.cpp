#include "national/cms/enveloped_data.h"

#include <cstring>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/sign_engine.h"
#include "national/cms/content_stream.h"
#include "national/cms/key_agree_recip_info.h"
#include "national/cms/key_trans_recip_info.h"
#include "national/params/algorithm_id.h"
#include "qmk/national_recipients.h"
#include "structures/oids.h"

namespace qmk::national {

UARecipientInfo::UARecipientInfo() {
    SetAlternativeFactories(asn1::FactoryOf<UAKeyTransRecipInfo>(),
                            asn1::FactoryOf<UAKeyAgreeRecipInfo>());
}

uint32_t UARecipientInfo::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUARecipientInfo:
            return GiveInterface<IUARecipientInfo>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        case QMK_IID_ICMSRecipientInfo:
            return GiveInterface<ICMSRecipientInfo>(this, out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UARecipientInfo::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UARecipientInfo>(out);
}

UAEnvelopedData::UAEnvelopedData() {
    SetRecipientInfoFactory(asn1::FactoryOf<UARecipientInfo>());
}

uint32_t UAEnvelopedData::Release() {
    return ReleaseObject(Refs(), this);
}

uint32_t UAEnvelopedData::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUAEnvelopedData:
            return GiveInterface<IUAEnvelopedData>(this, out);
        case QMK_IID_ICMSEnvelopedData:
            return GiveInterface<ICMSEnvelopedData>(this, out);
        case QMK_IID_IASN1Type:
        case QMK_IID_IASN1TypeEx:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UAEnvelopedData::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UAEnvelopedData>(out);
}

uint32_t UAEnvelopedData::Encode(ByteBuffer* out) {
    return SignEngine::Encode(*Value(), out);
}

uint32_t UAEnvelopedData::Decode(const ByteBuffer* in) {
    return SignEngine::Decode(*Value(), in);
}

uint32_t UAEnvelopedData::GetNationalKeyAgree(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IQmkInterface> kari;
    uint32_t rc = CMSEnvelopedData::GetKeyAgreeRecipientInfo(index, kari.Out());
    return rc != QMK_OK ? rc : kari->QueryInterface(QMK_IID_IUAKeyAgreeRecipInfo, out);
}

uint32_t UAEnvelopedData::GetNationalKeyTrans(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IQmkInterface> ktri;
    uint32_t rc = CMSEnvelopedData::GetKeyTransRecipientInfo(index, ktri.Out());
    return rc != QMK_OK ? rc : ktri->QueryInterface(QMK_IID_IUAKeyTransRecipInfo, out);
}

uint32_t UAEnvelopedData::AddKeyAgreeRecipientInfo(IQmkInterface* kari) {
    if (kari == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSKeyAgreeRecipInfo> asked;
    if (uint32_t rc = asked.Query(kari, QMK_IID_ICMSKeyAgreeRecipInfo); rc != QMK_OK) return rc;
    return CMSEnvelopedData::AddKeyAgreeRecipientInfo(asked.Get());
}

uint32_t UAEnvelopedData::AddKeyTransRecipientInfo(IQmkInterface* ktri) {
    if (ktri == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSKeyTransRecipInfo> asked;
    if (uint32_t rc = asked.Query(ktri, QMK_IID_ICMSKeyTransRecipInfo); rc != QMK_OK) return rc;
    return CMSEnvelopedData::AddKeyTransRecipientInfo(asked.Get());
}

uint32_t UAEnvelopedData::GetEncryptedContent(ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    return frame::ReadToNewBuffer(out, [this](uint8_t* buf, uint32_t* length) {
        return CMSEnvelopedData::GetEncryptedContent(buf, length);
    });
}

uint32_t UAEnvelopedData::SetEncryptedContent(const ByteBuffer* in) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    return CMSEnvelopedData::SetEncryptedContent(in->data, in->length);
}

uint32_t UAEnvelopedData::AppendEncryptedContent(const ByteBuffer* in) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    return CMSEnvelopedData::AppendEncryptedContent(in->data, in->length);
}

uint32_t UAEnvelopedData::StoredCipherKind(int32_t* kind) {
    // The identifiers in kind order 1-7.
    static constexpr const char* kCipherOids[] = {
        kOidGost28147Content, kOidGost28147Pbes2, kOidPrivateContentCipher,
        kOidDesEde3Cbc,       kOidAes128Cbc,      kOidAes192Cbc,
        kOidAes256Cbc};
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetContentEncryptionAlgorithm(algorithm.Out());
    char oid[kIdentifierTextSize];
    if (rc == QMK_OK) rc = ReadAlgorithmOID(algorithm.Get(), oid);
    if (rc != QMK_OK) return rc;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kCipherOids)); ++i) {
        if (std::strcmp(oid, kCipherOids[i]) == 0) {
            *kind = i + 1;
            return QMK_OK;
        }
    }
    return QMK_E_ENCODING;
}

uint32_t UAEnvelopedData::GetCipherKind(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    return StoredCipherKind(kind);
}

uint32_t UAEnvelopedData::IsNationalCipher(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    int32_t kind = 0;
    uint32_t rc = StoredCipherKind(&kind);
    if (rc == QMK_OK) *out = kind <= QMK_ENVELOPE_GOST28147_MODE2 ? 1 : 0;
    return rc;
}

uint32_t UAEnvelopedData::IsInternationalCipher(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    int32_t kind = 0;
    uint32_t rc = StoredCipherKind(&kind);
    if (rc == QMK_OK) *out = kind >= QMK_ENVELOPE_TDES_CBC ? 1 : 0;
    return rc;
}

uint32_t UAEnvelopedData::SetAlwaysEphemeral(int32_t flag) {
    alwaysEphemeral_ = flag;
    return QMK_OK;
}

uint32_t UAEnvelopedData::Encode64(ByteBuffer* out, uint64_t* total) {
    return EncodeStreamed(*Value(), out, total);
}

uint32_t UAEnvelopedData::Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                                   uint64_t* needed) {
    return DecodeMessage64(*Value(), ContentElement(), in, used, used64, needed);
}

uint32_t UAEnvelopedData::DecodeToContent(const ByteBuffer* in, uint64_t* contentLength,
                                          uint32_t* used, uint64_t* used64, uint64_t* needed) {
    return national::DecodeToContent(*Value(), ContentElement(), in, contentLength, used, used64,
                                     needed);
}

}  // namespace qmk::national
