/*
 * Matches the elements of a SEQUENCE against an ordered list of members, some of which may be
 * absent. DecodeContent and CheckContent share one walk, WalkMembers, and differ in the callback
 * they hand it. DecodeContent64 runs its own loop, since it can stop partway through a member when
 * input runs out and must then report how far it got. Both decoding loops record their result in
 * the entries' present flags and end a success with ResetAbsentMembers; the check sets no flag.
 */
#include "asn1/sequence.h"

#include "asn1/check.h"
#include "asn1/choice.h"
#include "asn1/decode_body.h"
#include "asn1/stream.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

uint32_t ASN1Sequence::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Sequence:
            return Give<IASN1Sequence>(out);
        case QMK_IID_IASN1Type:
        case QMK_IID_IASN1TypeEx:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

// `used` grows only when the callback succeeds, so a failed optional member leaves the position
// where it was. With 5 bytes of content and members optional A, required B, optional C: A fails, B
// takes all 5, the loop stops with *reached = 2, and C passes because it is optional. Empty
// content tries no member and succeeds only when none is required.
template <class Read>
uint32_t ASN1Sequence::WalkMembers(const uint8_t* content, uint32_t length, Read read,
                                   int32_t* reached) {
    Entry* entries = Entries();
    const int32_t count = MemberCount();
    uint32_t used = 0;
    int32_t next = 0;
    for (; next < count && used < length; ++next) {
        Entry& e = entries[next];
        uint32_t n = 0;
        uint32_t rc = read(e, content + used, length - used, &n);
        if (rc == QMK_OK) {
            used += n;
        } else if (e.optional == 0) {
            *reached = next + 1;
            return rc;
        }
    }
    *reached = next;
    if (used < length) return QMK_E_ENCODING;
    for (; next < count; ++next) {
        if (entries[next].optional == 0) return QMK_E_ENCODING;
    }
    return QMK_OK;
}

uint32_t ASN1Sequence::DecodeAsMember(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    return DecodeBodyWith(
        data, length, consumed, [this](const uint8_t* d, uint32_t l, uint32_t* u) {
            // An implicit tag takes the place of the universal number in the header that is
            // expected.
            const uint8_t number = HasImplicitTag() ? TagNumber(TagWord()) : kTagSequence;
            return ReadElement(number, ElementClass(), true, d, l, u,
                               [this](const uint8_t* c, uint32_t n) {
                                   // The qualified name bypasses virtual dispatch, so an override
                                   // in a derived class would not run here.
                                   return ASN1Sequence::DecodeContent(c, n);
                               });
        });
}

uint32_t ASN1Sequence::DecodeContent(const uint8_t* content, uint32_t length) {
    // The content is read inside a decode under way (DecodeTLV is reached
    // only through DecodeBody), so a member of exactly this class or of
    // ASN1Choice decodes through its class's steps called directly: its
    // Decode would only run DecodeBody over them.
    // Each member the walk reaches is marked by its own decode; those it
    // does not reach are marked absent after it, also when it fails.
    int32_t reached = 0;
    uint32_t rc = WalkMembers(
        content, length,
        [](Entry& e, const uint8_t* data, uint32_t size, uint32_t* n) {
            uint32_t code;
            // The casts below rest on e.decode alone, so it must match the member's exact class.
            if (e.decode <= MemberDecode::kVirtual) {
                code = e.member->Decode(data, size, n);
            } else if (e.decode == MemberDecode::kSequence) {
                code = static_cast<ASN1Sequence*>(e.Proto())->DecodeAsMember(data, size, n);
            } else {
                code = static_cast<ASN1Choice*>(e.Proto())->DecodeAsMember(data, size, n);
            }
            e.present = code == QMK_OK ? 1 : 0;
            return code;
        },
        &reached);
    Entry* entries = Entries();
    const int32_t count = MemberCount();
    // Without this, flags of an earlier decode would survive past the stopping point. If the
    // second of four members is required and fails, reached is 2 and entries 2 and 3 are cleared.
    for (int32_t i = reached; i < count; ++i) entries[i].present = 0;
    return rc != QMK_OK ? rc : ResetAbsentMembers();
}

