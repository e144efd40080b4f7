// UAExtension: an X509Extension whose value comes back as a typed object
// through the extension-type registry (class 0x1314).
//
//   Extension ::= SEQUENCE {
//       extnID     OBJECT IDENTIFIER,
//       critical   BOOLEAN DEFAULT FALSE,
//       extnValue  OCTET STRING }        -- the DER of the typed value
//
// Nothing is added to the encoding. Below it, the typed extension slots
// that a certificate and an extension request build on: one table row per
// extension kind says when a Set marks it critical and what a Get gives
// when it is absent.
#ifndef QMK_NATIONAL_CERTS_EXTENSION_H
#define QMK_NATIONAL_CERTS_EXTENSION_H

#include <cstdint>
#include <span>

#include "frame/object.h"
#include "qmk/national_ext_registry.h"
#include "structures/pattern/beside.h"
#include "structures/x509/extension.h"

namespace qmk::national {

struct TypeRow;

inline constexpr structures::BesideTraits kUAExtensionTraits{.ids = {QMK_IID_IUAExtension},
                                                             .baseIid = QMK_IID_IX509Extension};

class UAExtension final : public structures::Beside<UAExtension, IUAExtension,
                                                    structures::X509Extension, kUAExtensionTraits> {
public:
    UAExtension() = default;

    // The IX509Extension slots that share these names.
    using X509Extension::GetValue;
    using X509Extension::SetValue;

    uint32_t IsKnown(int32_t* known) override;
    uint32_t GetCode(int32_t* code) override;
    uint32_t GetOID(char* buf, int32_t* size) override { return GetExtnID(buf, size); }
    // GetCritical and SetCritical are X509Extension's, for both interfaces.
    uint32_t GetCritical(int32_t* critical) override {
        return X509Extension::GetCritical(critical);
    }
    uint32_t SetCritical(int32_t critical) override { return X509Extension::SetCritical(critical); }
    uint32_t GetValue(void** out) override;
    uint32_t GetValueBytes(ByteBuffer* out) override;
    uint32_t SetValue(IQmkInterface* value) override { return SetValueFrom(value); }
    uint32_t SetValueBytes(const ByteBuffer* in) override;

private:
    // The registry row of extnID, or null (also when extnID cannot be read
    // or is longer than any registered one). `*rc` is the reading code.
    const TypeRow* Row(uint32_t* rc);
};

// ---- Typed extension slots -------------------------------------------------

// When a typed Set marks the extension critical; otherwise a new extension
// is non-critical and an existing one keeps its flag.
enum class CriticalRule : uint8_t {
    kKeep,         // never
    kAlways,       // always
    kDSTUKey,      // the key is DSTU 4145, or its kind cannot be read
    kDSTUKeyOrCA,  // as kDSTUKey, or the basic constraints value has cA TRUE
};

// What a typed Get gives when the extension is absent.
enum class AbsentValue : uint8_t {
    kAbsent,        // 11
    kKeyUsage0x60,  // a new key usage value holding keyCertSign and cRLSign
    kSubjectKeyID,  // the subject key identifier's value (11 when absent too)
};

struct TypedExtension {
    int32_t code;
    CriticalRule critical;
    AbsentValue absent;
};

// The list a set of typed slots works on.
class ExtensionOwner {
public:
    // The first extension of `code` with a new reference: 11 when absent, 2
    // for a code without a registry row.
    virtual uint32_t FindByCode(int32_t code, IUAExtension** out) = 0;
    // Appends `extension` (shared).
    virtual uint32_t Append(IUAExtension* extension) = 0;
    // Removes the first extension of `code`; 11 when absent.
    virtual uint32_t RemoveByCode(int32_t code) = 0;
    // Whether the subject key counts as DSTU 4145 for the critical rules.
    virtual bool KeyCountsAsDSTU() = 0;

protected:
    ~ExtensionOwner() = default;
};

// Typed Get, Set and Remove of the row of `code` in `table` (2 when the
// table has none). Get stores null in `*out` on every failure. Set encodes
// the value first and changes the list only when the whole step succeeds: a
// failure leaves it as it was.
uint32_t GetTypedExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                           int32_t code, IQmkInterface** out);
uint32_t SetTypedExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                           int32_t code, IQmkInterface* value);
uint32_t RemoveTypedExtension(ExtensionOwner& owner, int32_t code);
// 0 and `*present` 1 when the list holds the extension of `code`; 11 and 0
// when it does not; other search codes as they are.
uint32_t HasTypedExtension(ExtensionOwner& owner, int32_t code, int32_t* present);
// The DSTU 4145 key extension as key[76] and its bit count.
uint32_t GetKeyExtension(ExtensionOwner& owner, uint8_t* key, int32_t* bits);
uint32_t SetKeyExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                         const uint8_t* key, int32_t bits);

// Key usage read from a list without the extension: keyCertSign | cRLSign.
constexpr int32_t kDefaultKeyUsage = 0x60;

}  // namespace qmk::national

#endif
