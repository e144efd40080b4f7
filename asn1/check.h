// Checking decoded bytes without making values from them.
//
// A list decoded from the decode's copy checks each element, and an empty
// holder its bytes, as a value of the element type would decode them, and
// makes the values only when something first reaches them (asn1/DESIGN.md).
// The check gives every code that decode would. A value class whose content
// rule is listed here is checked over the bytes alone; a class that checks
// over bytes overrides ProtoType::CheckElement; any other class is checked
// by decoding into a value the running decode lends (CheckingValue).
#ifndef QMK_ASN1_CHECK_H
#define QMK_ASN1_CHECK_H

#include <cstdint>
#include <memory>
#include <vector>

#include "qmk/asn1_type.h"

namespace qmk::asn1 {

// Whether the value a check stands for could be made and given its tag word.
enum class CheckMade { kMade, kNotMade, kTagRefused };

// Checks the element at the front of `data` as `value` (a checking value,
// or a member of one) would decode it: its CheckElement, a holder's check,
// or Decode for a value of another implementation.
uint32_t CheckValue(IASN1Type* value, const uint8_t* data, uint32_t length, uint32_t* consumed);

// Checks the element at the front of `data` as a new value of the identity
// (create, tagWord) would decode it. With `sameIdentity` the made value must
// report that identity (else 259). `*made` (when given) says whether a value
// could be made and tagged; when not, the code is the creation's or the
// tag word's.
uint32_t CheckAs(QmkCreateFunction create, int32_t tagWord, bool sameIdentity, const uint8_t* data,
                 uint32_t length, uint32_t* consumed, CheckMade* made = nullptr);

// Checks the elements of a list's content as new elements of the identity
// (create, tagWord) would decode them, within the count bounds `min` and
// `max` (-1: none): 260 past them, else the first element's code that is
// not 0. `*count` receives their number.
uint32_t CheckElementsAs(QmkCreateFunction create, int32_t tagWord, int32_t min, int32_t max,
                         const uint8_t* content, uint32_t length, int32_t* count);

// For a class a check knows by its creation function: `*identifier`
// receives the identifier octet its values start with under `tagWord` (as
// ProtoType::FirstIdentifier gives it), and the answer is true.
bool KnownFirstIdentifier(QmkCreateFunction create, int32_t tagWord, int32_t* identifier);

// True when a new value of the identity (create, tagWord), decoding bytes
// that its check accepted, decodes every list below it from bytes that
// check accepted as that very list (same element type, same count
// bounds): the identity is checked by a plan all the way down (no class
// checked by decoding) and no list lies below a step whose failure the
// check passes over (an optional member before the last, an alternative of
// a CHOICE of several). Such a decode cannot be refused by a list, so its
// lists need not check their elements again (KeptBytesDecode).
bool ListsCheckedWithWhole(QmkCreateFunction create, int32_t tagWord);

// The content rule of a primitive value class: the code its DecodeContent
// gives for `length` content octets.
using ContentRule = uint32_t (*)(const uint8_t* content, uint32_t length);

// Checks the element of a primitive value of universal tag `universal` with
// the tag word `tagWord` and the content rule `rule` as its decode would
// (nesting bound, explicit wrapper, identifier, length).
uint32_t CheckPrimitive(int32_t tagWord, uint8_t universal, ContentRule rule, const uint8_t* data,
                        uint32_t length, uint32_t* consumed);
// KnownFirstIdentifier with the class's universal tag and content rule,
// with which CheckPrimitive checks its element exactly as CheckAs does.
bool KnownContentRule(QmkCreateFunction create, int32_t tagWord, int32_t* identifier,
                      uint8_t* universal, ContentRule* rule);

// Check plans. The check a value of one type identity makes over bytes is
// fixed by its class and what its constructor declares (members, tags,
// presence, element types, alternatives, size limits), so it is described
// once per identity and thread as a tree of nodes and then run over the
// bytes without making or lending a value. CheckAs uses the plan when the
// identity has one; a class whose check is not over bytes alone (it
// decodes) has none and is checked through a checking value.
struct CheckNode {
    enum class Kind : uint8_t {
        kRule,      // a primitive's content rule (CheckPrimitive)
        kIdentity,  // a new value of (create, identityTag) would check it (CheckAs)
        kSequence,  // SEQUENCE: the members in order
        kList,      // SEQUENCE OF, SET OF: elements of (create, identityTag)
        kOctets,    // OCTET STRING with its size limits
        kChoice,    // CHOICE: the alternatives in order
        kAny,       // ANY: any one element
    };
    struct Member {
        const CheckNode* node;
        bool optional;
    };
    struct Choice {
        QmkCreateFunction create;
        int32_t tagWord;
        int32_t identifier;  // the first octet its values have, or -1 when unknown
        // How the alternative is checked, found at its first check.
        mutable const void* resolved = nullptr;
        // A primitive class's content rule with its identifier and wrapper
        // under the tag word, worked out with the plan (null otherwise).
        ContentRule rule = nullptr;
        uint8_t ruleIdentifier = 0;
        int16_t ruleWrapper = -1;
    };

