#include "national/certs/info_access.h"

#include "national/certs/ext_support.h"

namespace qmk::national {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kOidBufferSize = 272;

// Releases an object at scope exit.
struct Releaser {
    IQmkInterface* object;
    ~Releaser() {
        if (object != nullptr) object->Release();
    }
};

}  // namespace

// ---- UAAccDescr -------------------------------------------------------------

UAAccDescr::UAAccDescr() : Structure(kMembers) {
    Embed(*this, method_);
    Embed(*this, location_);
}

uint32_t UAAccDescr::Get(qmk_wchar_t* uri, char* methodOID) {
    if (uri == nullptr || methodOID == nullptr) return QMK_E_INVALIDARG;
    char oid[kOidBufferSize];
    int32_t size = kOidBufferSize;
    uint32_t rc = method_.GetValue(oid, &size);
    if (rc == QMK_OK) rc = CopyBoundedText(oid, methodOID);
    if (rc != QMK_OK) return rc;
    int32_t type = 0;
    rc = location_.GetName(&type, nullptr);
    if (rc != QMK_OK) return rc;
    if (type != QMK_GENERAL_NAME_URI) return QMK_E_ENCODING;
    // The name bounds the text to kExtTextUnits units with its terminator.
    return location_.GetName(&type, uri);
}

uint32_t UAAccDescr::Set(const qmk_wchar_t* uri, const char* methodOID) {
    uint32_t rc = method_.SetValue(methodOID);
    return rc != QMK_OK ? rc : location_.SetName(QMK_GENERAL_NAME_URI, uri);
}

uint32_t UAAccDescr::Clone(int32_t iid, void** out) {
    return CloneWith(
        [this]() -> IQmkInterface* {
            auto* copy = new asn1::ASN1Sequence(kMembers);
            Releaser own{asn1::TypeOf(copy)};
            copy->SetTag(TagWord());
            auto* method = new asn1::ASN1ObjectIdentifier(method_);
            Releaser ownMethod{asn1::TypeOf(method)};
            auto* location = new asn1::ASN1Choice(static_cast<const asn1::ASN1Choice&>(location_));
            Releaser ownLocation{asn1::TypeOf(location)};
            uint32_t rc = copy->AddMember(asn1::TypeOf(method), 0);
            if (rc == QMK_OK) rc = copy->AddMember(asn1::TypeOf(location), 0);
            if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
            own.object = nullptr;
            return asn1::TypeOf(copy);
        },
        iid, out);
}

// ---- UAInfoAccess -----------------------------------------------------------

UAInfoAccess::UAInfoAccess() {
    SetElementTypeOf(asn1::FactoryOf<UAAccDescr>(), 0);
}

uint32_t UAInfoAccess::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

uint32_t UAInfoAccess::Get(int32_t index, qmk_wchar_t* uri, char* methodOID) {
    auto* description = dynamic_cast<UAAccDescr*>(ElementAt(index));
    if (description == nullptr) return QMK_E_INVALIDARG;
    return description->Get(uri, methodOID);
}

uint32_t UAInfoAccess::Add(const qmk_wchar_t* uri, const char* methodOID) {
    return Insert(ElementCount(), uri, methodOID);
}

uint32_t UAInfoAccess::Insert(int32_t index, const qmk_wchar_t* uri, const char* methodOID) {
    if (index < 0 || index > ElementCount()) return QMK_E_INVALIDARG;
    uint32_t rc = QMK_OK;
    auto* description = MakeObject<UAAccDescr>(&rc);
    if (description == nullptr) return rc;
    rc = description->Set(uri, methodOID);
    if (rc != QMK_OK) {
        description->Release();
        return rc;
    }
    return InsertAndRelease(*this, description->Value(), index);
}

}  // namespace qmk::national
