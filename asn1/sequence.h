// ASN1Sequence: SEQUENCE (universal tag 16) over the member list.
//
// Decoding walks the members in order over the content: a member that
// decodes takes its bytes and is present; an optional member that does not
// is absent and the next member tries the same bytes; a required one fails
// the decode with its code. Bytes left over or a required member without
// bytes give 259.
#ifndef QMK_ASN1_SEQUENCE_H
#define QMK_ASN1_SEQUENCE_H

#include "asn1/collection.h"

namespace qmk::asn1 {

class ASN1Sequence : public CollectionValue<ASN1Sequence, IASN1Sequence> {
public:
    ASN1Sequence() = default;
    // Pre-sizes the member array; QmkException (3) without memory.
    explicit ASN1Sequence(int32_t capacity) : CollectionValue(capacity) {}
    ASN1Sequence(const ASN1Sequence&) = default;

    // 1 and 269 give IASN1Sequence, 275 and 276 IASN1TypeEx; others 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint8_t GetUniversalTag() const override { return kTagSequence; }
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // Decode inside a decode under way, for a value whose class is exactly
    // ASN1Sequence: DecodeBody's steps over TaggedType's read of the element
    // and this class's DecodeContent, called directly (the member loop).
    uint32_t DecodeAsMember(const uint8_t* data, uint32_t length, uint32_t* consumed);
    // Checks over the bytes: each member as it decodes.
    uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        return CheckBody(data, length, consumed);
    }
    const CheckNode* DescribeCheck(CheckPlanBuilder& builder) override;

    // Member by member: each answering 276 through its own streaming
    // decode, any other whole. A member cut short gives 261 with its
    // counts, a marked one 262; content used up while a required member is
    // missing gives 259, members done while declared content remains 258.
    uint32_t DecodeContent64(const uint8_t* content, uint32_t available, uint64_t contentLength,
                             uint32_t* consumed32, uint64_t* consumed64, uint64_t* needed) override;

protected:
    uint32_t CheckContent(const uint8_t* content, uint32_t length) override;

private:
    // The members in order over the content: `read(entry, data, length,
    // &used)` decodes or checks one; the walk's code. `*reached` receives
    // the number of members it tried.
    template <class Read>
    uint32_t WalkMembers(const uint8_t* content, uint32_t length, Read read, int32_t* reached);

    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
