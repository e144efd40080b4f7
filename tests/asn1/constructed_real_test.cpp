// Real structures from outside (certificates, CRLs and CMS messages written by
// openssl, and the shared sample files) decoded as generic trees of
// SEQUENCE, SET, SET OF, CHOICE and ANY and encoded back byte for byte; deep
// nesting stopped by the decoding bound.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "asn1/any.h"
#include "asn1/choice.h"
#include "asn1/dummy_reader.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/proto_type.h"
#include "asn1/sequence.h"
#include "asn1/set.h"
#include "asn1/sequence_of.h"
#include "asn1/set_of.h"
#include "asn1/type_ptr.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

// Nesting beyond which the builder stops and keeps the rest as one ANY.
constexpr int kBuilderDepth = 64;

struct TreeStats {
    int sequences = 0;
    int sets = 0;
    int setOfs = 0;
    int choices = 0;
    int anys = 0;
};

// Makes an empty generic tree shaped after the DER element at `data`,
// reading only headers: constructed elements become SEQUENCEs (a universal
// SET with one element a SET, with several a SET OF ANY), context and
// application tags become implicit or explicit tag words, INTEGERs a CHOICE
// of INTEGER or ANY, anything else an ANY. Null when no header is readable.
IASN1Type* BuildShape(const uint8_t* data, uint32_t length, int depth, TreeStats* stats) {
    ASN1DummyReader reader;
    uint32_t size = 0;
    if (reader.Decode(data, length, &size) != QMK_OK || size > length) return nullptr;
    const Header h = reader.LastHeader();
    const bool universal = h.tagClass == kClassUniversal;
    if (!h.constructed || depth >= kBuilderDepth ||
        (universal && h.number != kTagSequence && h.number != kTagSet)) {
        if (universal && h.number == kTagInteger) {
            auto* choice = new ASN1Choice();
            choice->AddAlternative(FactoryOf<ASN1Integer>(), 0);
            choice->AddAlternative(FactoryOf<ASN1Any>(), 0);
            ++stats->choices;
            return choice;
        }
        ++stats->anys;
        return new ASN1Any();
    }
    std::vector<IASN1Type*> children;
    for (uint32_t at = h.headerLength; at < size;) {
        ASN1DummyReader child;
        uint32_t childSize = 0;
        IASN1Type* shape = BuildShape(data + at, size - at, depth + 1, stats);
        if (shape == nullptr || child.Decode(data + at, size - at, &childSize) != QMK_OK) {
            if (shape != nullptr) shape->Release();
            for (IASN1Type* c : children) c->Release();
            return nullptr;
        }
        children.push_back(shape);
        at += childSize;
    }
    if (universal && h.number == kTagSet && children.size() > 1) {
        for (IASN1Type* c : children) c->Release();
        auto* setOf = new ASN1SetOf();
        setOf->SetElementType(FactoryOf<ASN1Any>(), 0);
        ++stats->setOfs;
        return setOf;
    }
    const int32_t tagWord = universal ? 0 : h.tagClass | h.number;
    // One child of universal type under a context tag: an explicit tag word.
    if (!universal && children.size() == 1) {
        int32_t childTag = 0;
        children[0]->GetTag(&childTag);
        if (childTag == 0 && children[0]->SetTag(kTagExplicit | tagWord) == QMK_OK)
            return children[0];
    }
    ASN1Collection* collection = nullptr;
    if (universal && h.number == kTagSet) {
        collection = new ASN1Set();
        ++stats->sets;
    } else {
        collection = new ASN1Sequence();
        ++stats->sequences;
    }
    collection->SetTag(tagWord);
    for (IASN1Type* c : children) {
        collection->InsertShared(c, 0, collection->MemberCount());
        c->Release();
    }
    return collection;
}

