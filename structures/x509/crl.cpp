#include "structures/x509/crl.h"

#include <cstring>
#include <new>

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

void Check(uint32_t rc) {
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

}  // namespace

// ---- X509CertificateList

X509CertificateList::X509CertificateList()
    : Structure(kMembers),
      tbs_(kTbsMembers),
      signatureAlgorithm_(asn1::FactoryOf<X509Algorithm>()),
      revokedFactory_(asn1::FactoryOf<X509Revoked>()) {
    Embed(*this, tbs_);
    Embed(tbs_, version_);
    Embed(tbs_, signatureAlgorithm_);
    Embed(tbs_, issuer_);
    Embed(tbs_, thisUpdate_);
    Embed(tbs_, nextUpdate_, true);
    Embed(tbs_, revoked_, true);
    Embed(tbs_, extensions_, true);
    Embed(*this, signatureAlgorithm_);
    Embed(*this, signatureValue_);

    Check(extensions_.SetTag(kExtensionsTag));
    extensions_.SetElementTypeOf(asn1::FactoryOf<X509Extension>(), 0);
    Check(version_.SetInt(kVersion2));
    Check(accessors::Remove(tbs_, nextUpdate_));
    Check(accessors::Remove(tbs_, revoked_));
    Check(accessors::Remove(tbs_, extensions_));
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
    void* made = nullptr;
    uint32_t rc = entry->QueryInterface(QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    auto* type = static_cast<IASN1Type*>(made);
    rc = revoked_.Insert(type, index);
    type->Release();
    return rc;
}

uint32_t X509CertificateList::MakeEntry(int32_t iid, void** out, IASN1Type** type) {
    void* made = nullptr;
    uint32_t rc = CreateFromFactory(revokedFactory_, QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IASN1Type*>(made);
    rc = value->QueryInterface(iid, out);
    if (rc != QMK_OK) {
        value->Release();
        return rc;
    }
    *type = value;
    return QMK_OK;
}

uint32_t X509CertificateList::DecodeEntryInto(int32_t index, IASN1Type* type) {
    uint32_t length = 0;
    const uint8_t* der = revoked_.EntryAt(index, &length);
    if (der == nullptr) return QMK_E_INVALIDARG;
    uint32_t used = 0;
    uint32_t rc = type->Decode(der, length, &used);
    if (rc != QMK_OK) return rc;
    return used == length ? QMK_OK : QMK_E_ENCODING;
}

uint32_t X509CertificateList::DecodeRevoked(int32_t index, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (index < 0 || index >= revoked_.Count()) return QMK_E_INVALIDARG;
    void* object = nullptr;
    IASN1Type* type = nullptr;
    uint32_t rc = MakeEntry(iid, &object, &type);
    if (rc != QMK_OK) return rc;
    rc = DecodeEntryInto(index, type);
    type->Release();
    if (rc != QMK_OK) {
        static_cast<IQmkInterface*>(object)->Release();
        return rc;
    }
    *out = object;
    return QMK_OK;
}

uint32_t X509CertificateList::MarkLists() {
    uint32_t rc = accessors::SetPresentIf(tbs_, revoked_,
                                          revoked_.Count() > 0 || revoked_.KeepsEmptyList());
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
