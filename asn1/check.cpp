#include "asn1/check.h"

#include <array>
#include <climits>
#include <type_traits>
#include <utility>

#include "asn1/any.h"
#include "asn1/bit_string.h"
#include "asn1/boolean.h"
#include "asn1/collection_of.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/string.h"
#include "asn1/t61_string.h"
#include "asn1/time.h"
#include "asn1/type_ptr.h"
#include "asn1/undo.h"
#include "asn1/word_load.h"

namespace qmk::asn1 {

namespace {

// The primitive classes a check knows by their creation function.
struct PrimitiveRule {
    QmkCreateFunction create;
    uint8_t universal;
    ContentRule rule;
};

template <class T>
constexpr PrimitiveRule RuleOf(uint8_t universal) {
    return PrimitiveRule{FactoryOf<T>(), universal, &T::CheckOctets};
}

// A new OCTET STRING has no size limits: any content decodes.
uint32_t AnyContent(const uint8_t*, uint32_t) {
    return QMK_OK;
}

// Searched in order: the times first, as every certificate's validity
// CHOICEs learn their alternatives' rules from here at their first decode.
constexpr PrimitiveRule kPrimitiveRules[] = {
    RuleOf<ASN1UTCTime>(kTagUTCTime),
    RuleOf<ASN1GeneralizedTime>(kTagGeneralizedTime),
    RuleOf<ASN1UTF8String>(kTagUTF8String),
    RuleOf<ASN1PrintableString>(kTagPrintableString),
    RuleOf<ASN1BMPString>(kTagBMPString),
    RuleOf<ASN1IA5String>(kTagIA5String),
    RuleOf<ASN1NumericString>(kTagNumericString),
    RuleOf<ASN1T61String>(kTagT61String),
    RuleOf<ASN1ObjectIdentifier>(kTagObjectIdentifier),
    RuleOf<ASN1Boolean>(kTagBoolean),
    RuleOf<ASN1Integer>(kTagInteger),
    RuleOf<ASN1IntegerX>(kTagInteger),
    RuleOf<ASN1Null>(kTagNull),
    {FactoryOf<ASN1OctetString>(), kTagOctetString, &AnyContent},
    RuleOf<ASN1BitString>(kTagBitString),
    RuleOf<ASN1BitStringX>(kTagBitString),
};

const PrimitiveRule* FindRule(QmkCreateFunction create) noexcept {
    for (const PrimitiveRule& r : kPrimitiveRules) {
        if (r.create == create) return &r;
    }
    return nullptr;
}

}  // namespace

namespace {

// The identifier octet of an explicit wrapper under `tagWord`, or -1.
int16_t WrapperOf(int32_t tagWord) noexcept {
    if (!TagIsExplicit(tagWord)) return -1;
    return static_cast<int16_t>(TagClass(tagWord) | kConstructed | TagNumber(tagWord));
}

// The identifier octet of a primitive of universal tag `universal` under
// `tagWord`.
uint8_t PrimitiveIdentifier(int32_t tagWord, uint8_t universal) noexcept {
    return TagIsImplicit(tagWord) ? static_cast<uint8_t>(TagClass(tagWord) | TagNumber(tagWord))
                                  : universal;
}

// Reads the header at the front of `data` as ReadElement does: 258 when it
// cannot be read or its content runs past `length`, 259 for an identifier
// other than `identifier`. Sets the header and content sizes.
// A short-form length (the header of most elements) is read here without
// the general parse, with the same verdicts.
[[gnu::always_inline]] inline uint32_t ReadHeaderOf(uint8_t identifier, const uint8_t* data,
                                                    uint32_t length, uint32_t* header,
                                                    uint32_t* content) {
    if (length >= 2 && data[1] < 0x80) {
        if (data[0] != identifier) return QMK_E_ENCODING;
        if (data[1] > length - 2) return QMK_E_HEADER;
        *header = 2;
        *content = data[1];
        return QMK_OK;
    }
    Header h;
    if (!ParseHeader(data, length, &h)) return QMK_E_HEADER;
    if (h.identifier != identifier) return QMK_E_ENCODING;
    if (h.contentLength > length - h.headerLength) return QMK_E_HEADER;
    *header = h.headerLength;
    *content = h.contentLength;
    return QMK_OK;
}

// Reads one element under the explicit wrapper `wrapper` (-1: none) as
// ReadFramed does: `inner(data, length, &used)` reads the element inside.
// Inline in every walk, also in the check of a CHOICE's primitive
// alternative (a certificate's times), where it was a call of its own.
template <class Inner>
[[gnu::always_inline]] inline uint32_t RunFramed(int16_t wrapper, const uint8_t* data,
                                                 uint32_t length, uint32_t* consumed, Inner inner) {
    if (wrapper < 0) return inner(data, length, consumed);
    uint32_t outer = 0;
    uint32_t content = 0;
    uint32_t rc = ReadHeaderOf(static_cast<uint8_t>(wrapper), data, length, &outer, &content);
    if (rc != QMK_OK) return rc;
    uint32_t used = 0;
    rc = inner(data + outer, content, &used);
    if (rc != QMK_OK) return rc;
    // The wrapper holds the element and nothing else.
    if (used != content) return QMK_E_ENCODING;
    *consumed = outer + used;
    return QMK_OK;
}

// Reads the element of identifier octet `identifier` at the front of `data`
// as ReadElement does and hands its content to `content(octets, length)`.
template <class Content>
inline uint32_t RunElement(uint8_t identifier, const uint8_t* data, uint32_t length, uint32_t* used,
                           Content content) {
    uint32_t header = 0;
    uint32_t size = 0;
    uint32_t rc = ReadHeaderOf(identifier, data, length, &header, &size);
    if (rc == QMK_OK) rc = content(data + header, size);
    if (rc != QMK_OK) return rc;
    *used = header + size;
    return QMK_OK;
}

// A primitive element with its content rule, one decoding level below
// `depth` (the levels counted above it).
[[gnu::always_inline]] inline uint32_t RunPrimitive(int16_t wrapper, uint8_t identifier,
                                                    ContentRule rule, const uint8_t* data,
                                                    uint32_t length, uint32_t* consumed,
                                                    int depth) {
    if (depth + 1 > kMaxDecodeDepth) return QMK_E_ENCODING;
    return RunFramed(wrapper, data, length, consumed,
                     [identifier, rule](const uint8_t* d, uint32_t l, uint32_t* u) {
                         return RunElement(identifier, d, l, u, rule);
                     });
}

}  // namespace

namespace {

// CheckPrimitive for any element but one without a wrapper under a
// short-form length.
[[gnu::noinline]] uint32_t CheckPrimitiveFramed(int32_t tagWord, uint8_t identifier,
                                                ContentRule rule, const uint8_t* data,
                                                uint32_t length, uint32_t* consumed) {
    uint32_t used = 0;
    const uint32_t rc = RunPrimitive(WrapperOf(tagWord), identifier, rule, data, length, &used,
                                     DecodeDepth::Current());
    if (rc == QMK_OK && consumed != nullptr) *consumed = used;
    return rc;
}

}  // namespace

uint32_t CheckPrimitive(int32_t tagWord, uint8_t universal, ContentRule rule, const uint8_t* data,
                        uint32_t length, uint32_t* consumed) {
    const uint8_t identifier = PrimitiveIdentifier(tagWord, universal);
    // An element without a wrapper under a short-form length (a
    // certificate's times) goes straight to its rule; the levels counted
    // are read once its header is.
    if (!TagIsExplicit(tagWord) && length >= 2 && data[0] == identifier && data[1] < 0x80 &&
        data[1] <= length - 2 && DecodeDepth::Current() + 1 <= kMaxDecodeDepth) {
        const uint32_t size = data[1];
        const uint32_t rc = rule(data + 2, size);
        if (rc == QMK_OK && consumed != nullptr) *consumed = size + 2;
        return rc;
    }
    return CheckPrimitiveFramed(tagWord, identifier, rule, data, length, consumed);
}

bool KnownContentRule(QmkCreateFunction create, int32_t tagWord, int32_t* identifier,
                      uint8_t* universal, ContentRule* rule) {
    const PrimitiveRule* r = FindRule(create);
    if (r == nullptr || !TagWordIsValid(tagWord)) return false;
    if (TagIsExplicit(tagWord)) {
        *identifier = TagClass(tagWord) | kConstructed | TagNumber(tagWord);
    } else if (TagIsImplicit(tagWord)) {
        *identifier = TagClass(tagWord) | TagNumber(tagWord);
    } else {
        *identifier = r->universal;
    }
    *universal = r->universal;
    *rule = r->rule;
    return true;
}

bool KnownFirstIdentifier(QmkCreateFunction create, int32_t tagWord, int32_t* identifier) {
    uint8_t universal = 0;
    ContentRule rule = nullptr;
    return KnownContentRule(create, tagWord, identifier, &universal, &rule);
}


uint32_t CheckValue(IASN1Type* value, const uint8_t* data, uint32_t length, uint32_t* consumed) {
    if (ProtoType* proto = AsProto(value)) return proto->CheckElement(data, length, consumed);
    if (ASN1TypePtr* holder = AsHolder(value)) return holder->CheckElement(data, length, consumed);
    return value->Decode(data, length, consumed);
}

namespace {

// Checks the element at the front of `data` as a new value of the identity
// would, through a checking value of it (the check of a class without a
// plan), below the `depth` levels counted above it.
uint32_t CheckThroughValue(QmkCreateFunction create, int32_t tagWord, bool sameIdentity,
                           const uint8_t* data, uint32_t length, uint32_t* consumed,
                           CheckMade* step, int depth) {
    CheckingValue checker(create, tagWord, sameIdentity);
    bool tagRefused = false;
    uint32_t rc = checker.Take(&tagRefused);
    if (rc != QMK_OK) {
        *step = tagRefused ? CheckMade::kTagRefused : CheckMade::kNotMade;
        return rc;
    }
    // The checking value's decode records nothing, and counts its levels
    // below the ones the plan walked.
    UndoCover cover(true);
    DecodeDepth levels(depth - DecodeDepth::Current());
    return CheckValue(checker.Get(), data, length, consumed);
}

// What the short walk of an extension compares, read from its plan once:
// the identifier octets of the SEQUENCE and its three members, and the
// OCTET STRING's size limits.
struct ExtensionFrame {
    uint8_t sequence = 0;
    uint8_t type = 0;
    uint8_t flag = 0;
    uint8_t value = 0;
    int32_t min = -1;
    int32_t max = -1;
};

// What the one-pass walk of a relative name of one attribute compares,
// read from the plans once: the identifier octets of the SET, the
// SEQUENCE and the type, as the first eight octets of a relative name hold
// them (octets 0, 2 and 4 of a word, under kAttributeOctets), and the value
// CHOICE's rules per first identifier octet.
struct AttributeFrame {
    // A bit outside kAttributeOctets where the SET's count bounds take no
    // single element, so that no word matches.
    uint64_t identifiers = 1u << 8;
    const ContentRule* valueRules = nullptr;
};

// The octets of a relative name's first word that the walk compares at
// once: the three identifiers, and the top bit of the SET's length octet
// (clear in a short-form length).
constexpr uint64_t kAttributeOctets = 0xFF00FF80FFull;

// How a type identity is checked on this thread, found once.
struct IdentityCheck {
    // kPlan: over the bytes by `plan` (a primitive's plan is its rule);
    // kRefused: a primitive that refuses the tag word; kValue: through a
    // checking value.
    enum class Way : uint8_t { kPlan, kRefused, kValue };
    QmkCreateFunction create;
    int32_t tagWord;
    bool sameIdentity;
    Way way;
    const CheckNode* plan;  // kPlan
    // A plan of a SEQUENCE with a step list (CheckNode::steps), which the
    // short walk takes first; null for any other.
    const CheckNode* shortWalk = nullptr;
    // The element loop of a list of this identity's values that the short
    // walk takes (extensions, a name's relative names), found at the first
    // such list: it is taken while `listLevels` more levels stay within the
    // nesting bound. Null: the generic loops (CheckElementsGeneric).
    using ListLoop = uint32_t (*)(const IdentityCheck& how, int32_t min, int32_t max,
                                  const uint8_t* content, uint32_t length, int32_t* count,
                                  int depth);
    mutable ListLoop listLoop = nullptr;
    mutable int listLevels = 0;
    mutable bool listLoopFound = false;
    // With that loop for a list plan: the short-walk plan of its elements.
    mutable const CheckNode* listElement = nullptr;
    // With that loop: what the one-pass walk of its elements compares
    // (extensions, relative names of one attribute).
    mutable ExtensionFrame extensionFrame{};
    mutable AttributeFrame attributeFrame{};
};

// The slot table of the thread's plan store, as lookups read it: a plain
// constant-initialised thread-local, so a lookup takes no guard of the
// store's construction. Until the store has slots (and once it is gone at
// thread end) it is one empty slot.
struct PlanSlots {
    const IdentityCheck* const* slots;
    size_t mask;  // the slot count less one (a power of two)
};
constexpr const IdentityCheck* kNoSlots[1] = {nullptr};
constinit thread_local PlanSlots t_planSlots{kNoSlots, 0};

inline size_t PlanHash(QmkCreateFunction create, int32_t tagWord, bool sameIdentity) noexcept {
    const uint64_t key = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(create)) >> 4) ^
                         (static_cast<uint64_t>(static_cast<uint32_t>(tagWord)) << 1) ^
                         (sameIdentity ? 1u : 0u);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
}

