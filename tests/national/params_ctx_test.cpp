// The provider key context a key object carries and the guard through
// which the national provider's plain/context pairs are called.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "national/params/ctx_guard.h"
#include "national/params/dstu4145_params.h"
#include "providers/national_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using qmk::test::CallSlot;
using qmk::test::LiveObjectGuard;
using qmk::testing::NationalProvider;
namespace slot = qmk::testing::uacsp_slot;

// The three members differ from each other, from 0 and from the filler 9, so a copy into the wrong
// member, or a member left alone, shows up in a byte comparison.
constexpr CSPContext kContext{{0x1111111111111111, 0x2222222222222222, 0x3333333333333333}};

// Copies the raw memory of a context, so two contexts can be compared in one EXPECT_EQ and a
// context can be set against the bytes the provider log records for an argument.
std::vector<uint8_t> Bytes(const CSPContext& ctx) {
    const auto* p = reinterpret_cast<const uint8_t*>(&ctx);
    return std::vector<uint8_t>(p, p + sizeof ctx);
}

// A new parameter object; the test holds one reference on each interface
// it takes.
UADSTU4145Params* NewParams() {
    void* out = nullptr;
    EXPECT_EQ(
        CreateFromFactory(asn1::FactoryOf<UADSTU4145Params>(), QMK_IID_IUADSTU4145Params, &out),
        QMK_OK);
    // The factory stored an IUADSTU4145Params pointer in the void*, so it has to be cast back to
    // exactly that interface before the downcast. Casting the void* straight to the class would
    // skip the pointer adjustment a base class may need.
    return static_cast<UADSTU4145Params*>(static_cast<IUADSTU4145Params*>(out));
}

// The object as a key object for the guard.
IQmkInterface* AsKey(UADSTU4145Params* params) {
    // Naming the interface fixes which IQmkInterface view of the object the guard receives: the
    // primary one, not the one behind its context holder.
    return static_cast<IUADSTU4145Params*>(params);
}

// Asks the object for its holder interface. A successful query adds a reference, so the caller
// must release the holder as well as the object: after NewParams and HolderOf the shared count is
// 2.
IUACSPCtxHolder* HolderOf(IUADSTU4145Params* object) {
    void* out = nullptr;
    EXPECT_EQ(object->QueryInterface(QMK_IID_IUACSPCtxHolder, &out), QMK_OK);
    return static_cast<IUACSPCtxHolder*>(out);
}

// ---- The holder ----

// Slots 3-6 called by number, as a host would.
uint32_t SetContextSlot(IUACSPCtxHolder* h, const CSPContext* ctx, uint32_t mask) {
    // Slots 0 to 2 are AddRef, Release and QueryInterface, so the holder's own methods start at 3.
    // Calling by number makes the tests fail if the virtual methods are reordered, which calls by
    // name would not notice.
    return CallSlot<uint32_t>(h, 3, ctx, mask);
}
uint32_t GetContextMaskSlot(IUACSPCtxHolder* h) {
    return CallSlot<uint32_t>(h, 4);
}
uint32_t GetContextSlot(IUACSPCtxHolder* h, CSPContext* out, uint32_t mask) {
    return CallSlot<uint32_t>(h, 5, out, mask);
}
uint32_t ClearContextSlot(IUACSPCtxHolder* h, uint32_t mask) {
    return CallSlot<uint32_t>(h, 6, mask);
}

// One row runs up to three steps on a new object: set, clear, then get. Mask bit 1 selects
// member[0], bit 2 member[1] and bit 4 member[2]; the row names count members from 1.
struct MaskCase {
    const char* name;
    uint32_t setMask;  // SetContext with kContext; 0 for none
    // Compared only when setMask is not 0, since otherwise SetContext is not called.
    uint32_t setResult;
    uint32_t clearMask;  // ClearContext afterwards; 0 for none
    uint32_t getMask;
    uint32_t getResult;
    CSPContext expected;  // GetContext into {9, 9, 9}
};