// Decodes `der` as a generic tree and encodes it back; the tree's clone too.
void ExpectGenericRoundTrip(const std::vector<uint8_t>& der, TreeStats* stats) {
    const auto size = static_cast<uint32_t>(der.size());
    IASN1Type* tree = BuildShape(der.data(), size, 0, stats);
    ASSERT_NE(tree, nullptr);
    uint32_t used = 0;
    ASSERT_EQ(tree->Decode(der.data(), size, &used), QMK_OK);
    EXPECT_EQ(used, size);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "decoded tree" : "its clone");
        IASN1Type* subject = tree;
        if (pass == 1) {
            void* copy = nullptr;
            ASSERT_EQ(tree->Clone(QMK_IID_IASN1Type, &copy), QMK_OK);
            subject = static_cast<IASN1Type*>(copy);
        }
        uint32_t n = 0;
        ASSERT_EQ(subject->Encode(nullptr, &n), QMK_OK);
        std::vector<uint8_t> out(n);
        ASSERT_EQ(subject->Encode(out.data(), &n), QMK_OK);
        EXPECT_EQ(test::ToHex(out), test::ToHex(der));
        if (pass == 1) subject->Release();
    }
    tree->Release();
}

class OpenSSLStructures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(test::TempDir("constructed_openssl"));
        const std::string& d = *dir_;
        {
            std::ofstream ca(d + "/ca.cnf");
            ca << "[ca]\ndefault_ca = ca_section\n[ca_section]\n"
                  "database = "
               << d << "/index.txt\ncrlnumber = " << d
               << "/crlnumber\n"
                  "default_md = sha256\ndefault_crl_days = 30\ncrl_extensions = crl_ext\n"
                  "[crl_ext]\nauthorityKeyIdentifier = keyid:always\n";
            std::ofstream(d + "/index.txt").flush();
            std::ofstream(d + "/crlnumber") << "1000\n";
            std::ofstream(d + "/data.txt") << "content signed and enveloped by openssl\n";
        }
        const std::string ext =
            " -addext basicConstraints=critical,CA:TRUE,pathlen:1"
            " -addext keyUsage=critical,keyCertSign,cRLSign,digitalSignature"
            " -addext subjectAltName=DNS:example.org,email:pki@example.org,IP:192.0.2.1"
            " -addext extendedKeyUsage=serverAuth,clientAuth"
            " -addext certificatePolicies=1.2.804.2.1.1.1.2.2";
        const char* subject = " -subj /C=UA/O=Test\\ PKI/OU=Runtime/CN=";
        const std::string q = " 2>/dev/null";
        const std::string steps[] = {
            "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout " + d + "/rsa.key" +
                subject + "RSA\\ Root" + ext + " -out " + d + "/rsa.pem",
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30"
            " -keyout " +
                d + "/ec.key" + subject + "EC\\ Root" + ext + " -out " + d + "/ec.pem",
            "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:secp384r1 -nodes -keyout " + d +
                "/leaf.key" + subject + "Leaf -out " + d + "/leaf.csr",
            "openssl x509 -req -in " + d + "/leaf.csr -CA " + d + "/rsa.pem -CAkey " + d +
                "/rsa.key -set_serial 0x1234567890 -days 10 -out " + d + "/leaf.pem",
            "openssl ca -config " + d + "/ca.cnf -keyfile " + d + "/rsa.key -cert " + d +
                "/rsa.pem -revoke " + d + "/leaf.pem -crl_reason keyCompromise",
            "openssl ca -config " + d + "/ca.cnf -keyfile " + d + "/rsa.key -cert " + d +
                "/rsa.pem -gencrl -out " + d + "/crl.pem",
            "openssl cms -sign -in " + d + "/data.txt -signer " + d + "/rsa.pem -inkey " + d +
                "/rsa.key -signer " + d + "/ec.pem -inkey " + d + "/ec.key -certfile " + d +
                "/leaf.pem -nodetach -outform DER -out " + d + "/signed.p7",
            "openssl cms -encrypt -in " + d + "/data.txt -aes256 -recip " + d +
                "/rsa.pem -outform DER -out " + d + "/enveloped.p7",
        };
        for (const std::string& s : steps) {
            if (test::RunCommand(s + q) != 0) {
                failed_ = new std::string(s);
                return;
            }
        }
        test::RunCommand("openssl req -in " + d + "/leaf.csr -outform DER -out " + d +
                         "/leaf.csr.der" + q);
        for (const char* name : {"rsa", "ec", "leaf"}) {
            test::RunCommand("openssl x509 -in " + d + "/" + name + ".pem -outform DER -out " + d +
                             "/" + name + ".der" + q);
        }
        test::RunCommand("openssl crl -in " + d + "/crl.pem -outform DER -out " + d + "/crl.der" +
                         q);
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete failed_;
        dir_ = nullptr;
        failed_ = nullptr;
    }
    void SetUp() override {
        if (failed_ != nullptr) FAIL() << "openssl step failed: " << *failed_;
    }
    std::vector<uint8_t> Read(const std::string& name) {
        auto bytes = test::ReadFile(*dir_ + "/" + name);
        EXPECT_TRUE(bytes && !bytes->empty()) << name;
        return bytes ? *bytes : std::vector<uint8_t>{};
    }

    static std::string* dir_;
    static std::string* failed_;
};
std::string* OpenSSLStructures::dir_ = nullptr;
std::string* OpenSSLStructures::failed_ = nullptr;

