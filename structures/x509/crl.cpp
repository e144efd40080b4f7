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

// Steps over one element at `data[*at]` of `length` bytes; false when it
// cannot be read whole. `content` receives where its content starts.
bool NextElement(const uint8_t* data, uint32_t length, uint32_t* at, uint32_t* content = nullptr) {
    asn1::Header h;
    if (*at > length || !asn1::ParseHeader(data + *at, length - *at, &h)) return false;
    if (h.contentLength > length - *at - h.headerLength) return false;
    if (content != nullptr) *content = *at + h.headerLength;
    *at += h.headerLength + h.contentLength;
    return true;
}

}  // namespace

// ---- RevokedEntries

RevokedEntries::RevokedEntries(const RevokedEntries& other)
    : Value(other), ResettableValue(other), live_(other.live_) {
    try {
        bytes_ = other.bytes_;
        ends_ = other.ends_;
    } catch (const std::bad_alloc&) {
        throw QmkException(QMK_E_OUTOFMEMORY);
    }
}

uint32_t RevokedEntries::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Type:
        case QMK_IID_IASN1TypeEx:
            return GiveInterface<IASN1TypeEx>(static_cast<asn1::ProtoType*>(this), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t RevokedEntries::EncodeContent(uint8_t* out, uint32_t* length) {
    const auto size = static_cast<uint32_t>(bytes_.size());
    if (out != nullptr) {
        if (*length < size) return QMK_E_SIZE;
        if (size != 0) std::memcpy(out, bytes_.data(), size);
    }
    *length = size;
    return QMK_OK;
}

uint32_t RevokedEntries::DecodeContent(const uint8_t* content, uint32_t length) {
    Clear();
    // A first walk counts the entries, so the offsets take exactly their room.
    size_t count = 0;
    for (uint32_t at = 0; at < length; ++count) {
        if (!NextElement(content, length, &at)) return QMK_E_HEADER;
    }
    try {
        ends_.reserve(count);
        bytes_.assign(content, content + length);
    } catch (const std::bad_alloc&) {
        Clear();
        return QMK_E_OUTOFMEMORY;
    }
    for (uint32_t at = 0; at < length;) {
        NextElement(content, length, &at);
        ends_.push_back(at);
    }
    return QMK_OK;
}

uint32_t RevokedEntries::ResetValue() {
    Clear();
    return QMK_OK;
}

void RevokedEntries::Clear() noexcept {
    std::vector<uint8_t>().swap(bytes_);
    std::vector<uint32_t>().swap(ends_);
}

const uint8_t* RevokedEntries::EntryAt(int32_t index, uint32_t* length) const noexcept {
    if (index < 0 || index >= Count()) return nullptr;
    const uint32_t start = StartOf(index);
    *length = ends_[static_cast<size_t>(index)] - start;
    return bytes_.data() + start;
}

uint32_t RevokedEntries::Insert(const uint8_t* der, uint32_t length, int32_t index) {
    if (index < 0 || index > Count() || der == nullptr) return QMK_E_INVALIDARG;
    uint32_t end = 0;
    if (!NextElement(der, length, &end) || end != length) return QMK_E_HEADER;
    const auto size = static_cast<uint32_t>(bytes_.size());
    if (asn1::AddOverflows(size, length)) return QMK_E_SIZE;
    const uint32_t start = StartOf(index);
    try {
        ends_.reserve(ends_.size() + 1);
        bytes_.insert(bytes_.begin() + start, der, der + length);
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    ends_.insert(ends_.begin() + index, start);  // room reserved: cannot throw
    for (size_t i = static_cast<size_t>(index); i < ends_.size(); ++i) ends_[i] += length;
    return QMK_OK;
}

uint32_t RevokedEntries::Remove(int32_t index) {
    if (index < 0 || index >= Count()) return QMK_E_INVALIDARG;
    const uint32_t start = StartOf(index);
    const uint32_t length = ends_[static_cast<size_t>(index)] - start;
    bytes_.erase(bytes_.begin() + start, bytes_.begin() + start + length);
    ends_.erase(ends_.begin() + index);
    for (size_t i = static_cast<size_t>(index); i < ends_.size(); ++i) ends_[i] -= length;
    return QMK_OK;
}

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
    uint32_t size = 0;
    rc = type->Encode(nullptr, &size);
    uint8_t* der = nullptr;
    if (rc == QMK_OK) {
        der = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
        if (der == nullptr) rc = QMK_E_OUTOFMEMORY;
    }
    if (rc == QMK_OK) rc = type->Encode(der, &size);
    type->Release();
    if (rc == QMK_OK) rc = revoked_.Insert(der, size, index);
    delete[] der;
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
    uint32_t rc = accessors::SetPresentIf(tbs_, revoked_, revoked_.Count() > 0);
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
        if (!NextElement(data, used, &at, &content)) return QMK_E_ENCODING;
        at = content;
    }
    if (!NextElement(data, used, &at, &content)) return QMK_E_ENCODING;
    at = content;
    uint32_t tbs = 0;
    if (!NextElement(data, used, &at, &tbs)) return QMK_E_ENCODING;
    const uint32_t outerAlgorithm = at;
    uint32_t cursor = tbs;
    if (!NextElement(data, used, &cursor)) return QMK_E_ENCODING;  // version
    const uint32_t innerAlgorithm = cursor;
    uint32_t innerEnd = innerAlgorithm, outerEnd = outerAlgorithm;
    if (!NextElement(data, used, &innerEnd) || !NextElement(data, used, &outerEnd))
        return QMK_E_ENCODING;
    const uint32_t size = innerEnd - innerAlgorithm;
    if (size != outerEnd - outerAlgorithm ||
        std::memcmp(data + innerAlgorithm, data + outerAlgorithm, size) != 0)
        return QMK_E_ENCODING;
    return QMK_OK;
}

}  // namespace qmk::structures
