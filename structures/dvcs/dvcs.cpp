/*
 * Sets up the DVCS messages and the CMP status record as trees of ASN.1 members, and carries out
 * the accessors that take several steps. Each constructor declares its members or alternatives,
 * and the wire form follows from that, so order, tags and presence have to agree with the ASN.1 in
 * the header. The setters here that touch an optional part update its presence too, and
 * DVCSCertInfo settles its two lists again before encoding. Accessors return codes, while failing
 * to declare an alternative throws.
 */
#include "structures/dvcs/dvcs.h"

#include <vector>

#include "frame/ref.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/extension.h"
#include "structures/x509/general_name.h"

namespace qmk::structures {

namespace {

// Each count equals the number of Member calls in the constructor that passes it, so a new member
// means raising its count too.
constexpr int32_t kStatusMembers = 2;
constexpr int32_t kRequestInfoMembers = 3;
constexpr int32_t kRequestMembers = 3;
constexpr int32_t kDigestInfoMembers = 2;
constexpr int32_t kChainMembers = 1;
constexpr int32_t kCertInfoMembers = 7;
constexpr int32_t kErrorNoticeMembers = 2;

// A tag word is 0x80, the context-specific class bit, plus the tag number: 0x80 + 4 = 0x84 for
// [4].
constexpr int32_t kRequestExtensionsTag = 0x84;  // [4] IMPLICIT
constexpr int32_t kPkiStatusTag = 0x82;          // [2] IMPLICIT
constexpr int32_t kDvStatusTag = 0x80;           // [0] IMPLICIT
constexpr int32_t kCertsTag = 0x83;              // [3] IMPLICIT
constexpr int32_t kErrorNoticeTag = 0x80;        // [0] IMPLICIT

constexpr uint32_t kFailInfoBytes = 4;

constexpr Alternative kMessageAlternatives[] = {{asn1::FactoryOf<asn1::ASN1OctetString>(), 0}};
constexpr Alternative kTokenAlternatives[] = {{asn1::FactoryOf<CMPStatusInfo>(), kPkiStatusTag}};

}  // namespace

// ---- CMPStatusInfo

CMPStatusInfo::CMPStatusInfo() : Structure(kStatusMembers) {
    Member(*this, status_);
    Member(*this, failInfo_, {.presence = Presence::kOptionalAbsent});
}

// The bit string is asked twice, first without a buffer for the length in bits, then for the
// bytes. Byte 0 supplies the lowest eight bits, so bytes 01 02 give 0x0201. The spare
// kFailInfoBytes zeros keep the four-byte loop in bounds for short strings: 9 bits need 2 bytes
// and get 6.
uint32_t CMPStatusInfo::GetFailInfo(int32_t* bits) {
    if (bits == nullptr) return QMK_E_INVALIDARG;
    *bits = 0;
    // The result is already 0 here, so an absent string leaves 0 beside its error code; ReadStatus
    // depends on that.
    return accessors::GetIfPresent(*this, failInfo_, [&]() -> uint32_t {
        uint32_t bitLength = 0;
        uint32_t rc = failInfo_.GetValue(nullptr, &bitLength);
        if (rc != QMK_OK) return rc;
        // The whole string is read, then only its first four bytes count.
        std::vector<uint8_t> bytes((bitLength + 7) / 8 + kFailInfoBytes, 0);
        if (rc = failInfo_.GetValue(bytes.data(), &bitLength); rc != QMK_OK) return rc;
        uint32_t value = 0;
        for (uint32_t i = 0; i < kFailInfoBytes; ++i) value |= uint32_t{bytes[i]} << (8 * i);
        *bits = static_cast<int32_t>(value);
        return QMK_OK;
    });
}

// The string ends at the highest set bit but has at least one bit: 5 takes 3 bits, 0 takes 1.
uint32_t CMPStatusInfo::SetFailInfo(int32_t bits) {
    // Unsigned, so that a value with the top bit set counts up to 32 bits; as a negative int32_t
    // it would fail v > 1 at once and get length 1.
    const auto value = static_cast<uint32_t>(bits);
    uint32_t bitLength = 1;
    for (uint32_t v = value; v > 1; v >>= 1) ++bitLength;
    const uint8_t bytes[kFailInfoBytes] = {
        static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return accessors::SetAndMark(*this, failInfo_,
                                 [&] { return failInfo_.SetValue(bytes, bitLength); });
}

// ---- DVCSRequestInfo

DVCSRequestInfo::DVCSRequestInfo() : Structure(kRequestInfoMembers) {
    Member(*this, service_);
    Member(*this, requestTime_, {.presence = Presence::kOptionalAbsent});
    Member(*this, extensions_,
           {.tag = kRequestExtensionsTag, .presence = Presence::kOptionalAbsent});
}

// ---- DVCSData

DVCSData::DVCSData() {
    for (const structures::Alternative& alternative : kMessageAlternatives) {
        ThrowOnFailure(AddAlternative(alternative.create, alternative.tagWord));
    }
}

// The answer is fixed because kMessageAlternatives has one entry; it does not tell whether a
// message is set.
uint32_t DVCSData::GetType(int32_t* type) {
    if (type == nullptr) return QMK_E_INVALIDARG;
    *type = 1;
    return QMK_OK;
}

// ---- DVCSRequest

DVCSRequest::DVCSRequest()
    : Structure(kRequestMembers),
      info_(asn1::FactoryOf<DVCSRequestInfo>()),
      transaction_(asn1::FactoryOf<X509GeneralName>()) {
    Member(*this, info_);
    Member(*this, data_);
    Member(*this, transaction_, {.presence = Presence::kOptionalAbsent});
}

// ---- DVCSDigestInfo

DVCSDigestInfo::DVCSDigestInfo()
    : Structure(kDigestInfoMembers), algorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, algorithm_);
    Member(*this, digest_);
}