// The identity's entry in the thread's plan store, or null.
[[gnu::always_inline]] inline const IdentityCheck* FindPlan(QmkCreateFunction create,
                                                            int32_t tagWord,
                                                            bool sameIdentity) noexcept {
    const PlanSlots table = t_planSlots;
    for (size_t i = PlanHash(create, tagWord, sameIdentity) & table.mask;;
         i = (i + 1) & table.mask) {
        const IdentityCheck* e = table.slots[i];
        if (e == nullptr) return nullptr;
        if (e->create == create && e->tagWord == tagWord && e->sameIdentity == sameIdentity)
            return e;
    }
}

// The identities met on this thread with their plans (kept until the thread
// ends; a plan is a few nodes per class). FindPlan reads its slots.
class PlanStore {
public:
    PlanStore() = default;
    PlanStore(const PlanStore&) = delete;
    PlanStore& operator=(const PlanStore&) = delete;
    ~PlanStore() { t_planSlots = PlanSlots{kNoSlots, 0}; }

    // Keeps `entry` and the nodes of its plan; null without memory.
    const IdentityCheck* Add(const IdentityCheck& entry,
                             std::vector<std::unique_ptr<CheckNode>>& nodes) noexcept {
        try {
            if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
            entries_.push_back(std::make_unique<IdentityCheck>(entry));
            nodes_.reserve(nodes_.size() + nodes.size());
            for (auto& node : nodes) nodes_.push_back(std::move(node));
        } catch (...) {
            return nullptr;
        }
        const IdentityCheck* kept = entries_.back().get();
        Place(kept);
        return kept;
    }

private:
    void Place(const IdentityCheck* e) noexcept {
        size_t i = PlanHash(e->create, e->tagWord, e->sameIdentity) & (slots_.size() - 1);
        while (slots_[i] != nullptr) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = e;
    }
    void Grow() {
        std::vector<const IdentityCheck*> grown(slots_.empty() ? 64 : slots_.size() * 2, nullptr);
        slots_.swap(grown);
        t_planSlots = PlanSlots{slots_.data(), slots_.size() - 1};
        for (const auto& e : entries_) Place(e.get());
    }

    std::vector<std::unique_ptr<IdentityCheck>> entries_;
    std::vector<std::unique_ptr<CheckNode>> nodes_;
    std::vector<const IdentityCheck*> slots_;  // open addressing, a power of two
};

thread_local PlanStore t_plans;

// How the identity is checked: found, or worked out and kept. Null when it
// cannot be worked out now (the value cannot be made): the check then goes
// through a checking value, which gives the creation's code.
const IdentityCheck* ResolveFirst(QmkCreateFunction create, int32_t tagWord, bool sameIdentity);

[[gnu::always_inline]] inline const IdentityCheck* Resolve(QmkCreateFunction create,
                                                           int32_t tagWord, bool sameIdentity) {
    if (const IdentityCheck* found = FindPlan(create, tagWord, sameIdentity)) return found;
    return ResolveFirst(create, tagWord, sameIdentity);
}

