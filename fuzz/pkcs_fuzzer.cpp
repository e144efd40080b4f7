// Decodes arbitrary bytes as each PKCS structure (PrivateKeyInfo,
// EncryptedPrivateKeyInfo, the PBES2 and PBKDF2 parameters in their standard
// and national forms, PFX, MacData, PBE parameters, safe bags and safe
// contents) and the GOST 34.311 parameters; whatever decodes must encode back
// byte for byte (fuzz_check.h), read through its slots without fault, and
// still encode to the same bytes. A PFX's ContentInfos are read again as
// safe contents, and a bag's value as an encrypted key. Seeds: corpus/pkcs/.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "asn1/octet_string.h"
#include "frame/buffers.h"
#include "fuzz/fuzz_check.h"
#include "national/params/gost34311_params.h"
#include "national/params/pbe_params.h"
#include "structures/cms/content_info.h"
#include "structures/pkcs/pbes2_params.h"
#include "structures/pkcs/pfx.h"
#include "structures/pkcs/private_key_info.h"
#include "structures/pkcs/safe_bags.h"

namespace qmk::structures {
namespace {

// Aborts on a null instance, so callers use the result unchecked. The cast goes through
// IASN1TypeEx to reach IASN1Type, and dynamic_cast then recovers the concrete class. The caller
// owns the object and must call Release on it.
template <class T>
T* New() {
    auto* made = static_cast<IASN1Type*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
    if (made == nullptr) std::abort();
    return dynamic_cast<T*>(made);
}

// Gives the encoding view that Decode, CheckRoundTrip and EncodeOrDie work on. Exercise releases
// only the object itself, so the view must not be used after that.
template <class T>
IASN1Type* TypeOf(T* object) {
    return static_cast<IASN1TypeEx*>(object->Value());
}

// Decodes `data` as a T; a value that decodes goes through the round trip,
// then `read`, and must encode to the same bytes afterwards.
template <class T, class Read>
void Exercise(const uint8_t* data, uint32_t length, Read read) {
    T* value = New<T>();
    // Decode may stop before the end of the input. If it reads 40 of 100 bytes, used is 40 and the
    // later comparisons cover just those 40; the 60 trailing bytes are ignored.
    uint32_t used = 0;
    if (TypeOf(value)->Decode(data, length, &used) == QMK_OK) {
        T* fresh = New<T>();
        fuzz::CheckRoundTrip(TypeOf(value), TypeOf(fresh), data, used);
        fresh->Release();
        read(value);
        const std::vector<uint8_t> again = fuzz::EncodeOrDie(TypeOf(value));
        // The size test has to come first: std::equal takes its length from again, so equal sizes
        // keep it within the used bytes of data.
        if (again.size() != used || !std::equal(again.begin(), again.end(), data))
            fuzz::Fail("reading the slots changed the encoding", 0);
    }
    value->Release();
}

// Asks for the algorithm's parameters in two forms, one after the other. Input that fits neither
// is no failure, since arbitrary bytes may name any algorithm; the getters' codes are ignored for
// the same reason.
void ReadEncryptedKey(IPKCS8EncPrivKeyInfo* key) {
    IX509Algorithm* algorithm = nullptr;
    if (key->GetEncryptionAlgorithm(&algorithm) != QMK_OK) return;
    void* out = nullptr;
    if (algorithm->GetParametersAs(asn1::FactoryOf<national::UAPBES2Params>(), 0,
                                   QMK_IID_IUAPBES2Params, &out) == QMK_OK) {
        auto* params = static_cast<IUAPBES2Params*>(out);
        uint8_t salt[32], iv[8], sbox[64];
        int32_t saltLength = 0, iterations = 0;
        params->Get3DESParams(salt, &saltLength, &iterations, iv);
        char text[QMK_SCHEME_OID_UNITS];
        params->GetEncryptionSchemeOID(text, &saltLength);
        (void)sbox;
        params->Release();
    }
    // Reusing out is fine here because the PBES2 object, if there was one, has already been
    // released.
    if (algorithm->GetParametersAs(asn1::FactoryOf<PKCS12PBEParams>(), 0, QMK_IID_IPKCS12PBEParams,
                                   &out) == QMK_OK) {
        auto* params = static_cast<IPKCS12PBEParams*>(out);
        int32_t iterations = 0;
        params->GetIterations(&iterations);
        params->Release();
    }
    algorithm->Release();
}

void ReadKeyInfo(PKCS8PrivateKeyInfo* info) {
    // The length goes in as the capacity of buf, 256 bytes, and is reset to 0 before the octets
    // are measured.
    uint8_t buf[256];
    uint32_t length = sizeof buf;
    info->GetPrivateKeyInteger(buf, &length);
    length = 0;
    // The first call, with a null buffer, only measures. The copy follows when the key fits: a
    // 300-byte key is measured and then left alone, while one of 256 bytes is still copied.
    if (info->GetPrivateKeyOctets(nullptr, &length) == QMK_OK && length <= sizeof buf)
        info->GetPrivateKeyOctets(buf, &length);
    int32_t count = 0;
    if (info->GetAttributeCount(&count) != QMK_OK) return;
    for (int32_t i = 0; i < count; ++i) {
        IX509Attribute* attribute = nullptr;
        // The count came from the same object, so each index below it must give an attribute; a
        // refusal here is a real failure, unlike a refused count.
        if (info->GetAttribute(i, &attribute) != QMK_OK)
            fuzz::Fail("a decoded attribute is missing", 0);
        attribute->Release();
    }
}

void ReadPbkdf2(PKCS5PBKDF2Params* params) {
    uint8_t salt[32];
    uint32_t saltLength = 0;
    int32_t iterations = 0, keyLength = 0;
    // Holds a reference only when GetParams succeeds, so it is released on that path alone.
    IX509Algorithm* prf = nullptr;
    if (params->GetParams(salt, &saltLength, &iterations, &keyLength, &prf) == QMK_OK)
        prf->Release();
}

// Run both for a bag decoded on its own and for each bag of a safe contents. A bag whose value
// does not read as an encrypted key is passed over.
void ReadBag(IPKCS12SafeBag* bag) {
    void* out = nullptr;
    if (bag->GetBagValueAs(asn1::FactoryOf<PKCS8EncPrivKeyInfo>(), 0, QMK_IID_IPKCS8EncPrivKeyInfo,
                           &out) == QMK_OK) {
        auto* key = static_cast<IPKCS8EncPrivKeyInfo*>(out);
        ReadEncryptedKey(key);
        key->Release();
    }
}

void ReadContents(PKCS12SafeContents* contents) {
    int32_t count = 0;
    if (contents->GetCount(&count) != QMK_OK) return;
    for (int32_t i = 0; i < count; ++i) {
        IPKCS12SafeBag* bag = nullptr;
        if (contents->GetBag(i, &bag) != QMK_OK) fuzz::Fail("a decoded bag is missing", 0);
        ReadBag(bag);
        bag->Release();
    }
}

// Walks down from each ContentInfo to an octet string, to the safe contents inside it, to the bags
// and their encrypted keys. A level that does not read as the expected type ends that branch only,
// and each object obtained is released at its own level.
void ReadPfx(PKCS12PFX* pfx) {
    ByteBuffer list{0, nullptr};
    if (pfx->EncodeAuthenticatedSafe(&list) != QMK_OK)
        fuzz::Fail("a decoded AuthenticatedSafe does not encode", 0);
    frame::FreeBuffer(&list);
    int32_t count = 0;
    if (pfx->GetContentInfoCount(&count) != QMK_OK) return;
    for (int32_t i = 0; i < count; ++i) {
        ICMSContentInfo* info = nullptr;
        if (pfx->GetContentInfo(i, &info) != QMK_OK)
            fuzz::Fail("a decoded ContentInfo is missing", 0);
        void* out = nullptr;
        if (info->GetContentAs(asn1::FactoryOf<asn1::ASN1OctetString>(), 0,
                               QMK_IID_IASN1OctetString, &out) == QMK_OK) {
            auto* octets = static_cast<IASN1OctetString*>(out);
            void* contents = nullptr;
            if (octets->GetValueAs(asn1::FactoryOf<PKCS12SafeContents>(), 0,
                                   QMK_IID_IPKCS12SafeContents, &contents) == QMK_OK) {
                auto* safe = static_cast<IPKCS12SafeContents*>(contents);
                // ReadContents takes the concrete class, while GetValueAs hands out the interface;
                // the reference is still released through safe.
                ReadContents(dynamic_cast<PKCS12SafeContents*>(safe));
                safe->Release();
            }
            octets->Release();
        }
        info->Release();
    }
    IPKCS12MacData* mac = nullptr;
    // A PFX that gives no MacData is accepted, so failure here is not reported.
    if (pfx->GetMacData(&mac) == QMK_OK) {
        int32_t iterations = 0;
        mac->GetIterations(&iterations);
        mac->Release();
    }
}

}  // namespace
}  // namespace qmk::structures