// ---- DVCSCertEtcToken

DVCSCertEtcToken::DVCSCertEtcToken() {
    for (const structures::Alternative& alternative : kTokenAlternatives) {
        ThrowOnFailure(AddAlternative(alternative.create, alternative.tagWord));
    }
}

uint32_t DVCSCertEtcToken::GetStatusInfo(int32_t* status, int32_t* failInfo) {
    Ref<ICMPStatusInfo> record;
    uint32_t rc = GetValue(QMK_IID_ICMPStatusInfo, record.Out());
    return rc != QMK_OK ? rc : ReadStatus(*record.Get(), status, failInfo);
}

uint32_t DVCSCertEtcToken::SetStatusInfo(int32_t status, int32_t hasFailInfo, int32_t failInfo) {
    // The old value goes first, so if a later step fails the token does not fall back to its
    // former status.
    ResetValue();
    Ref<CMPStatusInfo> record;
    uint32_t rc = MakeObject(&record);
    if (rc == QMK_OK) rc = record->SetStatus(status);
    // The flag decides, not the value: hasFailInfo 1 with failInfo 0 sets a one-bit string, while
    // hasFailInfo 0 leaves the member absent and ignores failInfo.
    if (rc == QMK_OK && hasFailInfo != 0) rc = record->SetFailInfo(failInfo);
    // Has to be the tag word under which the constructor declared this alternative.
    if (rc == QMK_OK) rc = record->Value()->SetTag(kPkiStatusTag);
    return rc != QMK_OK ? rc : SetValue(record->Value());
}

// ---- DVCSTargetEtcChain

DVCSTargetEtcChain::DVCSTargetEtcChain()
    : Structure(kChainMembers), target_(asn1::FactoryOf<DVCSCertEtcToken>()) {
    Member(*this, target_);
}

// ---- DVCSCertInfo

DVCSCertInfo::DVCSCertInfo()
    : Structure(kCertInfoMembers),
      info_(asn1::FactoryOf<DVCSRequestInfo>()),
      imprint_(asn1::FactoryOf<DVCSDigestInfo>()) {
    Member(*this, info_);
    Member(*this, imprint_);
    Member(*this, serial_);
    Member(*this, responseTime_);
    Member(*this, status_, {.tag = kDvStatusTag});
    // Certs and extensions are both optional lists encoded as SEQUENCE; the [3] lets a decoder
    // tell them apart.
    Member(*this, certs_,
           {.tag = kCertsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<DVCSTargetEtcChain>()});
    Member(*this, extensions_,
           {.presence = Presence::kOptionalAbsent, .elements = asn1::FactoryOf<X509Extension>()});
}