TEST_F(OpenSSLStructures, DecodeAsGenericTreesAndEncodeBack) {
    test::LiveObjectGuard live;
    for (const char* name : {"rsa.der", "ec.der", "leaf.der", "leaf.csr.der", "crl.der",
                             "signed.p7", "enveloped.p7"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> der = Read(name);
        ASSERT_FALSE(der.empty());
        TreeStats stats;
        ExpectGenericRoundTrip(der, &stats);
        EXPECT_GT(stats.sequences, 5);
        EXPECT_GT(stats.choices, 0);
    }
}

TEST_F(OpenSSLStructures, CertificateShape) {
    test::LiveObjectGuard live;
    const std::vector<uint8_t> der = Read("rsa.der");
    TreeStats stats;
    IASN1Type* tree = BuildShape(der.data(), static_cast<uint32_t>(der.size()), 0, &stats);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->Decode(der.data(), static_cast<uint32_t>(der.size()), nullptr), QMK_OK);
    auto* cert = dynamic_cast<ASN1Sequence*>(tree);
    ASSERT_NE(cert, nullptr);
    ASSERT_EQ(cert->MemberCount(), 3) << "tbsCertificate, signatureAlgorithm, signature";
    auto* tbs = dynamic_cast<ASN1Sequence*>(cert->MemberAt(0));
    ASSERT_NE(tbs, nullptr);
    ASSERT_EQ(tbs->MemberCount(), 8) << "version to extensions";
    int32_t tag = 0;
    tbs->MemberAt(0)->GetTag(&tag);
    EXPECT_EQ(tag, 0x180) << "version [0] EXPLICIT";
    void* version = nullptr;
    auto* versionChoice = dynamic_cast<ASN1Choice*>(tbs->MemberAt(0));
    ASSERT_NE(versionChoice, nullptr);
    ASSERT_EQ(versionChoice->GetValue(QMK_IID_IASN1Integer, &version), QMK_OK);
    int32_t v = 0;
    static_cast<IASN1Integer*>(version)->GetInt(&v);
    EXPECT_EQ(v, 2);
    static_cast<IASN1Integer*>(version)->Release();
    tree->Release();
}

