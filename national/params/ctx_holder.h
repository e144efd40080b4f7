// UACSPCtxHolder: the mix-in that gives a key object its provider key
// context (IUACSPCtxHolder) over the object's ASN.1 base `Base`
// (ASN1Sequence, CMSKeyAgreeRecipInfo or PKCS8PrivateKeyInfo).
//
//   class UADSTU4145Params final
//       : public Structure<UADSTU4145Params, UACSPCtxHolder<ASN1Sequence>, IUADSTU4145Params, ...>
//
// The holder interface stands in front of the base and shares its one
// count. The context is not part of the ASN.1 value: it is never encoded,
// decoding leaves it, copies do not take it, and it is wiped when the object
// goes. The class that mixes the holder in writes the one QueryInterface of
// the object, which answers the same through every interface (id 1 is the
// class's primary interface; 4215 through GiveHolder).
#ifndef QMK_NATIONAL_PARAMS_CTX_HOLDER_H
#define QMK_NATIONAL_PARAMS_CTX_HOLDER_H

#include <cstdint>

#include "frame/object.h"
#include "frame/wipe.h"
#include "qmk/csp_records.h"
#include "qmk/national_params.h"

namespace qmk::national {

// Mask bits above the three context members.
constexpr uint32_t kContextMaskExtraBits = ~QMK_CSP_CONTEXT_MASK_ALL;

template <class Base>
class UACSPCtxHolder : public IUACSPCtxHolder, public Base {
public:
    UACSPCtxHolder() = default;
    // The base with a member capacity (QmkException (3) without memory).
    explicit UACSPCtxHolder(int32_t capacity) : Base(capacity) {}
    // A copy of the base alone: the copy's context starts empty.
    UACSPCtxHolder(const UACSPCtxHolder& other) : IUACSPCtxHolder(), Base(other) {}
    UACSPCtxHolder& operator=(const UACSPCtxHolder&) = delete;
    ~UACSPCtxHolder() override { SecureWipe(&context_, sizeof context_); }

    uint32_t AddRef() override { return this->Refs().Add(); }
    uint32_t Release() override { return ReleaseObject(this->Refs(), this); }
    // The object's one QueryInterface, written by the class over the holder.
    uint32_t QueryInterface(int32_t iid, void** out) override = 0;

    uint32_t SetContext(const CSPContext* ctx, uint32_t mask) override {
        if (ctx == nullptr && (mask & QMK_CSP_CONTEXT_MASK_ALL) != 0) return QMK_E_INVALIDARG;
        for (int i = 0; i < 3; ++i) {
            if ((mask & (1u << i)) != 0) context_.member[i] = ctx->member[i];
        }
        return (mask & kContextMaskExtraBits) != 0 ? QMK_E_CONTEXTMASK : QMK_OK;
    }
    uint32_t GetContextMask() override { return QMK_CSP_CONTEXT_MASK_ALL; }
    uint32_t GetContext(CSPContext* out, uint32_t mask) override {
        if (out == nullptr && (mask & QMK_CSP_CONTEXT_MASK_ALL) != 0) return QMK_E_INVALIDARG;
        for (int i = 0; i < 3; ++i) {
            if ((mask & (1u << i)) != 0) out->member[i] = context_.member[i];
        }
        return (mask & kContextMaskExtraBits) != 0 ? QMK_E_CONTEXTMASK : QMK_OK;
    }
    uint32_t ClearContext(uint32_t mask) override {
        for (int i = 0; i < 3; ++i) {
            if ((mask & (1u << i)) != 0) context_.member[i] = 0;
        }
        return QMK_OK;
    }

protected:
    // Hands out the holder interface with a new reference (id 4215).
    uint32_t GiveHolder(void** out) { return GiveInterface<IUACSPCtxHolder>(this, out); }

private:
    CSPContext context_{};
};

}  // namespace qmk::national

#endif
