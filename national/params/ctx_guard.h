// UACSPCtxGuard: how the library calls a national provider operation that
// has a plain form and a context form (the same arguments after a 24-byte
// provider key context).
//
// The guard decides once, when it is built, which context applies: the key
// object's own (IUACSPCtxHolder), the provider's default {0, 0, default}, or
// none; a provider that refuses the key-context capability gets the plain
// forms only. Each pair of forms is bound once, in UACSPOps below, so a
// plain slot is never called with another slot's twin:
//
//   UACSPCtxGuard guard(provider, params, /*allowPlain=*/true, /*useDefault=*/false);
//   uint32_t rc = guard.Call(UACSPOps::kSign, hash, &curve, &point, key, signature);
//
// The guard is used by one thread and lives on the stack for one operation
// (or on the heap across the cipher calls of one enveloped-data object).
#ifndef QMK_NATIONAL_PARAMS_CTX_GUARD_H
#define QMK_NATIONAL_PARAMS_CTX_GUARD_H

#include <cstdint>
#include <type_traits>
#include <utility>

#include "frame/ref.h"
#include "qmk/csp_records.h"
#include "qmk/national_params.h"
#include "qmk/uacsp.h"

namespace qmk::national {

// True when `WithContext` is the context form of `Plain`: an IUACSP slot
// with the same result and the plain form's arguments after the context.
template <class Plain, class WithContext>
struct IsContextTwin : std::false_type {};
template <class... Args>
struct IsContextTwin<uint32_t (IUACSP::*)(Args...),
                     uint32_t (IUACSP::*)(const CSPContext*, Args...)> : std::true_type {};

class UACSPOps;

// One plain/context pair of provider slots. Only UACSPOps makes them.
template <auto kPlain, auto kWithContext>
class UACSPPair {
    static_assert(IsContextTwin<decltype(kPlain), decltype(kWithContext)>::value,
                  "the context form takes the plain form's arguments after the context");

public:
    static constexpr auto plain = kPlain;
    static constexpr auto withContext = kWithContext;

private:
    friend class UACSPOps;
    constexpr UACSPPair() = default;
};

// Every plain/context pair of IUACSP (plain slot / context slot).
class UACSPOps {
public:
    static constexpr UACSPPair<&IUACSP::GenerateRandom, &IUACSP::GenerateRandomWithContext>
        kGenerateRandom{};  // 5 / 63
    static constexpr UACSPPair<&IUACSP::GenerateKeyAndInitEncrypt,
                               &IUACSP::GenerateKeyAndInitEncryptWithContext>
        kGenerateKeyAndInitEncrypt{};  // 15 / 73
    static constexpr UACSPPair<&IUACSP::EncryptUpdate, &IUACSP::EncryptUpdateWithContext>
        kEncryptUpdate{};  // 16 / 74
    static constexpr UACSPPair<&IUACSP::CloseEncrypt, &IUACSP::CloseEncryptWithContext>
        kCloseEncrypt{};  // 18 / 76
    static constexpr UACSPPair<&IUACSP::InitDecrypt, &IUACSP::InitDecryptWithContext>
        kInitDecrypt{};  // 19 / 77
    static constexpr UACSPPair<&IUACSP::DecryptUpdate, &IUACSP::DecryptUpdateWithContext>
        kDecryptUpdate{};  // 20 / 78
    static constexpr UACSPPair<&IUACSP::CloseDecrypt, &IUACSP::CloseDecryptWithContext>
        kCloseDecrypt{};                                                                // 22 / 80
    static constexpr UACSPPair<&IUACSP::Sign, &IUACSP::SignWithContext> kSign{};        // 24 / 65
    static constexpr UACSPPair<&IUACSP::Verify, &IUACSP::VerifyWithContext> kVerify{};  // 25 / 66
    static constexpr UACSPPair<&IUACSP::WrapKeyKDP, &IUACSP::WrapKeyKDPWithContext>
        kWrapKeyKDP{};  // 26 / 67
    static constexpr UACSPPair<&IUACSP::UnwrapKeyKDP, &IUACSP::UnwrapKeyKDPWithContext>
        kUnwrapKeyKDP{};  // 27 / 68
    static constexpr UACSPPair<&IUACSP::GenerateKeyPair, &IUACSP::GenerateKeyPairWithContext>
        kGenerateKeyPair{};  // 31 / 70
    static constexpr UACSPPair<&IUACSP::CheckKeyPair, &IUACSP::CheckKeyPairWithContext>
        kCheckKeyPair{};  // 32 / 71
    static constexpr UACSPPair<&IUACSP::CheckKeyPairAlt, &IUACSP::CheckKeyPairAltWithContext>
        kCheckKeyPairAlt{};  // 33 / 72
    static constexpr UACSPPair<&IUACSP::GenerateKeyAndInitEncrypt2,
                               &IUACSP::GenerateKeyAndInitEncrypt2WithContext>
        kGenerateKeyAndInitEncrypt2{};  // 38 / 84
    static constexpr UACSPPair<&IUACSP::AgreeAndWrapKey, &IUACSP::AgreeAndWrapKeyWithContext>
        kAgreeAndWrapKey{};  // 44 / 85
    static constexpr UACSPPair<&IUACSP::AgreeAndUnwrapKey, &IUACSP::AgreeAndUnwrapKeyWithContext>
        kAgreeAndUnwrapKey{};  // 45 / 86
    static constexpr UACSPPair<&IUACSP::Encrypt2, &IUACSP::Encrypt2WithContext>
        kEncrypt2{};  // 46 / 87
    static constexpr UACSPPair<&IUACSP::InitEncrypt2, &IUACSP::InitEncrypt2WithContext>
        kInitEncrypt2{};  // 47 / 88
    static constexpr UACSPPair<&IUACSP::DerivePBKDF2Key, &IUACSP::DerivePBKDF2KeyWithContext>
        kDerivePBKDF2Key{};  // 48 / 89
    static constexpr UACSPPair<&IUACSP::DerivePKCS12Key, &IUACSP::DerivePKCS12KeyWithContext>
        kDerivePKCS12Key{};  // 49 / 90
};

class UACSPCtxGuard {
public:
    // Asks `provider` once for the key-context capability, then takes the
    // context of `keyObject` (any interface of an object that may carry one;
    // null for none), keeping a reference on its holder. With `useDefault`,
    // a missing or all-zero context becomes the provider's default. A holder
    // whose GetContext fails, or a null provider, leaves the guard inactive:
    // every call through it is refused.
    UACSPCtxGuard(IUACSP* provider, IQmkInterface* keyObject, bool allowPlain, bool useDefault);
    // Releases the holder reference, if one is kept.
    ~UACSPCtxGuard();
    UACSPCtxGuard(const UACSPCtxGuard&) = delete;
    UACSPCtxGuard& operator=(const UACSPCtxGuard&) = delete;