// Fills the output before GetContext. A member that still reads 9 was not written, while a copied
// empty member reads 0.
constexpr uint64_t k9 = 9;
// An unknown bit does not cancel the known ones. Mask 15 is 7 plus 8: all three members are stored
// and the call still reports the bad bit. Get mask 0x11 is 1 plus 16: member[0] is copied, the
// other two keep 9, and the error comes back. ClearContext is more lenient, as 0xFF clears
// everything and returns QMK_OK.
const MaskCase kMaskCases[] = {
    {"new object reads zero", 0, QMK_OK, 0, 7, QMK_OK, {{0, 0, 0}}},
    {"mask 8 stores nothing", 8, QMK_E_CONTEXTMASK, 0, 7, QMK_OK, {{0, 0, 0}}},
    {"mask 15 stores all and reports 12",
     15,
     QMK_E_CONTEXTMASK,
     0,
     7,
     QMK_OK,
     {{kContext.member[0], kContext.member[1], kContext.member[2]}}},
    {"mask 2 stores member 2", 2, QMK_OK, 0, 7, QMK_OK, {{0, kContext.member[1], 0}}},
    {"get mask 5 leaves member 2 of out",
     7,
     QMK_OK,
     0,
     5,
     QMK_OK,
     {{kContext.member[0], k9, kContext.member[2]}}},
    {"get mask 0x11 copies member 1 and reports 12",
     7,
     QMK_OK,
     0,
     0x11,
     QMK_E_CONTEXTMASK,
     {{kContext.member[0], k9, k9}}},
    {"get mask 0 copies nothing", 7, QMK_OK, 0, 0, QMK_OK, {{k9, k9, k9}}},
    {"clear 0xFF clears all", 7, QMK_OK, 0xFF, 7, QMK_OK, {{0, 0, 0}}},
    {"clear 2 clears member 2",
     7,
     QMK_OK,
     2,
     7,
     QMK_OK,
     {{kContext.member[0], 0, kContext.member[2]}}},
};

TEST(CtxHolder, MaskTable) {
    LiveObjectGuard live;
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.name);
        UADSTU4145Params* params = NewParams();
        IUACSPCtxHolder* h = HolderOf(params);
        if (c.setMask != 0) {
            EXPECT_EQ(SetContextSlot(h, &kContext, c.setMask), c.setResult);
        }
        if (c.clearMask != 0) {
            EXPECT_EQ(ClearContextSlot(h, c.clearMask), QMK_OK);
        }
        CSPContext out{{k9, k9, k9}};
        EXPECT_EQ(GetContextSlot(h, &out, c.getMask), c.getResult);
        EXPECT_EQ(Bytes(out), Bytes(c.expected));
        // The mask tells which members the object can hold, not which are filled: it is 7 for an
        // empty object, after a partial set and after a clear alike.
        EXPECT_EQ(GetContextMaskSlot(h), 7u);
        h->Release();
        params->Release();
    }
}

TEST(CtxHolder, NullContextPointerWithASelectedMemberGives2) {
    LiveObjectGuard live;
    UADSTU4145Params* params = NewParams();
    IUACSPCtxHolder* h = HolderOf(params);
    EXPECT_EQ(h->SetContext(nullptr, 1), QMK_E_INVALIDARG);
    EXPECT_EQ(h->GetContext(nullptr, 4), QMK_E_INVALIDARG);
    // With mask 0 no member is selected, so the pointer is not needed and null is accepted. The
    // two calls above select a member and are refused.
    EXPECT_EQ(h->SetContext(nullptr, 0), QMK_OK);
    h->Release();
    params->Release();
}

// The holder answers QueryInterface as the object does, on one count.
TEST(CtxHolder, AnswersAsTheWholeObject) {
    LiveObjectGuard live;
    UADSTU4145Params* params = NewParams();
    IUADSTU4145Params* primary = params;
    IUACSPCtxHolder* h = HolderOf(params);
    // Both views are asked the same questions, because a caller may hold either one and must be
    // able to reach the rest of the object from it.
    IQmkInterface* views[] = {primary, h};
    struct {
        int32_t iid;
        uint32_t result;
        const void* expected;
    } const rows[] = {
        {QMK_IID_IQmkInterface, QMK_OK, primary},
        {QMK_IID_IUADSTU4145Params, QMK_OK, primary},
        {QMK_IID_IUACSPCtxHolder, QMK_OK, h},
        {QMK_IID_IASN1Type, QMK_OK, params->Value()},
        {QMK_IID_IASN1Sequence, QMK_E_NOINTERFACE, nullptr},
        {QMK_IID_IASN1TypeEx, QMK_E_NOINTERFACE, nullptr},
        {QMK_IID_IUAECBinary, QMK_E_NOINTERFACE, nullptr},
    };
    for (IQmkInterface* view : views) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.iid);
            // A non-null start value proves that a refused query writes null to the output instead
            // of leaving it alone.
            void* out = reinterpret_cast<void*>(1);
            EXPECT_EQ(CallSlot<uint32_t>(view, 2, row.iid, &out), row.result);
            EXPECT_EQ(out, row.expected);
            // Each successful query added a reference. Giving it back here keeps the count at 2,
            // which the exact numbers after the loop depend on.
            if (out != nullptr) static_cast<IQmkInterface*>(out)->Release();
        }
    }
    // One count: an AddRef through the holder shows through the primary.
    EXPECT_EQ(CallSlot<uint32_t>(h, 0), 3u);
    // The count goes 3, 2, 1, 0 although the calls alternate between the two interfaces. With a
    // count per interface, the last Release could not return 0 here.
    EXPECT_EQ(CallSlot<uint32_t>(primary, 1), 2u);
    EXPECT_EQ(h->Release(), 1u);
    EXPECT_EQ(primary->Release(), 0u);
}

