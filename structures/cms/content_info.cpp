/*
 * Registers the type before the content, which is their encoding order, and lets the content be
 * streamed.
 */
#include "structures/cms/content_info.h"

#include "structures/cms/content_stream.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kContentTag = 0x180;  // [0] EXPLICIT

}  // namespace

CMSContentInfo::CMSContentInfo() : Structure(kMembers) {
    Member(*this, contentType_);
    Member(*this, content_, {.tag = kContentTag});
}

// The content is not optional, so the overload that takes no parent is enough: there is no
// presence to set.
uint32_t CMSContentInfo::SetContentStreamLength(uint64_t length) {
    return content_stream::MarkExternal(content_, length);
}

}  // namespace qmk::structures
