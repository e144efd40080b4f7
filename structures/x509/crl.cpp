#include "structures/x509/crl.h"

#include <cstring>
#include <new>

#include "asn1/check.h"
#include "asn1/collection_of.h"
#include "asn1/der.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/extension.h"
#include "structures/x509/revoked.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 3;
constexpr int32_t kTbsMembers = 7;
constexpr int32_t kExtensionsTag = 0x180;  // [0] EXPLICIT
constexpr int32_t kVersion2 = 1;

}  // namespace

// ---- X509CertificateList

X509CertificateList::X509CertificateList()
    : Structure(kMembers),
      tbs_(kTbsMembers),
      signatureAlgorithm_(asn1::FactoryOf<X509Algorithm>()),
      revokedFactory_(asn1::FactoryOf<X509Revoked>()),
      revokedMaker_(&X509Revoked::MakeEntry<X509Revoked>) {
    Member(*this, tbs_);
    Member(tbs_, version_);
    Member(tbs_, signatureAlgorithm_);
    Member(tbs_, issuer_);
    Member(tbs_, thisUpdate_);
    Member(tbs_, nextUpdate_, {.presence = Presence::kOptionalAbsent});
    Member(tbs_, revoked_, {.presence = Presence::kOptionalAbsent});
    Member(tbs_, extensions_,
           {.tag = kExtensionsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Extension>()});
    Member(*this, signatureAlgorithm_);
    Member(*this, signatureValue_);
    ThrowOnFailure(version_.SetNewSmall(kVersion2));
}

uint32_t X509CertificateList::SetNextUpdate(const SYSTEMTIME* time) {
    // Set first: a refused time must not leave a stale value present.
    uint32_t rc = nextUpdate_.SetTime(time);
    return rc != QMK_OK ? rc : accessors::SetPresentIf(tbs_, nextUpdate_, true);
}

uint32_t X509CertificateList::GetRevokedCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = revoked_.Count();
    return QMK_OK;
}

uint32_t X509CertificateList::InsertRevoked(IQmkInterface* entry, int32_t index) {
    if (entry == nullptr) return QMK_E_INVALIDARG;
    if (index < 0 || index > revoked_.Count()) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(entry, QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : revoked_.Insert(type.Get(), index);
}

uint32_t X509CertificateList::DecodeEntryInto(int32_t index, IASN1Type* type) {
    uint32_t length = 0;
    const uint8_t* der = revoked_.EntryAt(index, &length);
    if (der == nullptr) return QMK_E_INVALIDARG;
    uint32_t used = 0;
    uint32_t rc = QMK_OK;
    if (asn1::RawBytes* copy = revoked_.SharedBytes()) {
        // The entry was checked when the list was decoded, with the rules
        // of the entry class: the new value keeps its bytes in the list's
        // copy, as a list element made when first reached does, and needs
        // no undo records (only the caller holds it; a failure releases
        // it). Where its lists fail the entry when they fail, they were
        // checked with it and are only counted.
        asn1::KeptBytesDecode kept(copy, EntryListsChecked() ? der : nullptr, length);
        rc = type->Decode(der, length, &used);
    } else {
        rc = type->Decode(der, length, &used);
    }
    if (rc != QMK_OK) return rc;
    return used == length ? QMK_OK : QMK_E_ENCODING;
}

uint32_t X509CertificateList::FillRevoked(int32_t index, int32_t iid, void** out) {
    X509Revoked* entry = nullptr;
    uint32_t rc = revokedMaker_(iid, out, &entry);
    if (rc != QMK_OK) return rc;
    uint32_t length = 0;
    const uint8_t* der = revoked_.EntryAt(index, &length);
    bool filled = false;
    rc = entry->FillChecked(revoked_.SharedBytes(), der, length, &filled);
    if (rc == QMK_OK && !filled) rc = DecodeEntryInto(index, entry->Value());
    if (rc != QMK_OK) {
        static_cast<IQmkInterface*>(*out)->Release();
        *out = nullptr;
    }
    return rc;
}

uint32_t X509CertificateList::DecodeRevoked(int32_t index, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (index < 0 || index >= revoked_.Count()) return QMK_E_INVALIDARG;
    // An entry of the decoded list, of a class that fills from the bytes
    // the list's check accepted, as its decode from them would leave it.
    if (revokedMaker_ != nullptr && revoked_.SharedBytes() != nullptr && EntryListsChecked())
        return FillRevoked(index, iid, out);
    // A new entry of the revoked factory, handed out as `iid`.
    Ref<IASN1Type> type;
    uint32_t rc = type.Create(revokedFactory_, QMK_IID_IASN1Type);
    Ref<IQmkInterface> object;
    if (rc == QMK_OK) rc = object.Query(type.Get(), iid);
    if (rc == QMK_OK) rc = DecodeEntryInto(index, type.Get());
    if (rc != QMK_OK) return rc;
    *out = object.Detach();
    return QMK_OK;
}

uint32_t X509CertificateList::MarkLists() {
    uint32_t rc =
        accessors::SetPresentIf(tbs_, revoked_, revoked_.Count() > 0 || revoked_.KeepsEmptyList());
    return rc != QMK_OK ? rc : MarkPresentIfAny(tbs_, extensions_);
}

uint32_t X509CertificateList::EncodeTBSCertList(uint8_t* buf, uint32_t* length) {
    uint32_t rc = MarkLists();
    return rc != QMK_OK ? rc : tbs_.Encode(buf, length);
}

uint32_t X509CertificateList::AfterDecode() {
    int32_t version = 0;
    if (version_.GetInt(&version) != QMK_OK || version != kVersion2) return QMK_E_ENCODING;
    return QMK_OK;
}

uint32_t X509CertificateList::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    uint32_t used = 0;
    uint32_t rc = Structure::Decode(data, length, &used);
    if (rc != QMK_OK) return rc;
    if (consumed != nullptr) *consumed = used;
    // Walk to the two AlgorithmIdentifier elements of what was decoded:
    // [explicit wrapper,] CertificateList, TBSCertList, version, signature.
    uint32_t at = 0, content = 0;
    if (IsExplicit()) {
        if (!StepOverElement(data, used, &at, &content)) return QMK_E_ENCODING;
        at = content;
    }
    if (!StepOverElement(data, used, &at, &content)) return QMK_E_ENCODING;
    at = content;
    uint32_t tbs = 0;
    if (!StepOverElement(data, used, &at, &tbs)) return QMK_E_ENCODING;
    const uint32_t outerAlgorithm = at;
    uint32_t cursor = tbs;
    if (!StepOverElement(data, used, &cursor)) return QMK_E_ENCODING;  // version
    const uint32_t innerAlgorithm = cursor;
    uint32_t innerEnd = innerAlgorithm, outerEnd = outerAlgorithm;
    if (!StepOverElement(data, used, &innerEnd) || !StepOverElement(data, used, &outerEnd))
        return QMK_E_ENCODING;
    const uint32_t size = innerEnd - innerAlgorithm;
    if (size != outerEnd - outerAlgorithm ||
        std::memcmp(data + innerAlgorithm, data + outerAlgorithm, size) != 0)
        return QMK_E_ENCODING;
    return QMK_OK;
}

}  // namespace qmk::structures