// The context is no part of the value: encodings ignore it, decoding keeps it.
TEST(CtxHolder, EncodingIgnoresTheContextAndDecodingKeepsIt) {
    LiveObjectGuard live;
    UADSTU4145Params* params = NewParams();
    IUACSPCtxHolder* h = HolderOf(params);
    ASSERT_EQ(params->SetNamedCurve(1, 3, nullptr), QMK_OK);
    // Encodes in two passes: a null buffer asks for the length, then a buffer of that size is
    // filled.
    auto encode = [&] {
        uint32_t n = 0;
        EXPECT_EQ(params->Value()->Encode(nullptr, &n), QMK_OK);
        std::vector<uint8_t> der(n);
        EXPECT_EQ(params->Value()->Encode(der.data(), &n), QMK_OK);
        return der;
    };
    const std::vector<uint8_t> before = encode();
    ASSERT_EQ(h->SetContext(&kContext, 7), QMK_OK);
    // The context is set between the two encodings, so equal bytes show that it does not leak into
    // the DER.
    EXPECT_EQ(encode(), before);

    // A SEQUENCE holding the identifier of polynomial curve 9. It differs from the curve 3 set
    // above, so the decode really replaces the value while the context has to stay.
    const std::vector<uint8_t> other = qmk::test::FromHex(
        "300F060D2A8624020101010103010102"
        "09");
    uint32_t used = 0;
    ASSERT_EQ(params->Value()->Decode(other.data(), static_cast<uint32_t>(other.size()), &used),
              QMK_OK);
    CSPContext out{};
    EXPECT_EQ(h->GetContext(&out, 7), QMK_OK);
    EXPECT_EQ(Bytes(out), Bytes(kContext));
    void* clone = reinterpret_cast<void*>(1);
    // Cloning is refused rather than giving a copy without the context, and the refusal sets the
    // output to null.
    EXPECT_EQ(params->Value()->Clone(QMK_IID_IASN1Type, &clone), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(clone, nullptr);
    h->Release();
    params->Release();
}

// ---- The guard ----

// The argument buffers one guarded call needs, zeroed.
struct CallArgs {
    // The guard is tested for which provider slot it reaches, not for cryptographic results, so
    // zeros are enough for most arguments.
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t hash[32]{};
    uint8_t key76[76]{};
    uint8_t pub76[76]{};
    // Twice the 76 bytes of a key buffer.
    uint8_t sig[152]{};
    uint8_t data[16]{};
    uint8_t key32[32]{};
    uint8_t iv[32]{};
    uint8_t ukm[8]{};
    uint8_t value4[4]{};
    uint8_t wrapped[44]{};
    uint8_t salt[32]{};
    // Passed by address to the stream calls, which share it as their cipher handle.
    uint64_t cipher = 0;
    const uint8_t* sbox = NationalProvider::DefaultSBox();
};

// One way of calling a plain/context pair through the guard. The slot numbers are those the
// provider log records, so a row checks both the choice of form and the binding to the right
// provider method.
struct GuardOp {
    const char* name;
    int plainSlot;
    int contextSlot;
    uint32_t refused;  // the guard's answer when it refuses
    std::function<uint32_t(UACSPCtxGuard&, CallArgs&)> call;
};

using Ops = UACSPOps;
// Built once on first use and kept for the whole run, so the returned reference stays valid for
// the loops that walk it.
const std::vector<GuardOp>& GuardOps() {
    static const std::vector<GuardOp> ops = {
        {"GenerateRandom", 5, 63, 10,
         [](UACSPCtxGuard& g, CallArgs& a) { return g.Call(Ops::kGenerateRandom, a.data, 8u); }},
        {"Call GenerateKeyAndInitEncrypt", 15, 73, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             // Goes through the generic Call, which answers 10 when the guard refuses. The same
             // pair appears again further down through the guard's own method, which answers 2.
             return g.Call(Ops::kGenerateKeyAndInitEncrypt, a.sbox, a.key32, a.ukm, 1, &a.cipher);
         }},
        {"Call EncryptUpdate", 16, 74, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kEncryptUpdate, a.data, 8u, &a.cipher);
         }},
        {"Call CloseEncrypt", 18, 76, 10,
         [](UACSPCtxGuard& g, CallArgs& a) { return g.Call(Ops::kCloseEncrypt, &a.cipher); }},
        {"Call InitDecrypt", 19, 77, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kInitDecrypt, a.sbox, a.key32, a.ukm, &a.cipher);
         }},
        {"Call DecryptUpdate", 20, 78, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kDecryptUpdate, a.data, 8u, &a.cipher);
         }},
        {"Call CloseDecrypt", 22, 80, 10,
         [](UACSPCtxGuard& g, CallArgs& a) { return g.Call(Ops::kCloseDecrypt, &a.cipher); }},
        {"Sign", 24, 65, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kSign, a.hash, &a.curve, &a.point, nullptr, a.sig);
         }},
        {"Verify", 25, 66, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kVerify, a.hash, &a.curve, &a.point, a.pub76, a.sig);
         }},
        {"WrapKeyKDP", 26, 67, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kWrapKeyKDP, &a.curve, &a.point, a.key76, a.pub76, a.ukm, a.sbox,
                           a.iv, a.key32, 32u, a.value4);
         }},
        {"UnwrapKeyKDP", 27, 68, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kUnwrapKeyKDP, &a.curve, &a.point, a.key76, a.pub76, a.ukm, a.sbox,
                           a.iv, a.key32, 32u, a.value4);
         }},
        {"GenerateKeyPair", 31, 70, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kGenerateKeyPair, &a.curve, &a.point, a.key76, a.pub76);
         }},
        {"CheckKeyPair", 32, 71, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kCheckKeyPair, &a.curve, &a.point, nullptr, a.pub76);
         }},
        {"CheckKeyPairAlt", 33, 72, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kCheckKeyPairAlt, &a.curve, &a.point, nullptr, a.pub76);
         }},
        {"Call GenerateKeyAndInitEncrypt2", 38, 84, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kGenerateKeyAndInitEncrypt2, a.sbox, a.key32, a.ukm, 1, &a.cipher);
         }},
        {"AgreeAndWrapKey", 44, 85, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kAgreeAndWrapKey, &a.curve, &a.point, a.key76, a.pub76, 1, a.data,
                           16u, a.sbox, a.iv, a.sbox, a.key32, a.wrapped);
         }},
        {"AgreeAndUnwrapKey", 45, 86, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kAgreeAndUnwrapKey, &a.curve, &a.point, a.key76, a.pub76, 1, a.data,
                           16u, a.sbox, a.iv, a.sbox, a.wrapped, a.key32);
         }},
        {"Encrypt2", 46, 87, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kEncrypt2, a.data, 8u, a.sbox, a.key32, a.ukm, 0, 1);
         }},
        {"InitEncrypt2", 47, 88, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kInitEncrypt2, a.sbox, a.key32, a.ukm, 0, 1, &a.cipher);
         }},
        {"DerivePBKDF2Key", 48, 89, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kDerivePBKDF2Key, a.data, 8u, a.salt, 32u, 1, 1u, a.sbox, a.iv,
                           a.key32);
         }},
        {"DerivePKCS12Key", 49, 90, 10,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.Call(Ops::kDerivePKCS12Key, a.data, 8u, a.salt, 32u, 1, 1u, a.sbox, a.iv,
                           a.key32);
         }},
        {"guard GenerateKeyAndInitEncrypt", 15, 73, 2,
         [](UACSPCtxGuard& g, CallArgs& a) {
             // From here on the rows use the guard's named methods. They reach the same slots as
             // the matching Call rows, for example 15 and 73, and differ in the refusal code: 2
             // instead of 10. Callers can see that code, so the two must not be merged.
             return g.GenerateKeyAndInitEncrypt(a.sbox, a.key32, a.ukm, 1, &a.cipher);
         }},
        {"guard EncryptUpdate", 16, 74, 2,
         [](UACSPCtxGuard& g, CallArgs& a) { return g.EncryptUpdate(a.data, 8, &a.cipher); }},
        {"guard CloseEncrypt", 18, 76, 2,
         [](UACSPCtxGuard& g, CallArgs& a) { return g.CloseEncrypt(&a.cipher); }},
        {"guard InitDecrypt", 19, 77, 2,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.InitDecrypt(a.sbox, a.key32, a.ukm, &a.cipher);
         }},
        {"guard DecryptUpdate", 20, 78, 2,
         [](UACSPCtxGuard& g, CallArgs& a) { return g.DecryptUpdate(a.data, 8, &a.cipher); }},
        {"guard CloseDecrypt", 22, 80, 2,
         [](UACSPCtxGuard& g, CallArgs& a) { return g.CloseDecrypt(&a.cipher); }},
        {"guard GenerateKeyAndInitEncrypt2", 38, 84, 2,
         [](UACSPCtxGuard& g, CallArgs& a) {
             return g.GenerateKeyAndInitEncrypt2(a.sbox, a.key32, a.ukm, 1, &a.cipher);
         }},
    };
    return ops;
}