uint32_t DVCSCertInfo::GetCertCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = certs_.ElementCount();
    return QMK_OK;
}

uint32_t DVCSCertInfo::GetCert(int32_t index, IDVCSTargetEtcChain** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    return accessors::GetIfPresent(*this, certs_, [&] {
        return certs_.GetElementAs(index, QMK_IID_IDVCSTargetEtcChain,
                                   reinterpret_cast<void**>(out));
    });
}

// The list is marked present only after the insert succeeds. Leaving this to BeforeEncode would
// not do, since GetCert checks presence and would report the new element absent.
uint32_t DVCSCertInfo::InsertCert(IQmkInterface* chain, int32_t index) {
    if (chain == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(chain, QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = certs_.Insert(type.Get(), index);
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, certs_, true);
}

// Taking out the last element also makes the list absent. While elements remain, or on failure,
// presence is left alone.
uint32_t DVCSCertInfo::RemoveCert(int32_t index) {
    uint32_t rc = certs_.Remove(index);
    if (rc != QMK_OK || certs_.ElementCount() != 0) return rc;
    return accessors::SetPresentIf(*this, certs_, false);
}

uint32_t DVCSCertInfo::RemoveAllCerts() {
    uint32_t rc = certs_.Clear();
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, certs_, false);
}

// Extensions can change through ExtensionList() without any marking, so their presence is worked
// out here.
uint32_t DVCSCertInfo::BeforeEncode() {
    uint32_t rc = MarkPresentIfAny(*this, certs_);
    return rc != QMK_OK ? rc : MarkPresentIfAny(*this, extensions_);
}

// ---- DVCSErrorNotice

DVCSErrorNotice::DVCSErrorNotice()
    : Structure(kErrorNoticeMembers), transaction_(asn1::FactoryOf<X509GeneralName>()) {
    Member(*this, status_);
    Member(*this, transaction_, {.presence = Presence::kOptionalAbsent});
}

// ---- DVCSResponse

DVCSResponse::DVCSResponse()
    : alternatives_{{asn1::FactoryOf<DVCSCertInfo>(), 0},
                    {asn1::FactoryOf<DVCSErrorNotice>(), kErrorNoticeTag}} {
    for (const structures::Alternative& alternative : alternatives_) {
        ThrowOnFailure(AddAlternative(alternative.create, alternative.tagWord));
    }
}

// The choice is cleared as a whole, so both alternatives are declared again, in the same order.
// The table is updated as well because CertInfoFactory() answers from it.
void DVCSResponse::SetCertInfoFactory(QmkCreateFunction create) {
    alternatives_[0].create = create;
    ThrowOnFailure(ClearAlternatives());
    for (const structures::Alternative& alternative : alternatives_) {
        ThrowOnFailure(AddAlternative(alternative.create, alternative.tagWord));
    }
}

// Tells the alternatives apart by comparing the selected factory with entry 1 of the table. If the
// selection cannot be read, isError is not written.
uint32_t DVCSResponse::IsErrorNotice(int32_t* isError) {
    if (isError == nullptr) return QMK_E_INVALIDARG;
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    uint32_t rc = GetSelection(&create, &tagWord);
    if (rc != QMK_OK) return rc;
    *isError = create == alternatives_[1].create ? 1 : 0;
    return QMK_OK;
}

uint32_t DVCSResponse::SetErrorNotice(IQmkInterface* notice) {
    if (notice == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(notice, QMK_IID_IASN1Type);
    // The tag is set on the caller's own object. SetCertInfo has no such step, as its alternative
    // is declared with tag word 0.
    if (rc == QMK_OK) rc = type->SetTag(kErrorNoticeTag);
    return rc != QMK_OK ? rc : SetValue(type.Get());
}

}  // namespace qmk::structures
