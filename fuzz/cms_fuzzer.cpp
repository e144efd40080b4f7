// Decodes arbitrary bytes as each CMS structure (ContentInfo, SignedData,
// SignerInfo, EnvelopedData and its recipient and originator infos,
// EncryptedData and the identifiers); whatever decodes must encode back byte
// for byte (fuzz_check.h) and read through its slots without fault. The
// content of a ContentInfo is decoded again as a SignedData. Seeds:
// corpus/cms/.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "structures/cms/content_info.h"
#include "structures/cms/enveloped_data.h"
#include "structures/cms/identifiers.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/cms/recipient_infos.h"
#include "structures/cms/signed_data.h"
#include "structures/cms/signer_info.h"

namespace qmk::structures {
namespace {

// The caller owns the returned object and must Release it.
template <class T>
T* New() {
    // The result is viewed as IASN1Type first because dynamic_cast needs a polymorphic type to
    // reach T from.
    auto* made = static_cast<IASN1Type*>(asn1::CreateInstance<T>());
    if (made == nullptr) std::abort();
    return dynamic_cast<T*>(made);
}

// Runs a getter twice: with a null buffer to learn the length, then with a buffer of that size.
// The plain function pointer and void* let one helper serve getters of unrelated types through
// captureless lambdas. A getter that refuses is skipped, since an absent value is no failure.
void ReadBytes(uint32_t (*get)(void*, uint8_t*, uint32_t*), void* object) {
    uint32_t length = 0;
    // Lengths above 16,777,216 bytes are not read, which bounds the allocation one input can
    // cause.
    if (get(object, nullptr, &length) != QMK_OK || length > 1u << 24) return;
    // The extra byte keeps data() non-null at length 0; a null pointer would turn the second call
    // into another measurement.
    std::vector<uint8_t> bytes(length + 1);
    get(object, bytes.data(), &length);
}

void ReadIdentifier(ICMSRecipID* sid) {
    int32_t type = 0;
    if (sid->GetType(&type) != QMK_OK) return;
    // Both forms of the identifier are requested whatever `type` says, so the getter that does not
    // match it runs too.
    ReadBytes([](void* o, uint8_t* b,
                 uint32_t* l) { return static_cast<ICMSRecipID*>(o)->GetKeyIdentifier(b, l); },
              sid);
    void* out = nullptr;
    if (sid->GetIssuerAndSerial(&out) == QMK_OK) {
        auto* ias = static_cast<ICMSIssuerAndSerial*>(out);
        // The third argument below passes this array's capacity, 20 bytes.
        uint8_t serial[20];
        uint32_t length = 0;
        ias->GetSerialNumber(serial, &length, sizeof serial);
        // GetIssuerText is told no capacity, as `size` goes in as 0, so the whole buffer of 2,049
        // units is set up beforehand.
        std::vector<qmk_wchar_t> text(2048 + 1);
        uint32_t size = 0;
        ias->GetIssuerText(text.data(), &size);
        ias->Release();
    }
}

void ReadSigner(ICMSSignerInfo* signer) {
    void* out = nullptr;
    if (signer->GetSignerID(&out) == QMK_OK) {
        ReadIdentifier(static_cast<ICMSRecipID*>(out));
        static_cast<IQmkInterface*>(out)->Release();
    }
    int32_t count = 0;
    if (signer->GetSignedAttributeCount(&count) == QMK_OK) {
        for (int32_t i = 0; i < count; ++i) {
            // An index below the reported count must yield an object, so a refusal aborts the run.
            if (signer->GetSignedAttribute(i, &out) != QMK_OK)
                fuzz::Fail("a decoded signed attribute is missing", 0);
            static_cast<IQmkInterface*>(out)->Release();
        }
    }
    int32_t index = 0;
    // Result and index are both ignored: only the search is exercised, and finding nothing is
    // acceptable.
    signer->FindUnsignedAttribute("1.2.840.113549.1.9.16.2.14", 0, &index);
    ReadBytes(
        [](void* o, uint8_t* b, uint32_t* l) {
            return static_cast<ICMSSignerInfo*>(o)->EncodeSignedAttributes(b, l);
        },
        signer);
    ReadBytes([](void* o, uint8_t* b,
                 uint32_t* l) { return static_cast<ICMSSignerInfo*>(o)->GetSignatureValue(b, l); },
              signer);
}

void ReadSignedData(CMSSignedData* data) {
    ReadBytes([](void* o, uint8_t* b,
                 uint32_t* l) { return static_cast<CMSSignedData*>(o)->GetContent(b, l); },
              data);
    int32_t count = 0;
    data->GetCertificateCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        void* out = nullptr;
        if (data->GetCertificate(i, &out) != QMK_OK)
            fuzz::Fail("a decoded certificate is missing", 0);
        static_cast<IQmkInterface*>(out)->Release();
    }
    data->GetSignerInfoCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        void* out = nullptr;
        if (data->GetSignerInfo(i, &out) != QMK_OK)
            fuzz::Fail("a decoded signer info is missing", 0);
        // ReadSigner borrows the signer; the reference is still released here.
        ReadSigner(static_cast<ICMSSignerInfo*>(out));
        static_cast<IQmkInterface*>(out)->Release();
    }
}

