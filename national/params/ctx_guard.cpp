#include "national/params/ctx_guard.h"

#include "frame/csp_access.h"
#include "frame/wipe.h"

namespace qmk::national {

namespace {

bool AllZero(const CSPContext& ctx) {
    return (ctx.member[0] | ctx.member[1] | ctx.member[2]) == 0;
}

// The holder interface of `object`, or an empty holder.
Ref<IUACSPCtxHolder> HolderOf(IQmkInterface* object) {
    Ref<IUACSPCtxHolder> holder;
    if (object != nullptr) holder.Query(object, QMK_IID_IUACSPCtxHolder);
    return holder;
}

}  // namespace

UACSPCtxGuard::UACSPCtxGuard(IUACSP* provider, IQmkInterface* keyObject, bool allowPlain,
                             bool useDefault)
    : provider_(provider), allowPlain_(allowPlain) {
    if (provider_ == nullptr) return;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    point.L = QMK_UACSP_CAP_KEY_CONTEXT;
    if (provider_->QueryCapability(&curve, &point, nullptr, nullptr) != 0) {
        active_ = true;  // no key contexts: plain forms only
        return;
    }
    holder_ = HolderOf(keyObject);
    if (!holder_) {
        active_ = true;
        ctxValid_ = useDefault;
        if (useDefault) UseProviderDefaultCtx();
        return;
    }
    ctxMask_ = holder_->GetContextMask() & QMK_CSP_CONTEXT_MASK_ALL;
    if (holder_->GetContext(&ctx_, ctxMask_) != QMK_OK) {
        holder_.Reset();
        SecureWipe(&ctx_, sizeof ctx_);
        ctxMask_ = 0;
        return;  // inactive
    }
    active_ = true;
    ctxValid_ = true;
    if (useDefault && AllZero(ctx_)) UseProviderDefaultCtx();
}

UACSPCtxGuard::~UACSPCtxGuard() {
    holder_.Reset();
    SecureWipe(&ctx_, sizeof ctx_);
}

bool UACSPCtxGuard::ContextApplies() const noexcept {
    return ctxValid_ && !AllZero(ctx_);
}

int UACSPCtxGuard::UseProviderDefaultCtx() {
    if (!active_ || !ctxValid_) return 0;
    holder_.Reset();
    ctxMask_ = 4;
    ctx_ = CSPContext{{0, 0, DefaultKeyContextOf(provider_)}};
    return 1;
}

int UACSPCtxGuard::PassContextTo(IQmkInterface* object) {
    if (!active_ || object == nullptr) return 0;
    Ref<IUACSPCtxHolder> target = HolderOf(object);
    if (!target) return ctxValid_ && !allowPlain_ ? 0 : 1;
    const uint32_t mask = target->GetContextMask();
    int ok = target->ClearContext(mask) == QMK_OK ? 1 : 0;
    if (ok == 1 && ctxValid_) ok = target->SetContext(&ctx_, ctxMask_ & mask) == QMK_OK ? 1 : 0;
    return ok;
}

uint32_t UACSPCtxGuard::GenerateKeyAndInitEncrypt(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                                  int32_t generateIV, uint64_t* cipher) {
    return Dispatch(UACSPOps::kGenerateKeyAndInitEncrypt, QMK_E_INVALIDARG, sbox, key, iv,
                    generateIV, cipher);
}

uint32_t UACSPCtxGuard::EncryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher) {
    return Dispatch(UACSPOps::kEncryptUpdate, QMK_E_INVALIDARG, data, length, cipher);
}

uint32_t UACSPCtxGuard::CloseEncrypt(uint64_t* cipher) {
    return Dispatch(UACSPOps::kCloseEncrypt, QMK_E_INVALIDARG, cipher);
}

uint32_t UACSPCtxGuard::InitDecrypt(const uint8_t* sbox, const uint8_t* key, const uint8_t* iv,
                                    uint64_t* cipher) {
    return Dispatch(UACSPOps::kInitDecrypt, QMK_E_INVALIDARG, sbox, key, iv, cipher);
}

uint32_t UACSPCtxGuard::DecryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher) {
    return Dispatch(UACSPOps::kDecryptUpdate, QMK_E_INVALIDARG, data, length, cipher);
}

uint32_t UACSPCtxGuard::CloseDecrypt(uint64_t* cipher) {
    return Dispatch(UACSPOps::kCloseDecrypt, QMK_E_INVALIDARG, cipher);
}

uint32_t UACSPCtxGuard::GenerateKeyAndInitEncrypt2(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                                   int32_t generateIV, uint64_t* cipher) {
    return Dispatch(UACSPOps::kGenerateKeyAndInitEncrypt2, QMK_E_INVALIDARG, sbox, key, iv,
                    generateIV, cipher);
}

}  // namespace qmk::national