TEST(SharedSamples, DecodeAsGenericTreesAndEncodeBack) {
    test::LiveObjectGuard live;
    for (const char* name :
         {"samples/PRIV1.cer", "samples/SELF_SIGNED1.cer", "samples/SELF_SIGNED_ENC1.cer",
          "samples/message.p7", "samples/message_detached.p7"}) {
        SCOPED_TRACE(name);
        auto der = test::ReadFile(test::SharedPath(name));
        if (!der) GTEST_SKIP() << name << " not found under " << test::SharedDir();
        TreeStats stats;
        ExpectGenericRoundTrip(*der, &stats);
        EXPECT_GT(stats.sequences, 2);
    }
}

// The DER of `levels` SEQUENCEs nested in one another around a NULL.
std::vector<uint8_t> NestedSequences(int levels) {
    // Element sizes from the inside out, then the headers from the outside in.
    std::vector<uint32_t> sizes = {2};
    for (int i = 0; i < levels; ++i)
        sizes.push_back(1 + LengthFieldSize(sizes.back()) + sizes.back());
    std::vector<uint8_t> der(sizes.back());
    uint8_t* at = der.data();
    for (int i = levels; i > 0; --i)
        at += WriteHeader(kTagSequence, kClassUniversal, true, sizes[i - 1], at);
    at[0] = kTagNull;
    at[1] = 0;
    return der;
}

// A recursive type, as hostile input meets it in real structures:
//   Node ::= SEQUENCE { child CHOICE { Node, NULL } OPTIONAL }
IQmkInterface* CreateNode() {
    auto* node = new (std::nothrow) ASN1Sequence();
    if (node == nullptr) return nullptr;
    auto* child = new (std::nothrow) ASN1Choice();
    if (child == nullptr) {
        node->Release();
        return nullptr;
    }
    child->AddAlternative(&CreateNode, 0);
    child->AddAlternative(FactoryOf<ASN1Null>(), 0);
    node->AddMember(child, 1);
    child->Release();
    return static_cast<IASN1TypeEx*>(node);
}

// A SEQUENCE and a CHOICE per nesting level, each one decoding level.
constexpr int kNodeLevelsAllowed = kMaxDecodeDepth / 2;