    bool Active() const noexcept { return active_; }
    // A context is valid and not all zero: calls go to the context forms.
    bool ContextApplies() const noexcept;
    // A call through the guard reaches the provider (else it is refused).
    bool CanCall() const noexcept { return active_ && (allowPlain_ || ContextApplies()); }
    const CSPContext& Context() const noexcept { return ctx_; }
    uint32_t ContextMask() const noexcept { return ctxMask_; }

    // Puts the provider's default context {0, 0, default} in place of the
    // key object's (whose holder is released): 1, or 0 when the guard is
    // inactive or holds no valid context (nothing changes then).
    int UseProviderDefaultCtx();
    // Clears the context of `object` and copies the guard's into it: 1 on
    // success and for an object without a context when plain forms are
    // allowed or no context is held; 0 for an inactive guard, a null object
    // or a failing holder.
    int PassContextTo(IQmkInterface* object);

    // Calls one pair: the context form with the context when one applies,
    // else the plain form when allowed. The provider's result unchanged, or
    // 10 when the guard refuses.
    template <auto kPlain, auto kWithContext, class... Args>
    uint32_t Call(UACSPPair<kPlain, kWithContext> op, Args&&... args) {
        return Dispatch(op, QMK_E_PROVIDER, std::forward<Args>(args)...);
    }

    // The guard's own cipher operations: the provider's result, or 2 when
    // the guard refuses. Arguments as the plain forms.
    uint32_t GenerateKeyAndInitEncrypt(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                       int32_t generateIV, uint64_t* cipher);
    uint32_t EncryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher);
    uint32_t CloseEncrypt(uint64_t* cipher);
    uint32_t InitDecrypt(const uint8_t* sbox, const uint8_t* key, const uint8_t* iv,
                         uint64_t* cipher);
    uint32_t DecryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher);
    uint32_t CloseDecrypt(uint64_t* cipher);
    uint32_t GenerateKeyAndInitEncrypt2(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                        int32_t generateIV, uint64_t* cipher);

private:
    template <auto kPlain, auto kWithContext, class... Args>
    uint32_t Dispatch(UACSPPair<kPlain, kWithContext>, uint32_t refused, Args&&... args) {
        if (!active_) return refused;
        if (ContextApplies()) return (provider_->*kWithContext)(&ctx_, std::forward<Args>(args)...);
        if (!allowPlain_) return refused;
        return (provider_->*kPlain)(std::forward<Args>(args)...);
    }

    bool active_ = false;
    IUACSP* provider_;  // no reference
    bool allowPlain_;
    bool ctxValid_ = false;
    uint32_t ctxMask_ = 0;
    CSPContext ctx_{};
    Ref<IUACSPCtxHolder> holder_;
};

}  // namespace qmk::national

#endif