// Resolve for an identity met for the first time.
[[gnu::noinline]] const IdentityCheck* ResolveFirst(QmkCreateFunction create, int32_t tagWord,
                                                    bool sameIdentity) {
    if (create == nullptr) return nullptr;
    IdentityCheck entry{create, tagWord, sameIdentity, IdentityCheck::Way::kValue, nullptr};
    CheckPlanBuilder builder;
    try {
        if (const PrimitiveRule* r = FindRule(create)) {
            // What a new value of the class does: its tag word is taken as
            // SetTag takes it, and it reports its own identity.
            if (!TagWordIsValid(tagWord)) {
                entry.way = IdentityCheck::Way::kRefused;
            } else {
                CheckNode* node = builder.Add(CheckNode::Kind::kRule);
                node->tagWord = tagWord;
                node->number = r->universal;
                node->rule = r->rule;
                entry.plan = node;
            }
        } else {
            // The plan is described by a new value of the identity, made as
            // a checking value would be and released at once.
            IASN1Type* value = nullptr;
            if (NewValueOf(create, tagWord, sameIdentity, &value) != QMK_OK) return nullptr;
            try {
                entry.plan = builder.Describe(value);
            } catch (...) {
                value->Release();
                return nullptr;
            }
            value->Release();
        }
        if (entry.plan != nullptr) {
            builder.Finish();
            entry.way = IdentityCheck::Way::kPlan;
            if (entry.plan->kind == CheckNode::Kind::kSequence && !entry.plan->steps.empty())
                entry.shortWalk = entry.plan;
        }
    } catch (...) {
        return nullptr;
    }
    return t_plans.Add(entry, builder.Nodes());
}

// How the identity of a node or alternative is checked: kept in it once
// found (what the store keeps stays where it is until the thread ends).
const IdentityCheck* ResolveOnce(const void*& resolved, QmkCreateFunction create, int32_t tagWord,
                                 bool sameIdentity) {
    if (resolved != nullptr) return static_cast<const IdentityCheck*>(resolved);
    const IdentityCheck* how = Resolve(create, tagWord, sameIdentity);
    resolved = how;
    return how;
}

// Every Run function checks below `depth`, the decoding levels counted above
// it (on this thread and by the plan), and counts the levels a decode would.
uint32_t RunIdentity(const CheckNode& node, const uint8_t* data, uint32_t length,
                     uint32_t* consumed, int depth);
uint32_t RunConstructed(const CheckNode& node, const uint8_t* data, uint32_t length,
                        uint32_t* consumed, int depth);

// The check of one value as its class's CheckElement makes it: each node
// but an identity counts one decoding level (CheckBody, CheckPrimitive).
[[gnu::always_inline]] inline uint32_t RunNode(const CheckNode& node, const uint8_t* data,
                                               uint32_t length, uint32_t* consumed, int depth) {
    switch (node.kind) {
        case CheckNode::Kind::kRule:
            return RunPrimitive(node.wrapper, node.identifier, node.rule, data, length, consumed,
                                depth);
        case CheckNode::Kind::kIdentity:
            return RunIdentity(node, data, length, consumed, depth);
        default:
            return RunConstructed(node, data, length, consumed, depth);
    }
}

// The check of a new value of the identity (create, tagWord), found as `how`.
[[gnu::always_inline]] inline uint32_t CheckResolved(const IdentityCheck* how,
                                                     QmkCreateFunction create, int32_t tagWord,
                                                     bool sameIdentity, const uint8_t* data,
                                                     uint32_t length, uint32_t* consumed,
                                                     CheckMade* step, int depth) {
    if (how != nullptr && how->way == IdentityCheck::Way::kPlan)
        return RunNode(*how->plan, data, length, consumed, depth);
    if (how != nullptr && how->way == IdentityCheck::Way::kRefused) {
        *step = CheckMade::kTagRefused;
        return QMK_E_INVALIDARG;
    }
    return CheckThroughValue(create, tagWord, sameIdentity, data, length, consumed, step, depth);
}

// The size limits of an OCTET STRING node over `length` content octets.
inline uint32_t CheckOctetsSize(const CheckNode& node, uint32_t length) {
    if (node.min >= 0 && length < static_cast<uint32_t>(node.min)) return QMK_E_SIZE;
    if (node.max >= 0 && length > static_cast<uint32_t>(node.max)) return QMK_E_SIZE;
    return QMK_OK;
}

// A CHOICE's element: the walk of ASN1Choice::CheckTLV.
[[gnu::always_inline]] inline uint32_t RunChoice(const CheckNode& node, const uint8_t* data,
                                                 uint32_t length, uint32_t* consumed, int depth) {
    const size_t count = node.alternatives.size();
    if (count == 0) return QMK_E_NOVALUE;
    // The alternatives before the first that may match the first octet
    // would all be passed over.
    size_t i = length > 0 && !node.firstAlternative.empty() ? node.firstAlternative[data[0]] : 0;
    for (; i < count; ++i) {
        const CheckNode::Choice& a = node.alternatives[i];
        if (a.identifier >= 0 && length > 0 && data[0] != a.identifier) continue;
        uint32_t n = 0;
        uint32_t rc;
        if (a.rule != nullptr) {
            // A primitive: its plan is its rule.
            rc = RunPrimitive(a.ruleWrapper, a.ruleIdentifier, a.rule, data, length, &n, depth);
        } else {
            CheckMade made = CheckMade::kMade;
            const IdentityCheck* how =
                ResolveOnce(a.resolved, a.create, a.tagWord, /*sameIdentity=*/false);
            rc = CheckResolved(how, a.create, a.tagWord, /*sameIdentity=*/false, data, length, &n,
                               &made, depth);
            if (made == CheckMade::kNotMade) return rc;
        }
        if (rc == QMK_OK) {
            *consumed = n;
            return QMK_OK;
        }
    }
    return QMK_E_ENCODING;
}

// A member of a SEQUENCE. Primitives, OCTET STRINGs, CHOICEs and ANYs (the
// members of most SEQUENCEs) are checked here, in the loop of their
// container, each counting its level as RunConstructed would.
[[gnu::always_inline]] inline uint32_t RunMember(const CheckNode& node, const uint8_t* data,
                                                 uint32_t length, uint32_t* consumed, int depth) {
    switch (node.kind) {
        case CheckNode::Kind::kOctets:
            if (depth + 1 > kMaxDecodeDepth) return QMK_E_ENCODING;
            return RunFramed(node.wrapper, data, length, consumed,
                             [&node](const uint8_t* d, uint32_t l, uint32_t* u) {
                                 return RunElement(node.identifier, d, l, u,
                                                   [&node](const uint8_t*, uint32_t n) {
                                                       return CheckOctetsSize(node, n);
                                                   });
                             });
        case CheckNode::Kind::kAny:
            // An algorithm's parameters: any one element, measured here
            // unless a wrapper is read around it.
            if (depth + 1 > kMaxDecodeDepth) return QMK_E_ENCODING;
            if (node.wrapper < 0) return ASN1Any::HeldElementSize(data, length, consumed);
            return RunConstructed(node, data, length, consumed, depth);
        case CheckNode::Kind::kChoice:
            if (depth + 1 > kMaxDecodeDepth) return QMK_E_ENCODING;
            if (node.wrapper < 0) return RunChoice(node, data, length, consumed, depth + 1);
            return RunFramed(node.wrapper, data, length, consumed,
                             [&node, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
                                 return RunChoice(node, d, l, u, depth + 1);
                             });
        default:
            return RunNode(node, data, length, consumed, depth);
    }
}

// A SEQUENCE's content: the walk of ASN1Sequence::CheckContent.
[[gnu::always_inline]] inline uint32_t RunMembers(const CheckNode& node, const uint8_t* content,
                                                  uint32_t length, int depth) {
    const size_t count = node.members.size();
    uint32_t used = 0;
    size_t next = 0;
    for (; next < count && used < length; ++next) {
        const CheckNode::Member& m = node.members[next];
        uint32_t n = 0;
        uint32_t rc = RunMember(*m.node, content + used, length - used, &n, depth);
        if (rc == QMK_OK) {
            used += n;
        } else if (!m.optional) {
            return rc;
        }
    }
    if (used < length) return QMK_E_ENCODING;
    for (; next < count; ++next) {
        if (!node.members[next].optional) return QMK_E_ENCODING;
    }
    return QMK_OK;
}