// What the guard is given as key object: null, an object that does not offer the holder interface,
// or a holder with no member, only member[1], or all three members set.
enum class KeyObject { kNone, kNoHolder, kHolderEmpty, kHolderMember2, kHolderAll };
// The expected outcome: the form without a context, the form with one, or no provider operation at
// all.
enum class Route { kPlain, kWithContext, kRefused };

// Non-zero, because a provider default of 0 counts as having no default context.
constexpr uint64_t kDefault = 0xD0D0D0D0D0D0D0D0;

struct GuardCase {
    const char* name;
    KeyObject key;
    uint64_t providerDefault;
    bool capability;  // the provider offers key contexts (code 13)
    // This flag and the next are passed to the guard's constructor: whether the plain form may be
    // used when there is no context, and whether the provider's default may stand in for a missing
    // key context.
    bool allowPlain;
    bool useDefault;
    Route route;
    // Compared only on the kWithContext route; the other rows leave it zero.
    CSPContext context;  // what the context form receives
};

// The rows fix an order of decisions. Without the capability the key's context is ignored, and the
// call goes plain or is refused by allowPlain. With it, a key context that is set comes first. If
// there is none, a non-zero default is used when useDefault is on, placed in member[2]: an empty
// holder with default D sends {0, 0, D}. If that fails too, allowPlain again decides between plain
// and refused.
const GuardCase kGuardCases[] = {
    {"capability refused: plain even with a key context",
     KeyObject::kHolderAll,
     kDefault,
     false,
     true,
     true,
     Route::kPlain,
     {}},
    {"capability refused, plain not allowed: refused",
     KeyObject::kHolderAll,
     kDefault,
     false,
     false,
     false,
     Route::kRefused,
     {}},
    {"no key object, default D used",
     KeyObject::kNone,
     kDefault,
     true,
     true,
     true,
     Route::kWithContext,
     {{0, 0, kDefault}}},
    {"no key object, default 0: plain", KeyObject::kNone, 0, true, true, true, Route::kPlain, {}},
    {"no key object, default not used",
     KeyObject::kNone,
     kDefault,
     true,
     true,
     false,
     Route::kPlain,
     {}},
    {"object without holder, default D used",
     KeyObject::kNoHolder,
     kDefault,
     true,
     true,
     true,
     Route::kWithContext,
     {{0, 0, kDefault}}},
    {"verify: empty key context falls back to default D",
     KeyObject::kHolderEmpty,
     kDefault,
     true,
     true,
     true,
     Route::kWithContext,
     {{0, 0, kDefault}}},
    {"verify: empty key context, default 0: plain",
     KeyObject::kHolderEmpty,
     0,
     true,
     true,
     true,
     Route::kPlain,
     {}},
    {"sign: empty key context, default not used: plain",
     KeyObject::kHolderEmpty,
     kDefault,
     true,
     true,
     false,
     Route::kPlain,
     {}},
    {"key context {0, x, 0}",
     KeyObject::kHolderMember2,
     kDefault,
     true,
     true,
     false,
     Route::kWithContext,
     {{0, kContext.member[1], 0}}},
    {"key context wins over the default", KeyObject::kHolderAll, kDefault, true, true, true,
     Route::kWithContext, kContext},
    {"plain not allowed, no context: refused",
     KeyObject::kHolderEmpty,
     kDefault,
     true,
     false,
     false,
     Route::kRefused,
     {}},
    {"plain not allowed, default 0: refused",
     KeyObject::kNone,
     0,
     true,
     false,
     true,
     Route::kRefused,
     {}},
    {"plain not allowed, key context", KeyObject::kHolderAll, 0, true, false, false,
     Route::kWithContext, kContext},
};

