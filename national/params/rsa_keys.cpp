/*
 * Maps RSA numbers held as INTEGER members to blocks of fixed-size fields and back. UARSAPrivKey
 * is the entry point for private keys: SetKey makes a custom key when given info2 and a standard
 * one otherwise, and GetKey asks whichever is selected. The custom form stores the bit count and
 * set id beside a standard key without its version. The standard form works both out from its
 * modulus and the provider's list of RSA sets.
 */
#include "national/params/rsa_keys.h"

#include <new>

#include "frame/csp_access.h"
#include "frame/root.h"
#include "national/params/ec_parameters.h"

namespace qmk::national {

namespace {

constexpr uint32_t kField = QMK_RSA_NUMBER_BYTES;
constexpr int32_t kPubKeyMembers = 2;
// 9 with the version and 8 without it; RemoveVersion tells the two states apart by this count.
constexpr int32_t kStandardMembers = 1 + kRSAPrivateNumbers;
constexpr int32_t kCustomMembers = 3;
// Position of key_ in the constructor's order of registration, after keyBits_ and paramSetId_.
constexpr int32_t kCustomKeyIndex = 2;
constexpr int32_t kVersion = 0;

// 8 x the significant bytes of a modulus field.
int32_t KeyBits(const uint8_t* modulus) {
    // Counts whole bytes: 256 significant bytes give 2048, even if the top bits of the first are
    // clear. An all-zero field gives 0, which GetKeyInfo takes as no stored modulus.
    return static_cast<int32_t>(8 * SignificantBytes(modulus, kField));
}

// A number through the unsigned getter, right-aligned in its field; 2 when
// it does not fit.
uint32_t GetMagnitude(IASN1Integer& number, uint8_t* field) {
    // The getter reports a length that is not needed here, since the number is aligned to the end
    // of the whole field.
    uint32_t length = 0;
    return number.GetUnsigned(field, &length, kField);
}

// A number through the signed getter, right-aligned in its field; 2 when it
// does not fit.
uint32_t GetSigned(IASN1Integer& number, uint8_t* field) {
    uint32_t length = 0;
    return number.GetValue(field, &length, kField);
}

// Leading zero bytes dropped, one 0x00 kept before a byte of 0x80 or more.
uint32_t SetField(IASN1Integer& number, const uint8_t* field) {
    return number.SetUnsigned(field, kField);
}

}  // namespace

// --- UARSAPubKey --------------------------------------------------------------

UARSAPubKey::UARSAPubKey() : Self(kPubKeyMembers) {
    Member(*this, modulus_);
    Member(*this, publicExponent_);
}

uint32_t UARSAPubKey::GetKey(uint8_t* block1200, int32_t* bits) {
    if (block1200 == nullptr || bits == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = GetMagnitude(modulus_, block1200);
    // The exponent's field follows the modulus directly. A failure here leaves the modulus already
    // written, but *bits is set only on success.
    if (rc == QMK_OK) rc = GetMagnitude(publicExponent_, block1200 + kField);
    if (rc != QMK_OK) return rc;
    *bits = KeyBits(block1200);
    return QMK_OK;
}

uint32_t UARSAPubKey::SetKey(const uint8_t* block1200) {
    if (block1200 == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = SetField(modulus_, block1200);
    return rc != QMK_OK ? rc : SetField(publicExponent_, block1200 + kField);
}

// --- UARSAPrivKeyStandard -----------------------------------------------------

UARSAPrivKeyStandard::UARSAPrivKeyStandard() : Self(kStandardMembers) {
    Member(*this, version_);
    // The version has to come first and the numbers in block order: RemoveVersion relies on index
    // 0, and the block offsets on the array index.
    for (asn1::ASN1Integer& number : numbers_) Member(*this, number);
    // A constructor has no status to return, so a failure leaves as an exception.
    structures::ThrowOnFailure(version_.SetNewSmall(kVersion));
}

IQmkInterface* UARSAPrivKeyStandard::CreateWithoutVersion() {
    UARSAPrivKeyStandard* key = nullptr;
    // A holder calls this through a function pointer and expects null on failure. The nothrow form
    // covers the allocation alone; the catch covers a constructor that throws.
    try {
        key = new (std::nothrow) UARSAPrivKeyStandard();
    } catch (const QmkException&) {
        FlushLiveCounts();
        return nullptr;
    }
    FlushLiveCounts();
    if (key == nullptr) return nullptr;
    key->RemoveVersion();
    // The object's first reference passes to the caller, so nothing is released here.
    return key->Value();
}

uint32_t UARSAPrivKeyStandard::GetKey(uint8_t* block4800, int32_t* bits) {
    if (block4800 == nullptr) return QMK_E_INVALIDARG;
    // The modulus goes through the unsigned getter and the other seven through the signed one, so
    // the loop starts at 1. Number i lies at i * kField; with 600-byte fields, prime2 (index 4)
    // starts at 2400.
    uint32_t rc = GetMagnitude(numbers_[0], block4800);
    for (int32_t i = 1; rc == QMK_OK && i < kRSAPrivateNumbers; ++i)
        rc = GetSigned(numbers_[i], block4800 + i * kField);
    if (rc != QMK_OK) return rc;
    // Null is allowed because a custom key reports its own stored bit count instead.
    if (bits != nullptr) *bits = KeyBits(block4800);
    return QMK_OK;
}

uint32_t UARSAPrivKeyStandard::SetKey(const uint8_t* block4800) {
    // One shared zero field stands in for all eight numbers when the block is null. Such a key
    // then reads as having no modulus.
    static const uint8_t kZero[kField] = {};
    uint32_t rc = QMK_OK;
    for (int32_t i = 0; rc == QMK_OK && i < kRSAPrivateNumbers; ++i)
        rc = SetField(numbers_[i], block4800 != nullptr ? block4800 + i * kField : kZero);
    return rc;
}

uint32_t UARSAPrivKeyStandard::GetKeyInfo(int32_t* info2) {
    if (info2 == nullptr) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    uint8_t modulus[kField];
    uint32_t rc = GetMagnitude(numbers_[0], modulus);
    if (rc != QMK_OK) return rc;
    int32_t bits = KeyBits(modulus);
    // Without a stored modulus the key is the provider's own.
    if (bits == 0) {
        // The provider's modulus goes into the same buffer, so the size is worked out alike for
        // both sources.
        if (provider->GetRSAModulus(nullptr, nullptr, modulus) != QMK_OK) return QMK_E_PROVIDER;
        bits = KeyBits(modulus);
    }
    int32_t id = 0;
    IIntlCSPCurves* sets = IntlCSPCurvesOf(provider);
    int32_t setBits = 0;
    int32_t setId = 0;
    // A return of 0 ends the provider's list. The first set with the same bit count wins; with no
    // match the id stays 0.
    for (uint32_t index = 0; sets->GetRSAParamSet(index, &setBits, &setId, nullptr, nullptr) != 0;
         ++index) {
        if (setBits == bits) {
            id = setId;
            break;
        }
    }
    // Both values are written together at the end, so a failure leaves info2 as it was.
    info2[0] = bits;
    info2[1] = id;
    return QMK_OK;
}

uint32_t UARSAPrivKeyStandard::RemoveVersion() {
    // Without the count test a second call would remove the modulus, which moves to index 0 once
    // the version is gone.
    if (MemberCount() == kStandardMembers) Remove(0);
    return QMK_OK;
}

uint32_t UARSAPrivKeyStandard::GetVersion(int32_t* out) {
    return version_.GetInt(out);
}

uint32_t UARSAPrivKeyStandard::SetVersion(int32_t version) {
    return version_.SetInt(version);
}

// --- UARSAPrivKeyCustom -------------------------------------------------------

UARSAPrivKeyCustom::UARSAPrivKeyCustom()
    : Self(kCustomMembers), key_(&UARSAPrivKeyStandard::CreateWithoutVersion) {
    Member(*this, keyBits_);
    Member(*this, paramSetId_);
    // The key is optional so that a size and a set id can be kept without any numbers.
    Member(*this, key_, {.presence = structures::Presence::kOptional});
}

uint32_t UARSAPrivKeyCustom::Get(uint8_t* block4800, int32_t* bits, int32_t* info2) {
    if (bits == nullptr || info2 == nullptr) return QMK_E_INVALIDARG;
    // The size and set id come first, so the caller has them even when no key is present.
    uint32_t rc = keyBits_.GetInt(&info2[0]);
    if (rc == QMK_OK) rc = paramSetId_.GetInt(&info2[1]);
    if (rc != QMK_OK) return rc;
    int32_t present = 0;
    GetPresent(kCustomKeyIndex, &present);
    // An absent key is a success with 0 bits; the block is not touched and may be null.
    if (present == 0) {
        *bits = 0;
        return QMK_OK;
    }
    if (block4800 == nullptr) return QMK_E_INVALIDARG;
    Ref<IUARSAPrivKeyStandard> key;
    rc = key.Query(&*key_, QMK_IID_IUARSAPrivKeyStandard);
    if (rc == QMK_OK) rc = key->GetKey(block4800, nullptr);
    // The count is the stored keyBits, not one computed from the modulus, which is why GetKey
    // above gets a null pointer.
    if (rc == QMK_OK) *bits = info2[0];
    return rc;
}

uint32_t UARSAPrivKeyCustom::Set(const uint8_t* block4800, const int32_t* info2) {
    if (info2 == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = keyBits_.SetInt(info2[0]);
    if (rc == QMK_OK) rc = paramSetId_.SetInt(info2[1]);
    if (rc != QMK_OK) return rc;
    // The numbers a key held before go with it (wiped by their INTEGERs).
    rc = key_->CreateValue(&UARSAPrivKeyStandard::CreateWithoutVersion, 0);
    if (rc != QMK_OK) return rc;
    // With a null block the size and set id stand alone, and the new empty key is marked absent.
    if (block4800 == nullptr) return SetPresent(kCustomKeyIndex, 0);
    Ref<IUARSAPrivKeyStandard> key;
    rc = key.Query(&*key_, QMK_IID_IUARSAPrivKeyStandard);
    if (rc == QMK_OK) rc = key->SetKey(block4800);
    // The key is marked present last, once all its numbers have been stored.
    if (rc == QMK_OK) rc = SetPresent(kCustomKeyIndex, 1);
    return rc;
}

// --- UARSAPrivKey -------------------------------------------------------------

UARSAPrivKey::UARSAPrivKey() {
    // Both alternatives are SEQUENCEs that begin with an INTEGER, so the outer tag does not tell
    // them apart. They are added in the order of the CHOICE in the header.
    uint32_t rc = AddAlternative(asn1::FactoryOf<UARSAPrivKeyCustom>(), 0);
    if (rc == QMK_OK) rc = AddAlternative(asn1::FactoryOf<UARSAPrivKeyStandard>(), 0);
    structures::ThrowOnFailure(rc);
}

uint32_t UARSAPrivKey::GetKey(uint8_t* block4800, int32_t* bits, int32_t* info2) {
    // ElementAs gives null when the selected alternative is of another class, so the two forms are
    // tried in turn.
    if (auto* custom = structures::ElementAs<UARSAPrivKeyCustom>(Selected()))
        return custom->Get(block4800, bits, info2);
    auto* standard = structures::ElementAs<UARSAPrivKeyStandard>(Selected());
    if (standard == nullptr) return QMK_E_NOVALUE;
    uint32_t rc = standard->GetKey(block4800, bits);
    // A standard key needs the provider for info2, so the call can fail with QMK_E_ABSENT after
    // the block is filled. A custom key reads info2 from its own members.
    return rc != QMK_OK ? rc : standard->GetKeyInfo(info2);
}

uint32_t UARSAPrivKey::SetKey(const uint8_t* block4800, const int32_t* info2) {
    uint32_t rc = QMK_OK;
    if (info2 != nullptr) {
        Ref<UARSAPrivKeyCustom> custom;
        rc = structures::MakeObject(&custom);
        if (rc == QMK_OK) rc = custom->Set(block4800, info2);
        // The new key is filled completely before SetValue, so a failure while filling it leaves
        // the held choice alone.
        return rc != QMK_OK ? rc : SetValue(custom->Value());
    }
    Ref<UARSAPrivKeyStandard> standard;
    rc = structures::MakeObject(&standard);
    if (rc == QMK_OK) rc = standard->SetKey(block4800);
    return rc != QMK_OK ? rc : SetValue(standard->Value());
}

}  // namespace qmk::national