// A content rule; the two that most name and extension members have
// (identifiers of up to three octets, UTF-8 text) run without a call.
[[gnu::always_inline]] inline uint32_t RunRule(ContentRule rule, const uint8_t* content,
                                               uint32_t length) {
    if (rule == &ASN1UTF8String::CheckOctets) return ASN1UTF8String::CheckOctets(content, length);
    if (rule == &ASN1ObjectIdentifier::CheckOctets && length - 1 < 3)
        return ASN1ObjectIdentifier::CheckShortOctets(content, length);
    return rule(content, length);
}

// The header of an element of identifier octet `identifier` with a
// short-form length whose content lies within `length`: its content size,
// or -1 for any other header.
[[gnu::always_inline]] inline int32_t ShortContent(uint8_t identifier, const uint8_t* data,
                                                  size_t length) {
    if (length < 2 || data[0] != identifier || data[1] >= 0x80 || data[1] > length - 2) return -1;
    return data[1];
}

// The steps of a known shape (CheckNode::Shape): ShapeOf gives a step list
// the shape whose steps it has, and the short walk takes them as constants.
struct ShapeStep {
    CheckNode::Step::Kind kind;
    bool optional;
    ContentRule rule;  // of a kRule step
};
template <CheckNode::Shape kShape>
struct ShapeSteps;
template <>
struct ShapeSteps<CheckNode::Shape::kAttribute> {
    static constexpr std::array<ShapeStep, 2> kSteps{{
        {CheckNode::Step::Kind::kRule, false, &ASN1ObjectIdentifier::CheckOctets},
        {CheckNode::Step::Kind::kChoice, false, nullptr},
    }};
};
template <>
struct ShapeSteps<CheckNode::Shape::kExtension> {
    static constexpr std::array<ShapeStep, 3> kSteps{{
        {CheckNode::Step::Kind::kRule, false, &ASN1ObjectIdentifier::CheckOctets},
        {CheckNode::Step::Kind::kRule, true, &ASN1Boolean::CheckOctets},
        {CheckNode::Step::Kind::kOctets, false, nullptr},
    }};
};
template <>
struct ShapeSteps<CheckNode::Shape::kAlgorithm> {
    static constexpr std::array<ShapeStep, 2> kSteps{{
        {CheckNode::Step::Kind::kRule, false, &ASN1ObjectIdentifier::CheckOctets},
        {CheckNode::Step::Kind::kAny, true, nullptr},
    }};
};

// One member of a SEQUENCE in RunShortSequence: the step `step` over what
// is left of the content from `*at` to `end`. True with `*at` past the
// member, or left where it is for an optional member passed over; false
// for the generic walk. `kind`, `optional` and `rule` are the step's, given
// apart so that the walk of a known shape has them as constants.
[[gnu::always_inline]] inline bool RunShortStep(CheckNode::Step::Kind kind, bool optional,
                                                ContentRule rule, const CheckNode::Step& step,
                                                const uint8_t*& at, const uint8_t* end) {
    const uint8_t* const p = at;
    const size_t left = static_cast<size_t>(end - p);
    if (left < 2) return left == 0 && optional;
    // Inside a short-form content (at most 127 octets) a long-form length
    // octet (0x80 or more) is always more than what is left.
    const uint8_t identifier = p[0];
    const uint32_t n = p[1];
    switch (kind) {
        case CheckNode::Step::Kind::kRule:
        case CheckNode::Step::Kind::kOctets:
            // Another identifier fails the member in any walk: an optional
            // one is passed over.
            if (identifier != step.identifier) return optional;
            if (n > left - 2) return false;
            if ((kind == CheckNode::Step::Kind::kRule ? RunRule(rule, p + 2, n)
                                                      : CheckOctetsSize(*step.node, n)) != QMK_OK)
                return false;
            break;
        case CheckNode::Step::Kind::kChoice: {
            // The first alternative that may match: its rule decides.
            const ContentRule choiceRule = step.node->shortRules[identifier];
            if (choiceRule == nullptr || n > left - 2 || RunRule(choiceRule, p + 2, n) != QMK_OK)
                return false;
            break;
        }
        case CheckNode::Step::Kind::kAny: {
            uint32_t whole = 0;
            if (ASN1Any::HeldElementSize(p, static_cast<uint32_t>(left), &whole) != QMK_OK)
                return false;
            at = p + whole;
            return true;
        }
    }
    at = p + 2 + n;
    return true;
}

// An identifier's rule: identifiers of up to three octets inline.
[[gnu::always_inline]] inline uint32_t RunIdentifierRule(const uint8_t* content, uint32_t length) {
    return length - 1 < 3 ? ASN1ObjectIdentifier::CheckShortOctets(content, length)
                          : ASN1ObjectIdentifier::CheckOctets(content, length);
}

// The walk below takes the kExtension steps as these.
constexpr bool ExtensionStepsAre() {
    constexpr auto& known = ShapeSteps<CheckNode::Shape::kExtension>::kSteps;
    return known[0].kind == CheckNode::Step::Kind::kRule && !known[0].optional &&
           known[0].rule == &ASN1ObjectIdentifier::CheckOctets &&
           known[1].kind == CheckNode::Step::Kind::kRule && known[1].optional &&
           known[1].rule == &ASN1Boolean::CheckOctets &&
           known[2].kind == CheckNode::Step::Kind::kOctets && !known[2].optional;
}
static_assert(ExtensionStepsAre());

inline ExtensionFrame ExtensionFrameOf(const CheckNode& node) noexcept {
    const CheckNode::Step* const s = node.steps.data();
    return ExtensionFrame{node.identifier,  s[0].identifier,  s[1].identifier,
                          s[2].identifier, s[2].node->min, s[2].node->max};
}

// RunShortSequenceOf for an extension (SEQUENCE { OBJECT IDENTIFIER,
// BOOLEAN OPTIONAL, OCTET STRING }) in one pass over its headers: the same
// answer and size as the walk of its steps.
[[gnu::always_inline]] inline bool RunShortExtension(const ExtensionFrame& frame,
                                                     const uint8_t* data, size_t length,
                                                     uint32_t* consumed) {
    const int32_t shortSize = ShortContent(frame.sequence, data, length);
    if (shortSize < 0) return false;
    const uint32_t size = static_cast<uint32_t>(shortSize);
    const uint8_t* p = data + 2;
    const uint8_t* const end = p + size;
    // Inside a short-form content a long-form length octet (0x80 or more) is
    // more than what is left.
    if (size < 2 || p[0] != frame.type) return false;
    uint32_t n = p[1];
    if (n > size - 2 || RunIdentifierRule(p + 2, n) != QMK_OK) return false;
    p += 2 + n;
    size_t left = static_cast<size_t>(end - p);
    // The flag, when its identifier comes next; fewer than two octets left
    // fail the value after it in any case.
    if (left >= 2 && p[0] == frame.flag) {
        n = p[1];
        if (n > left - 2 || ASN1Boolean::CheckOctets(p + 2, n) != QMK_OK) return false;
        p += 2 + n;
        left = static_cast<size_t>(end - p);
    }
    // The value fills what is left.
    if (left < 2 || p[0] != frame.value || p[1] != left - 2) return false;
    n = p[1];
    if ((frame.min >= 0 && n < static_cast<uint32_t>(frame.min)) ||
        (frame.max >= 0 && n > static_cast<uint32_t>(frame.max)))
        return false;
    *consumed = size + 2;
    return true;
}

// The walk below takes the kAlgorithm steps as these.
constexpr bool AlgorithmStepsAre() {
    constexpr auto& known = ShapeSteps<CheckNode::Shape::kAlgorithm>::kSteps;
    return known[0].kind == CheckNode::Step::Kind::kRule && !known[0].optional &&
           known[0].rule == &ASN1ObjectIdentifier::CheckOctets &&
           known[1].kind == CheckNode::Step::Kind::kAny && known[1].optional;
}
static_assert(AlgorithmStepsAre());