TEST(CtxGuard, RoutesEveryPairByKeyDefaultAndCapability) {
    LiveObjectGuard live;
    for (const GuardCase& c : kGuardCases) {
        for (const GuardOp& op : GuardOps()) {
            SCOPED_TRACE(std::string(c.name) + " / " + op.name);
            // A new provider for each combination, so the log holds the calls of one guard and one
            // operation.
            NationalProvider provider;
            provider.SetDefaultKeyContext(c.providerDefault);
            // Must be set before the guard is built, because the guard asks for the capability in
            // its constructor. Recording also starts before that, so the query appears as the
            // first logged slot.
            provider.SetCapability(QMK_UACSP_CAP_KEY_CONTEXT, c.capability);
            provider.Log().SetRecording(true);

            IQmkInterface* key = nullptr;
            if (c.key == KeyObject::kNoHolder) {
                void* out = nullptr;
                ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<asn1::ASN1Integer>(),
                                            QMK_IID_IQmkInterface, &out),
                          QMK_OK);
                // An ASN.1 integer stands for a key object without a context holder. It was
                // requested as IQmkInterface, so the cast from void* is exact.
                key = static_cast<IQmkInterface*>(out);
            } else if (c.key != KeyObject::kNone) {
                UADSTU4145Params* params = NewParams();
                // The reference from NewParams moves to key and is released after the guard is
                // gone.
                key = static_cast<IUADSTU4145Params*>(params);
                IUACSPCtxHolder* h = HolderOf(params);
                if (c.key == KeyObject::kHolderMember2) h->SetContext(&kContext, 2);
                if (c.key == KeyObject::kHolderAll) h->SetContext(&kContext, 7);
                // Leaves one reference, the one in key. The context stays stored in the object,
                // and the guard has to query the holder for itself.
                h->Release();
            }
            {
                // Lives in its own block so that its destructor runs before the reference check on
                // key below.
                UACSPCtxGuard guard(provider.Csp(), key, c.allowPlain, c.useDefault);
                CallArgs args;
                uint32_t rc = op.call(guard, args);
                const std::vector<int> slots = provider.Log().SlotSequence();
                ASSERT_FALSE(slots.empty());
                EXPECT_EQ(slots[0], slot::kQueryCapability);
                // The answer is fetched once per guard and reused, so an operation does not repeat
                // the query.
                EXPECT_EQ(provider.Log().CallsOf(slot::kQueryCapability).size(), 1u);
                switch (c.route) {
                    case Route::kRefused:
                        // A refusal is decided inside the guard: the capability query stays the
                        // single call in the log, and the code depends on how the operation was
                        // called.
                        EXPECT_EQ(rc, op.refused);
                        EXPECT_EQ(slots.size(), 1u);
                        break;
                    case Route::kPlain:
                        // The size is asserted before slots[1] is read. The operation's return
                        // code is not compared on this route or the next; the log alone decides.
                        ASSERT_EQ(slots.size(), 2u);
                        EXPECT_EQ(slots[1], op.plainSlot);
                        break;
                    case Route::kWithContext: {
                        ASSERT_EQ(slots.size(), 2u);
                        EXPECT_EQ(slots[1], op.contextSlot);
                        const testing::ProviderCall* call =
                            provider.Log().LastCallOf(op.contextSlot);
                        ASSERT_NE(call, nullptr);
                        ASSERT_FALSE(call->buffers.empty());
                        // The context comes first among the recorded buffers, and its bytes show
                        // whether it came from the key object or from the provider's default.
                        EXPECT_EQ(call->buffers[0], Bytes(c.context));
                        break;
                    }
                }
            }
            if (key != nullptr) {
                // Zero means that key held the last reference, so the guard gave back whatever it
                // took on every route.
                EXPECT_EQ(key->Release(), 0u) << "the guard kept a reference";
            }
        }
    }
}