    Kind kind = Kind::kRule;
    int32_t tagWord = 0;  // the value's own tag word (explicit wrapper, implicit tag)
    // The element's identifier (kSequence, kList, kOctets); kRule: universal.
    uint8_t number = 0;
    uint8_t tagClass = 0;
    bool constructed = false;
    bool sameIdentity = false;  // kIdentity
    ContentRule rule = nullptr;
    QmkCreateFunction create = nullptr;  // kIdentity, kList (element type)
    int32_t identityTag = 0;
    int32_t min = -1;  // kList: element count bounds; kOctets: size limits
    int32_t max = -1;
    // kIdentity, kList: how the identity is checked, found at the first check.
    mutable const void* resolved = nullptr;
    std::vector<Member> members;
    std::vector<Choice> alternatives;

    // Worked out from the fields above when the plan is complete
    // (CheckPlanBuilder::Finish), so a run compares identifier octets
    // instead of taking tag words apart.
    int16_t wrapper = -1;    // the explicit wrapper's identifier octet; -1: none
    uint8_t identifier = 0;  // kRule, kSequence, kList, kOctets: the element's
    // kChoice: for each first identifier octet, the index of the first
    // alternative that may match it (the count when none does).
    std::vector<uint8_t> firstAlternative;
    // kChoice with that table: for each first identifier octet, the content
    // rule of the alternative the short walk checks it by (a primitive one
    // without a wrapper that has this identifier and comes first for it),
    // or null where the short walk hands over.
    std::vector<ContentRule> shortRules;

    // kSequence without a wrapper whose members are primitives, OCTET
    // STRINGs, ANYs or CHOICEs of primitives, none under a wrapper of its
    // own: its members as one short step list for the walk over short-form
    // headers (RunShortSequence). Empty for any other node.
    struct Step {
        enum class Kind : uint8_t { kRule, kOctets, kChoice, kAny };
        Kind kind;
        bool optional;
        uint8_t identifier;       // kRule, kOctets
        ContentRule rule;         // kRule
        const CheckNode* node;    // kOctets (size limits), kChoice (alternatives)
    };
    std::vector<Step> steps;
    // The steps of the common shapes, walked with their kinds and rules as
    // constants: kAttribute an OBJECT IDENTIFIER and a CHOICE (a name's
    // attribute), kExtension an OBJECT IDENTIFIER, an optional BOOLEAN and
    // an OCTET STRING, kAlgorithm an OBJECT IDENTIFIER and an optional ANY
    // (none of them optional otherwise); kSteps any other step list.
    enum class Shape : uint8_t { kSteps, kAttribute, kExtension, kAlgorithm };
    Shape shape = Shape::kSteps;
};

// Builds the nodes of one plan: each value class that checks over bytes
// describes its check (ProtoType::DescribeCheck) through it.
class CheckPlanBuilder {
public:
    // A new node owned by the plan under construction.
    CheckNode* Add(CheckNode::Kind kind);
    // The node of the check CheckValue(value, ...) makes, or null when that
    // check is not over bytes alone.
    const CheckNode* Describe(IASN1Type* value);
    // Works out the identifier octets and choice tables of every node
    // (once the plan is described).
    void Finish();

    std::vector<std::unique_ptr<CheckNode>>& Nodes() noexcept { return nodes_; }

private:
    std::vector<std::unique_ptr<CheckNode>> nodes_;
};

}  // namespace qmk::asn1

#endif
