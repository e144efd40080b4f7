/*
 * Adapts the base ContentInfo to callers that hold plain interfaces and byte buffers. The setters
 * query the caller's object for the ASN.1 interface that the base method takes, and return the
 * query's error if it lacks one. The 64-bit and streamed forms pass this message and its content
 * element to the shared stream helpers.
 */
#include "national/cms/content_info.h"

#include "frame/class_table.h"
#include "frame/ref.h"
#include "national/cms/content_stream.h"

namespace qmk::national {

uint32_t UAContentInfo::GetContentAs(int32_t classId, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    // The object is decoded before the caller sees it, so after a failed creation or decode the
    // output stays null and the local reference lets the object go.
    Ref<IASN1Type> object;
    uint32_t rc = frame::CreateObject(classId, QMK_IID_IASN1Type, object.Out());
    if (rc != QMK_OK) return rc;
    rc = DecodeContentInto(object.Get());
    if (rc != QMK_OK) return rc;
    return object->QueryInterface(iid, out);
}

uint32_t UAContentInfo::SetContentFromType(IQmkInterface* object) {
    if (object == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> value;
    uint32_t rc = value.Query(object, QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : CMSContentInfo::SetContentFromType(value.Get());
}

uint32_t UAContentInfo::SetContentFromTypeEx(IQmkInterface* object) {
    if (object == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1TypeEx> value;
    uint32_t rc = value.Query(object, QMK_IID_IASN1TypeEx);
    return rc != QMK_OK ? rc : CMSContentInfo::SetContentFromTypeEx(value.Get());
}

uint32_t UAContentInfo::Encode64(ByteBuffer* out, uint64_t* total) {
    return EncodeStreamed(*Value(), out, total);
}

uint32_t UAContentInfo::Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                                 uint64_t* needed) {
    return DecodeMessage64(*Value(), ContentElement(), in, used, used64, needed);
}

uint32_t UAContentInfo::DecodeToContent(const ByteBuffer* in, uint64_t* contentLength,
                                        uint32_t* used, uint64_t* used64, uint64_t* needed) {
    // The namespace is needed: inside the class, the bare name finds this method and hides the
    // free function.
    return national::DecodeToContent(*Value(), ContentElement(), in, contentLength, used, used64,
                                     needed);
}

}  // namespace qmk::national
