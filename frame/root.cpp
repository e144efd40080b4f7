/*
 * Implements the root object as a thin layer: the provider setters and checks work on one
 * module-wide state, while the conversion, hashing, name and object-creation slots pass their
 * arguments on to free functions in qmk::frame. The hashing functions come back here for the
 * registered provider, so one has to be set before a hash slot can succeed. The state has no lock,
 * so registration must be finished before other threads make calls that read it.
 */
#include "frame/root.h"

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/name_fields.h"
#include "frame/object.h"
#include "frame/root_helpers.h"
#include "frame/transliterate.h"

namespace qmk::frame {

namespace {

// Each member has a constant initializer, so the state is ready before the constructor of any
// global object runs.
ModuleState g_module;

// Never written: the providers receive it as a read-only start vector.
alignas(16) const uint8_t kStartVector[kStartVectorSize] = {};

}  // namespace

ModuleState& Module() {
    return g_module;
}
// Hands out the bare pointer with no reference added: the caller tests it for null, and whoever
// registered the provider must keep it alive while it is in use.
IUACSP* NationalProvider() {
    return g_module.national;
}
IIntlCSP* IntlProvider() {
    return g_module.intl;
}
IQmkFormats* Root() {
    return g_module.root;
}
const uint8_t* StartVector() {
    return kStartVector;
}

// fetch_add gives the count before the addition, so the first interface handed out returns 1.
// Relaxed order is enough because no destruction depends on this count.
uint32_t QmkFormatsLib::AddRef() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Reaching 0 frees nothing, unlike ReleaseObject: a QueryInterface and Release pair moves the
// count 0, 1, 0 and the root stays usable.
uint32_t QmkFormatsLib::Release() {
    return refs_.fetch_sub(1, std::memory_order_relaxed) - 1;
}

// Both ids lead to the same pointer. An unknown id stores null in `out`, so no stale pointer is
// left there.
uint32_t QmkFormatsLib::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (iid == QMK_IID_IQmkInterface || iid == QMK_IID_IQmkFormats) {
        return GiveInterface<IQmkFormats>(this, out);
    }
    return RefuseInterface(out, QMK_E_NOINTERFACE);
}

uint32_t QmkFormatsLib::GetVersion(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = kLibraryVersion;
    return QMK_OK;
}

// Neither the old nor the new provider is counted or called. Null removes the registration;
// CheckUACSP and the national hash slots then answer QMK_E_ABSENT.
uint32_t QmkFormatsLib::SetUACSP(IUACSP* provider) {
    g_module.national = provider;
    return QMK_OK;
}

uint32_t QmkFormatsLib::SetIntlCSP(IIntlCSP* provider) {
    g_module.intl = provider;
    return QMK_OK;
}

// The `frame::` prefix is required: inside a member the plain name finds the member first, and
// this call would then recurse without end.
uint32_t QmkFormatsLib::CreateObject(int32_t classId, int32_t iid, void** out) {
    return frame::CreateObject(classId, iid, out);
}

uint32_t QmkFormatsLib::GetObjectCount(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = LiveObjectTotal();
    return QMK_OK;
}

// Changes the total alone: objects alive now stay alive and still subtract when released, so the
// total can later fall below zero.
uint32_t QmkFormatsLib::ResetObjectCount() {
    SetLiveObjectTotal(0);
    return QMK_OK;
}

uint32_t QmkFormatsLib::CheckUACSP() {
    return g_module.national == nullptr ? QMK_E_ABSENT : QMK_OK;
}

uint32_t QmkFormatsLib::CheckIntlCSP() {
    return g_module.intl == nullptr ? QMK_E_ABSENT : QMK_OK;
}

// Without bit 0 nothing is freed; the root holds no state of its own to
// destroy.
void QmkFormatsLib::DeletingDestructor(uint32_t flags) {
    // Other bits are ignored: 2 does nothing, 3 deletes. Module().root is not cleared here, so the
    // caller must see to that.
    if ((flags & 1u) != 0) delete this;
}

