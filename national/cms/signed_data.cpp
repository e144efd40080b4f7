/*
 * Puts the national interface onto CMSSignedData: the base keeps the lists and the content, and
 * the methods here convert arguments and results. The constructor chooses the element classes, the
 * getters ask for an element under its national interface, and the adders query the incoming
 * object for the base interface first. Content passes as a ByteBuffer and digest algorithms as
 * identifier text. The 64-bit calls work on the same SEQUENCE, through Value() and
 * ContentElement().
 */
#include "national/cms/signed_data.h"

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/certificate.h"
#include "national/certs/sign_engine.h"
#include "national/cms/content_stream.h"
#include "national/cms/signer_info.h"
#include "national/params/algorithm_id.h"
#include "qmk/national_signer.h"
#include "structures/oids.h"

namespace qmk::national {

// GetDigestAlgorithm gives QMK_OID_TEXT_BYTES as the room in the caller's buffer, so the public
// size and the internal one have to stay equal.
static_assert(QMK_OID_TEXT_BYTES == kIdentifierTextSize);

UASignedData::UASignedData() {
    // Set in the constructor, before the lists hold an element, because the getters below ask
    // elements for the interfaces of these two classes.
    SetCertificateFactory(asn1::FactoryOf<UACertificate>());
    SetSignerInfoFactory(asn1::FactoryOf<UASignerInfo>());
}

uint32_t UASignedData::GetNationalCertificate(int32_t index, void** out) {
    return GetCertificateAs(index, QMK_IID_IUACertificate, out);
}

uint32_t UASignedData::GetNationalSignerInfo(int32_t index, void** out) {
    return GetSignerInfoAs(index, QMK_IID_IUASignerInfo, out);
}

uint32_t UASignedData::AddNationalCertificate(IQmkInterface* certificate) {
    if (certificate == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Certificate> asked;
    // An object without this interface ends the call with the query's code and leaves the list as
    // it was.
    if (uint32_t rc = asked.Query(certificate, QMK_IID_IX509Certificate); rc != QMK_OK) return rc;
    return CMSSignedData::AddCertificate(asked.Get());
}

uint32_t UASignedData::AddNationalSignerInfo(IQmkInterface* signerInfo) {
    if (signerInfo == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSSignerInfo> asked;
    if (uint32_t rc = asked.Query(signerInfo, QMK_IID_ICMSSignerInfo); rc != QMK_OK) return rc;
    return CMSSignedData::AddSignerInfo(asked.Get());
}

uint32_t UASignedData::GetContent(ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    int32_t present = 0;
    if (uint32_t rc = HasContent(&present); rc != QMK_OK) return rc;
    // Absent content is told apart from empty content: here the caller gets QMK_E_ABSENT and an
    // emptied buffer record, while present content of length 0 goes on to the read.
    if (present == 0) return QMK_E_ABSENT;
    return frame::ReadToNewBuffer(out, [this](uint8_t* buf, uint32_t* length) {
        return CMSSignedData::GetContent(buf, length);
    });
}

uint32_t UASignedData::SetContent(const ByteBuffer* in) {
    // Null data is accepted only with length 0, so {0, nullptr} sets empty content and {5,
    // nullptr} is refused.
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    return CMSSignedData::SetContent(in->data, in->length);
}

uint32_t UASignedData::GetDigestAlgorithm(int32_t index, char* oid) {
    if (oid == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = CMSSignedData::GetDigestAlgorithm(index, algorithm.Out());
    return rc != QMK_OK ? rc : ReadFittingOID(*algorithm.Get(), oid, QMK_OID_TEXT_BYTES);
}

uint32_t UASignedData::AddDigestAlgorithm(const char* oid) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = MakeAlgorithm(oid, false, &algorithm);
    return rc != QMK_OK ? rc : CMSSignedData::AddDigestAlgorithm(algorithm.Get());
}

uint32_t UASignedData::Encode64(ByteBuffer* out, uint64_t* total) {
    return EncodeStreamed(*Value(), out, total);
}

uint32_t UASignedData::Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                                uint64_t* needed) {
    return DecodeMessage64(*Value(), ContentElement(), in, used, used64, needed);
}

uint32_t UASignedData::DecodeToContent(const ByteBuffer* in, uint64_t* contentLength,
                                       uint32_t* used, uint64_t* used64, uint64_t* needed) {
    // The namespace must be written out, since inside the class the bare name finds this method
    // and hides the free function.
    return national::DecodeToContent(*Value(), ContentElement(), in, contentLength, used, used64,
                                     needed);
}

}  // namespace qmk::national
