// UATimeStamp: the national TSTInfo (classes 0x1328 and 0x1333), a
// TSPStampInfo with one interface table of 39 slots (IUATimeStamp).
//
//   TSTInfo ::= SEQUENCE { version, policy, messageImprint, serialNumber,
//                          genTime, accuracy, nonce, tsa, extensions }
//
// It adds typed message-imprint access (imprint.h), a 20-byte serial, the
// TSA's name as code-page-1251 text and extensions addressed by registry
// type code (UAExtension elements, searched by their extnID text). It signs
// nothing: the token's signature is the SignedData's around it.
#ifndef QMK_NATIONAL_TSP_TIME_STAMP_H
#define QMK_NATIONAL_TSP_TIME_STAMP_H

#include "frame/object.h"
#include "national/certs/extension_slots.h"
#include "qmk/tsp.h"
#include "structures/pattern/beside.h"
#include "structures/tsp/stamp_info.h"

namespace qmk::national {

// Names a single interface id and leaves `counted` at its default, unlike the traits of
// UATSPSignData, which set it to false.
inline constexpr structures::BesideTraits kUATimeStampTraits{.ids = {QMK_IID_IUATimeStamp}};

// The fields and their encoding come from TSPStampInfo, the interface table from IUATimeStamp
// wrapped in RegistryExtensionSlots, and BufferedBeside joins the two. Forwarding methods must
// keep the TSPStampInfo:: qualifier: an unqualified GetPolicy(buf, size) inside GetPolicy would
// call itself without end. The using-declarations are needed because a name declared here hides
// the same name in a base; without them the base's three-argument GetSerialNumber could not be
// found on this class next to the one-argument slot.
class UATimeStamp final
    : public structures::BufferedBeside<UATimeStamp,
                                        RegistryExtensionSlots<UATimeStamp, IUATimeStamp>,
                                        structures::TSPStampInfo, kUATimeStampTraits> {
    using Slots = RegistryExtensionSlots<UATimeStamp, IUATimeStamp>;
    // The slot template is a base of this class, so it needs friendship to reach non-public
    // members through the derived type.
    friend Slots;

public:
    UATimeStamp();

    using Slots::GetExtension;
    using Slots::GetExtensionByOID;
    using TSPStampInfo::GetExtension;
    using TSPStampInfo::GetExtensionByOID;
    using TSPStampInfo::GetSerialNumber;
    using TSPStampInfo::GetTSAName;
    using TSPStampInfo::SetSerialNumber;
    using TSPStampInfo::SetTSAName;

    uint32_t GetPolicy(char* buf, int32_t* size) override {
        return TSPStampInfo::GetPolicy(buf, size);
    }
    uint32_t SetPolicy(const char* oid) override { return TSPStampInfo::SetPolicy(oid); }
    uint32_t GetImprintHashKind(int32_t* kind) override;
    // No capacity is passed, so the buffer must have room for the whole national hash.
    uint32_t GetImprintHashNational(uint8_t* hash) override;
    uint32_t SetImprintHashNational(const uint8_t* hash) override;
    // The size is counted in bits, not bytes: a 32-byte hash is 256 bits.
    uint32_t GetImprintHash(uint8_t* buf, int32_t* bits) override;
    uint32_t SetImprintHash(const uint8_t* hash, int32_t bits) override;
    uint32_t GetSerialNumber(uint8_t* serial) override;
    uint32_t SetSerialNumber(const uint8_t* serial) override;
    uint32_t GetGenTime(SYSTEMTIME* t) override { return TSPStampInfo::GetGenTime(t); }
    uint32_t SetGenTime(const SYSTEMTIME* t) override { return TSPStampInfo::SetGenTime(t); }
    uint32_t HasAccuracy(int32_t* present) override { return TSPStampInfo::HasAccuracy(present); }
    uint32_t GetAccuracy(int32_t* seconds, int32_t* millis, int32_t* micros) override {
        return TSPStampInfo::GetAccuracy(seconds, millis, micros);
    }
    uint32_t SetAccuracy(int32_t seconds, int32_t millis, int32_t micros) override {
        return TSPStampInfo::SetAccuracy(seconds, millis, micros);
    }
    uint32_t RemoveAccuracy() override { return TSPStampInfo::RemoveAccuracy(); }
    uint32_t HasNonce(int32_t* present) override { return TSPStampInfo::HasNonce(present); }
    // The nonce has no fixed width, so the caller passes the capacity in `size` and gets the
    // actual length apart from it, whereas the serial slot needs neither.
    uint32_t GetNonce(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return TSPStampInfo::GetNonce(buf, length, size);
    }
    uint32_t SetNonce(const uint8_t* buf, uint32_t length) override {
        return TSPStampInfo::SetNonce(buf, length);
    }
    uint32_t RemoveNonce() override { return TSPStampInfo::RemoveNonce(); }
    // `type` and `length` are required; `text` may be null when only the length is wanted.
    uint32_t GetTSAName(int32_t* type, char* text, int32_t* length) override;
    // Types 1 to 7.
    uint32_t SetTSAName(int32_t type, const char* text) override;
    uint32_t RemoveTSAName() override { return TSPStampInfo::RemoveTSAName(); }
    uint32_t GetExtensionCount(int32_t* count) override {
        return TSPStampInfo::GetExtensionCount(count);
    }
    // The element count is the index just past the last element, so with 3 extensions the new one
    // goes in at index 3. Adding and inserting share InsertExtensionAt, so a check placed there
    // covers both.
    uint32_t AddExtension(IQmkInterface* extension) override {
        return InsertExtensionAt(extension, ExtensionList().ElementCount());
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return InsertExtensionAt(extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override {
        return TSPStampInfo::RemoveExtension(index);
    }
    uint32_t RemoveAllExtensions() override { return TSPStampInfo::RemoveAllExtensions(); }
};

}  // namespace qmk::national

#endif
