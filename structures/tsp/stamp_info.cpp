/*
 * Builds a TSTInfo with two nested sequences, the imprint and the accuracy, and reads and writes
 * the accuracy as three ints. Presence is held at two levels: the outer sequence records whether
 * there is an accuracy, and accuracy_ records which components it has. The int interface treats a
 * zero component and an absent one alike.
 */
#include "structures/tsp/stamp_info.h"

#include "structures/x509/algorithm.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 9;
constexpr int32_t kImprintMembers = 2;
constexpr int32_t kAccuracyMembers = 3;
constexpr int32_t kVersion = 1;
constexpr int32_t kMillisTag = 0x80;      // [0] IMPLICIT
constexpr int32_t kMicrosTag = 0x81;      // [1] IMPLICIT
// 0x100 on top of 0x80 marks EXPLICIT. A GeneralName is a CHOICE, whose own tag tells the
// alternatives apart, so it needs the outer tag.
constexpr int32_t kTsaTag = 0x180;        // [0] EXPLICIT
// The same tag as micros without a clash, since that one lies inside accuracy_.
constexpr int32_t kExtensionsTag = 0x81;  // [1] IMPLICIT

}  // namespace

TSPStampInfo::TSPStampInfo()
    : Structure(kMembers),
      messageImprint_(kImprintMembers),
      hashAlgorithm_(asn1::FactoryOf<X509Algorithm>()),
      accuracy_(kAccuracyMembers) {
    Member(*this, version_);
    Member(*this, policy_);
    Member(*this, messageImprint_);
    Member(messageImprint_, hashAlgorithm_);
    Member(messageImprint_, hashedMessage_);
    Member(*this, serialNumber_);
    Member(*this, genTime_);
    Member(*this, accuracy_, {.presence = Presence::kOptionalAbsent});
    Member(accuracy_, seconds_, {.presence = Presence::kOptionalAbsent});
    Member(accuracy_, millis_, {.tag = kMillisTag, .presence = Presence::kOptionalAbsent});
    Member(accuracy_, micros_, {.tag = kMicrosTag, .presence = Presence::kOptionalAbsent});
    Member(*this, nonce_, {.presence = Presence::kOptionalAbsent});
    Member(*this, tsa_, {.tag = kTsaTag, .presence = Presence::kOptionalAbsent});
    Member(*this, extensions_, {.tag = kExtensionsTag, .presence = Presence::kOptionalAbsent});
    ThrowOnFailure(version_.SetNewSmall(kVersion));
}

uint32_t TSPStampInfo::GetAccuracy(int32_t* seconds, int32_t* millis, int32_t* micros) {
    if (seconds == nullptr || millis == nullptr || micros == nullptr) return QMK_E_INVALIDARG;
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, accuracy_, &present);
    if (rc != QMK_OK) return rc;
    struct Component {
        asn1::ASN1Integer& member;
        int32_t* out;
    };
    const Component components[] = {{seconds_, seconds}, {millis_, millis}, {micros_, micros}};
    // Each output is zeroed before the look, so a missing accuracy or component reads as 0.
    for (const Component& c : components) {
        *c.out = 0;
        if (present == 0) continue;
        int32_t here = 0;
        rc = accessors::Has(accuracy_, c.member, &here);
        if (rc == QMK_OK && here != 0) rc = c.member.GetInt(c.out);
        if (rc != QMK_OK) return rc;
    }
    return QMK_OK;
}

uint32_t TSPStampInfo::SetAccuracy(int32_t seconds, int32_t millis, int32_t micros) {
    // Three zeros would leave an empty sequence, so the whole member goes.
    if (seconds == 0 && millis == 0 && micros == 0) return accessors::Remove(*this, accuracy_);
    uint32_t rc = accessors::SetPresentIf(*this, accuracy_, true);
    if (rc != QMK_OK) return rc;
    struct Component {
        asn1::ASN1Integer& member;
        int32_t value;
    };
    const Component components[] = {{seconds_, seconds}, {millis_, millis}, {micros_, micros}};
    // A zero component is marked absent, which also drops one set by an earlier call: 1, 500, 0
    // gives seconds 1 and millis 500 with no micros.
    for (const Component& c : components) {
        rc = accessors::SetPresentIf(accuracy_, c.member, c.value != 0);
        if (rc == QMK_OK && c.value != 0) rc = c.member.SetInt(c.value);
        if (rc != QMK_OK) return rc;
    }
    return QMK_OK;
}

}  // namespace qmk::structures
