// Basic types shared by every interface of the library: fixed-width scalars,
// wide text, time records, byte buffers, result codes and IQmkInterface.
#ifndef QMK_TYPES_H
#define QMK_TYPES_H

#include <stdint.h>

#if defined(__GNUC__)
#define QMK_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define QMK_EXPORT extern "C"
#endif

// Wide text is UTF-16; every size given in characters counts these units.
typedef char16_t qmk_wchar_t;

// BOOL as the interfaces pass it.
typedef int32_t QMK_BOOL;

// A point in time, always UTC.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is eight 16-bit fields");

// Byte strings leave the library in this record; the root's AllocBuffer and
// FreeBuffer allocate and release its data.
struct ByteBuffer {
    uint32_t length;
    uint8_t* data;
};

// Result codes: every operation that is not a reference-count operation
// returns one of these, 0 for success.
constexpr uint32_t QMK_OK = 0;
constexpr uint32_t QMK_E_SPECIAL =
    1;  // path length without cA; unknown extension type; other responder id
constexpr uint32_t QMK_E_INVALIDARG =
    2;  // invalid argument, index out of range, wrong type, not found
constexpr uint32_t QMK_E_OUTOFMEMORY = 3;
constexpr uint32_t QMK_E_CREATEFAILED = 4;  // a creation function returned nothing
constexpr uint32_t QMK_E_NOTINITIALIZED = 6;
constexpr uint32_t QMK_E_NOINTERFACE = 7;
constexpr uint32_t QMK_E_NOELEMENT = 8;  // no element of that type, occurrence or index
constexpr uint32_t QMK_E_NOTSUPPORTED = 9;
constexpr uint32_t QMK_E_PROVIDER = 10;      // a crypto provider reported failure
constexpr uint32_t QMK_E_ABSENT = 11;        // optional part absent, or provider not registered
constexpr uint32_t QMK_E_CONTEXTMASK = 12;   // bad context mask; type code of an unknown extension
constexpr uint32_t QMK_E_NOVALUE = 257;      // empty value, nothing selected, holder without type
constexpr uint32_t QMK_E_HEADER = 258;       // malformed or truncated header, wrong length
constexpr uint32_t QMK_E_ENCODING = 259;     // encoding does not match the type
constexpr uint32_t QMK_E_SIZE = 260;         // size constraint violated, caller buffer too small
constexpr uint32_t QMK_E_NEEDMORE = 261;     // streaming decode needs more input
constexpr uint32_t QMK_E_STREAMBREAK = 262;  // streaming decode stopped at a marked element

// Base of every interface. Objects die only through Release; interfaces
// have no virtual destructor so that slot numbers match the published tables.
struct IQmkInterface {
    virtual uint32_t AddRef() = 0;                                 // 0: new count
    virtual uint32_t Release() = 0;                                // 1: new count; 0 destroys
    virtual uint32_t QueryInterface(int32_t iid, void** out) = 0;  // 2

protected:
    ~IQmkInterface() = default;
};

// Creation function of a class: a new object with one reference, as its
// ASN.1 interface (or IUATypeEncodable), or null. Its address is the
// class's type identity.
typedef IQmkInterface* (*QmkCreateFunction)();

#endif