// No selector byte is taken: the whole input goes to every class in turn, so one seed can serve
// several of them. Each Exercise call makes and releases its own objects, which keeps the calls
// independent of their order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::structures;
    using namespace qmk::national;
    // Decode takes a 32-bit length. Without this check a size of 2^32 + 5 would be narrowed to 5
    // and only the first bytes would be tried.
    if (size > UINT32_MAX) return 0;
    const auto length = static_cast<uint32_t>(size);
    // For the classes that get the round trip and the second encoding but have no slots read here.
    auto none = [](auto*) {};
    Exercise<PKCS8PrivateKeyInfo>(data, length, ReadKeyInfo);
    Exercise<PKCS8EncPrivKeyInfo>(data, length,
                                  [](PKCS8EncPrivKeyInfo* key) { ReadEncryptedKey(key); });
    Exercise<PKCS5PBES2Params>(data, length, none);
    Exercise<PKCS5PBKDF2Params>(data, length, ReadPbkdf2);
    Exercise<UAPBKDF2Params>(data, length, [](UAPBKDF2Params* params) {
        int32_t saltLength = 0, iterations = 0;
        uint8_t salt[32];
        params->Get(salt, &saltLength, &iterations, nullptr);
    });
    Exercise<PKCS12PFX>(data, length, ReadPfx);
    Exercise<PKCS12MacData>(data, length, none);
    Exercise<PKCS12PBEParams>(data, length, none);
    Exercise<PKCS12SafeBag>(data, length, [](PKCS12SafeBag* bag) { ReadBag(bag); });
    Exercise<PKCS12SafeContents>(data, length, ReadContents);
    Exercise<UAGOST34311Params>(data, length, [](UAGOST34311Params* params) {
        int32_t kind = 0, hasStart = 0;
        uint8_t sbox[64], start[32];
        params->Get(&kind, sbox, nullptr, &hasStart, start);
    });
    return 0;
}
