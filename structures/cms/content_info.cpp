#include "structures/cms/content_info.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kContentTag = 0x180;  // [0] EXPLICIT

}  // namespace

CMSContentInfo::CMSContentInfo() : Structure(kMembers) {
    Member(*this, contentType_);
    Member(*this, content_, {.tag = kContentTag});
}

uint32_t CMSContentInfo::SetContentStreamLength(uint64_t length) {
    content_.SetExternal(1, length);
    content_.Touch();
    return QMK_OK;
}

}  // namespace qmk::structures