// RunShortSequenceOf for an algorithm identifier (SEQUENCE { OBJECT
// IDENTIFIER, ANY OPTIONAL }) in one pass: the same answer and size as the
// walk of its steps.
[[gnu::always_inline]] inline bool RunShortAlgorithm(const CheckNode& node, const uint8_t* data,
                                                     size_t length, uint32_t* consumed) {
    const int32_t shortSize = ShortContent(node.identifier, data, length);
    if (shortSize < 0) return false;
    const uint32_t size = static_cast<uint32_t>(shortSize);
    const uint8_t* p = data + 2;
    if (size < 2 || p[0] != node.steps[0].identifier) return false;
    const uint32_t n = p[1];
    if (n > size - 2 || RunIdentifierRule(p + 2, n) != QMK_OK) return false;
    p += 2 + n;
    // The parameters, when present, fill what is left: one element of any
    // one-octet identifier.
    const uint32_t left = size - 2 - n;
    if (left != 0) {
        if (left < 2) return false;
        if (p[1] < 0x80) {
            if (IsHighTagNumber(p[0]) || p[1] != left - 2) return false;
        } else {
            uint32_t whole = 0;
            if (ASN1Any::HeldElementSize(p, left, &whole) != QMK_OK || whole != left) return false;
        }
    }
    *consumed = size + 2;
    return true;
}

// The walk of a SEQUENCE that has a step list (CheckNode::steps), over
// short-form headers only: true, with the element's size, when every header
// has a short-form length and the identifier the generic walk tries first,
// and every rule accepts. On anything else it answers false and the caller
// walks the element generically, which gives the codes a decode gives; so
// it accepts exactly what that walk accepts, with the same size. The
// caller has checked that the levels it walks stay within the bound.
// `kShape` is the node's shape: the steps of a known shape are taken one
// after another with their kinds and rules as constants, any other step
// list in a loop.
template <CheckNode::Shape kShape>
[[gnu::always_inline]] inline bool RunShortSequenceOf(const CheckNode& node, const uint8_t* data,
                                                      size_t length, uint32_t* consumed) {
    if constexpr (kShape == CheckNode::Shape::kExtension)
        return RunShortExtension(ExtensionFrameOf(node), data, length, consumed);
    if constexpr (kShape == CheckNode::Shape::kAlgorithm)
        return RunShortAlgorithm(node, data, length, consumed);
    const int32_t size = ShortContent(node.identifier, data, length);
    if (size < 0) return false;
    const uint8_t* p = data + 2;
    const uint8_t* const end = p + size;
    if constexpr (kShape == CheckNode::Shape::kSteps) {
        for (const CheckNode::Step& step : node.steps) {
            if (!RunShortStep(step.kind, step.optional, step.rule, step, p, end)) return false;
        }
    } else {
        constexpr auto& known = ShapeSteps<kShape>::kSteps;
        const CheckNode::Step* const s = node.steps.data();
        const bool walked = [&]<size_t... I>(std::index_sequence<I...>) {
            return (RunShortStep(known[I].kind, known[I].optional, known[I].rule, s[I], p, end) &&
                    ...);
        }(std::make_index_sequence<known.size()>{});
        if (!walked) return false;
    }
    if (p != end) return false;
    *consumed = static_cast<uint32_t>(size) + 2;
    return true;
}

// Calls `walk` with the node's shape as a constant (std::integral_constant).
template <class Walk>
[[gnu::always_inline]] inline auto WithShape(CheckNode::Shape shape, Walk walk) {
    using Shape = CheckNode::Shape;
    switch (shape) {
        case Shape::kAttribute:
            return walk(std::integral_constant<Shape, Shape::kAttribute>{});
        case Shape::kExtension:
            return walk(std::integral_constant<Shape, Shape::kExtension>{});
        case Shape::kAlgorithm:
            return walk(std::integral_constant<Shape, Shape::kAlgorithm>{});
        default:
            return walk(std::integral_constant<Shape, Shape::kSteps>{});
    }
}

// RunShortSequenceOf for a node of any shape.
inline bool RunShortSequence(const CheckNode& node, const uint8_t* data, size_t length,
                             uint32_t* consumed) {
    return WithShape(node.shape, [&](auto shape) {
        return RunShortSequenceOf<decltype(shape)::value>(node, data, length, consumed);
    });
}

// The levels RunShortSequence walks below the ones counted above it: the
// SEQUENCE, its member, and a CHOICE member's alternative.
constexpr int kShortSequenceLevels = 3;

// A SEQUENCE element of a list, without a call of its own: the level it
// counts and its header are read here, its members by RunMembers.
[[gnu::always_inline]] inline uint32_t RunSequence(const CheckNode& node, const uint8_t* data,
                                                   uint32_t length, uint32_t* consumed, int depth) {
    if (++depth > kMaxDecodeDepth) return QMK_E_ENCODING;
    return RunFramed(node.wrapper, data, length, consumed,
                     [&node, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
                         return RunElement(node.identifier, d, l, u,
                                           [&node, depth](const uint8_t* c, uint32_t n) {
                                               return RunMembers(node, c, n, depth);
                                           });
                     });
}

// The element loop of a list: `element(data, length, &used)` checks one
// element, within the count bounds `min` and `max` (-1: none).
template <class Element>
[[gnu::always_inline]] inline uint32_t RunEach(int32_t min, int32_t max, const uint8_t* content,
                                               uint32_t length, int32_t* count, Element element) {
    int32_t n = 0;
    uint32_t used = 0;
    while (used < length) {
        if (max != -1 && n >= max) return QMK_E_SIZE;
        uint32_t size = 0;
        const uint32_t rc = element(content + used, length - used, &size);
        if (rc != QMK_OK) return rc;
        if (n == INT32_MAX) return QMK_E_OUTOFMEMORY;
        ++n;
        used += size;
    }
    if (min != -1 && n < min) return QMK_E_SIZE;
    *count = n;
    return QMK_OK;
}

// RunEach for elements that a short walk takes first (`walk(data, length,
// &size)`, true when it accepts) and `element` checks otherwise. Where the
// count bounds cannot refuse the list before its end (no upper bound, or
// one of at least the content's length: each element takes two octets or
// more), the loop runs without them, with the same answers.
template <class Walk, class Element>
[[gnu::always_inline]] inline uint32_t RunEachShort(int32_t min, int32_t max,
                                                    const uint8_t* content, uint32_t length,
                                                    int32_t* count, Walk walk, Element element) {
    if ((max != -1 && static_cast<uint32_t>(max) < length) || length > INT32_MAX) {
        return RunEach(min, max, content, length, count,
                       [&](const uint8_t* d, uint32_t l, uint32_t* u)
                           __attribute__((always_inline)) -> uint32_t {
                               if (walk(d, l, u)) return QMK_OK;
                               return element(d, l, u);
                           });
    }
    const uint8_t* p = content;
    const uint8_t* const end = content + length;
    int32_t n = 0;
    while (p != end) {
        uint32_t size = 0;
        const uint32_t left = static_cast<uint32_t>(end - p);
        if (!walk(p, left, &size)) {
            const uint32_t rc = element(p, left, &size);
            if (rc != QMK_OK) return rc;
        }
        p += size;
        ++n;
    }
    if (min != -1 && n < min) return QMK_E_SIZE;
    *count = n;
    return QMK_OK;
}

// The walk below takes the kAttribute steps as these.
constexpr bool AttributeStepsAre() {
    constexpr auto& known = ShapeSteps<CheckNode::Shape::kAttribute>::kSteps;
    return known[0].kind == CheckNode::Step::Kind::kRule && !known[0].optional &&
           known[0].rule == &ASN1ObjectIdentifier::CheckOctets &&
           known[1].kind == CheckNode::Step::Kind::kChoice && !known[1].optional;
}
static_assert(AttributeStepsAre());

// The frame of a list of attributes of the kAttribute shape; an empty one
// (that takes nothing) for any other shape.
template <CheckNode::Shape kShape>
[[gnu::always_inline]] inline AttributeFrame AttributeFrameOf(const CheckNode& list,
                                                              const CheckNode& sequence) {
    AttributeFrame frame;
    if constexpr (kShape == CheckNode::Shape::kAttribute) {
        const bool takesOne = (list.max == -1 || list.max >= 1) && list.min <= 1;
        frame.identifiers = list.identifier | static_cast<uint64_t>(sequence.identifier) << 16 |
                            static_cast<uint64_t>(sequence.steps[0].identifier) << 32 |
                            (takesOne ? 0u : 1u << 8);
        frame.valueRules = sequence.steps[1].node->shortRules.data();
    }
    return frame;
}