TEST(DeepInput, NestingIsBoundedWithoutExhaustingTheStack) {
    test::LiveObjectGuard live;
    const struct {
        int levels;
        uint32_t code;
    } cases[] = {
        {10, QMK_OK},
        {kNodeLevelsAllowed - 1, QMK_OK},
        {kNodeLevelsAllowed + 1, QMK_E_ENCODING},
        {5000, QMK_E_ENCODING},
        {100000, QMK_E_ENCODING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::vector<uint8_t> der = NestedSequences(c.levels);
        auto* root = static_cast<IASN1Type*>(static_cast<IASN1TypeEx*>(CreateNode()));
        uint32_t used = 0;
        ASSERT_EQ(root->Decode(der.data(), static_cast<uint32_t>(der.size()), &used), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(used, der.size());
            uint32_t n = 0;
            ASSERT_EQ(root->Encode(nullptr, &n), QMK_OK);
            std::vector<uint8_t> out(n);
            ASSERT_EQ(root->Encode(out.data(), &n), QMK_OK);
            EXPECT_TRUE(out == der);
        }
        root->Release();
    }

    // The generic builder keeps what lies deeper than its own bound as ANY,
    // so a very deep input still round-trips within the decoding bound.
    const std::vector<uint8_t> deep = NestedSequences(5000);
    TreeStats stats;
    ExpectGenericRoundTrip(deep, &stats);
    EXPECT_EQ(stats.sequences, kBuilderDepth);
}

using test::InHeader;
using test::InNestedSequences;
using test::InSequences;

// Nodes nested in one another inside `wrappers` SEQUENCEs, the last node
// empty or with a NULL, and the code the decode gives them.
struct NestingCase {
    int wrappers;
    int nodes;
    bool nullInLast;
    uint32_t code;
};

// An empty holder checks its bytes over a plan of the node type instead of
// decoding them; it must refuse exactly the nesting the decode of a node
// refuses, whether the level past the bound is a SEQUENCE, a CHOICE or the
// NULL at the bottom.
TEST(DeepInput, HolderCheckCountsTheLevelsOfTheDecode) {
    test::LiveObjectGuard live;
    // Levels: one of the outermost decode's own, one per wrapper, a
    // SEQUENCE and a CHOICE per node but the last, and the last node's
    // SEQUENCE, with the NULL in it or empty.
    const NestingCase cases[] = {
        {1, 127, false, QMK_OK},
        {2, 127, false, QMK_OK},          // the last SEQUENCE at the bound
        {1, 128, false, QMK_E_ENCODING},  // the last SEQUENCE one past it
        {2, 126, true, QMK_OK},           // the NULL at the bound
        {1, 127, true, QMK_E_ENCODING},   // the NULL one past it
        {2, 127, true, QMK_E_ENCODING},   // a CHOICE one past it
        {1, 5000, true, QMK_E_ENCODING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wrappers << " around " << c.nodes << " nodes"
                                        << (c.nullInLast ? " and a NULL" : ""));
        const std::vector<uint8_t> nodes =
            c.nullInLast ? NestedSequences(c.nodes) : InSequences({}, c.nodes);
        const std::vector<uint8_t> der = InSequences(nodes, c.wrappers);
        IASN1Type* decoded = InNestedSequences(
            static_cast<IASN1Type*>(static_cast<IASN1TypeEx*>(CreateNode())), c.wrappers);
        IASN1Type* checked = InNestedSequences(ASN1TypePtr::Make(&CreateNode, 0), c.wrappers);
        EXPECT_EQ(test::DecodeAll(decoded, der), c.code);
        EXPECT_EQ(test::DecodeAll(checked, der), c.code);
        if (c.code == QMK_OK) {
            EXPECT_TRUE(test::EncodeBytes(checked) == der);
        }
        decoded->Release();
        checked->Release();
    }
}

// The node type as a class of its own, which a list can take as its element
// type (a list's elements must report the list's element type).
class ListNode : public ASN1Sequence {
public:
    ListNode() {
        auto* child = new ASN1Choice();
        child->AddAlternative(FactoryOf<ListNode>(), 0);
        child->AddAlternative(FactoryOf<ASN1Null>(), 0);
        AddMember(child, 1);
        child->Release();
    }
    uint32_t GetFactory(QmkCreateFunction* out) override { return ReportFactory<ListNode>(out); }
};

// Decodes `reference` into `decoded` (released here) and `der` into a list
// of `element` values inside `wrappers` SEQUENCEs: both give `code`, and a
// list that decodes holds one element and writes `der` back.
void ExpectListCheckedAsDecoded(IASN1Type* decoded, const std::vector<uint8_t>& reference,
                                QmkCreateFunction element, int wrappers,
                                const std::vector<uint8_t>& der, uint32_t code) {
    auto* list = new ASN1SequenceOf();
    list->SetElementType(element, 0);
    IASN1Type* checked = InNestedSequences(static_cast<IASN1TypeEx*>(list), wrappers);
    EXPECT_EQ(test::DecodeAll(decoded, reference), code);
    EXPECT_EQ(test::DecodeAll(checked, der), code);
    if (code == QMK_OK) {
        EXPECT_EQ(list->ElementCount(), 1);
        EXPECT_TRUE(test::EncodeBytes(checked) == der);
    }
    decoded->Release();
    checked->Release();
}

// A list checks each element over the plan of its type in its own loop; a
// list of one node is the same bytes as a SEQUENCE around the node, so the
// list must refuse exactly the nesting the decode of that SEQUENCE refuses,
// whether the level past the bound is the element's SEQUENCE, its CHOICE or
// the NULL at the bottom.
TEST(DeepInput, ListCheckCountsTheLevelsOfTheDecode) {
    test::LiveObjectGuard live;
    // Levels: one of the outermost decode's own, one per wrapper, the list's,
    // a SEQUENCE and a CHOICE per node but the last, and the last node's
    // SEQUENCE, with the NULL in it (a CHOICE and the NULL) or empty.
    const NestingCase cases[] = {
        {1, 3, true, QMK_OK},
        {253, 1, false, QMK_OK},          // the element's SEQUENCE at the bound
        {254, 1, false, QMK_E_ENCODING},  // the element's SEQUENCE one past it
        {251, 1, true, QMK_OK},           // the NULL at the bound
        {252, 1, true, QMK_E_ENCODING},   // the NULL one past it
        {253, 1, true, QMK_E_ENCODING},   // the element's CHOICE one past it
        {1, 127, false, QMK_OK},          // the deepest node's SEQUENCE at the bound
        {1, 128, false, QMK_E_ENCODING},
        {1, 5000, true, QMK_E_ENCODING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wrappers << " around a list of " << c.nodes << " nodes"
                                        << (c.nullInLast ? " and a NULL" : ""));
        const std::vector<uint8_t> nodes =
            c.nullInLast ? NestedSequences(c.nodes) : InSequences({}, c.nodes);
        const std::vector<uint8_t> der = InSequences(nodes, c.wrappers + 1);
        IASN1Type* decoded = InNestedSequences(
            static_cast<IASN1Type*>(static_cast<IASN1TypeEx*>(new ListNode())), c.wrappers + 1);
        ExpectListCheckedAsDecoded(decoded, der, FactoryOf<ListNode>(), c.wrappers, der, c.code);
    }
}

// A SET OF nodes as a class of its own: a list of them is a list of lists
// of SEQUENCEs, which the check walks in one loop (as the relative names
// of a name).
class NodeSet : public ASN1SetOf {
public:
    NodeSet() { SetElementType(FactoryOf<ListNode>(), 0); }
    uint32_t GetFactory(QmkCreateFunction* out) override { return ReportFactory<NodeSet>(out); }
};

// A list of SETs of nodes counts the SET's level as the decode of a
// SEQUENCE in its place does; the reference decodes the same nesting made
// of SEQUENCEs.
TEST(DeepInput, ListOfListsCheckCountsTheLevelsOfTheDecode) {
    test::LiveObjectGuard live;
    const NestingCase cases[] = {
        {1, 3, true, QMK_OK},
        {252, 1, false, QMK_OK},          // the node's SEQUENCE at the bound
        {253, 1, false, QMK_E_ENCODING},  // the node's SEQUENCE one past it
        {253, 0, false, QMK_OK},          // an empty SET at the bound
        {254, 0, false, QMK_E_ENCODING},  // an empty SET one past it
        {250, 1, true, QMK_OK},           // the NULL at the bound
        {251, 1, true, QMK_E_ENCODING},
        {1, 126, false, QMK_OK},  // the deepest node's SEQUENCE at the bound
        {1, 127, false, QMK_E_ENCODING},
        {1, 5000, true, QMK_E_ENCODING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wrappers << " around a list of a SET of " << c.nodes
                                        << " nodes" << (c.nullInLast ? " and a NULL" : ""));
        std::vector<uint8_t> nodes;
        if (c.nodes > 0) nodes = c.nullInLast ? NestedSequences(c.nodes) : InSequences({}, c.nodes);
        const std::vector<uint8_t> der = InSequences(InHeader(kTagSet, nodes), c.wrappers + 1);
        // The same nesting of SEQUENCEs; without nodes an empty node stands
        // in the SET's place.
        const std::vector<uint8_t> reference = InSequences(nodes, c.wrappers + 2);
        IASN1Type* decoded = InNestedSequences(static_cast<IASN1TypeEx*>(new ListNode()),
                                               c.nodes > 0 ? c.wrappers + 2 : c.wrappers + 1);
        ExpectListCheckedAsDecoded(decoded, reference, FactoryOf<NodeSet>(), c.wrappers, der,
                                   c.code);
    }
}

}  // namespace
}  // namespace qmk::asn1