uint32_t ASN1Sequence::CheckContent(const uint8_t* content, uint32_t length) {
    int32_t reached = 0;
    // The walk's count goes unused here, as there are no present flags to clear after a check.
    return WalkMembers(
        content, length,
        [](Entry& e, const uint8_t* data, uint32_t size, uint32_t* n) {
            return CheckValue(e.member, data, size, n);
        },
        &reached);
}

const CheckNode* ASN1Sequence::DescribeCheck(CheckPlanBuilder& builder) {
    CheckNode* node = DescribeTagged(builder, static_cast<uint8_t>(CheckNode::Kind::kSequence));
    const Entry* entries = Entries();
    for (int32_t i = 0; i < MemberCount(); ++i) {
        const CheckNode* member = builder.Describe(entries[i].member);
        // One member without a description leaves the whole sequence without one.
        if (member == nullptr) return nullptr;
        node->members.push_back(CheckNode::Member{member, entries[i].optional != 0});
    }
    return node;
}

uint32_t ASN1Sequence::DecodeContent64(const uint8_t* content, uint32_t available,
                                       uint64_t contentLength, uint32_t* consumed32,
                                       uint64_t* consumed64, uint64_t* needed) {
    Entry* entries = Entries();
    const int32_t count = MemberCount();
    // Cleared up front because the loop below can return from several places.
    for (int32_t i = 0; i < count; ++i) entries[i].present = 0;
    uint32_t used32 = 0;
    uint64_t used64 = 0;
    for (int32_t next = 0; next < count; ++next) {
        Entry& e = entries[next];
        if (used64 == contentLength) {
            // The declared content ends here: no more input brings a
            // required member.
            for (; next < count; ++next) {
                if (entries[next].optional == 0) return QMK_E_ENCODING;
            }
            break;
        }
        // A member sees the rest of the declared content, as far as the
        // input holds it.
        const uint64_t rest64 = contentLength - used64;
        const uint32_t rest32 = available - used32;
        // With 100 bytes declared, 40 available and 30 used of both, rest64 is 70 and rest32 is
        // 10, so the member sees 10. The cast loses nothing, since it is taken only when rest64 is
        // below a 32-bit value.
        const uint32_t window = rest64 < rest32 ? static_cast<uint32_t>(rest64) : rest32;
        uint32_t n32 = 0;
        uint64_t n64 = 0;
        uint64_t need = 0;
        uint32_t rc = DecodeMember64(e.member, content + used32, window, &n32, &n64, &need);
        const bool reached = rc == QMK_OK || rc == QMK_E_NEEDMORE || rc == QMK_E_STREAMBREAK;
        // A member may not run past its parent's declared end. For these three codes the test also
        // keeps rest64 - n64 below from wrapping.
        if (reached && n64 > rest64) return QMK_E_HEADER;
        // The code these two calls hand back, not the member's own, decides what happens next.
        rc = CuredByMoreInput(rc, rest64, rest32);
        rc = FitsDeclared(rc, need, rest64 - n64);
        if (rc == QMK_OK) {
            e.present = 1;
            used32 += n32;
            used64 += n64;
            continue;
        }
        if (rc == QMK_E_STREAMBREAK) e.present = 1;
        // This comes before the optional test, so an optional member that is cut short suspends
        // the decode instead of counting as absent. The counts cover the finished members plus the
        // part of this one.
        if (rc == QMK_E_NEEDMORE || rc == QMK_E_STREAMBREAK) {
            *consumed32 = used32 + n32;
            *consumed64 = used64 + n64;
            *needed = need;
            return rc;
        }
        if (e.optional == 0) return rc;
    }
    // Reached with every member tried or the declared content used up; only the first case can
    // leave bytes over.
    if (used64 != contentLength) return QMK_E_HEADER;
    *consumed32 = used32;
    *consumed64 = used64;
    return ResetAbsentMembers();
}

}  // namespace qmk::asn1