void ReadEnvelopedData(CMSEnvelopedData* data) {
    int32_t count = 0;
    data->GetOriginatorCertificateCount(&count);
    data->GetOriginatorCRLCount(&count);
    // This count must succeed, because it overwrites the two originator counts read into the same
    // variable and bounds the loop below.
    if (data->GetRecipientInfoCount(&count) != QMK_OK) fuzz::Fail("no recipient count", 0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        if (data->GetRecipientInfoType(i, &type) != QMK_OK)
            fuzz::Fail("a decoded recipient info has no type", 0);
        void* out = nullptr;
        if (type == QMK_CMS_RECIPIENT_KEY_TRANS) {
            if (data->GetKeyTransRecipientInfo(i, &out) != QMK_OK)
                fuzz::Fail("a decoded key-transport info is missing", 0);
            auto* ktri = static_cast<ICMSKeyTransRecipInfo*>(out);
            void* rid = nullptr;
            // A missing recipient identifier is tolerated here, unlike a missing info.
            if (ktri->GetRecipientID(&rid) == QMK_OK) static_cast<IQmkInterface*>(rid)->Release();
            ktri->Release();
        } else {
            // Every type other than key transport is requested as key agreement, so a decoded info
            // of a third kind would abort here.
            if (data->GetKeyAgreeRecipientInfo(i, &out) != QMK_OK)
                fuzz::Fail("a decoded key-agreement info is missing", 0);
            auto* kari = static_cast<ICMSKeyAgreeRecipInfo*>(out);
            int32_t keys = 0;
            kari->GetRecipientEncryptedKeyCount(&keys);
            for (int32_t k = 0; k < keys; ++k) {
                void* rek = nullptr;
                if (kari->GetRecipientEncryptedKey(k, &rek) != QMK_OK)
                    fuzz::Fail("a decoded recipient encrypted key is missing", 0);
                static_cast<IQmkInterface*>(rek)->Release();
            }
            kari->Release();
        }
    }
    ReadBytes(
        [](void* o, uint8_t* b, uint32_t* l) {
            return static_cast<CMSEnvelopedData*>(o)->GetEncryptedContent(b, l);
        },
        data);
}

// Decodes the input as a T; a decoded value must come back byte for byte
// and is then read by `read`.
template <class T>
void Exercise(const uint8_t* data, uint32_t length, void (*read)(T*) = nullptr) {
    T* value = New<T>();
    uint32_t used = 0;
    // Input that does not decode is simply dropped. `used` may be smaller than `length`: if 60 of
    // 100 bytes form the value, only those 60 are compared and the tail is ignored.
    if (value->Decode(data, length, &used) == QMK_OK) {
        T* fresh = New<T>();
        fuzz::CheckRoundTrip(value, fresh, data, used);
        fresh->Release();
        if (read != nullptr) read(value);
        // What the slots read leaves the encoding as it was.
        const std::vector<uint8_t> again = fuzz::EncodeOrDie(value);
        // The size test comes first so that std::equal never compares beyond the `used` bytes of
        // `data`.
        if (again.size() != used || !std::equal(again.begin(), again.end(), data))
            fuzz::Fail("reading the slots changed the encoding", 0);
    }
    value->Release();
}

void ReadContentInfo(CMSContentInfo* info) {
    void* out = nullptr;
    // The content is tried as both message kinds independently, and a refusal of either is no
    // failure.
    if (info->GetContentAs(asn1::FactoryOf<CMSSignedData>(), 0, QMK_IID_ICMSSignedData, &out) ==
        QMK_OK) {
        auto* data = static_cast<ICMSSignedData*>(out);
        // The reader takes the concrete class, so the interface pointer is cast back. The cast
        // adds no reference, hence the single Release.
        ReadSignedData(dynamic_cast<CMSSignedData*>(data));
        data->Release();
    }
    if (info->GetContentAs(asn1::FactoryOf<CMSEnvelopedData>(), 0, QMK_IID_ICMSEnvelopedData,
                           &out) == QMK_OK) {
        auto* data = static_cast<ICMSEnvelopedData*>(out);
        ReadEnvelopedData(dynamic_cast<CMSEnvelopedData*>(data));
        data->Release();
    }
}

}  // namespace
}  // namespace qmk::structures

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::structures;
    // Decode takes 32-bit lengths; a larger size would be truncated by the cast below.
    if (size > UINT32_MAX) return 0;
    const auto length = static_cast<uint32_t>(size);
    // Every structure gets the same bytes and a new object, so no call depends on an earlier one.
    Exercise<CMSContentInfo>(data, length, ReadContentInfo);
    Exercise<CMSSignedData>(data, length, ReadSignedData);
    // The lambda converts the class pointer to the interface pointer ReadSigner takes; the two
    // function pointer types do not convert to each other.
    Exercise<CMSSignerInfo>(data, length, [](CMSSignerInfo* s) { ReadSigner(s); });
    Exercise<CMSEnvelopedData>(data, length, ReadEnvelopedData);
    // Without a reader, only the round trip and the repeated encoding are checked.
    Exercise<CMSEncryptedData>(data, length);
    Exercise<CMSRecipientInfo>(data, length);
    Exercise<CMSOrigInfo>(data, length);
    Exercise<CMSRecipID>(data, length, [](CMSRecipID* s) { ReadIdentifier(s); });
    Exercise<CMSTransRecipID>(data, length);
    Exercise<CMSOrigIDOrKey>(data, length);
    Exercise<CMSIssuerAndSerial>(data, length);
    return 0;
}