// A relative name of one attribute (most relative names): SET { SEQUENCE {
// identifier, value } } with short-form headers, the SEQUENCE filling the
// SET and its two members filling it, read in one pass. True, with the
// size, only where RunShortList accepts the same bytes; false for it to
// decide.
[[gnu::always_inline]] inline bool RunShortSingleAttribute(const AttributeFrame& frame,
                                                           const uint8_t* data, size_t length,
                                                           uint32_t* consumed) {
    if (length < 8 || (LoadWord(data) & kAttributeOctets) != frame.identifiers) return false;
    const uint32_t set = data[1];
    const uint32_t content = data[3];
    const uint32_t type = data[5];
    // The SET's length is short-form (compared above); the others are
    // within it.
    if (set > length - 2 || content + 2 != set || type + 4 > content) return false;
    const uint8_t* const value = data + 6 + type;
    const uint32_t size = value[1];
    if (type + 4 + size != content) return false;
    const ContentRule valueRule = frame.valueRules[value[0]];
    if (valueRule == nullptr) return false;
    if (RunIdentifierRule(data + 6, type) != QMK_OK || RunRule(valueRule, value + 2, size) != QMK_OK)
        return false;
    *consumed = set + 2;
    return true;
}

// RunShortSequence for a list without a wrapper whose elements have a step
// list (a relative name of a name): true, with the list's size, when its
// header has a short-form length, it holds elements within its count
// bounds and RunShortSequence accepts each; false otherwise (an empty list
// too), for the generic walk.
template <CheckNode::Shape kShape>
[[gnu::always_inline]] inline bool RunShortList(const CheckNode& list, const CheckNode& sequence,
                                                const uint8_t* data, size_t length,
                                                uint32_t* consumed) {
    const int32_t size = ShortContent(list.identifier, data, length);
    if (size <= 0) return false;
    const uint8_t* p = data + 2;
    const uint8_t* const end = p + size;
    int32_t count = 0;
    do {
        if (list.max != -1 && count >= list.max) return false;
        uint32_t n = 0;
        if (!RunShortSequenceOf<kShape>(sequence, p, static_cast<size_t>(end - p), &n))
            return false;
        p += n;
        ++count;
    } while (p != end);
    if (list.min != -1 && count < list.min) return false;
    *consumed = static_cast<uint32_t>(size) + 2;
    return true;
}

// A list element of a list whose elements are SEQUENCEs (a relative name
// of a name), without a call of its own: the level it counts, its header
// and its elements are read here, as RunConstructed and RunElements would.
[[gnu::always_inline]] inline uint32_t RunListOfSequences(const CheckNode& list,
                                                          const CheckNode& sequence,
                                                          const uint8_t* data, uint32_t length,
                                                          uint32_t* consumed, int depth) {
    if (++depth > kMaxDecodeDepth) return QMK_E_ENCODING;
    return RunFramed(
        list.wrapper, data, length, consumed,
        [&list, &sequence, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
            return RunElement(
                list.identifier, d, l, u, [&list, &sequence, depth](const uint8_t* c, uint32_t n) {
                    int32_t count = 0;
                    return RunEach(
                        list.min, list.max, c, n, &count,
                        [&sequence, depth](const uint8_t* e, uint32_t m, uint32_t* size) {
                            return RunSequence(sequence, e, m, size, depth);
                        });
                });
        });
}

// RunSequence and RunListOfSequences out of line, for the elements the
// short walks hand back: the loops that try those walks first stay small.
[[gnu::noinline]] uint32_t RunSequenceOutOfLine(const CheckNode& node, const uint8_t* data,
                                                uint32_t length, uint32_t* consumed, int depth) {
    return RunSequence(node, data, length, consumed, depth);
}
[[gnu::noinline]] uint32_t RunListOfSequencesOutOfLine(const CheckNode& list,
                                                       const CheckNode& sequence,
                                                       const uint8_t* data, uint32_t length,
                                                       uint32_t* consumed, int depth) {
    return RunListOfSequences(list, sequence, data, length, consumed, depth);
}

// The plan of kind `kind` that `how` checks by, or null.
inline const CheckNode* PlanOfKind(const IdentityCheck* how, CheckNode::Kind kind) noexcept {
    return how != nullptr && how->way == IdentityCheck::Way::kPlan && how->plan->kind == kind
               ? how->plan
               : nullptr;
}

// The element loops no list loop of the identity takes (IdentityCheck::
// listLoop): each element is checked as a new element of the element type
// would decode it, which gives every code a decode of its own would.
[[gnu::noinline]] uint32_t CheckElementsGeneric(const IdentityCheck* how, QmkCreateFunction create,
                                                int32_t tagWord, int32_t min, int32_t max,
                                                const uint8_t* content, uint32_t length,
                                                int32_t* count, int depth) {
    if (const CheckNode* sequence = PlanOfKind(how, CheckNode::Kind::kSequence)) {
        return RunEach(min, max, content, length, count,
                       [sequence, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
                           return RunSequence(*sequence, d, l, u, depth);
                       });
    }
    const CheckNode* list = length > 0 ? PlanOfKind(how, CheckNode::Kind::kList) : nullptr;
    if (list != nullptr) {
        const IdentityCheck* element =
            ResolveOnce(list->resolved, list->create, list->identityTag, /*sameIdentity=*/true);
        if (const CheckNode* sequence = PlanOfKind(element, CheckNode::Kind::kSequence)) {
            return RunEach(min, max, content, length, count,
                           [list, sequence, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
                               return RunListOfSequences(*list, *sequence, d, l, u, depth);
                           });
        }
    }
    return RunEach(min, max, content, length, count,
                   [how, create, tagWord, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
                       CheckMade step = CheckMade::kMade;
                       return CheckResolved(how, create, tagWord, /*sameIdentity=*/true, d, l, u,
                                            &step, depth);
                   });
}

// The list loops of elements the short walk takes, with the element's
// shape as a constant and its plans found: SEQUENCEs with a step list
// (extensions), and lists of them (a name's relative names). Each tries the
// short walk of an element first and hands anything else to the walk of its
// plan over the same element.
template <CheckNode::Shape kShape>
[[gnu::noinline]] uint32_t RunShortSequences(const IdentityCheck& how, int32_t min, int32_t max,
                                             const uint8_t* content, uint32_t length,
                                             int32_t* count, int depth) {
    const CheckNode* const sequence = how.shortWalk;
    if constexpr (kShape == CheckNode::Shape::kExtension) {
        const ExtensionFrame frame = how.extensionFrame;
        return RunEachShort(
            min, max, content, length, count,
            [&frame](const uint8_t* d, uint32_t l, uint32_t* u) __attribute__((always_inline)) {
                return RunShortExtension(frame, d, l, u);
            },
            [sequence, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
                return RunSequenceOutOfLine(*sequence, d, l, u, depth);
            });
    }
    return RunEachShort(
        min, max, content, length, count,
        [sequence](const uint8_t* d, uint32_t l, uint32_t* u) __attribute__((always_inline)) {
            return RunShortSequenceOf<kShape>(*sequence, d, l, u);
        },
        [sequence, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
            return RunSequenceOutOfLine(*sequence, d, l, u, depth);
        });
}
template <CheckNode::Shape kShape>
[[gnu::noinline]] uint32_t RunShortLists(const IdentityCheck& how, int32_t min, int32_t max,
                                         const uint8_t* content, uint32_t length, int32_t* count,
                                         int depth) {
    const CheckNode* const list = how.plan;
    const CheckNode* const sequence = how.listElement;
    const AttributeFrame frame = how.attributeFrame;
    return RunEachShort(
        min, max, content, length, count,
        [list, sequence, &frame](const uint8_t* d, uint32_t l,
                                 uint32_t* u) __attribute__((always_inline)) {
            return RunShortSingleAttribute(frame, d, l, u) ||
                   RunShortList<kShape>(*list, *sequence, d, l, u);
        },
        [list, sequence, depth](const uint8_t* d, uint32_t l, uint32_t* u) {
            return RunListOfSequencesOutOfLine(*list, *sequence, d, l, u, depth);
        });
}