// The capability query: a zeroed curve record, a zeroed point record whose
// L holds 13, and two null arguments.
TEST(CtxGuard, AsksForKeyContextsWithZeroedRecords) {
    NationalProvider provider;
    provider.Log().SetRecording(true);
    // No operation is called: building the guard is enough to send the query.
    UACSPCtxGuard guard(provider.Csp(), nullptr, true, false);
    const testing::ProviderCall* call = provider.Log().LastCallOf(slot::kQueryCapability);
    ASSERT_NE(call, nullptr);
    ASSERT_GE(call->buffers.size(), 2u);
    EXPECT_EQ(call->buffers[0], std::vector<uint8_t>(sizeof(DSTUCurveRecord), 0));
    std::vector<uint8_t> point(sizeof(DSTUPointRecord), 0);
    // The point record doubles as the carrier of the capability code. On a little-endian machine
    // the low byte of L comes first, so the value 13 changes just this one byte of the expected
    // record.
    point[offsetof(DSTUPointRecord, L)] = 13;
    EXPECT_EQ(call->buffers[1], point);
    EXPECT_EQ(call->scalars, (std::vector<uint64_t>{0, 0}));
}

// A holder that counts its references and whose GetContext can fail.
class FakeHolder final : public IUACSPCtxHolder {
public:
    explicit FakeHolder(uint32_t getResult) : getResult_(getResult) {}
    // AddRef and Release only count and never delete, because the tests keep this object on the
    // stack. The count starts at 1 for the test itself, so a guard holding a reference makes it 2.
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override { return --refs_; }
    uint32_t QueryInterface(int32_t iid, void** out) override {
        if (iid == QMK_IID_IUACSPCtxHolder || iid == QMK_IID_IQmkInterface) {
            AddRef();
            *out = static_cast<IUACSPCtxHolder*>(this);
            return QMK_OK;
        }
        *out = nullptr;
        return QMK_E_NOINTERFACE;
    }
    // Logs the mask of each call and copies the whole structure whatever the mask says, so tests
    // should check setMasks rather than the members of stored.
    uint32_t SetContext(const CSPContext* ctx, uint32_t setMask) override {
        setMasks.push_back(setMask);
        if (ctx != nullptr) stored = *ctx;
        return setResult;
    }
    uint32_t GetContextMask() override { return mask; }
    uint32_t GetContext(CSPContext* out, uint32_t) override {
        // Writes a member even when the call is about to fail. A guard that looked at the output
        // without checking the result would take this for a valid context.
        out->member[1] = 5;
        return getResult_;
    }
    uint32_t ClearContext(uint32_t m) override {
        clearMasks.push_back(m);
        return clearResult;
    }