// Byte buffers and text conversion.
uint32_t QmkFormatsLib::AllocBuffer(ByteBuffer* out, uint32_t size) {
    return frame::AllocBuffer(out, size);
}
uint32_t QmkFormatsLib::FreeBuffer(ByteBuffer* buffer) {
    return frame::FreeBuffer(buffer);
}
uint32_t QmkFormatsLib::AnsiToWide(const char* text, qmk_wchar_t* out) {
    return frame::AnsiToWide(text, out);
}
uint32_t QmkFormatsLib::WideToAnsi(const qmk_wchar_t* text, char* out) {
    return frame::WideToAnsi(text, out);
}
// The last argument asks for a terminator. The defaults are opposite: the plain BMP slot passes
// true, the plain UTF-8 slot false.
uint32_t QmkFormatsLib::AnsiToBMPBuffer(const char* text, ByteBuffer* out) {
    return frame::AnsiToBMPBuffer(text, out, true);
}
uint32_t QmkFormatsLib::AnsiToBMPBufferNoNul(const char* text, ByteBuffer* out) {
    return frame::AnsiToBMPBuffer(text, out, false);
}
uint32_t QmkFormatsLib::AnsiToUTF8Buffer(const char* text, ByteBuffer* out) {
    return frame::AnsiToUTF8Buffer(text, out, false);
}
uint32_t QmkFormatsLib::AnsiToUTF8BufferNul(const char* text, ByteBuffer* out) {
    return frame::AnsiToUTF8Buffer(text, out, true);
}

// Ten-field name record.
uint32_t QmkFormatsLib::ParseNameFields(const qmk_wchar_t* text, NameFields* out) {
    return frame::ParseNameFields(text, out);
}
uint32_t QmkFormatsLib::FormatNameFields(const NameFields* fields, qmk_wchar_t* out,
                                         int32_t* count) {
    return frame::FormatNameFields(fields, out, count);
}

// Hashing helpers and the encoded-length query.
uint32_t QmkFormatsLib::HashNameUA(const qmk_wchar_t* nameText, uint8_t* hash32) {
    return frame::HashNameUA(nameText, hash32);
}
uint32_t QmkFormatsLib::HashNameIntl(const qmk_wchar_t* nameText, int32_t hashBits, uint8_t* hash) {
    return frame::HashNameIntl(nameText, hashBits, hash);
}
uint32_t QmkFormatsLib::HashRSAPublicKeyIntl(const uint8_t* key1200, uint8_t* hash32) {
    return frame::HashRSAPublicKeyIntl(key1200, hash32);
}
uint32_t QmkFormatsLib::HashOctetStringUA(const uint8_t* data, uint32_t length,
                                          const uint8_t* sbox64, uint8_t* hash32) {
    return frame::HashOctetStringUA(data, length, sbox64, hash32);
}
uint32_t QmkFormatsLib::GetEncodedLength(const uint8_t* data, uint32_t* length) {
    return frame::GetEncodedLength(data, length);
}
uint32_t QmkFormatsLib::HashObjectIntl(IQmkInterface* object, int32_t hashBits, uint8_t* hash) {
    return frame::HashObjectIntl(object, hashBits, hash);
}
uint32_t QmkFormatsLib::HashObjectUA(IQmkInterface* object, uint8_t* hash32) {
    return frame::HashObjectUA(object, hash32);
}
uint32_t QmkFormatsLib::HashKeyBytesIntl(const uint8_t* value152, uint8_t* hash32) {
    return frame::HashKeyBytesIntl(value152, hash32);
}

// Name-object helpers.
uint32_t QmkFormatsLib::CompareNameText(IQmkInterface* name, const qmk_wchar_t* text,
                                        int32_t* equal) {
    return frame::CompareNameText(name, text, equal);
}
uint32_t QmkFormatsLib::GetNameAttributeValue(IQmkInterface* name, const char* oid,
                                              int32_t occurrence, qmk_wchar_t* out) {
    return frame::GetNameAttributeValue(name, oid, occurrence, out);
}
uint32_t QmkFormatsLib::SetNameAttributeValue(IQmkInterface* name, const char* oid,
                                              int32_t occurrence, const qmk_wchar_t* text) {
    return frame::SetNameAttributeValue(name, oid, occurrence, text);
}
uint32_t QmkFormatsLib::AddNameAttribute(IQmkInterface* name, const char* oid,
                                         const qmk_wchar_t* text) {
    return frame::AddNameAttribute(name, oid, text);
}
uint32_t QmkFormatsLib::FormatNameText(IQmkInterface* name, qmk_wchar_t* out, int32_t capacity,
                                       const qmk_wchar_t* prefix, qmk_wchar_t separator) {
    return frame::FormatNameText(name, out, capacity, prefix, separator);
}

// Transliteration.
uint32_t QmkFormatsLib::Transliterate(int32_t table, const char* text, uint8_t* out,
                                      int32_t* outLength) {
    return frame::Transliterate(table, text, out, outLength);
}

}  // namespace qmk::frame