// Finds the list loop of `how` (IdentityCheck::listLoop): lists of its
// values whose elements the short walk takes, a SEQUENCE with a step list
// or a list of them without a wrapper. Left unfound while an element
// identity cannot be worked out.
[[gnu::noinline]] void FindListLoop(const IdentityCheck& how) {
    if (how.shortWalk != nullptr) {
        WithShape(how.shortWalk->shape, [&](auto shape) {
            how.listLoop = &RunShortSequences<decltype(shape)::value>;
        });
        if (how.shortWalk->shape == CheckNode::Shape::kExtension)
            how.extensionFrame = ExtensionFrameOf(*how.shortWalk);
        how.listLevels = kShortSequenceLevels;
        how.listLoopFound = true;
        return;
    }
    const CheckNode* list = PlanOfKind(&how, CheckNode::Kind::kList);
    if (list != nullptr) {
        const IdentityCheck* element =
            ResolveOnce(list->resolved, list->create, list->identityTag, /*sameIdentity=*/true);
        if (element == nullptr) return;
        const CheckNode* sequence = PlanOfKind(element, CheckNode::Kind::kSequence);
        if (sequence != nullptr && !sequence->steps.empty() && list->wrapper < 0) {
            WithShape(sequence->shape, [&](auto shape) {
                how.listLoop = &RunShortLists<decltype(shape)::value>;
                how.attributeFrame = AttributeFrameOf<decltype(shape)::value>(*list, *sequence);
            });
            how.listElement = sequence;
            how.listLevels = 1 + kShortSequenceLevels;
        }
    }
    how.listLoopFound = true;
}

// The element loop of a list of `how`'s values: the identity's list loop
// where it has one within the nesting bound (elements the short walk takes:
// extensions, a name's relative names), else the generic loops.
[[gnu::always_inline]] inline uint32_t CheckElementsWith(const IdentityCheck* how,
                                                         QmkCreateFunction create, int32_t tagWord,
                                                         int32_t min, int32_t max,
                                                         const uint8_t* content, uint32_t length,
                                                         int32_t* count, int depth) {
    if (how != nullptr) {
        if (!how->listLoopFound) FindListLoop(*how);
        if (how->listLoop != nullptr && depth + how->listLevels <= kMaxDecodeDepth)
            return how->listLoop(*how, min, max, content, length, count, depth);
    }
    return CheckElementsGeneric(how, create, tagWord, min, max, content, length, count, depth);
}

// A list's content (ASN1CollectionOf::CheckContent).
[[gnu::always_inline]] inline uint32_t RunElements(const CheckNode& node, const uint8_t* content,
                                                   uint32_t length, int depth) {
    const IdentityCheck* how =
        ResolveOnce(node.resolved, node.create, node.identityTag, /*sameIdentity=*/true);
    int32_t count = 0;
    return CheckElementsWith(how, node.create, node.identityTag, node.min, node.max, content,
                             length, &count, depth);
}

// The content of a SEQUENCE, a list or an OCTET STRING.
[[gnu::always_inline]] inline uint32_t RunContent(const CheckNode& node, const uint8_t* content,
                                                  uint32_t length, int depth) {
    switch (node.kind) {
        case CheckNode::Kind::kSequence:
            return RunMembers(node, content, length, depth);
        case CheckNode::Kind::kList:
            return RunElements(node, content, length, depth);
        default:  // kOctets
            return CheckOctetsSize(node, length);
    }
}

// A node of a type identity: its check as found.
[[gnu::noinline]] uint32_t RunIdentity(const CheckNode& node, const uint8_t* data, uint32_t length,
                                       uint32_t* consumed, int depth) {
    CheckMade step = CheckMade::kMade;
    const IdentityCheck* how =
        ResolveOnce(node.resolved, node.create, node.identityTag, node.sameIdentity);
    return CheckResolved(how, node.create, node.identityTag, node.sameIdentity, data, length,
                         consumed, &step, depth);
}

// A SEQUENCE, list, OCTET STRING, CHOICE or ANY: one decoding level.
[[gnu::noinline]] uint32_t RunConstructed(const CheckNode& node, const uint8_t* data,
                                          uint32_t length, uint32_t* consumed, int depth) {
    // A SEQUENCE with a step list (an algorithm identifier) takes the short
    // walk first.
    if (!node.steps.empty() && depth + kShortSequenceLevels <= kMaxDecodeDepth &&
        RunShortSequence(node, data, length, consumed))
        return QMK_OK;
    if (++depth > kMaxDecodeDepth) return QMK_E_ENCODING;
    return RunFramed(node.wrapper, data, length, consumed,
                     [&node, depth](const uint8_t* d, uint32_t l, uint32_t* u) -> uint32_t {
                         switch (node.kind) {
                             case CheckNode::Kind::kChoice:
                                 return RunChoice(node, d, l, u, depth);
                             case CheckNode::Kind::kAny:
                                 return ASN1Any::HeldElementSize(d, l, u);
                             default:
                                 return RunElement(node.identifier, d, l, u,
                                                   [&node, depth](const uint8_t* c, uint32_t n) {
                                                       return RunContent(node, c, n, depth);
                                                   });
                         }
                     });
}

}  // namespace

CheckNode* CheckPlanBuilder::Add(CheckNode::Kind kind) {
    nodes_.push_back(std::make_unique<CheckNode>());
    nodes_.back()->kind = kind;
    return nodes_.back().get();
}

const CheckNode* CheckPlanBuilder::Describe(IASN1Type* value) {
    if (ProtoType* proto = AsProto(value)) return proto->DescribeCheck(*this);
    // An empty holder checks its bytes as a new value of its stored identity
    // (ASN1TypePtr::CheckElement); any other holder decodes.
    ASN1TypePtr* holder = AsHolder(value);
    if (holder == nullptr || holder->Peek() != nullptr || holder->HoldsPending() ||
        holder->StoredFactory() == nullptr)
        return nullptr;
    CheckNode* node = Add(CheckNode::Kind::kIdentity);
    node->create = holder->StoredFactory();
    node->identityTag = holder->StoredTag();
    node->sameIdentity = false;
    return node;
}

namespace {

// Whether `steps` are those of the shape.
template <CheckNode::Shape kShape>
bool HasSteps(const std::vector<CheckNode::Step>& steps) noexcept {
    constexpr auto& known = ShapeSteps<kShape>::kSteps;
    if (steps.size() != known.size()) return false;
    for (size_t i = 0; i < known.size(); ++i) {
        if (steps[i].kind != known[i].kind || steps[i].optional != known[i].optional ||
            (known[i].kind == CheckNode::Step::Kind::kRule && steps[i].rule != known[i].rule))
            return false;
    }
    return true;
}

// The shape of a step list (CheckNode::Shape).
CheckNode::Shape ShapeOf(const std::vector<CheckNode::Step>& steps) noexcept {
    using Shape = CheckNode::Shape;
    if (HasSteps<Shape::kAttribute>(steps)) return Shape::kAttribute;
    if (HasSteps<Shape::kExtension>(steps)) return Shape::kExtension;
    if (HasSteps<Shape::kAlgorithm>(steps)) return Shape::kAlgorithm;
    return Shape::kSteps;
}

}  // namespace

