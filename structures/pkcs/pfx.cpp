/*
 * Keeps a PKCS #12 file as nested members plus a separate list of ContentInfos that is the
 * editable form of the authSafe octets. AfterDecode fills the list from the octets and
 * BeforeEncode turns it back into octets, so between the two calls the list is what counts. The
 * MAC data uses the same pair of hooks to keep its iteration count in step with the default of 1.
 */
#include "structures/pkcs/pfx.h"

#include <cstring>

#include "frame/buffers.h"
#include "structures/cms/content_info.h"
#include "structures/x509/algorithm.h"

namespace qmk::structures {

namespace {

constexpr int32_t kPFXMembers = 3;
constexpr int32_t kAuthSafeMembers = 2;
constexpr int32_t kMacDataMembers = 3;
constexpr int32_t kDigestInfoMembers = 2;
constexpr int32_t kPBEParamsMembers = 2;
constexpr int32_t kPFXVersion = 3;
constexpr int32_t kDefaultIterations = 1;
constexpr int32_t kContentTag = 0x180;  // [0] EXPLICIT

}  // namespace

PKCS12MacData::PKCS12MacData()
    : Structure(kMacDataMembers),
      mac_(kDigestInfoMembers),
      digestAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, mac_);
    // The algorithm and digest go into mac_, not into the outer sequence, whose three members are
    // mac_, macSalt_ and iterations_.
    Member(mac_, digestAlgorithm_);
    Member(mac_, digest_);
    Member(*this, macSalt_);
    Member(*this, iterations_, {.presence = Presence::kOptionalAbsent});
    ThrowOnFailure(iterations_.SetNewSmall(kDefaultIterations));
}

// Either output may be skipped with a null pointer. The digest comes first, so a failure there
// returns before an algorithm reference is handed out.
uint32_t PKCS12MacData::GetMac(uint8_t* digest, uint32_t* len, IX509Algorithm** digestAlgorithm) {
    if (len != nullptr) {
        uint32_t rc = digest_.GetValue(digest, len);
        if (rc != QMK_OK) return rc;
    }
    if (digestAlgorithm == nullptr) return QMK_OK;
    return accessors::GetHeld(*digestAlgorithm_, QMK_IID_IX509Algorithm,
                              reinterpret_cast<void**>(digestAlgorithm));
}

uint32_t PKCS12MacData::SetMac(const uint8_t* digest, uint32_t len,
                               IQmkInterface* digestAlgorithm) {
    uint32_t rc = digest_.SetValue(digest, len);
    return rc != QMK_OK ? rc : accessors::SetHeld(*digestAlgorithm_, digestAlgorithm);
}

uint32_t PKCS12MacData::BeforeEncode() {
    int32_t iterations = 0;
    uint32_t rc = iterations_.GetInt(&iterations);
    if (rc != QMK_OK) return rc;
    // A decoded count of 1 written out is kept as it came.
    if (RawCurrent()) return QMK_OK;
    // A count of 2048 is written, a count of 1 is left out.
    return accessors::SetPresentIf(*this, iterations_, iterations > kDefaultIterations);
}

uint32_t PKCS12MacData::AfterDecode() {
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, iterations_, &present);
    if (rc != QMK_OK || present != 0) return rc;
    // Without this the getter would answer with what the member held before, not with the default.
    return iterations_.SetInt(kDefaultIterations);
}

PKCS12PBEParams::PKCS12PBEParams() : Structure(kPBEParamsMembers) {
    Member(*this, salt_);
    Member(*this, iterations_);
    ThrowOnFailure(iterations_.SetNewSmall(kDefaultIterations));
}

PKCS12PFX::PKCS12PFX()
    : Structure(kPFXMembers),
      authSafe_(kAuthSafeMembers),
      macData_(asn1::FactoryOf<PKCS12MacData>()) {
    Member(*this, version_);
    Member(*this, authSafe_);
    Member(authSafe_, contentType_);
    Member(authSafe_, content_, {.tag = kContentTag});
    Member(*this, macData_, {.presence = Presence::kOptionalAbsent});
    // Owned but not registered as a member, since the list is encoded inside content_ and not as a
    // field of the PFX.
    Own(authenticatedSafe_);
    authenticatedSafe_.SetElementTypeOf(asn1::FactoryOf<CMSContentInfo>(), 0);
    ThrowOnFailure(version_.SetNewSmall(kPFXVersion));
}

// Encodes the list as it stands, not the octets in content_, so additions and removals show here
// before the PFX itself is encoded.
uint32_t PKCS12PFX::EncodeAuthenticatedSafe(ByteBuffer* out) {
    return frame::ReadToNewBuffer(out, [this](uint8_t* buf, uint32_t* length) {
        return authenticatedSafe_.Encode(buf, length);
    });
}

uint32_t PKCS12PFX::BeforeEncode() {
    asn1::WipedBytes encoded;
    uint32_t rc = asn1::EncodeToBytes(&authenticatedSafe_, &encoded);
    if (rc != QMK_OK) return rc;
    const asn1::WipedBytes& stored = content_.Bytes();
    // Sizes are compared first, so memcmp reads equal lengths, and the empty case never passes it
    // a pointer that may be null.
    const bool same =
        stored.Size() == encoded.Size() &&
        (encoded.Size() == 0 || std::memcmp(stored.Data(), encoded.Data(), encoded.Size()) == 0);
    return same ? QMK_OK : content_.SetValue(encoded.Data(), encoded.Size());
}

uint32_t PKCS12PFX::AfterDecode() {
    const asn1::WipedBytes& octets = content_.Bytes();
    uint32_t used = 0;
    uint32_t rc = authenticatedSafe_.Decode(octets.Data(), octets.Size(), &used);
    // The list must fill the octets exactly; bytes left over after it fail the decode.
    if (rc == QMK_OK && used != octets.Size()) rc = QMK_E_ENCODING;
    return rc;
}

bool PKCS12PFX::MembersCurrent(uint64_t since) {
    // Both must be unchanged, because an edit to the list reaches content_ only in BeforeEncode.
    return Self::MembersCurrent(since) && authenticatedSafe_.UnchangedSince(since);
}

}  // namespace qmk::structures