    uint32_t refs_ = 1;
    uint32_t mask = 7;
    uint32_t setResult = 0;
    uint32_t clearResult = 0;
    CSPContext stored{};
    std::vector<uint32_t> setMasks, clearMasks;

private:
    uint32_t getResult_;
};

// A holder that reports an error is not the same as an empty one. Plain calls and the default are
// both allowed here, yet the guard must not fall back to either, or the key would be used without
// the context it was meant to carry.
TEST(CtxGuard, FailingGetContextRefusesEveryCallAndKeepsCounts) {
    NationalProvider provider;
    provider.SetDefaultKeyContext(kDefault);
    provider.Log().SetRecording(true);
    FakeHolder holder(QMK_E_CONTEXTMASK);
    {
        UACSPCtxGuard guard(provider.Csp(), &holder, true, true);
        // The failed read already gave back the reference from QueryInterface, so the count is 1
        // again while the guard still lives.
        EXPECT_EQ(holder.refs_, 1u);
        EXPECT_FALSE(guard.Active());
        CallArgs a;
        EXPECT_EQ(guard.Call(UACSPOps::kVerify, a.hash, &a.curve, &a.point, a.pub76, a.sig),
                  QMK_E_PROVIDER);
        EXPECT_EQ(guard.CloseEncrypt(&a.cipher), QMK_E_INVALIDARG);
        // The failed state is final: the default context cannot replace the unreadable one, and
        // there is nothing to pass on to another object.
        EXPECT_EQ(guard.UseProviderDefaultCtx(), 0);
        EXPECT_EQ(guard.PassContextTo(&holder), 0);
        EXPECT_EQ(provider.Log().SlotSequence(), (std::vector<int>{slot::kQueryCapability}));
    }
    EXPECT_EQ(holder.refs_, 1u);
}

TEST(CtxGuard, KeepsOneHolderReferenceWhileItLives) {
    NationalProvider provider;
    FakeHolder holder(QMK_OK);
    {
        UACSPCtxGuard guard(provider.Csp(), &holder, true, false);
        // One reference belongs to the test and one to the guard, which keeps the holder after
        // reading its context.
        EXPECT_EQ(holder.refs_, 2u);
        EXPECT_EQ(guard.UseProviderDefaultCtx(), 1);  // drops the key object's context
        EXPECT_EQ(holder.refs_, 1u);
        // Bit 4 stands for member[2], the place of the provider's default. The holder is released
        // at the switch, and the count after the block shows that the destructor does not release
        // it again.
        EXPECT_EQ(guard.ContextMask(), 4u);
    }
    EXPECT_EQ(holder.refs_, 1u);
}

