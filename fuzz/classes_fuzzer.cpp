// Drives every built class of the class table as a host does, through the
// exports only (fuzz_host.h). Byte 0 picks the class (Host::ClassFor); the
// rest is decoded through the class's IUAType Decode where it offers one,
// else through its IASN1Type Decode. What decodes must encode back to the
// bytes it came from (from text, to the DER it holds), decode again into a
// new object of the class to the same encoding, and answer the getters of
// its family; once every object is released the live-object
// total must be back where it was. Seeds: corpus/classes/ (byte 0 the low
// byte of the class id).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_host.h"
#include "qmk/national_crl.h"
#include "qmk/national_forms.h"

namespace qmk::fuzz {
namespace {

std::vector<uint8_t> EncodeUA(IUAType* value) {
    ByteBuffer out{0, nullptr};
    const uint32_t rc = value->Encode(&out);
    if (rc != QMK_OK) Fail("a decoded object does not encode", rc);
    if (out.data == nullptr || out.length == 0) Fail("an encoding without bytes", 0);
    return Host::Get().Take(&out);
}

uint32_t DecodeUA(IUAType* value, const std::vector<uint8_t>& bytes) {
    ByteBuffer in{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
    return value->Decode(&in);
}

// The getters every ASN.1 value has: its tag word and creation function
// are those of a new object of the class.
void ReadValueGetters(IASN1Type* value, IASN1Type* fresh, const std::vector<uint8_t>& encoding) {
    int32_t tag = 0, freshTag = 0;
    if (value->GetTag(&tag) != QMK_OK || fresh->GetTag(&freshTag) != QMK_OK)
        Fail("GetTag failed", 0);
    if (tag != freshTag) Fail("the tag word differs from a new object's", 0);
    QmkCreateFunction factory = nullptr, freshFactory = nullptr;
    if (value->GetFactory(&factory) != QMK_OK || fresh->GetFactory(&freshFactory) != QMK_OK)
        Fail("GetFactory failed", 0);
    if (factory == nullptr || factory != freshFactory)
        Fail("the creation function differs from a new object's", 0);
    // Structure classes answer 9 without an object, or a plain copy of
    // their runtime value; either way a copy encodes as the value does.
    void* made = nullptr;
    const uint32_t rc = value->Clone(QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) {
        if (made != nullptr) Fail("a refused Clone wrote an object", rc);
        return;
    }
    auto* copy = static_cast<IASN1Type*>(made);
    if (EncodeOrDie(copy) != encoding) Fail("a clone encodes differently", 0);
    copy->Release();
}

IASN1Type* ValueOf(IQmkInterface* object) {
    void* out = nullptr;
    if (object->QueryInterface(QMK_IID_IASN1Type, &out) != QMK_OK) return nullptr;
    return static_cast<IASN1Type*>(out);
}

// The IASN1Type family: Decode, then the round trip of fuzz_check.h into a
// new object, the getters, and a second decode into the same object.
void CheckValue(int32_t classId, IASN1Type* value, const uint8_t* input, uint32_t length) {
    const Host& host = Host::Get();
    uint32_t used = 0;
    if (value->Decode(input, length, &used) != QMK_OK) {
        // A failed decode leaves an object that can still be asked to encode.
        uint32_t n = 0;
        value->Encode(nullptr, &n);
        return;
    }
    if (used == 0 || used > length) Fail("consumed count out of range", used);
    auto* fresh = static_cast<IASN1Type*>(host.Create(classId, QMK_IID_IASN1Type));
    if (fresh == nullptr) Fail("a class stopped offering IASN1Type", 0);
    CheckRoundTrip(value, fresh, input, used);
    const std::vector<uint8_t> encoding = EncodeOrDie(value);
    ReadValueGetters(value, fresh, encoding);
    fresh->Release();
    uint32_t again = 0;
    const uint32_t rc =
        value->Decode(encoding.data(), static_cast<uint32_t>(encoding.size()), &again);
    if (rc != QMK_OK || again != encoding.size())
        Fail("an encoding does not decode into the object that made it", rc);
    if (EncodeOrDie(value) != encoding) Fail("a second decode into an object changed it", 0);
}

// The encodings of `entry`'s extensions, or its code for the first that
// cannot be had.
uint32_t ExtensionsOf(IUARevoked* entry, std::vector<std::vector<uint8_t>>* out) {
    int32_t count = 0;
    uint32_t rc = entry->GetExtensionCount(&count);
    for (int32_t i = 0; rc == QMK_OK && i < count; ++i) {
        IUAExtension* extension = nullptr;
        rc = entry->GetExtension(i, &extension);
        if (rc != QMK_OK) break;
        IASN1Type* view = ValueOf(extension);
        if (view == nullptr) Fail("an extension without IASN1Type", 0);
        out->push_back(EncodeOrDie(view));
        view->Release();
        extension->Release();
    }
    return rc;
}

// A decoded CRL hands out each entry (the first few) as its encoding
// decoded alone into a new entry reads: the same encoding, serial and
// extensions (so an entry made from the list's checked bytes answers as a
// decoded one), and the search by its serial finds it or an entry before
// it.
void CheckCrlEntries(IUAType* object) {
    constexpr int32_t kEntriesChecked = 16;
    const Host& host = Host::Get();
    void* out = nullptr;
    if (object->QueryInterface(QMK_IID_IUACRL, &out) != QMK_OK) Fail("a CRL without IUACRL", 0);
    auto* crl = static_cast<IUACRL*>(out);
    int32_t count = 0;
    if (crl->GetRevokedCount(&count) != QMK_OK) Fail("GetRevokedCount failed", 0);
    for (int32_t i = 0; i < count && i < kEntriesChecked; ++i) {
        IUARevoked* entry = nullptr;
        uint32_t rc = crl->GetRevoked(i, &entry);
        if (rc != QMK_OK) Fail("an entry of a decoded CRL is not handed out", rc);
        IASN1Type* view = ValueOf(entry);
        if (view == nullptr) Fail("an entry without IASN1Type", 0);
        const std::vector<uint8_t> der = EncodeOrDie(view);
        auto* alone =
            static_cast<IUARevoked*>(host.Create(QMK_CLSID_UARevoked, QMK_IID_IUARevoked));
        IASN1Type* aloneView = alone != nullptr ? ValueOf(alone) : nullptr;
        if (aloneView == nullptr) Fail("no new entry", 0);
        uint32_t used = 0;
        rc = aloneView->Decode(der.data(), static_cast<uint32_t>(der.size()), &used);
        if (rc != QMK_OK || used != der.size())
            Fail("a handed-out entry's encoding does not decode alone", rc);
        if (EncodeOrDie(aloneView) != der) Fail("an entry decoded alone encodes otherwise", 0);
        uint8_t serial[QMK_SERIAL_BYTES] = {}, aloneSerial[QMK_SERIAL_BYTES] = {};
        const uint32_t serialRc = entry->GetSerialNumber(serial);
        if (serialRc != alone->GetSerialNumber(aloneSerial) ||
            std::memcmp(serial, aloneSerial, sizeof serial) != 0)
            Fail("a handed-out entry reads another serial", serialRc);
        std::vector<std::vector<uint8_t>> extensions, aloneExtensions;
        const uint32_t extensionsRc = ExtensionsOf(entry, &extensions);
        if (extensionsRc != ExtensionsOf(alone, &aloneExtensions) || extensions != aloneExtensions)
            Fail("a handed-out entry holds other extensions", extensionsRc);
        if (EncodeOrDie(view) != der) Fail("reading an entry changed its encoding", 0);
        if (serialRc == QMK_OK) {
            int32_t at = -1;
            rc = crl->FindRevoked(serial, &at);
            if (rc != QMK_OK || at < 0 || at > i) Fail("the search misses an entry's serial", rc);
        }
        aloneView->Release();
        alone->Release();
        view->Release();
        entry->Release();
    }
    crl->Release();
}

// The IUAType family: Decode (DER or text), encode, decode into a new
// object; the object's IASN1Type encodes the same bytes, and where that
// view decodes the input as DER it reads the same value.
void CheckUAType(int32_t classId, IUAType* object, const uint8_t* input, uint32_t length) {
    const Host& host = Host::Get();
    const std::vector<uint8_t> bytes(input, input + length);
    if (DecodeUA(object, bytes) != QMK_OK) {
        ByteBuffer out{0, nullptr};
        if (object->Encode(&out) == QMK_OK) host.Take(&out);
        return;
    }
    const std::vector<uint8_t> first = EncodeUA(object);
    if (classId == QMK_CLSID_UACRL) CheckCrlEntries(object);
    auto* fresh = static_cast<IUAType*>(host.Create(classId, QMK_IID_IUAType));
    if (fresh == nullptr) Fail("a class stopped offering IUAType", 0);
    uint32_t rc = DecodeUA(fresh, first);
    if (rc != QMK_OK) Fail("an encoding does not decode again", rc);
    if (EncodeUA(fresh) != first) Fail("encoding is not stable after one decode", 0);
    fresh->Release();

    IASN1Type* view = ValueOf(object);
    if (view != nullptr) {
        if (EncodeOrDie(view) != first) Fail("IASN1Type and IUAType encode differently", 0);
        auto* other = static_cast<IUAType*>(host.Create(classId, QMK_IID_IUAType));
        IASN1Type* otherView = ValueOf(other);
        if (otherView == nullptr) Fail("a new object does not offer IASN1Type", 0);
        uint32_t used = 0;
        if (otherView->Decode(input, length, &used) == QMK_OK) {
            if (EncodeOrDie(otherView) != first)
                Fail("DER and the host decode read different values", 0);
            CheckRoundTrip(otherView, view, input, used);
        }
        ReadValueGetters(view, otherView, first);
        otherView->Release();
        other->Release();
        view->Release();
    }
}

// The encodable holder: nothing held gives 257 both ways; holding a value
// of the class the input's first byte picks, what decodes encodes back.
void CheckHolder(IUATypeEncodable* holder, const uint8_t* input, uint32_t length) {
    const Host& host = Host::Get();
    const std::vector<uint8_t> bytes(input, input + length);
    ByteBuffer out{0, nullptr};
    if (holder->Encode(&out) != QMK_E_NOVALUE || DecodeUA(holder, bytes) != QMK_E_NOVALUE)
        Fail("an empty holder does not refuse", 0);
    if (length == 0) return;
    auto* value = static_cast<IASN1Type*>(host.Create(host.ClassFor(input[0]), QMK_IID_IASN1Type));
    if (value == nullptr) return;
    holder->SetObject(value);
    const std::vector<uint8_t> rest(input + 1, input + length);
    if (DecodeUA(holder, rest) == QMK_OK) {
        const std::vector<uint8_t> first = EncodeUA(holder);
        if (EncodeOrDie(value) != first) Fail("the holder and its value encode differently", 0);
    }
    holder->SetObject(nullptr);
    value->Release();
}

}  // namespace
}  // namespace qmk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk;
    if (size < 1 || size > UINT32_MAX) return 0;
    const fuzz::Host& host = fuzz::Host::Get();
    const int32_t classId = host.ClassFor(data[0]);
    const uint8_t* input = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    if (auto* object = static_cast<IUAType*>(host.Create(classId, QMK_IID_IUAType))) {
        fuzz::CheckUAType(classId, object, input, length);
        object->Release();
    } else if (auto* value = static_cast<IASN1Type*>(host.Create(classId, QMK_IID_IASN1Type))) {
        fuzz::CheckValue(classId, value, input, length);
        value->Release();
    } else if (auto* holder = static_cast<IUATypeEncodable*>(
                   host.Create(classId, QMK_IID_IUATypeEncodable))) {
        // The encodable holder has no value of its own: empty, it refuses
        // both ways; holding a value, it decodes into it.
        fuzz::CheckHolder(holder, input, length);
        holder->Release();
    } else {
        fuzz::Fail("a built class offers neither IUAType nor IASN1Type", static_cast<uint32_t>(classId));
    }
    host.CheckNothingLive();
    return 0;
}
