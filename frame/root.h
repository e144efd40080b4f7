// The root object QmkFormatsLib (the library's IQmkFormats) and the module
// state it manages: the root pointer, the initialisation counter, the two
// provider registrations and the GOST 34.311 start vector.
#ifndef QMK_FRAME_ROOT_H
#define QMK_FRAME_ROOT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qmk/formats.h"

namespace qmk::frame {

class QmkFormatsLib;

// One copy per process. Plain variables: the host calls the exports and the
// provider setters from one thread before other threads use objects.
struct ModuleState {
    QmkFormatsLib* root =
        nullptr;            // null before the first QmkInitialize and after the last QmkFinalize
    int32_t initCount = 0;  // successful QmkInitialize calls not yet matched by QmkFinalize
    IUACSP* national = nullptr;  // set by SetUACSP; no reference is held
    IIntlCSP* intl = nullptr;    // set by SetIntlCSP; no reference is held
};
ModuleState& Module();

// The registered national provider, or null.
IUACSP* NationalProvider();
// The registered international provider, or null.
IIntlCSP* IntlProvider();
// The root interface while the library is initialised, else null. No
// reference is added.
IQmkFormats* Root();

// The 32 zero bytes passed as the GOST 34.311 start vector to every national
// hash, HMAC and key derivation. Read-only.
constexpr size_t kStartVectorSize = 32;
const uint8_t* StartVector();

// The root object. Its count only reflects the interfaces handed out; it
// starts at 0 and Release never destroys the object: QmkFinalize does,
// through slot 35. All the state it manages is the module state above.
class QmkFormatsLib final : public IQmkFormats {
public:
    QmkFormatsLib() = default;
    QmkFormatsLib(const QmkFormatsLib&) = delete;
    QmkFormatsLib& operator=(const QmkFormatsLib&) = delete;

    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetVersion(int32_t* out) override;
    uint32_t SetUACSP(IUACSP* provider) override;
    uint32_t SetIntlCSP(IIntlCSP* provider) override;

    // Byte buffers and text conversion.
    uint32_t AllocBuffer(ByteBuffer* out, uint32_t size) override;
    uint32_t FreeBuffer(ByteBuffer* buffer) override;
    uint32_t AnsiToWide(const char* text, qmk_wchar_t* out) override;
    uint32_t WideToAnsi(const qmk_wchar_t* text, char* out) override;

    uint32_t CreateObject(int32_t classId, int32_t iid, void** out) override;
    uint32_t GetObjectCount(int32_t* out) override;
    uint32_t ResetObjectCount() override;

    // Ten-field name record.
    uint32_t ParseNameFields(const qmk_wchar_t* text, NameFields* out) override;
    uint32_t FormatNameFields(const NameFields* fields, qmk_wchar_t* out, int32_t* count) override;

    // Hashing helpers and the encoded-length query.
    uint32_t HashNameUA(const qmk_wchar_t* nameText, uint8_t* hash32) override;
    uint32_t HashNameIntl(const qmk_wchar_t* nameText, int32_t hashBits, uint8_t* hash) override;
    uint32_t HashRSAPublicKeyIntl(const uint8_t* key1200, uint8_t* hash32) override;
    uint32_t HashOctetStringUA(const uint8_t* data, uint32_t length, const uint8_t* sbox64,
                               uint8_t* hash32) override;
    uint32_t GetEncodedLength(const uint8_t* data, uint32_t* length) override;

    // Transliteration.
    uint32_t Transliterate(int32_t table, const char* text, uint8_t* out,
                           int32_t* outLength) override;

    // Code-page-1251 text into BMPString and UTF-8 buffers.
    uint32_t AnsiToBMPBuffer(const char* text, ByteBuffer* out) override;
    uint32_t AnsiToBMPBufferNoNul(const char* text, ByteBuffer* out) override;
    uint32_t AnsiToUTF8Buffer(const char* text, ByteBuffer* out) override;
    uint32_t AnsiToUTF8BufferNul(const char* text, ByteBuffer* out) override;

    // Hashing and name-object helpers.
    uint32_t HashObjectIntl(IQmkInterface* object, int32_t hashBits, uint8_t* hash) override;
    uint32_t CompareNameText(IQmkInterface* name, const qmk_wchar_t* text, int32_t* equal) override;
    uint32_t HashObjectUA(IQmkInterface* object, uint8_t* hash32) override;
    uint32_t HashKeyBytesIntl(const uint8_t* value152, uint8_t* hash32) override;
    uint32_t GetNameAttributeValue(IQmkInterface* name, const char* oid, int32_t occurrence,
                                   qmk_wchar_t* out) override;
    uint32_t SetNameAttributeValue(IQmkInterface* name, const char* oid, int32_t occurrence,
                                   const qmk_wchar_t* text) override;
    uint32_t AddNameAttribute(IQmkInterface* name, const char* oid,
                              const qmk_wchar_t* text) override;
    uint32_t FormatNameText(IQmkInterface* name, qmk_wchar_t* out, int32_t capacity,
                            const qmk_wchar_t* prefix, qmk_wchar_t separator) override;

    uint32_t CheckUACSP() override;
    uint32_t CheckIntlCSP() override;
    // Bit 0 of `flags` set frees the object. Called only by QmkFinalize.
    void DeletingDestructor(uint32_t flags) override;

private:
    ~QmkFormatsLib() = default;

    std::atomic<uint32_t> refs_{0};
};

// The version GetVersion reports.
constexpr int32_t kLibraryVersion = 0x10A;

}  // namespace qmk::frame

#endif
