// Interfaces of the national request form about a certificate, the
// request-type identifier, the encodable holder and the CMP message holder.
#ifndef QMK_NATIONAL_FORMS_H
#define QMK_NATIONAL_FORMS_H

#include <stdint.h>

#include "qmk/national_certs.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUACertCSRequest = 0x1004;  // 4100
constexpr int32_t QMK_IID_IUACertReqType = 0x1008;    // 4104
constexpr int32_t QMK_IID_IUACMPMessage = 0x100B;     // 4107

// Bytes of the request form's serials and of its first reference's value.
constexpr uint32_t QMK_FORM_SERIAL_BYTES = 20;
constexpr uint32_t QMK_FORM_VALUE_BYTES = 32;

// Any ASN.1 value given the byte-level Encode and Decode of IUAType (class
// 0x21, id 32). Encode and Decode give 257 while nothing is held.
struct IUATypeEncodable : IUAType {
    // 5: holds `object` with a new reference, releasing the one held (null
    // empties the holder).
    virtual void SetObject(IQmkInterface* object) = 0;
    // 6: releases the held object; frees the holder when bit 0 of `flags`
    // is set. Release calls it at the last reference.
    virtual void DeletingDestructor(uint32_t flags) = 0;

protected:
    ~IUATypeEncodable() = default;
};

// A request-type OBJECT IDENTIFIER as a national object (class 0x1308, id
// 4104, behind the runtime's object identifier, which it does not answer
// as: 267 gives 7).
struct IUACertReqType : IQmkInterface {
    // 3: the dotted text; a null `text` asks for the size; 257 while unset.
    virtual uint32_t GetValue(char* text, int32_t* size) = 0;
    virtual uint32_t SetValue(const char* text) = 0;  // 4: 2 for text that is no OID

protected:
    ~IUACertReqType() = default;
};

// Keeps one object the host gives under one of three kinds (class 0x130A,
// id 4107); it has no encoding (its ASN.1 value operations answer 9). The
// holder gives the kinds no meaning. A null object empties the holder.
struct IUACMPMessage : IQmkInterface {
    // 3: the kind of the held object; 257 when nothing is held.
    virtual uint32_t GetKind(int32_t* kind) = 0;
    // 4: the held object as it was given, with a new reference; 257 when
    // nothing is held.
    virtual uint32_t GetObject(void** out) = 0;
    virtual uint32_t SetObjectKind0(IQmkInterface* object) = 0;  // 5
    virtual uint32_t SetObjectKind1(IQmkInterface* object) = 0;  // 6
    virtual uint32_t SetObjectKind2(IQmkInterface* object) = 0;  // 7

protected:
    ~IUACMPMessage() = default;
};

// A signed national request about a certificate (class 0x1305, id 4100),
// read and written as DER. Serials are 20-byte big-endian two's-complement
// arrays (twenty 0xFF bytes are the INTEGER -1). Name texts a getter writes
// follow X509Name GetText (a null text asks for the length).
struct IUACertCSRequest : IUASignedType {
    // 7: the certificate's issuer and serial; 2 when the serial needs more
    // than 20 bytes.
    virtual uint32_t GetCertificateRef(qmk_wchar_t* nameText, uint32_t* length,
                                       uint8_t* serial) = 0;
    virtual uint32_t SetCertificateRef(const qmk_wchar_t* nameText, const uint8_t* serial) = 0;  // 8
    virtual uint32_t GetFirstNumber(int32_t* value) = 0;   // 9: 2 beyond 4 bytes
    virtual uint32_t SetFirstNumber(int32_t value) = 0;    // 10
    virtual uint32_t GetSecondNumber(int32_t* value) = 0;  // 11
    virtual uint32_t SetSecondNumber(int32_t value) = 0;   // 12
    // 13: 11 when absent; the name, then value[32] (259 when the stored value
    // has more than 32 bytes).
    virtual uint32_t GetOptionalRef0(qmk_wchar_t* nameText, uint32_t* length, uint8_t* value) = 0;
    virtual uint32_t SetOptionalRef0(const qmk_wchar_t* nameText, const uint8_t* value) = 0;  // 14
    virtual uint32_t RemoveOptionalRef0() = 0;                                                // 15
    // 16: 11 when absent; the name, then serial[20].
    virtual uint32_t GetOptionalRef1(qmk_wchar_t* nameText, uint32_t* length, uint8_t* serial) = 0;
    virtual uint32_t SetOptionalRef1(const qmk_wchar_t* nameText, const uint8_t* serial) = 0;  // 17
    virtual uint32_t RemoveOptionalRef1() = 0;                                                 // 18

protected:
    ~IUACertCSRequest() = default;
};

#endif
