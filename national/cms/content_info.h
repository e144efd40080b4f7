// UAContentInfo: the national ContentInfo (class 0x130F), a CMSContentInfo
// with the IUAContentInfo table in front: byte-buffer encoding, content
// made into national objects by class id, and the streamed content.
//
//   ContentInfo ::= SEQUENCE {
//       contentType  OBJECT IDENTIFIER,
//       content      [0] EXPLICIT ANY DEFINED BY contentType }
#ifndef QMK_NATIONAL_CMS_CONTENT_INFO_H
#define QMK_NATIONAL_CMS_CONTENT_INFO_H

#include "qmk/national_cms.h"
#include "structures/cms/content_info.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAContentInfoTraits{.ids = {QMK_IID_IUAContentInfo},
                                                               .baseIid = QMK_IID_ICMSContentInfo};

class UAContentInfo final
    : public structures::BufferedBeside<UAContentInfo, IUAContentInfo, structures::CMSContentInfo,
                                        kUAContentInfoTraits> {
public:
    UAContentInfo() = default;

    using CMSContentInfo::Decode64;
    using CMSContentInfo::Encode64;
    using CMSContentInfo::GetContentAs;
    using CMSContentInfo::SetContentFromType;
    using CMSContentInfo::SetContentFromTypeEx;

    uint32_t GetContentType(char* buf, int32_t* size) override {
        return CMSContentInfo::GetContentType(buf, size);
    }
    uint32_t SetContentType(const char* oid) override {
        return CMSContentInfo::SetContentType(oid);
    }
    uint32_t GetContentAs(int32_t classId, int32_t iid, void** out) override;
    uint32_t SetContentFromType(IQmkInterface* object) override;
    uint32_t Encode64(ByteBuffer* out, uint64_t* total) override;
    uint32_t Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                      uint64_t* needed) override;
    uint32_t SetContentFromTypeEx(IQmkInterface* object) override;
    uint32_t SetContentStreamLength(uint64_t length) override {
        return CMSContentInfo::SetContentStreamLength(length);
    }
    uint32_t DecodeToContent(const ByteBuffer* in, uint64_t* contentLength, uint32_t* used,
                             uint64_t* used64, uint64_t* needed) override;
};

}  // namespace qmk::national

#endif