void CheckPlanBuilder::Finish() {
    constexpr size_t kOctets = 256;
    for (auto& node : nodes_) {
        switch (node->kind) {
            case CheckNode::Kind::kIdentity:
                continue;
            case CheckNode::Kind::kRule:
                node->identifier = PrimitiveIdentifier(node->tagWord, node->number);
                break;
            case CheckNode::Kind::kChoice:
            case CheckNode::Kind::kAny:
                break;
            default:
                node->identifier = static_cast<uint8_t>((node->tagClass & kTagClassMask) |
                                                        (node->constructed ? kConstructed : 0) |
                                                        (node->number & kTagNumberMask));
                break;
        }
        node->wrapper = WrapperOf(node->tagWord);
        for (CheckNode::Choice& a : node->alternatives) {
            // What Resolve would find for a primitive class under a tag word
            // it takes.
            const PrimitiveRule* r = FindRule(a.create);
            if (r == nullptr || !TagWordIsValid(a.tagWord)) continue;
            a.rule = r->rule;
            a.ruleIdentifier = PrimitiveIdentifier(a.tagWord, r->universal);
            a.ruleWrapper = WrapperOf(a.tagWord);
        }
        const size_t count = node->alternatives.size();
        // Indexes of one octet: a CHOICE of more alternatives walks them all.
        if (node->kind != CheckNode::Kind::kChoice || count == 0 || count >= 0xFF) continue;
        node->firstAlternative.assign(kOctets, static_cast<uint8_t>(count));
        for (size_t octet = 0; octet < kOctets; ++octet) {
            for (size_t i = 0; i < count; ++i) {
                const int32_t identifier = node->alternatives[i].identifier;
                if (identifier < 0 || static_cast<size_t>(identifier) == octet) {
                    node->firstAlternative[octet] = static_cast<uint8_t>(i);
                    break;
                }
            }
        }
        node->shortRules.assign(kOctets, nullptr);
        for (size_t octet = 0; octet < kOctets; ++octet) {
            const size_t i = node->firstAlternative[octet];
            if (i >= count) continue;
            const CheckNode::Choice& a = node->alternatives[i];
            if (a.rule != nullptr && a.ruleWrapper < 0 && a.ruleIdentifier == octet)
                node->shortRules[octet] = a.rule;
        }
    }
    // The step lists, once every member node is worked out.
    for (auto& node : nodes_) {
        if (node->kind != CheckNode::Kind::kSequence || node->wrapper >= 0) continue;
        std::vector<CheckNode::Step> steps;
        for (const CheckNode::Member& m : node->members) {
            const CheckNode& member = *m.node;
            CheckNode::Step step{CheckNode::Step::Kind::kRule, m.optional, member.identifier,
                                 nullptr, &member};
            if (member.wrapper >= 0) break;
            if (member.kind == CheckNode::Kind::kRule) {
                step.rule = member.rule;
            } else if (member.kind == CheckNode::Kind::kOctets) {
                step.kind = CheckNode::Step::Kind::kOctets;
            } else if (member.kind == CheckNode::Kind::kAny) {
                step.kind = CheckNode::Step::Kind::kAny;
            } else if (member.kind == CheckNode::Kind::kChoice &&
                       !member.firstAlternative.empty()) {
                step.kind = CheckNode::Step::Kind::kChoice;
            } else {
                break;
            }
            steps.push_back(step);
        }
        if (steps.empty() || steps.size() != node->members.size()) continue;
        node->shape = ShapeOf(steps);
        node->steps = std::move(steps);
    }
}

namespace {

// A plan nested deeper than this is not walked (ListsCheckedWithWhole
// answers false), which also ends the walk of a recursive plan.
constexpr int kMostPlanLevels = 32;

bool ListsCheckedBelow(const CheckNode& node, bool passedOver, int levels);

// ListsCheckedBelow for the plan a new value of the identity is checked by.
bool IdentityListsChecked(const void*& resolved, QmkCreateFunction create, int32_t tagWord,
                          bool sameIdentity, bool passedOver, int levels) {
    const IdentityCheck* how = ResolveOnce(resolved, create, tagWord, sameIdentity);
    return how != nullptr && how->way == IdentityCheck::Way::kPlan &&
           ListsCheckedBelow(*how->plan, passedOver, levels + 1);
}

// True when every list at or below `node` fails the check of the whole when
// it fails, and everything below is checked by a plan. `passedOver`: a step
// above `node` passes over its failure.
bool ListsCheckedBelow(const CheckNode& node, bool passedOver, int levels) {
    if (levels > kMostPlanLevels) return false;
    switch (node.kind) {
        case CheckNode::Kind::kRule:
        case CheckNode::Kind::kOctets:
        case CheckNode::Kind::kAny:
            return true;
        case CheckNode::Kind::kIdentity:
            return IdentityListsChecked(node.resolved, node.create, node.identityTag,
                                        node.sameIdentity, passedOver, levels);
        case CheckNode::Kind::kSequence: {
            // A failed optional member is passed over; the last one's failure
            // leaves octets over, which fails the SEQUENCE.
            const size_t count = node.members.size();
            for (size_t i = 0; i < count; ++i) {
                const CheckNode::Member& m = node.members[i];
                if (!ListsCheckedBelow(*m.node, passedOver || (m.optional && i + 1 < count),
                                       levels + 1))
                    return false;
            }
            return true;
        }
        case CheckNode::Kind::kList:
            // An element's failure fails the list.
            return !passedOver && IdentityListsChecked(node.resolved, node.create,
                                                       node.identityTag, /*sameIdentity=*/true,
                                                       /*passedOver=*/false, levels);
        case CheckNode::Kind::kChoice: {
            // A failed alternative is passed over for the next one.
            const bool several = passedOver || node.alternatives.size() > 1;
            for (const CheckNode::Choice& a : node.alternatives) {
                if (a.rule != nullptr) continue;
                if (!IdentityListsChecked(a.resolved, a.create, a.tagWord, /*sameIdentity=*/false,
                                          several, levels))
                    return false;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

bool ListsCheckedWithWhole(QmkCreateFunction create, int32_t tagWord) {
    const void* resolved = nullptr;
    return create != nullptr && IdentityListsChecked(resolved, create, tagWord,
                                                     /*sameIdentity=*/false,
                                                     /*passedOver=*/false, 0);
}

namespace {

// CheckElementsAs for a list whose identity has no list loop yet, or one
// nested too deep for it.
[[gnu::noinline]] uint32_t CheckElementsFound(const IdentityCheck* how, QmkCreateFunction create,
                                              int32_t tagWord, int32_t min, int32_t max,
                                              const uint8_t* content, uint32_t length,
                                              int32_t* count, int depth) {
    if (how == nullptr) how = ResolveFirst(create, tagWord, /*sameIdentity=*/true);
    return CheckElementsWith(how, create, tagWord, min, max, content, length, count, depth);
}

// CheckAs for any identity the algorithm walk below does not take.
[[gnu::noinline]] uint32_t CheckAsFound(const IdentityCheck* how, QmkCreateFunction create,
                                        int32_t tagWord, bool sameIdentity, const uint8_t* data,
                                        uint32_t length, uint32_t* consumed, CheckMade* made,
                                        int depth) {
    if (how == nullptr) how = ResolveFirst(create, tagWord, sameIdentity);
    // The walk writes its count through a pointer it is always given.
    uint32_t used = 0;
    // A SEQUENCE with a step list takes the short walk first, as
    // RunConstructed would, here without its call.
    if (how != nullptr && how->shortWalk != nullptr &&
        depth + kShortSequenceLevels <= kMaxDecodeDepth &&
        RunShortSequence(*how->shortWalk, data, length, &used)) {
        if (consumed != nullptr) *consumed = used;
        if (made != nullptr) *made = CheckMade::kMade;
        return QMK_OK;
    }
    CheckMade step = CheckMade::kMade;
    const uint32_t rc =
        CheckResolved(how, create, tagWord, sameIdentity, data, length, &used, &step, depth);
    if (rc == QMK_OK && consumed != nullptr) *consumed = used;
    if (made != nullptr) *made = step;
    return rc;
}

}  // namespace

// The lists of a certificate (a name's relative names, the extensions) go
// straight to their identity's list loop.
uint32_t CheckElementsAs(QmkCreateFunction create, int32_t tagWord, int32_t min, int32_t max,
                         const uint8_t* content, uint32_t length, int32_t* count) {
    const IdentityCheck* how = FindPlan(create, tagWord, /*sameIdentity=*/true);
    const int depth = DecodeDepth::Current();
    if (how != nullptr && how->listLoop != nullptr && depth + how->listLevels <= kMaxDecodeDepth)
        return how->listLoop(*how, min, max, content, length, count, depth);
    return CheckElementsFound(how, create, tagWord, min, max, content, length, count, depth);
}

// The holders of a certificate's algorithms take the one-pass walk of an
// algorithm identifier here; anything else, and anything it hands back,
// goes to CheckAsFound.
uint32_t CheckAs(QmkCreateFunction create, int32_t tagWord, bool sameIdentity, const uint8_t* data,
                 uint32_t length, uint32_t* consumed, CheckMade* made) {
    const IdentityCheck* how = FindPlan(create, tagWord, sameIdentity);
    const int depth = DecodeDepth::Current();
    if (how != nullptr && how->shortWalk != nullptr &&
        how->shortWalk->shape == CheckNode::Shape::kAlgorithm &&
        depth + kShortSequenceLevels <= kMaxDecodeDepth) {
        uint32_t used = 0;
        if (RunShortAlgorithm(*how->shortWalk, data, length, &used)) {
            if (consumed != nullptr) *consumed = used;
            if (made != nullptr) *made = CheckMade::kMade;
            return QMK_OK;
        }
    }
    return CheckAsFound(how, create, tagWord, sameIdentity, data, length, consumed, made, depth);
}

}  // namespace qmk::asn1
