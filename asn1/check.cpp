#include "asn1/check.h"

#include <climits>

#include "asn1/any.h"
#include "asn1/bit_string.h"
#include "asn1/boolean.h"
#include "asn1/collection_of.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/string.h"
#include "asn1/time.h"
#include "asn1/type_ptr.h"
#include "asn1/undo.h"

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

constexpr PrimitiveRule kPrimitiveRules[] = {
    RuleOf<ASN1UTF8String>(kTagUTF8String),
    RuleOf<ASN1PrintableString>(kTagPrintableString),
    RuleOf<ASN1BMPString>(kTagBMPString),
    RuleOf<ASN1IA5String>(kTagIA5String),
    RuleOf<ASN1NumericString>(kTagNumericString),
    RuleOf<ASN1ObjectIdentifier>(kTagObjectIdentifier),
    RuleOf<ASN1UTCTime>(kTagUTCTime),
    RuleOf<ASN1GeneralizedTime>(kTagGeneralizedTime),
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

uint32_t CheckPrimitive(int32_t tagWord, uint8_t universal, ContentRule rule, const uint8_t* data,
                        uint32_t length, uint32_t* consumed) {
    DecodeDepth depth;
    if (depth.Exceeded()) return QMK_E_ENCODING;
    const bool implicit = TagIsImplicit(tagWord);
    const uint8_t number = implicit ? TagNumber(tagWord) : universal;
    const uint8_t tagClass = implicit ? TagClass(tagWord) : kClassUniversal;
    uint32_t used = 0;
    uint32_t rc = ReadFramed(tagWord, data, length, &used,
                             [&](const uint8_t* d, uint32_t l, uint32_t* u) {
                                 return ReadElement(number, tagClass, false, d, l, u, rule);
                             });
    if (rc != QMK_OK) return rc;
    if (consumed != nullptr) *consumed = used;
    return QMK_OK;
}

bool KnownFirstIdentifier(QmkCreateFunction create, int32_t tagWord, int32_t* identifier) {
    const PrimitiveRule* r = FindRule(create);
    if (r == nullptr || !TagWordIsValid(tagWord)) return false;
    if (TagIsExplicit(tagWord)) {
        *identifier = TagClass(tagWord) | kConstructed | TagNumber(tagWord);
    } else if (TagIsImplicit(tagWord)) {
        *identifier = TagClass(tagWord) | TagNumber(tagWord);
    } else {
        *identifier = r->universal;
    }
    return true;
}

uint32_t CheckValue(IASN1Type* value, const uint8_t* data, uint32_t length, uint32_t* consumed) {
    if (ProtoType* proto = AsProto(value)) return proto->CheckElement(data, length, consumed);
    if (ASN1TypePtr* holder = AsHolder(value)) return holder->CheckElement(data, length, consumed);
    return value->Decode(data, length, consumed);
}

namespace {

// Checks the element at the front of `data` as a new value of the identity
// would, through a checking value of it (the check of a class without a
// plan).
uint32_t CheckThroughValue(QmkCreateFunction create, int32_t tagWord, bool sameIdentity,
                           const uint8_t* data, uint32_t length, uint32_t* consumed,
                           CheckMade* step) {
    CheckingValue checker(create, tagWord, sameIdentity);
    bool tagRefused = false;
    uint32_t rc = checker.Take(&tagRefused);
    if (rc != QMK_OK) {
        *step = tagRefused ? CheckMade::kTagRefused : CheckMade::kNotMade;
        return rc;
    }
    // The checking value's decode records nothing.
    UndoCover cover(true);
    return CheckValue(checker.Get(), data, length, consumed);
}

// How a type identity is checked on this thread, found once.
struct IdentityCheck {
    enum class Way : uint8_t { kRule, kPlan, kValue };
    QmkCreateFunction create;
    int32_t tagWord;
    bool sameIdentity;
    Way way;
    const PrimitiveRule* rule;  // kRule
    const CheckNode* plan;      // kPlan
};

// The identities met on this thread with their plans (kept until the thread
// ends; a plan is a few nodes per class).
class PlanStore {
public:
    const IdentityCheck* Find(QmkCreateFunction create, int32_t tagWord,
                              bool sameIdentity) const noexcept {
        if (slots_.empty()) return nullptr;
        for (size_t i = Hash(create, tagWord, sameIdentity) & (slots_.size() - 1);;
             i = (i + 1) & (slots_.size() - 1)) {
            const IdentityCheck* e = slots_[i];
            if (e == nullptr) return nullptr;
            if (e->create == create && e->tagWord == tagWord && e->sameIdentity == sameIdentity)
                return e;
        }
    }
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
    static size_t Hash(QmkCreateFunction create, int32_t tagWord, bool sameIdentity) noexcept {
        const uint64_t key = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(create)) >> 4) ^
                             (static_cast<uint64_t>(static_cast<uint32_t>(tagWord)) << 1) ^
                             (sameIdentity ? 1u : 0u);
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
    }
    void Place(const IdentityCheck* e) noexcept {
        size_t i = Hash(e->create, e->tagWord, e->sameIdentity) & (slots_.size() - 1);
        while (slots_[i] != nullptr) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = e;
    }
    void Grow() {
        std::vector<const IdentityCheck*> grown(slots_.empty() ? 64 : slots_.size() * 2, nullptr);
        slots_.swap(grown);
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
const IdentityCheck* Resolve(QmkCreateFunction create, int32_t tagWord, bool sameIdentity) {
    if (const IdentityCheck* found = t_plans.Find(create, tagWord, sameIdentity)) return found;
    if (create == nullptr) return nullptr;
    IdentityCheck entry{create, tagWord, sameIdentity, IdentityCheck::Way::kValue, nullptr,
                        nullptr};
    CheckPlanBuilder builder;
    if (const PrimitiveRule* r = FindRule(create)) {
        entry.way = IdentityCheck::Way::kRule;
        entry.rule = r;
    } else {
        // The plan is described by a new value of the identity, made as a
        // checking value would be and released at once.
        IASN1Type* value = nullptr;
        if (NewValueOf(create, tagWord, sameIdentity, &value) != QMK_OK) return nullptr;
        try {
            entry.plan = builder.Describe(value);
        } catch (...) {
            value->Release();
            return nullptr;
        }
        value->Release();
        if (entry.plan != nullptr) entry.way = IdentityCheck::Way::kPlan;
    }
    return t_plans.Add(entry, builder.Nodes());
}

uint32_t RunNode(const CheckNode& node, const uint8_t* data, uint32_t length, uint32_t* consumed);

// A SEQUENCE's content: the walk of ASN1Sequence::CheckContent.
uint32_t RunMembers(const CheckNode& node, const uint8_t* content, uint32_t length) {
    const size_t count = node.members.size();
    uint32_t used = 0;
    size_t next = 0;
    for (; next < count && used < length; ++next) {
        const CheckNode::Member& m = node.members[next];
        uint32_t n = 0;
        uint32_t rc = RunNode(*m.node, content + used, length - used, &n);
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

uint32_t CheckResolved(const IdentityCheck* how, QmkCreateFunction create, int32_t tagWord,
                       bool sameIdentity, const uint8_t* data, uint32_t length, uint32_t* consumed,
                       CheckMade* step);

// How the identity of a node or alternative is checked: kept in it once
// found (what the store keeps stays where it is until the thread ends).
const IdentityCheck* ResolveOnce(const void*& resolved, QmkCreateFunction create, int32_t tagWord,
                                 bool sameIdentity) {
    if (resolved != nullptr) return static_cast<const IdentityCheck*>(resolved);
    const IdentityCheck* how = Resolve(create, tagWord, sameIdentity);
    resolved = how;
    return how;
}

// The element loop of CheckElementsAs with the identity's check found.
uint32_t CheckElementsWith(const IdentityCheck* how, QmkCreateFunction create, int32_t tagWord,
                           int32_t min, int32_t max, const uint8_t* content, uint32_t length,
                           int32_t* count) {
    // Each element is checked as a new element of the element type would
    // decode it, which gives every code a decode of its own would.
    int32_t n = 0;
    uint32_t used = 0;
    while (used < length) {
        if (max != -1 && n >= max) return QMK_E_SIZE;
        uint32_t size = 0;
        CheckMade step = CheckMade::kMade;
        uint32_t rc = CheckResolved(how, create, tagWord, /*sameIdentity=*/true, content + used,
                                    length - used, &size, &step);
        if (rc != QMK_OK) return rc;
        if (n == INT32_MAX) return QMK_E_OUTOFMEMORY;
        ++n;
        used += size;
    }
    if (min != -1 && n < min) return QMK_E_SIZE;
    *count = n;
    return QMK_OK;
}

// A list's content (ASN1CollectionOf::CheckContent).
uint32_t RunElements(const CheckNode& node, const uint8_t* content, uint32_t length) {
    const IdentityCheck* how =
        ResolveOnce(node.resolved, node.create, node.identityTag, /*sameIdentity=*/true);
    int32_t count = 0;
    return CheckElementsWith(how, node.create, node.identityTag, node.min, node.max, content,
                             length, &count);
}

// A CHOICE's element: the walk of ASN1Choice::CheckTLV.
uint32_t RunChoice(const CheckNode& node, const uint8_t* data, uint32_t length, uint32_t* consumed) {
    if (node.alternatives.empty()) return QMK_E_NOVALUE;
    for (const CheckNode::Choice& a : node.alternatives) {
        if (a.identifier >= 0 && length > 0 && data[0] != a.identifier) continue;
        CheckMade made = CheckMade::kMade;
        uint32_t n = 0;
        const IdentityCheck* how =
            ResolveOnce(a.resolved, a.create, a.tagWord, /*sameIdentity=*/false);
        const uint32_t rc = CheckResolved(how, a.create, a.tagWord, /*sameIdentity=*/false, data,
                                          length, &n, &made);
        if (made == CheckMade::kNotMade) return rc;
        if (rc == QMK_OK) {
            *consumed = n;
            return QMK_OK;
        }
    }
    return QMK_E_ENCODING;
}

uint32_t RunContent(const CheckNode& node, const uint8_t* content, uint32_t length) {
    switch (node.kind) {
        case CheckNode::Kind::kSequence:
            return RunMembers(node, content, length);
        case CheckNode::Kind::kList:
            return RunElements(node, content, length);
        default:  // kOctets
            if (node.min >= 0 && length < static_cast<uint32_t>(node.min)) return QMK_E_SIZE;
            if (node.max >= 0 && length > static_cast<uint32_t>(node.max)) return QMK_E_SIZE;
            return QMK_OK;
    }
}

// The check of one value as its class's CheckElement makes it: each level
// counts one decoding level (CheckBody, CheckPrimitive).
uint32_t RunNode(const CheckNode& node, const uint8_t* data, uint32_t length, uint32_t* consumed) {
    switch (node.kind) {
        case CheckNode::Kind::kRule:
            return CheckPrimitive(node.tagWord, node.number, node.rule, data, length, consumed);
        case CheckNode::Kind::kIdentity: {
            CheckMade step = CheckMade::kMade;
            const IdentityCheck* how =
                ResolveOnce(node.resolved, node.create, node.identityTag, node.sameIdentity);
            return CheckResolved(how, node.create, node.identityTag, node.sameIdentity, data,
                                 length, consumed, &step);
        }
        default:
            break;
    }
    DecodeDepth depth;
    if (depth.Exceeded()) return QMK_E_ENCODING;
    uint32_t used = 0;
    uint32_t rc = ReadFramed(node.tagWord, data, length, &used,
                             [&node](const uint8_t* d, uint32_t l, uint32_t* u) -> uint32_t {
                                 switch (node.kind) {
                                     case CheckNode::Kind::kChoice:
                                         return RunChoice(node, d, l, u);
                                     case CheckNode::Kind::kAny:
                                         return ASN1Any::HeldElementSize(d, l, u);
                                     default:
                                         return ReadElement(node.number, node.tagClass,
                                                            node.constructed, d, l, u,
                                                            [&node](const uint8_t* c, uint32_t n) {
                                                                return RunContent(node, c, n);
                                                            });
                                 }
                             });
    if (rc != QMK_OK) return rc;
    if (consumed != nullptr) *consumed = used;
    return QMK_OK;
}

uint32_t CheckResolved(const IdentityCheck* how, QmkCreateFunction create, int32_t tagWord,
                       bool sameIdentity, const uint8_t* data, uint32_t length, uint32_t* consumed,
                       CheckMade* step) {
    if (how == nullptr || how->way == IdentityCheck::Way::kValue)
        return CheckThroughValue(create, tagWord, sameIdentity, data, length, consumed, step);
    if (how->way == IdentityCheck::Way::kPlan) return RunNode(*how->plan, data, length, consumed);
    // What a new value of the class does: its tag word is taken as SetTag
    // takes it, and it reports its own identity.
    if (!TagWordIsValid(tagWord)) {
        *step = CheckMade::kTagRefused;
        return QMK_E_INVALIDARG;
    }
    return CheckPrimitive(tagWord, how->rule->universal, how->rule->rule, data, length, consumed);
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

uint32_t CheckElementsAs(QmkCreateFunction create, int32_t tagWord, int32_t min, int32_t max,
                         const uint8_t* content, uint32_t length, int32_t* count) {
    return CheckElementsWith(Resolve(create, tagWord, /*sameIdentity=*/true), create, tagWord, min,
                             max, content, length, count);
}

uint32_t CheckAs(QmkCreateFunction create, int32_t tagWord, bool sameIdentity,
                 const uint8_t* data, uint32_t length, uint32_t* consumed, CheckMade* made) {
    CheckMade step = CheckMade::kMade;
    const uint32_t rc = CheckResolved(Resolve(create, tagWord, sameIdentity), create, tagWord,
                                      sameIdentity, data, length, consumed, &step);
    if (made != nullptr) *made = step;
    return rc;
}

}  // namespace qmk::asn1
