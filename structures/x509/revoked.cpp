#include "structures/x509/revoked.h"

#include <cstring>
#include <new>

#include "asn1/integer_bytes.h"
#include "structures/x509/extension.h"
#include "structures/x509/revoked_entries.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 3;
// The members' places, in the order the constructor adds them.
constexpr int32_t kSerialMember = 0;
constexpr int32_t kDateMember = 1;
constexpr int32_t kExtensionsMember = 2;

}  // namespace

X509Revoked::X509Revoked(QmkCreateFunction extensions) : Structure(kMembers) {
    Member(*this, serialNumber_);
    Member(*this, revocationDate_);
    Member(*this, extensions_, {.presence = Presence::kOptionalAbsent, .elements = extensions});
}

uint32_t X509Revoked::FillChecked(asn1::RawBytes* copy, const uint8_t* der, uint32_t length,
                                  bool* filled) {
    *filled = false;
    EntryElements parts;
    if (!SplitEntry(der, length, &parts)) return QMK_OK;
    // The decode would count three levels: its scope, the entry, a member.
    if (asn1::DecodeDepth::Current() + 3 > asn1::kMaxDecodeDepth) return QMK_OK;
    *filled = true;
    // The members in order, each as its decode leaves it: a required one
    // that refuses gives its code.
    uint32_t rc = serialNumber_.DecodeContent(parts.serial.content, parts.serial.length);
    if (rc != QMK_OK) return rc;
    serialNumber_.KeepCheckedBytes(copy, parts.serial.bytes, parts.serial.size);
    // The list's check passed the date by the time class's rule.
    revocationDate_.DecodeCheckedContent(parts.date.content);
    revocationDate_.KeepCheckedBytes(copy, parts.date.bytes, parts.date.size);
    const bool listed = parts.extensions.bytes != nullptr;
    if (listed) {
        // The optional list refusing leaves its bytes over.
        if (extensions_.FillCounted(copy, parts.extensions.content, parts.extensions.length) !=
            QMK_OK)
            return QMK_E_ENCODING;
        extensions_.KeepCheckedBytes(copy, parts.extensions.bytes, parts.extensions.size);
    }
    // A new entry's list found absent holds nothing to reset.
    Entry* entries = Entries();
    entries[kSerialMember].present = 1;
    entries[kDateMember].present = 1;
    entries[kExtensionsMember].present = listed ? 1 : 0;
    KeepCheckedBytes(copy, der, length);
    return QMK_OK;
}

}  // namespace qmk::structures
