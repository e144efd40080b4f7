// CMSContentInfo: the outer envelope of every CMS message.
//
//   ContentInfo ::= SEQUENCE {
//       contentType  OBJECT IDENTIFIER,
//       content      [0] EXPLICIT ANY DEFINED BY contentType }
//
// The content is one complete DER element, kept verbatim whatever its tag.
// A new object has neither member and does not encode (257).
#ifndef QMK_STRUCTURES_CMS_CONTENT_INFO_H
#define QMK_STRUCTURES_CMS_CONTENT_INFO_H

#include "asn1/any.h"
#include "asn1/object_identifier.h"
#include "asn1/sequence.h"
#include "qmk/cms.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kContentInfoTraits{QMK_IID_ICMSContentInfo};

class CMSContentInfo
    : public Structure<CMSContentInfo, asn1::ASN1Sequence, ICMSContentInfo, kContentInfoTraits> {
public:
    CMSContentInfo();

    uint32_t GetContentType(char* buf, int32_t* size) override {
        return accessors::GetValue(contentType_, buf, size);
    }
    uint32_t SetContentType(const char* oid) override {
        return accessors::SetValue(contentType_, oid);
    }
    uint32_t GetContentAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                          void** out) override {
        return accessors::GetValueAs(content_, create, tagWord, iid, out);
    }
    uint32_t DecodeContentInto(IASN1Type* object) override {
        return accessors::DecodeInto(content_, object);
    }
    uint32_t SetContentFromType(IASN1Type* object) override {
        return accessors::SetFrom(content_, object);
    }
    uint32_t SetContentFromTypeEx(IASN1TypeEx* object) override {
        return content_.SetFrom64(object);
    }
    uint32_t SetContentStreamLength(uint64_t length) override;

    // The content member (external in streaming, as a whole element).
    asn1::ASN1Any& ContentElement() noexcept { return content_; }

private:
    asn1::ASN1ObjectIdentifier contentType_;
    asn1::ASN1Any content_;
};

}  // namespace qmk::structures

#endif
