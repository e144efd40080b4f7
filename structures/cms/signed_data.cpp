/*
 * Lays out the SignedData sequence for encoding and decoding, with the encapsulated content as a
 * nested sequence of its own. The constructor registers the fields, and the slots then work on
 * those same members. Whether certificates are written is settled just before encoding, so the
 * 64-bit path has to run the same hook itself.
 */
#include "structures/cms/signed_data.h"

#include <cstring>

#include "structures/cms/content_stream.h"
#include "structures/cms/signer_info.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/certificate.h"
#include "structures/x509/crl.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 6;
constexpr int32_t kEncapMembers = 2;
constexpr int32_t kContentTag = 0x180;      // [0] EXPLICIT
constexpr int32_t kCertificatesTag = 0x80;  // [0] IMPLICIT
constexpr int32_t kCrlsTag = 0x81;          // [1] IMPLICIT
constexpr int32_t kVersionOfData = 1;
constexpr int32_t kVersionOfOther = 3;

}  // namespace

CMSSignedData::CMSSignedData() : Structure(kMembers), encap_(kEncapMembers) {
    // Registration follows the field order of the SEQUENCE; the calls on this object number
    // kMembers (6), those on encap_ kEncapMembers (2).
    Member(*this, version_);
    Member(*this, digestAlgorithms_, {.elements = asn1::FactoryOf<X509Algorithm>()});
    Member(*this, encap_);
    Member(encap_, contentType_);
    Member(encap_, content_, {.tag = kContentTag, .presence = Presence::kOptionalAbsent});
    Member(*this, certificates_,
           {.tag = kCertificatesTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Certificate>()});
    Member(*this, crls_,
           {.tag = kCrlsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509CertificateList>()});
    Member(*this, signerInfos_, {.elements = asn1::FactoryOf<CMSSignerInfo>()});
    ThrowOnFailure(version_.SetNewSmall(kVersionOfOther));
}

uint32_t CMSSignedData::SetContentType(const char* oid) {
    // The version follows the text before the text is checked.
    const bool data = oid != nullptr && std::strcmp(oid, kOidCmsData) == 0;
    // Id-data gives 1; null or other text gives 3, the value the constructor set.
    uint32_t rc = version_.SetInt(data ? kVersionOfData : kVersionOfOther);
    return rc != QMK_OK ? rc : accessors::SetValue(contentType_, oid);
}

uint32_t CMSSignedData::RemoveAllCertificates() {
    // Presence goes first: if that step fails, the list keeps its certificates.
    uint32_t rc = accessors::Remove(*this, certificates_);
    return rc != QMK_OK ? rc : certificates_.Clear();
}

uint32_t CMSSignedData::SetContentStreamLength(uint64_t length) {
    // The content is a member of encap_, so encap_ is the parent passed, not this object.
    return content_stream::MarkExternal(encap_, content_, length);
}

uint32_t CMSSignedData::Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    // A failing hook returns before the base class encodes anything.
    uint32_t rc = BeforeEncode();
    return rc != QMK_OK ? rc : ASN1Sequence::Encode64(out, length32, length64);
}

}  // namespace qmk::structures
