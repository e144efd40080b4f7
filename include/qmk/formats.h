// IQmkFormats: the root interface of the library, and the three exports
// through which a host reaches it.
#ifndef QMK_FORMATS_H
#define QMK_FORMATS_H

#include "qmk/ids.h"
#include "qmk/types.h"

struct IUACSP;
struct IIntlCSP;

// Ten NUL-terminated UTF-16 fields of a subject's usual name parts
// (1,320 bytes), exchanged with the library as key=value text.
struct NameFields {
    qmk_wchar_t Serial[65];
    qmk_wchar_t C[3];
    qmk_wchar_t ST[129];
    qmk_wchar_t L[129];
    qmk_wchar_t O[65];
    qmk_wchar_t OU[65];
    qmk_wchar_t CN[65];
    qmk_wchar_t SN[41];
    qmk_wchar_t GivenName[33];
    qmk_wchar_t Title[65];
};
static_assert(sizeof(NameFields) == 1320, "NameFields is 1,320 bytes");

// Slot order is the interface (slot numbers in the comments).
struct IQmkFormats : IQmkInterface {
    virtual uint32_t GetVersion(int32_t* out) = 0;                                   // 3
    virtual uint32_t SetUACSP(IUACSP* provider) = 0;                                 // 4
    virtual uint32_t SetIntlCSP(IIntlCSP* provider) = 0;                             // 5
    virtual uint32_t AllocBuffer(ByteBuffer* out, uint32_t size) = 0;                // 6
    virtual uint32_t FreeBuffer(ByteBuffer* buffer) = 0;                             // 7
    virtual uint32_t AnsiToWide(const char* text, qmk_wchar_t* out) = 0;             // 8
    virtual uint32_t WideToAnsi(const qmk_wchar_t* text, char* out) = 0;             // 9
    virtual uint32_t CreateObject(int32_t classId, int32_t iid, void** out) = 0;     // 10
    virtual uint32_t GetObjectCount(int32_t* out) = 0;                               // 11
    virtual uint32_t ResetObjectCount() = 0;                                         // 12
    virtual uint32_t ParseNameFields(const qmk_wchar_t* text, NameFields* out) = 0;  // 13
    virtual uint32_t FormatNameFields(const NameFields* fields, qmk_wchar_t* out,
                                      int32_t* count) = 0;                          // 14
    virtual uint32_t HashNameUA(const qmk_wchar_t* nameText, uint8_t* hash32) = 0;  // 15
    virtual uint32_t HashNameIntl(const qmk_wchar_t* nameText, int32_t hashBits,
                                  uint8_t* hash) = 0;                                    // 16
    virtual uint32_t HashRSAPublicKeyIntl(const uint8_t* key1200, uint8_t* hash32) = 0;  // 17
    virtual uint32_t HashOctetStringUA(const uint8_t* data, uint32_t length, const uint8_t* sbox64,
                                       uint8_t* hash32) = 0;                       // 18
    virtual uint32_t GetEncodedLength(const uint8_t* data, uint32_t* length) = 0;  // 19
    virtual uint32_t Transliterate(int32_t table, const char* text, uint8_t* out,
                                   int32_t* outLength) = 0;                        // 20
    virtual uint32_t AnsiToBMPBuffer(const char* text, ByteBuffer* out) = 0;       // 21
    virtual uint32_t AnsiToBMPBufferNoNul(const char* text, ByteBuffer* out) = 0;  // 22
    virtual uint32_t AnsiToUTF8Buffer(const char* text, ByteBuffer* out) = 0;      // 23
    virtual uint32_t AnsiToUTF8BufferNul(const char* text, ByteBuffer* out) = 0;   // 24
    virtual uint32_t HashObjectIntl(IQmkInterface* object, int32_t hashBits,
                                    uint8_t* hash) = 0;  // 25
    virtual uint32_t CompareNameText(IQmkInterface* name, const qmk_wchar_t* text,
                                     int32_t* equal) = 0;                             // 26
    virtual uint32_t HashObjectUA(IQmkInterface* object, uint8_t* hash32) = 0;        // 27
    virtual uint32_t HashKeyBytesIntl(const uint8_t* value152, uint8_t* hash32) = 0;  // 28
    virtual uint32_t GetNameAttributeValue(IQmkInterface* name, const char* oid, int32_t occurrence,
                                           qmk_wchar_t* out) = 0;  // 29
    virtual uint32_t SetNameAttributeValue(IQmkInterface* name, const char* oid, int32_t occurrence,
                                           const qmk_wchar_t* text) = 0;  // 30
    virtual uint32_t AddNameAttribute(IQmkInterface* name, const char* oid,
                                      const qmk_wchar_t* text) = 0;  // 31
    virtual uint32_t FormatNameText(IQmkInterface* name, qmk_wchar_t* out, int32_t capacity,
                                    const qmk_wchar_t* prefix, qmk_wchar_t separator) = 0;  // 32
    virtual uint32_t CheckUACSP() = 0;                                                      // 33
    virtual uint32_t CheckIntlCSP() = 0;                                                    // 34
    virtual void DeletingDestructor(uint32_t flags) = 0;                                    // 35

protected:
    ~IQmkFormats() = default;
};

// Creates the root object on the first call; every successful call adds one
// to the initialisation counter. 0, or 4 when the root cannot be created.
QMK_EXPORT uint32_t QmkInitialize(void);
// 0 and IQmkFormats with a new reference, or 6 before initialisation.
QMK_EXPORT uint32_t QmkGetInterface(void** out);
// Lowers the counter; the call that brings it to 0 destroys the root. Always 0.
QMK_EXPORT uint32_t QmkFinalize(void);

#endif