TEST(CtxGuard, PassContextTo) {
    LiveObjectGuard live;
    NationalProvider provider;
    provider.SetDefaultKeyContext(kDefault);
    UADSTU4145Params* source = NewParams();
    IUACSPCtxHolder* sourceHolder = HolderOf(source);
    ASSERT_EQ(sourceHolder->SetContext(&kContext, 7), QMK_OK);

    void* made = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<asn1::ASN1Integer>(), QMK_IID_IQmkInterface, &made),
              QMK_OK);
    auto* noHolder = static_cast<IQmkInterface*>(made);
    {
        UACSPCtxGuard guard(provider.Csp(), AsKey(source), true, false);
        EXPECT_EQ(guard.PassContextTo(nullptr), 0);
        // An object without a holder is accepted here because this guard allows plain calls, so
        // such a key can still be used. The strict guard below gives 0 for the same object.
        EXPECT_EQ(guard.PassContextTo(noHolder), 1);

        UADSTU4145Params* target = NewParams();
        IUACSPCtxHolder* targetHolder = HolderOf(target);
        const CSPContext old{{7, 7, 7}};
        // Old values in all three members show that they are replaced and not merged with the new
        // ones.
        targetHolder->SetContext(&old, 7);
        EXPECT_EQ(guard.PassContextTo(AsKey(target)), 1);
        CSPContext out{};
        targetHolder->GetContext(&out, 7);
        EXPECT_EQ(Bytes(out), Bytes(kContext));

        // A target that takes fewer members gets those, cleared first.
        FakeHolder narrow(QMK_OK);
        narrow.mask = 2;
        // The guard holds members 7 and the target takes 2, so 7 & 2 = 2 is what gets set. Passing
        // on fewer members still counts as success.
        EXPECT_EQ(guard.PassContextTo(&narrow), 1);
        EXPECT_EQ(narrow.clearMasks, (std::vector<uint32_t>{2}));
        EXPECT_EQ(narrow.setMasks, (std::vector<uint32_t>{2}));
        EXPECT_EQ(narrow.refs_, 1u);

        FakeHolder failing(QMK_OK);
        // If clearing fails, the copy stops before SetContext, so old and new members are never
        // mixed. The reference taken on the target is given back on this path too.
        failing.clearResult = QMK_E_CONTEXTMASK;
        EXPECT_EQ(guard.PassContextTo(&failing), 0);
        EXPECT_TRUE(failing.setMasks.empty());
        EXPECT_EQ(failing.refs_, 1u);
        targetHolder->Release();
        target->Release();
    }
    {
        // A context held and no plain forms: an object without a holder fails.
        UACSPCtxGuard strict(provider.Csp(), AsKey(source), false, false);
        EXPECT_EQ(strict.PassContextTo(noHolder), 0);
    }
    {
        // Plain forms only (capability refused): nothing is copied, the target is cleared.
        provider.SetCapability(QMK_UACSP_CAP_KEY_CONTEXT, false);
        UACSPCtxGuard plainOnly(provider.Csp(), AsKey(source), false, false);
        FakeHolder target(QMK_OK);
        EXPECT_EQ(plainOnly.PassContextTo(&target), 1);
        EXPECT_EQ(target.clearMasks, (std::vector<uint32_t>{7}));
        EXPECT_TRUE(target.setMasks.empty());
    }
    noHolder->Release();
    sourceHolder->Release();
    source->Release();
}

TEST(CtxGuard, NullProviderRefusesEverything) {
    // Both fallbacks are allowed, but without a provider there is nothing to call. The refusal
    // codes are the same as for a failed context: 10 from Call and 2 from the named methods.
    UACSPCtxGuard guard(nullptr, nullptr, true, true);
    EXPECT_FALSE(guard.Active());
    CallArgs a;
    EXPECT_EQ(guard.Call(UACSPOps::kGenerateRandom, a.data, 8u), QMK_E_PROVIDER);
    EXPECT_EQ(guard.EncryptUpdate(a.data, 8, &a.cipher), QMK_E_INVALIDARG);
}

// The twin check that binds the pairs at compile time.
static_assert(IsContextTwin<decltype(&IUACSP::Sign), decltype(&IUACSP::SignWithContext)>::value);
// Being some context form is not enough: it must have the parameters of its own plain form.
// Binding Sign to VerifyWithContext by mistake therefore stops the build instead of reaching the
// wrong slot at run time.
static_assert(!IsContextTwin<decltype(&IUACSP::Sign), decltype(&IUACSP::VerifyWithContext)>::value);
static_assert(!IsContextTwin<decltype(&IUACSP::EncryptUpdate),
                             decltype(&IUACSP::GenerateKeyAndInitEncryptWithContext)>::value);

}  // namespace
}  // namespace qmk::national
