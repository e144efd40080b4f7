// Ref<T>: the one holder of an object reference inside the library. It owns
// exactly one reference (or none), releases it at scope exit, moves but never
// copies, and fills itself from the calls that hand out references through
// an out-pointer, so error paths are plain early returns.
//
//   Ref<IUAExtension> extension;
//   if (uint32_t rc = owner.FindByCode(code, extension.Out()); rc != QMK_OK) return rc;
//   Ref<IUAPublicKey> key;
//   if (uint32_t rc = key.Query(extension.Get(), QMK_IID_IUAPublicKey); rc != QMK_OK) return rc;
//   return key->GetKey(out, bits);
#ifndef QMK_FRAME_REF_H
#define QMK_FRAME_REF_H

#include <cstdint>

#include "frame/object.h"
#include "qmk/types.h"

namespace qmk {

template <class T>
class Ref {
public:
    Ref() noexcept = default;
    // Takes over the reference the caller holds on `object` (null: empty).
    explicit Ref(T* object) noexcept : object_(object) {}
    Ref(Ref&& other) noexcept : object_(other.Detach()) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }

    // A holder with a new reference on `object`, which the caller keeps.
    static Ref Share(T* object) noexcept {
        if (object != nullptr) object->AddRef();
        return Ref(object);
    }

    // The held object without a new reference (null when empty).
    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Gives up the held reference to the caller; the holder is left empty.
    [[nodiscard]] T* Detach() noexcept {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    // Releases what is held and takes over the caller's reference on `object`.
    void Reset(T* object = nullptr) noexcept {
        T* old = object_;
        object_ = object;
        if (old != nullptr) old->Release();
    }

    // Out-pointer for one call that hands out a reference as `T**` or
    // `void**`: the holder is emptied first and takes what the call stored
    // when the full expression ends (null stays empty).
    class OutPointer {
    public:
        explicit OutPointer(Ref& ref) noexcept : ref_(ref) { ref_.Reset(); }
        OutPointer(const OutPointer&) = delete;
        OutPointer& operator=(const OutPointer&) = delete;
        ~OutPointer() {
            if (typed_ != nullptr) {
                ref_.Reset(typed_);
            } else {
                ref_.Reset(static_cast<T*>(raw_));
            }
        }
        operator T**() noexcept { return &typed_; }
        operator void**() noexcept { return &raw_; }

    private:
        Ref& ref_;
        T* typed_ = nullptr;
        void* raw_ = nullptr;
    };
    [[nodiscard]] OutPointer Out() noexcept { return OutPointer(*this); }

    // Asks `object` for `iid` (whose interface is T) and holds the answer;
    // the object's QueryInterface code, or QMK_E_INVALIDARG for null.
    // Empty on failure.
    uint32_t Query(IQmkInterface* object, int32_t iid) {
        Reset();
        if (object == nullptr) return QMK_E_INVALIDARG;
        void* answer = nullptr;
        uint32_t rc = object->QueryInterface(iid, &answer);
        if (rc == QMK_OK) Reset(static_cast<T*>(answer));
        return rc;
    }
    // Creates through `create` and holds the new object as `iid` (whose
    // interface is T): CreateFromFactory's codes. Empty on failure.
    uint32_t Create(QmkCreateFunction create, int32_t iid) {
        Reset();
        void* made = nullptr;
        uint32_t rc = CreateFromFactory(create, iid, &made);
        if (rc == QMK_OK) Reset(static_cast<T*>(made));
        return rc;
    }

private:
    T* object_ = nullptr;
};

}  // namespace qmk

#endif
