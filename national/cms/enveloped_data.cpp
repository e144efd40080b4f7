/*
 * Builds and opens CMS enveloped messages whose content is ciphered with GOST 28147, Triple-DES or
 * AES. An encrypt opening generates the content key, stores the cipher's algorithm and parameters
 * in the message and keeps the key, so that recipients can be added afterwards: by RSA key
 * transport for Triple-DES and AES keys, by key agreement for GOST 28147 keys. Opening a received
 * message finds the caller's recipient info, unwraps the content key and starts deciphering.
 * Update and Final calls then work on the one open cipher state, which cipherKind_ and direction_
 * describe.
 */
#include "national/cms/enveloped_data.h"

#include <cstring>
#include <new>
#include <utility>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "frame/root.h"
#include "frame/wipe.h"
#include "national/certs/certificate.h"
#include "national/certs/crl.h"
#include "national/cms/content_stream.h"
#include "national/cms/key_agree_recip_info.h"
#include "national/cms/key_trans_recip_info.h"
#include "national/params/algorithm_id.h"
#include "national/params/cipher_params.h"
#include "national/params/ecdh_params.h"
#include "national/params/gost28147_params.h"
#include "qmk/national_recipients.h"
#include "structures/cms/identifiers.h"
#include "structures/oids.h"

namespace qmk::national {

// The position in the table is part of the contract: the national certificate has to stay first,
// because GetNationalValue selects type 1 and GetType folds the entries after it into one answer.
const structures::Alternative UACertChoice::kAlternatives[3] = {
    {asn1::FactoryOf<UACertificate>(), 0},
    // Other certificate formats, [2] and [3]: the runtime's ANY takes its
    // tag explicitly only.
    {asn1::FactoryOf<asn1::ASN1Any>(), 0x182},
    {asn1::FactoryOf<asn1::ASN1Any>(), 0x183},
};

// The same layout as the certificate table: the national CRL is type 1 and the tagged ANY for
// other formats is type 2.
const structures::Alternative UACRLChoice::kAlternatives[2] = {
    {asn1::FactoryOf<UACRL>(), 0},
    {asn1::FactoryOf<asn1::ASN1Any>(), 0x181},  // [1] other revocation formats
};

template <class Derived, class Interface, const structures::StructureTraits& kTraits,
          int32_t valueIid>
OriginatorChoice<Derived, Interface, kTraits, valueIid>::OriginatorChoice() {
    // Alternatives are registered in table order, so the positions known to the base choice agree
    // with those in kAlternatives. A failed registration leaves the constructor as an exception,
    // and no half-registered choice can be used.
    for (const structures::Alternative& alternative : Derived::kAlternatives)
        structures::ThrowOnFailure(this->AddAlternative(alternative.create, alternative.tagWord));
}

// The choice answers for its own interface and for the base one, but a request for the ASN.1 type
// is passed to Value(). AddElement depends on this when it needs the ASN.1 view of a new choice.
// Other identifiers are refused with an argument error.
template <class Derived, class Interface, const structures::StructureTraits& kTraits,
          int32_t valueIid>
uint32_t OriginatorChoice<Derived, Interface, kTraits, valueIid>::QueryInterface(int32_t iid,
                                                                                 void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (iid == QMK_IID_IQmkInterface || iid == kTraits.iid)
        return GiveInterface<Interface>(this, out);
    if (iid == QMK_IID_IASN1Type) return GiveInterface<IASN1TypeEx>(this->Value(), out);
    return RefuseInterface(out, QMK_E_INVALIDARG);
}

template <class Derived, class Interface, const structures::StructureTraits& kTraits,
          int32_t valueIid>
uint32_t OriginatorChoice<Derived, Interface, kTraits, valueIid>::GetType(int32_t* type) {
    uint32_t rc = structures::identifier::GetType(*this, Derived::kAlternatives, type);
    // Callers see just two answers, 1 for the national format and 2 for any other. A certificate
    // choice holding its third alternative, type 3, is therefore reported as 2, the same as the
    // second.
    if (rc == QMK_OK && *type > 1) *type = 2;
    return rc;
}

// Asks for alternative 1 alone, under the interface identifier given as the template argument
// valueIid.
template <class Derived, class Interface, const structures::StructureTraits& kTraits,
          int32_t valueIid>
uint32_t OriginatorChoice<Derived, Interface, kTraits, valueIid>::GetNationalValue(void** out) {
    return structures::identifier::GetSelected(*this, Derived::kAlternatives, 1, valueIid, out);
}

template <class Derived, class Interface, const structures::StructureTraits& kTraits,
          int32_t valueIid>
uint32_t OriginatorChoice<Derived, Interface, kTraits, valueIid>::SelectNationalValue(
    IQmkInterface* value) {
    return structures::accessors::SetHeldChoice(*this, value);
}

// The member bodies of the template stand in this source file, so both instantiations are made
// explicitly here for other translation units to link against. A further choice class needs a line
// of its own.
template class OriginatorChoice<UACertChoice, IUACertChoice, kCertChoiceTraits,
                                QMK_IID_IUACertificateEx>;
template class OriginatorChoice<UACRLChoice, IUACRLChoice, kCRLChoiceTraits, QMK_IID_IUACRLEx>;

UARecipientInfo::UARecipientInfo() {
    // The base class receives factories for the national recipient infos, key transport first and
    // key agreement second. GetNationalKeyTrans and GetNationalKeyAgree later query list elements
    // for the interfaces of these classes.
    SetAlternativeFactories(asn1::FactoryOf<UAKeyTransRecipInfo>(),
                            asn1::FactoryOf<UAKeyAgreeRecipInfo>());
}

UAEnvelopedData::UAEnvelopedData() {
    // With these factories the base class can create list elements of the national classes, which
    // the typed getters below expect when they ask an element for IUACertChoice or IUACRLChoice.
    SetOriginatorCertificateFactory(asn1::FactoryOf<UACertChoice>());
    SetOriginatorCRLFactory(asn1::FactoryOf<UACRLChoice>());
    SetRecipientInfoFactory(asn1::FactoryOf<UARecipientInfo>());
}

namespace {

// The type of an originator list element read as `Choice`.
template <class Choice, class Read>
uint32_t ElementType(Read read, int32_t iid, int32_t* type) {
    if (type == nullptr) return QMK_E_INVALIDARG;
    Ref<Choice> choice;
    // The reader is a callable, so one body serves certificates and CRLs alike. It fetches the
    // element directly under the choice interface, and its failure, such as for a bad index, is
    // returned unchanged.
    uint32_t rc = read(iid, choice.Out());
    return rc != QMK_OK ? rc : choice->GetType(type);
}

// The national value of an originator list element of type 1, else 259.
template <class Choice, class Read, class Get>
uint32_t ElementValue(Read read, int32_t iid, Get get, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<Choice> choice;
    uint32_t rc = read(iid, choice.Out());
    int32_t type = 0;
    // The type is read before the value, so an element in another format ends in the encoding
    // error below and the getter is not called on it. Because `out` was cleared first, it stays
    // null on these early returns.
    if (rc == QMK_OK) rc = choice->GetType(&type);
    if (rc != QMK_OK) return rc;
    return type != 1 ? QMK_E_ENCODING : (choice.Get()->*get)(out);
}

// A new choice of class `Choice` selecting `value` (through `set`), added
// through `add` as its ASN.1 view.
template <class Choice, class Set, class Add>
uint32_t AddElement(IQmkInterface* value, Set set, Add add) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    Ref<Choice> choice;
    // Each step runs only if the one before it succeeded, and `add` comes last. A value that the
    // choice rejects therefore leaves the originator list as it was.
    uint32_t rc = structures::MakeObject(&choice);
    if (rc == QMK_OK) rc = (choice.Get()->*set)(value);
    Ref<IASN1Type> type;
    // The list takes ASN.1 objects, so the view is queried from the choice's Value() and not from
    // the interface of the caller's certificate or CRL.
    if (rc == QMK_OK) rc = type.Query(choice->Value(), QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : add(type.Get());
}

}  // namespace

uint32_t UAEnvelopedData::GetOriginatorCertificateType(int32_t index, int32_t* type) {
    return ElementType<IUACertChoice>(
        [&](int32_t iid, void** out) {
            // The base class name is needed in this call: the method of the same name in this
            // class has another signature and returns the certificate itself, not the choice
            // around it.
            return CMSEnvelopedData::GetOriginatorCertificate(index, iid, out);
        },
        QMK_IID_IUACertChoice, type);
}

uint32_t UAEnvelopedData::GetOriginatorCertificate(int32_t index, void** out) {
    return ElementValue<IUACertChoice>(
        [&](int32_t iid, void** element) {
            // The base call yields the choice element; ElementValue then takes the certificate out
            // of it through the member pointer passed below.
            return CMSEnvelopedData::GetOriginatorCertificate(index, iid, element);
        },
        QMK_IID_IUACertChoice, &IUACertChoice::GetCertificate, out);
}

uint32_t UAEnvelopedData::AddOriginatorCertificate(IQmkInterface* certificate) {
    return AddElement<UACertChoice>(
        certificate, &UACertChoice::SetCertificate,
        [this](IASN1Type* element) { return CMSEnvelopedData::AddOriginatorCertificate(element); });
}

uint32_t UAEnvelopedData::GetOriginatorCRLType(int32_t index, int32_t* type) {
    return ElementType<IUACRLChoice>(
        [&](int32_t iid, void** out) {
            return CMSEnvelopedData::GetOriginatorCRL(index, iid, out);
        },
        QMK_IID_IUACRLChoice, type);
}

uint32_t UAEnvelopedData::GetOriginatorCRL(int32_t index, void** out) {
    return ElementValue<IUACRLChoice>(
        [&](int32_t iid, void** element) {
            return CMSEnvelopedData::GetOriginatorCRL(index, iid, element);
        },
        QMK_IID_IUACRLChoice, &IUACRLChoice::GetCRL, out);
}

uint32_t UAEnvelopedData::AddOriginatorCRL(IQmkInterface* crl) {
    return AddElement<UACRLChoice>(crl, &UACRLChoice::SetCRL, [this](IASN1Type* element) {
        return CMSEnvelopedData::AddOriginatorCRL(element);
    });
}

// Reads the element through the base class and then queries it for the national interface. `index`
// counts within the whole recipient list, as the loops over GetRecipientInfoCount show, so callers
// check the recipient type first.
uint32_t UAEnvelopedData::GetNationalKeyAgree(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IQmkInterface> kari;
    uint32_t rc = CMSEnvelopedData::GetKeyAgreeRecipientInfo(index, kari.Out());
    return rc != QMK_OK ? rc : kari->QueryInterface(QMK_IID_IUAKeyAgreeRecipInfo, out);
}

uint32_t UAEnvelopedData::GetNationalKeyTrans(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IQmkInterface> ktri;
    uint32_t rc = CMSEnvelopedData::GetKeyTransRecipientInfo(index, ktri.Out());
    return rc != QMK_OK ? rc : ktri->QueryInterface(QMK_IID_IUAKeyTransRecipInfo, out);
}

// The caller may hold the object under any of its interfaces. It is queried for the one the base
// class works with, and an object that lacks it is refused before the list changes.
uint32_t UAEnvelopedData::AddKeyAgreeRecipientInfo(IQmkInterface* kari) {
    if (kari == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSKeyAgreeRecipInfo> asked;
    if (uint32_t rc = asked.Query(kari, QMK_IID_ICMSKeyAgreeRecipInfo); rc != QMK_OK) return rc;
    return CMSEnvelopedData::AddKeyAgreeRecipientInfo(asked.Get());
}

// Works like AddKeyAgreeRecipientInfo, with the key transport interface as the one required.
uint32_t UAEnvelopedData::AddKeyTransRecipientInfo(IQmkInterface* ktri) {
    if (ktri == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSKeyTransRecipInfo> asked;
    if (uint32_t rc = asked.Query(ktri, QMK_IID_ICMSKeyTransRecipInfo); rc != QMK_OK) return rc;
    return CMSEnvelopedData::AddKeyTransRecipientInfo(asked.Get());
}

uint32_t UAEnvelopedData::GetEncryptedContent(ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    // The lambda adapts the base method, which fills a raw buffer and length, to the helper that
    // supplies a new buffer. The result was set to empty beforehand, so a stale pointer from the
    // caller is not left in it.
    return frame::ReadToNewBuffer(out, [this](uint8_t* buf, uint32_t* length) {
        return CMSEnvelopedData::GetEncryptedContent(buf, length);
    });
}

uint32_t UAEnvelopedData::SetEncryptedContent(const ByteBuffer* in) {
    // Empty content is valid: a null data pointer is accepted as long as the length is 0. A null
    // pointer with a non-zero length is refused.
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    return CMSEnvelopedData::SetEncryptedContent(in->data, in->length);
}

uint32_t UAEnvelopedData::AppendEncryptedContent(const ByteBuffer* in) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    return CMSEnvelopedData::AppendEncryptedContent(in->data, in->length);
}

// Compares the message's content algorithm with the table and returns the position plus one. The
// AES-128 identifier stands at index 4, so it gives kind 5. An identifier outside the table gives
// an encoding error and leaves *kind untouched. The order of the table must therefore match the
// QMK_ENVELOPE_ constants.
uint32_t UAEnvelopedData::StoredCipherKind(int32_t* kind) {
    // The identifiers in kind order 1-7.
    static constexpr const char* kCipherOids[] = {
        kOidGost28147Content, kOidGost28147Pbes2, kOidPrivateContentCipher,
        kOidDesEde3Cbc,       kOidAes128Cbc,      kOidAes192Cbc,
        kOidAes256Cbc};
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetContentEncryptionAlgorithm(algorithm.Out());
    char oid[kIdentifierTextSize];
    if (rc == QMK_OK) rc = ReadAlgorithmOID(algorithm.Get(), oid);
    if (rc != QMK_OK) return rc;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kCipherOids)); ++i) {
        if (std::strcmp(oid, kCipherOids[i]) == 0) {
            *kind = i + 1;
            return QMK_OK;
        }
    }
    return QMK_E_ENCODING;
}

// Reports what the message says, not cipherKind_, so it also works before any cipher is opened.
uint32_t UAEnvelopedData::GetCipherKind(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    return StoredCipherKind(kind);
}

uint32_t UAEnvelopedData::IsNationalCipher(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    int32_t kind = 0;
    uint32_t rc = StoredCipherKind(&kind);
    // The private cipher, kind 3, lies above this bound and gives 0 here. It gives 0 in
    // IsInternationalCipher too, so a 0 from one method must not be read as a 1 from the other. On
    // failure *out is not written.
    if (rc == QMK_OK) *out = kind <= QMK_ENVELOPE_GOST28147_MODE2 ? 1 : 0;
    return rc;
}

uint32_t UAEnvelopedData::IsInternationalCipher(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    int32_t kind = 0;
    uint32_t rc = StoredCipherKind(&kind);
    if (rc == QMK_OK) *out = kind >= QMK_ENVELOPE_TDES_CBC ? 1 : 0;
    return rc;
}

uint32_t UAEnvelopedData::SetAlwaysEphemeral(int32_t flag) {
    // A non-zero flag makes AddKeyAgreeRecipient take the ephemeral path even when the recipient's
    // curve equals the originator's. Recipients already added are not changed.
    alwaysEphemeral_ = flag;
    return QMK_OK;
}

uint32_t UAEnvelopedData::Encode64(ByteBuffer* out, uint64_t* total) {
    return EncodeStreamed(*Value(), out, total);
}

uint32_t UAEnvelopedData::Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                                   uint64_t* needed) {
    return DecodeMessage64(*Value(), ContentElement(), in, used, used64, needed);
}

uint32_t UAEnvelopedData::DecodeToContent(const ByteBuffer* in, uint64_t* contentLength,
                                          uint32_t* used, uint64_t* used64, uint64_t* needed) {
    // The namespace is spelled out because the unqualified name would find this member function
    // and hide the free function that does the work.
    return national::DecodeToContent(*Value(), ContentElement(), in, contentLength, used, used64,
                                     needed);
}

// ---- International content ciphers and RSA key transport ----

namespace {

// Units of the originator's issuer name text with its terminating zero.
constexpr uint32_t kIssuerTextUnits = 1026;

// Wide text equal up to and including the terminating zero.
bool SameText(const qmk_wchar_t* a, const qmk_wchar_t* b) {
    // Units are compared before the test for zero, so the loop stops at the first difference and
    // does not run past the end of the shorter text. For "AB" and "ABC" the third units are 0 and
    // C, and the answer is false. Both texts must be zero-terminated.
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == 0) return true;
    }
}

// The international provider when it offers its content ciphers: 11
// without one, 9 when the capability is refused.
uint32_t CipherProvider(IIntlCSP** out) {
    *out = frame::IntlProvider();
    // *out is set before the capability is asked about, so it can be non-null although the call
    // fails. Callers must go by the return code and not by the pointer.
    if (*out == nullptr) return QMK_E_ABSENT;
    const uint64_t code = QMK_INTLCSP_CAP_CIPHER;
    return (*out)->QueryCapability(&code, nullptr, nullptr) == QMK_OK ? QMK_OK : QMK_E_NOTSUPPORTED;
}

// A recipient's identifier as a recipient info reports it, and whether it
// names the caller's recipient: kind 1 by issuer text (up to and including
// the terminating zero) and serial, kind 2 by key identifier.
struct RecipientId {
    // Kind 0 matches neither case in Names, so a record that was not filled names nobody.
    int32_t kind = 0;
    qmk_wchar_t text[frame::kTextBufferUnits + 2] = {};
    // Passed by address together with `text`, and so starts as the capacity of that buffer in
    // units. A record is made anew for each recipient, which gives every read the full capacity
    // again.
    uint32_t size = frame::kTextBufferUnits + 2;
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    uint8_t keyId[QMK_KEY_ID_BYTES] = {};

    bool Names(const qmk_wchar_t* issuerText, const uint8_t* theSerial,
               const uint8_t* theKeyId) const {
        // The message decides which identifier is compared. If it uses issuer and serial but the
        // caller gave only a key identifier, or the other way round, the answer is false and no
        // null pointer is read.
        if (kind == QMK_CMS_ID_ISSUER_AND_SERIAL) {
            if (issuerText == nullptr || theSerial == nullptr) return false;
            return SameText(text, issuerText) && std::memcmp(serial, theSerial, sizeof serial) == 0;
        }
        return kind == QMK_CMS_ID_KEY_ID && theKeyId != nullptr &&
               std::memcmp(keyId, theKeyId, sizeof keyId) == 0;
    }
};

// Covers Triple-DES and the three AES kinds, 4 to 7. The value 0, which cipherKind_ takes when no
// content key is held, falls outside, as do the GOST kinds.
bool IsInternationalKind(int32_t kind) {
    return kind >= QMK_ENVELOPE_TDES_CBC && kind <= QMK_ENVELOPE_AES256_CBC;
}

// Key length of an international kind.
uint32_t KeyBytes(int32_t kind) {
    // The result is in bytes: kind 5 gives 16, kind 6 gives 16 + 8 = 24 and kind 7 gives 16 + 16 =
    // 32. The formula is meaningful only for kinds that IsInternationalKind accepts, since a lower
    // kind would wrap in the unsigned arithmetic.
    return kind == QMK_ENVELOPE_TDES_CBC ? 24u : 16u + 8u * static_cast<uint32_t>(kind - 5);
}

const char* KindOid(int32_t kind) {
    // The default case answers AES-256 for everything not listed, so the caller must have checked
    // the kind already, as InitEncryptInternational does.
    switch (kind) {
        case QMK_ENVELOPE_TDES_CBC:
            return kOidDesEde3Cbc;
        case QMK_ENVELOPE_AES128_CBC:
            return kOidAes128Cbc;
        case QMK_ENVELOPE_AES192_CBC:
            return kOidAes192Cbc;
        default:
            return kOidAes256Cbc;
    }
}

}  // namespace

// The open state is closed before the keys are wiped, because CloseState chooses the provider's
// closing call from cipherKind_ and the wipe methods reset that field to 0.
UAEnvelopedData::~UAEnvelopedData() {
    CloseOpenState();
    WipeInternationalKeys();
    WipeNationalKeys();
    SecureWipe(originatorKey_, sizeof originatorKey_);
    SecureWipe(originatorSBox_, sizeof originatorSBox_);
}

// Clears key, S-box and IV of the national cipher together. cipherKind_ is reset only if it names
// a national kind, so the record of a Triple-DES or AES key survives this call.
void UAEnvelopedData::WipeNationalKeys() {
    SecureWipe(contentKey_, sizeof contentKey_);
    SecureWipe(contentSBox_, sizeof contentSBox_);
    SecureWipe(contentIV_, sizeof contentIV_);
    // No GOST 28147 key is left for the recipients to wrap.
    if (HoldsNationalKey()) cipherKind_ = 0;
}

// An existing guard is kept, including one bound to a key object by SetOriginator or GuardOn. Only
// when there is none is a guard without a key object made.
uint32_t UAEnvelopedData::EnsureGuard() {
    if (guard_) return QMK_OK;
    guard_.reset(new (std::nothrow) UACSPCtxGuard(frame::NationalProvider(), nullptr, true, true));
    return guard_ ? QMK_OK : QMK_E_OUTOFMEMORY;
}

// The counterpart of WipeNationalKeys. Once cipherKind_ is 0, AddKeyTransRecipient refuses to run
// and so cannot wrap a key of zeros.
void UAEnvelopedData::WipeInternationalKeys() {
    SecureWipe(tdesKey_, sizeof tdesKey_);
    SecureWipe(tdesIV_, sizeof tdesIV_);
    SecureWipe(aesKey_, sizeof aesKey_);
    SecureWipe(aesIV_, sizeof aesIV_);
    // No Triple-DES or AES key is left for the recipients to wrap.
    if (IsInternationalKind(cipherKind_)) cipherKind_ = 0;
}

// Picks the closing call by cipher kind and direction. cipherKind_ and the content key are left in
// place on purpose: recipients can still be added after EncryptFinal, and RegenerateSessionKey
// reads both after closing.
uint32_t UAEnvelopedData::CloseState() {
    const bool encrypt = direction_ == Direction::kEncrypt;
    uint32_t rc = QMK_OK;
    if (IsInternationalKind(cipherKind_)) {
        IIntlCSP* provider = nullptr;
        rc = CipherProvider(&provider);
        // Without a usable provider the method returns here with the direction still set, so a
        // later Final may try again. CloseOpenState covers this case by resetting the direction
        // itself.
        if (rc != QMK_OK) return rc;
        const bool tdes = cipherKind_ == QMK_ENVELOPE_TDES_CBC;
        if (encrypt)
            rc = tdes ? provider->CloseEncryptTDES(&tdesCipher_)
                      : provider->CloseEncryptAES(&aesCipher_);
        else
            rc = tdes ? provider->CloseDecryptTDES(&tdesCipher_)
                      : provider->CloseDecryptAES(&aesCipher_);
    } else if (cipherKind_ == QMK_ENVELOPE_GOST28147_MODE2) {
        IUACSP* provider = frame::NationalProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        rc = encrypt ? provider->CloseEncrypt2(&nationalCipher_)
                     : provider->CloseDecrypt2(&nationalCipher_);
    } else if (guard_) {
        rc = encrypt ? guard_->Call(UACSPOps::kCloseEncrypt, &nationalCipher_)
                     : guard_->Call(UACSPOps::kCloseDecrypt, &nationalCipher_);
    }
    // The state is dropped even if the provider's closing call failed. A handle is thus not passed
    // to a second close, and the next Final is refused because no direction is set.
    direction_ = Direction::kNone;
    tdesCipher_ = 0;
    aesCipher_ = 0;
    nationalCipher_ = 0;
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

// For paths that are about to replace or drop the state: the result is ignored, and the direction
// is forced to none even where CloseState returned early. It does nothing when no cipher is open.
void UAEnvelopedData::CloseOpenState() {
    if (direction_ != Direction::kNone) CloseState();
    direction_ = Direction::kNone;
}

// Shared by the three GOST kinds; the callers check `kind`. It generates the key, opens the
// cipher, and then writes the matching algorithm into the message. A failure at any later step
// undoes the opening, so a running cipher and the stored algorithm are not left disagreeing on
// success.
uint32_t UAEnvelopedData::OpenNationalEncrypt(int32_t kind, const uint8_t* sbox, uint8_t* keyOut) {
    if (sbox == nullptr) return QMK_E_INVALIDARG;
    if (uint32_t rc = EnsureGuard(); rc != QMK_OK) return rc;
    // Closing must come before wiping: the wipe resets a national cipherKind_ to 0, and the
    // closing call is chosen by that field.
    CloseOpenState();
    WipeNationalKeys();
    uint8_t iv[8] = {};
    uint32_t rc = kind == QMK_ENVELOPE_GOST28147_MODE2
                      ? guard_->Call(UACSPOps::kGenerateKeyAndInitEncrypt2, sbox, contentKey_, iv,
                                     1, &nationalCipher_)
                      : guard_->Call(UACSPOps::kGenerateKeyAndInitEncrypt, sbox, contentKey_, iv, 1,
                                     &nationalCipher_);
    if (rc != QMK_OK) {
        // The provider may have written part of a key before it failed, so the buffers are cleared
        // again.
        WipeNationalKeys();
        return QMK_E_PROVIDER;
    }
    // Kind and direction are recorded before the parameters are built, because the failure branch
    // below calls CloseOpenState, which needs both to close the cipher just opened.
    cipherKind_ = kind;
    direction_ = Direction::kEncrypt;
    Ref<IQmkInterface> params;
    // The parameters of the private cipher hold the IV alone, while the other two kinds store IV
    // and S-box. A recipient of a private cipher message must therefore get the S-box by another
    // way, which is why InitDecrypt takes one from its caller.
    if (kind == QMK_ENVELOPE_PRIVATE_CIPHER) {
        Ref<UAGOST28147DEParams> made;
        rc = structures::MakeObject(&made);
        if (rc == QMK_OK) rc = made->SetIV(iv);
        if (rc == QMK_OK) rc = params.Query(static_cast<IUAGOST28147DEParams*>(made.Get()), 1);
    } else {
        Ref<UAGOST28147Parameters> made;
        rc = structures::MakeObject(&made);
        if (rc == QMK_OK) rc = made->Set(iv, sbox);
        if (rc == QMK_OK) rc = params.Query(static_cast<IUAGOST28147Parameters*>(made.Get()), 1);
    }
    const char* oid = kind == QMK_ENVELOPE_GOST28147         ? kOidGost28147Content
                      : kind == QMK_ENVELOPE_GOST28147_MODE2 ? kOidGost28147Pbes2
                                                             : kOidPrivateContentCipher;
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = MakeAlgorithmWith(oid, params.Get(), &algorithm);
    if (rc == QMK_OK) rc = SetContentEncryptionAlgorithm(algorithm.Get());
    if (rc != QMK_OK) {
        CloseOpenState();
        WipeNationalKeys();
        cipherKind_ = 0;
        return rc;
    }
    // The caller's copy is optional and is made last, so a failed call does not hand out a key.
    if (keyOut != nullptr) std::memcpy(keyOut, contentKey_, sizeof contentKey_);
    return QMK_OK;
}

uint32_t UAEnvelopedData::InitEncryptGOST(int32_t kind, const uint8_t* sbox, uint8_t* keyOut) {
    // The private cipher has its own entry point and is refused here, as are the Triple-DES and
    // AES kinds.
    if (kind != QMK_ENVELOPE_GOST28147 && kind != QMK_ENVELOPE_GOST28147_MODE2)
        return QMK_E_INVALIDARG;
    return OpenNationalEncrypt(kind, sbox, keyOut);
}

uint32_t UAEnvelopedData::InitEncryptPrivateCipher(const uint8_t* sbox, uint8_t* keyOut) {
    return OpenNationalEncrypt(QMK_ENVELOPE_PRIVATE_CIPHER, sbox, keyOut);
}

// `sbox` works in both directions. For kinds 1 and 2 it is overwritten with the S-box stored in
// the message; for kind 3 the message has none, and the caller's value is used. The buffer must be
// writable in either case.
uint32_t UAEnvelopedData::InitDecrypt(int32_t* kindOut, const uint8_t* key, uint8_t* sbox) {
    if (kindOut == nullptr || key == nullptr || sbox == nullptr) return QMK_E_INVALIDARG;
    int32_t kind = 0;
    uint32_t rc = StoredCipherKind(&kind);
    if (rc != QMK_OK) return rc;
    // Triple-DES and AES messages are not opened here; their keys come through OpenKeyTransport.
    if (kind > QMK_ENVELOPE_PRIVATE_CIPHER) return QMK_E_ENCODING;
    Ref<IX509Algorithm> algorithm;
    if ((rc = GetContentEncryptionAlgorithm(algorithm.Out())) != QMK_OK) return rc;
    uint8_t iv[8] = {};
    if (kind == QMK_ENVELOPE_PRIVATE_CIPHER) {
        Ref<IUAGOST28147DEParams> params;
        rc = algorithm->GetParametersAs(asn1::FactoryOf<UAGOST28147DEParams>(), 0,
                                        QMK_IID_IUAGOST28147DEParams, params.Out());
        if (rc == QMK_OK) rc = params->GetIV(iv);
    } else {
        Ref<IUAGOST28147Parameters> params;
        rc = algorithm->GetParametersAs(asn1::FactoryOf<UAGOST28147Parameters>(), 0,
                                        QMK_IID_IUAGOST28147Parameters, params.Out());
        if (rc == QMK_OK) rc = params->Get(iv, sbox);
    }
    if (rc != QMK_OK) return rc;
    // The previous cipher is closed only after the algorithm and its parameters were read, so a
    // message with unreadable parameters does not disturb a running operation.
    CloseOpenState();
    // Kind 2 is opened on the provider directly and the other kinds through the guard. Update and
    // CloseState branch in the same way, and the three places have to stay in step because they
    // share nationalCipher_.
    if (kind == QMK_ENVELOPE_GOST28147_MODE2) {
        IUACSP* provider = frame::NationalProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        if (provider->InitDecrypt2(sbox, key, iv, &nationalCipher_) != QMK_OK)
            return QMK_E_PROVIDER;
        cipherKind_ = QMK_ENVELOPE_GOST28147_MODE2;
    } else {
        if ((rc = EnsureGuard()) != QMK_OK) return rc;
        if (guard_->Call(UACSPOps::kInitDecrypt, sbox, key, iv, &nationalCipher_) != QMK_OK)
            return QMK_E_PROVIDER;
        // Kind 3 deciphers with the operations of kind 1.
        cipherKind_ = QMK_ENVELOPE_GOST28147;
    }
    direction_ = Direction::kDecrypt;
    // Key, S-box and IV are kept for RegenerateSessionKey, and the key also for wrapping to
    // further recipients. *kindOut gets the kind from the message, so it can be 3 while
    // cipherKind_ is 1.
    std::memcpy(contentKey_, key, sizeof contentKey_);
    std::memcpy(contentSBox_, sbox, sizeof contentSBox_);
    std::memcpy(contentIV_, iv, sizeof contentIV_);
    *kindOut = kind;
    return QMK_OK;
}

// The provider is checked before the kind, so without a provider even an invalid kind reports the
// provider's absence. The rest follows OpenNationalEncrypt, with the IV as the only cipher
// parameter stored in the message.
uint32_t UAEnvelopedData::InitEncryptInternational(int32_t kind, uint8_t* keyOut) {
    IIntlCSP* provider = nullptr;
    if (uint32_t rc = CipherProvider(&provider); rc != QMK_OK) return rc;
    if (!IsInternationalKind(kind)) return QMK_E_INVALIDARG;
    CloseOpenState();
    WipeInternationalKeys();
    const bool tdes = kind == QMK_ENVELOPE_TDES_CBC;
    const uint32_t keyBytes = KeyBytes(kind);
    // The AES call takes the key length in bits: for AES-192, KeyBytes gives 24 and 24 * 8 = 192
    // is passed. The Triple-DES call takes no length.
    uint32_t rc = tdes ? provider->GenerateKeyAndInitEncryptTDES(tdesKey_, tdesIV_, 1, &tdesCipher_)
                       : provider->GenerateKeyAndInitEncryptAES(aesKey_, keyBytes * 8, aesIV_, 1,
                                                                &aesCipher_);
    if (rc != QMK_OK) {
        WipeInternationalKeys();
        return QMK_E_PROVIDER;
    }
    // Set ahead of the steps that may fail, so that the cleanup below can close the right cipher
    // in the right direction.
    cipherKind_ = kind;
    direction_ = Direction::kEncrypt;
    Ref<IQmkInterface> params;
    if (tdes) {
        Ref<UATDESCBCParams> made;
        rc = structures::MakeObject(&made);
        if (rc == QMK_OK) rc = made->SetIV(tdesIV_);
        if (rc == QMK_OK) rc = params.Query(static_cast<IUATDESCBCParams*>(made.Get()), 1);
    } else {
        Ref<UAAESCBCParams> made;
        rc = structures::MakeObject(&made);
        if (rc == QMK_OK) rc = made->SetIV(aesIV_);
        if (rc == QMK_OK) rc = params.Query(static_cast<IUAAESCBCParams*>(made.Get()), 1);
    }
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = MakeAlgorithmWith(KindOid(kind), params.Get(), &algorithm);
    if (rc == QMK_OK) rc = SetContentEncryptionAlgorithm(algorithm.Get());
    if (rc != QMK_OK) {
        // The closing call comes first here too, since WipeInternationalKeys clears the kind that
        // selects it.
        CloseOpenState();
        WipeInternationalKeys();
        cipherKind_ = 0;
        return rc;
    }
    // Copies as many bytes as the kind uses, so the caller's buffer must hold 24 for Triple-DES
    // and 16, 24 or 32 for AES.
    if (keyOut != nullptr) std::memcpy(keyOut, tdes ? tdesKey_ : aesKey_, keyBytes);
    return QMK_OK;
}

// Ciphers the caller's buffer in place: the provider gets one pointer and one length, and the
// result has the same length. An empty buffer is passed on with length 0.
uint32_t UAEnvelopedData::Update(Direction direction, ByteBuffer* data) {
    if (data == nullptr || (data->data == nullptr && data->length != 0)) return QMK_E_INVALIDARG;
    // Refuses data when no cipher is open, and also when one is open in the other direction, so an
    // encrypt call cannot reach a decrypt handle.
    if (direction_ != direction) return QMK_E_INVALIDARG;
    const bool encrypt = direction == Direction::kEncrypt;
    uint32_t rc;
    if (IsInternationalKind(cipherKind_)) {
        IIntlCSP* provider = nullptr;
        if ((rc = CipherProvider(&provider)) != QMK_OK) return rc;
        const bool tdes = cipherKind_ == QMK_ENVELOPE_TDES_CBC;
        if (encrypt)
            rc = tdes ? provider->EncryptUpdateTDES(data->data, data->length, &tdesCipher_)
                      : provider->EncryptUpdateAES(data->data, data->length, &aesCipher_);
        else
            rc = tdes ? provider->DecryptUpdateTDES(data->data, data->length, &tdesCipher_)
                      : provider->DecryptUpdateAES(data->data, data->length, &aesCipher_);
    } else if (cipherKind_ == QMK_ENVELOPE_GOST28147_MODE2) {
        IUACSP* provider = frame::NationalProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        rc = encrypt ? provider->EncryptUpdate2(data->data, data->length, &nationalCipher_)
                     : provider->DecryptUpdate2(data->data, data->length, &nationalCipher_);
    } else {
        if (!guard_) return QMK_E_PROVIDER;
        rc = encrypt ? guard_->Call(UACSPOps::kEncryptUpdate, data->data, data->length,
                                    &nationalCipher_)
                     : guard_->Call(UACSPOps::kDecryptUpdate, data->data, data->length,
                                    &nationalCipher_);
    }
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t UAEnvelopedData::Final(Direction direction) {
    // A Final without an opening, or a second one after a completed Final, ends here because
    // CloseState has set the direction to none.
    if (direction_ != direction) return QMK_E_INVALIDARG;
    return CloseState();
}

uint32_t UAEnvelopedData::EncryptUpdate(ByteBuffer* data) {
    return Update(Direction::kEncrypt, data);
}

uint32_t UAEnvelopedData::EncryptFinal() {
    return Final(Direction::kEncrypt);
}

uint32_t UAEnvelopedData::DecryptUpdate(ByteBuffer* data) {
    return Update(Direction::kDecrypt, data);
}

uint32_t UAEnvelopedData::DecryptFinal() {
    return Final(Direction::kDecrypt);
}

// Goes from deciphering to enciphering with the same kind. It works only while a decrypt cipher is
// open, since DecryptFinal fails otherwise, and this also ensures that the key, IV and S-box
// fields were filled by an opening. The stored content algorithm is not rewritten here.
uint32_t UAEnvelopedData::RegenerateSessionKey() {
    if (uint32_t rc = DecryptFinal(); rc != QMK_OK) return rc;
    uint32_t rc;
    if (IsInternationalKind(cipherKind_)) {
        IIntlCSP* provider = nullptr;
        if ((rc = CipherProvider(&provider)) != QMK_OK) return rc;
        // The generating calls are the same as in the encrypt openings, except that the flag after
        // the IV is 0 where those pass 1. The key and IV fields still hold the values of the
        // message just deciphered.
        rc = cipherKind_ == QMK_ENVELOPE_TDES_CBC
                 ? provider->GenerateKeyAndInitEncryptTDES(tdesKey_, tdesIV_, 0, &tdesCipher_)
                 : provider->GenerateKeyAndInitEncryptAES(aesKey_, KeyBytes(cipherKind_) * 8,
                                                          aesIV_, 0, &aesCipher_);
    } else {
        if (!guard_) return QMK_E_PROVIDER;
        rc = cipherKind_ == QMK_ENVELOPE_GOST28147_MODE2
                 ? guard_->Call(UACSPOps::kGenerateKeyAndInitEncrypt2, contentSBox_, contentKey_,
                                contentIV_, 0, &nationalCipher_)
                 : guard_->Call(UACSPOps::kGenerateKeyAndInitEncrypt, contentSBox_, contentKey_,
                                contentIV_, 0, &nationalCipher_);
    }
    // Both key sets are wiped whichever cipher failed, and cipherKind_ becomes 0 with them.
    // Recipients cannot be added until a new opening succeeds.
    if (rc != QMK_OK) {
        WipeInternationalKeys();
        WipeNationalKeys();
        return QMK_E_PROVIDER;
    }
    direction_ = Direction::kEncrypt;
    return QMK_OK;
}

// Wraps the current Triple-DES or AES key for one RSA recipient. An encrypt opening, or an opened
// message whose key is still held, must come first.
uint32_t UAEnvelopedData::AddKeyTransRecipient(int32_t ridKind, const void* issuer,
                                               const uint8_t* serial, const uint8_t* keyId,
                                               const uint8_t* rsaPublicKey,
                                               const RSACallRecord* rsa) {
    if (rsaPublicKey == nullptr || rsa == nullptr) return QMK_E_INVALIDARG;
    // Only an international content key travels by RSA.
    if (!IsInternationalKind(cipherKind_)) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    // The public key record is checked against the issuer and serial before anything is built, and
    // a refusal is reported as an argument error.
    if (provider->CheckRSAPublicKey(rsa, issuer, serial) != QMK_OK) return QMK_E_INVALIDARG;
    Ref<UAKeyTransRecipInfo> info;
    uint32_t rc = structures::MakeObject(&info);
    // The recipient info is completed outside the message and added at the very end, so a failure
    // in naming or wrapping leaves the recipient list unchanged.
    if (rc == QMK_OK) rc = info->SetRecipientID(ridKind, issuer, serial, keyId);
    const bool tdes = cipherKind_ == QMK_ENVELOPE_TDES_CBC;
    if (rc == QMK_OK)
        rc = info->EncryptKey(tdes ? tdesKey_ : aesKey_, KeyBytes(cipherKind_), rsaPublicKey, rsa);
    return rc != QMK_OK ? rc
                        : AddKeyTransRecipientInfo(static_cast<IUAKeyTransRecipInfo*>(info.Get()));
}

// Takes the first key transport recipient that matches the caller's identifier, unwraps the
// content key with the RSA key and starts deciphering. Recipients of other types are skipped, but
// an error while reading one ends the search.
uint32_t UAEnvelopedData::OpenKeyTransport(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                           const uint8_t* keyId, const uint8_t* rsaPrivateKey,
                                           const RSACallRecord* rsa) {
    if (rsaPrivateKey == nullptr || rsa == nullptr) return QMK_E_INVALIDARG;
    IIntlCSP* provider = nullptr;
    if (uint32_t rc = CipherProvider(&provider); rc != QMK_OK) return rc;
    int32_t count = 0;
    uint32_t rc = GetRecipientInfoCount(&count);
    if (rc != QMK_OK) return rc;
    Ref<IUAKeyTransRecipInfo> found;
    for (int32_t i = 0; i < count && !found; ++i) {
        int32_t type = 0;
        if ((rc = GetRecipientInfoType(i, &type)) != QMK_OK) return rc;
        if (type != QMK_CMS_RECIPIENT_KEY_TRANS) continue;
        Ref<IUAKeyTransRecipInfo> info;
        if ((rc = GetNationalKeyTrans(i, info.Out())) != QMK_OK) return rc;
        RecipientId id;
        if ((rc = info->GetRecipientID(&id.kind, id.text, &id.size, id.serial, id.keyId)) != QMK_OK)
            return rc;
        if (id.Names(issuerText, serial, keyId)) found = std::move(info);
    }
    // No recipient info names the caller. Nothing has been closed or wiped yet, so an operation
    // already running goes on.
    if (!found) return QMK_E_INVALIDARG;
    int32_t kind = 0;
    if ((rc = StoredCipherKind(&kind)) != QMK_OK) return rc;
    if (!IsInternationalKind(kind)) return QMK_E_ENCODING;
    const uint32_t keyBytes = KeyBytes(kind);
    CloseOpenState();
    WipeInternationalKeys();
    // The key is unwrapped straight into the member field, where OpenInternationalDecrypt expects
    // it. The required length follows from the message's cipher, for example 32 bytes for AES-256.
    uint8_t* key = kind == QMK_ENVELOPE_TDES_CBC ? tdesKey_ : aesKey_;
    rc = found->DecryptKey(rsaPrivateKey, rsa, key, static_cast<int32_t>(keyBytes));
    if (rc == QMK_OK) rc = OpenInternationalDecrypt(kind, keyBytes);
    // Covers a failed unwrap as well as a failed opening, so a partly written key does not stay in
    // the object.
    if (rc != QMK_OK) WipeInternationalKeys();
    return rc;
}

// Expects the content key in tdesKey_ or aesKey_ already and any earlier cipher closed. It fetches
// the IV from the message itself.
uint32_t UAEnvelopedData::OpenInternationalDecrypt(int32_t kind, uint32_t keyLength) {
    IIntlCSP* provider = nullptr;
    if (uint32_t rc = CipherProvider(&provider); rc != QMK_OK) return rc;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetContentEncryptionAlgorithm(algorithm.Out());
    if (rc != QMK_OK) return rc;
    const bool tdes = kind == QMK_ENVELOPE_TDES_CBC;
    if (tdes) {
        Ref<IUATDESCBCParams> params;
        rc = algorithm->GetParametersAs(asn1::FactoryOf<UATDESCBCParams>(), 0,
                                        QMK_IID_IUATDESCBCParams, params.Out());
        if (rc == QMK_OK) rc = params->GetIV(tdesIV_);
        if (rc == QMK_OK && provider->InitDecryptTDES(tdesKey_, tdesIV_, &tdesCipher_) != QMK_OK)
            rc = QMK_E_PROVIDER;
    } else {
        Ref<IUAAESCBCParams> params;
        rc = algorithm->GetParametersAs(asn1::FactoryOf<UAAESCBCParams>(), 0,
                                        QMK_IID_IUAAESCBCParams, params.Out());
        if (rc == QMK_OK) rc = params->GetIV(aesIV_);
        if (rc == QMK_OK &&
            provider->InitDecryptAES(aesKey_, keyLength * 8, aesIV_, &aesCipher_) != QMK_OK)
            rc = QMK_E_PROVIDER;
    }
    if (rc != QMK_OK) return rc;
    // Recorded only after the provider has opened the cipher. On every earlier return the
    // direction stays as the caller left it, and Update refuses data.
    cipherKind_ = kind;
    direction_ = Direction::kDecrypt;
    return QMK_OK;
}

// ---- Key agreement: the originator, recipients and openings ----

namespace {

// Curve, point and S-box of one key holder, the S-box wiped at the end.
struct CurveRecords {
    // The records start zeroed because SameCurve compares them as raw bytes: a member that
    // GetCurve leaves alone would otherwise hold a random value and make equal curves look
    // different.
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};
    ~CurveRecords() { SecureWipe(sbox, sizeof sbox); }

    uint32_t ReadFrom(IUADSTU4145Params* params) { return params->GetCurve(&curve, &point, sbox); }
    // Curve and base point must both agree. The S-box is not compared, so two key holders with
    // different S-boxes can still count as being on the same curve.
    bool SameCurve(const DSTUCurveRecord& otherCurve, const DSTUPointRecord& otherPoint) const {
        return std::memcmp(&curve, &otherCurve, sizeof curve) == 0 &&
               std::memcmp(&point, &otherPoint, sizeof point) == 0;
    }
};

// A secret of `n` bytes on the stack, wiped at the end.
template <size_t n>
struct Secret {
    uint8_t bytes[n] = {};
    ~Secret() { SecureWipe(bytes, n); }
};

// The national provider's check of key-agreement parameters: 2 when it
// refuses them, 11 without a provider.
uint32_t CheckAgreement(const CurveRecords& records) {
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    return provider->CheckAgreementParams(&records.curve, &records.point) == QMK_OK
               ? QMK_OK
               : QMK_E_INVALIDARG;
}

// The identifier text of the key-encryption algorithm of `info`.
uint32_t KeyEncryptionOid(UAKeyAgreeRecipInfo* info, char (&oid)[kIdentifierTextSize]) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = info->GetKeyEncryptionAlgorithm(algorithm.Out());
    return rc != QMK_OK ? rc : ReadAlgorithmOID(algorithm.Get(), oid);
}

}  // namespace

// True for kinds 1 to 3. The key agreement methods test it first, because without such a key
// contentKey_ holds nothing to wrap.
bool UAEnvelopedData::HoldsNationalKey() const {
    return cipherKind_ >= QMK_ENVELOPE_GOST28147 && cipherKind_ <= QMK_ENVELOPE_PRIVATE_CIPHER;
}

// Replaces the current guard by one bound to `keyObject`. The opening methods call it just before
// unwrapping, then pass the guard's context on to the recipient info.
uint32_t UAEnvelopedData::GuardOn(IQmkInterface* keyObject) {
    guard_.reset(new (std::nothrow)
                     UACSPCtxGuard(frame::NationalProvider(), keyObject, true, false));
    return guard_ ? QMK_OK : QMK_E_OUTOFMEMORY;
}

// Sets the identity, key and curve used for later key agreement recipients. `key` may be null only
// when keyBits is 0. When given, it must be as long as originatorKey_, because the whole field is
// copied whatever keyBits says; `serial` is likewise copied at full size.
uint32_t UAEnvelopedData::SetOriginator(const uint8_t* key, int32_t keyBits, int32_t issuerKind,
                                        const void* issuer, const uint8_t* serial,
                                        IUADSTU4145Params* keyParams) {
    if (keyParams == nullptr || issuer == nullptr || serial == nullptr ||
        (keyBits != 0 && key == nullptr))
        return QMK_E_INVALIDARG;
    if (issuerKind != QMK_RID_ISSUER_TEXT && issuerKind != QMK_RID_ISSUER_NAME)
        return QMK_E_INVALIDARG;
    // Everything is read and checked before the object changes.
    std::u16string text;
    Ref<IQmkInterface> name;
    if (issuerKind == QMK_RID_ISSUER_TEXT) {
        const auto* units = static_cast<const qmk_wchar_t*>(issuer);
        // The scan is bounded so that a text without a terminator is not read endlessly. 1025
        // units followed by a zero are accepted; 1026 units without a zero are refused.
        size_t length = 0;
        while (length < kIssuerTextUnits && units[length] != 0) ++length;
        if (length == kIssuerTextUnits) return QMK_E_INVALIDARG;
        // Assigning the text can throw when memory runs out. The exception is turned into a return
        // code here, as callers of this interface expect codes.
        try {
            text.assign(units, length);
        } catch (const std::bad_alloc&) {
            return QMK_E_OUTOFMEMORY;
        }
    } else if (uint32_t rc = name.Query(static_cast<IQmkInterface*>(const_cast<void*>(issuer)),
                                        QMK_IID_IQmkInterface);
               rc != QMK_OK) {
        return rc;
    }
    // The guard is built in a local variable, so the object keeps its old one if reading or
    // checking the parameters fails below.
    std::unique_ptr<UACSPCtxGuard> guard(
        new (std::nothrow) UACSPCtxGuard(frame::NationalProvider(), keyParams, true, false));
    if (!guard) return QMK_E_OUTOFMEMORY;
    CurveRecords records;
    if (uint32_t rc = records.ReadFrom(keyParams); rc != QMK_OK) return rc;
    if (uint32_t rc = CheckAgreement(records); rc != QMK_OK) return rc;

    // From here on nothing can fail: the remaining steps are moves, a swap, and copies of fixed
    // size. The originator is thus replaced completely or not at all.
    guard_ = std::move(guard);
    originatorCurve_ = records.curve;
    originatorPoint_ = records.point;
    std::memcpy(originatorSBox_, records.sbox, sizeof originatorSBox_);
    originatorIssuerText_.swap(text);
    // If the issuer came as text, `name` is empty and this clears an earlier name.
    // SetOriginatorIdentity relies on that, since it takes the name whenever one is held.
    originatorIssuerName_ = std::move(name);
    std::memcpy(originatorSerial_, serial, sizeof originatorSerial_);
    // The old key is wiped even when no new one is given, so a call with a null key leaves zeros
    // and not the previous originator's key.
    SecureWipe(originatorKey_, sizeof originatorKey_);
    if (key != nullptr) std::memcpy(originatorKey_, key, sizeof originatorKey_);
    originatorKeyBits_ = keyBits;
    // The shared recipient info carries the former originator's identity. Dropping the reference
    // makes the next recipient start a new one, while the info itself stays in the message.
    sharedRecipient_.Reset();
    return QMK_OK;
}

uint32_t UAEnvelopedData::SetOriginatorByText(const uint8_t* key, int32_t keyBits,
                                              const qmk_wchar_t* issuerText, const uint8_t* serial,
                                              IUADSTU4145Params* keyParams) {
    return SetOriginator(key, keyBits, QMK_RID_ISSUER_TEXT, issuerText, serial, keyParams);
}

// Makes an empty recipient info and gives it the guard's provider context before any UKM is
// generated. A missing guard, as when no originator was set and no cipher opened one, gives a
// provider error. *out is written on success only.
uint32_t UAEnvelopedData::NewKeyAgreeInfo(UACSPCtxGuard* guard, bool ukm,
                                          Ref<UAKeyAgreeRecipInfo>* out) {
    Ref<UAKeyAgreeRecipInfo> info;
    uint32_t rc = structures::MakeObject(&info);
    if (rc != QMK_OK) return rc;
    if (guard == nullptr ||
        guard->PassContextTo(static_cast<IUAKeyAgreeRecipInfo*>(info.Get())) == 0)
        return QMK_E_PROVIDER;
    if (ukm && (rc = info->GenerateUKM()) != QMK_OK) return rc;
    *out = std::move(info);
    return QMK_OK;
}

// Names the originator by issuer and serial, with no public key. A reader of the message must
// therefore bring the originator's key, as OpenKeyAgree and OpenKeyAgreePrivate require.
uint32_t UAEnvelopedData::SetOriginatorIdentity(UAKeyAgreeRecipInfo* info) {
    if (originatorIssuerName_)
        return info->SetOriginator(QMK_RID_ISSUER_NAME, originatorIssuerName_.Get(),
                                   originatorSerial_, nullptr, nullptr, 0, nullptr);
    return info->SetOriginator(QMK_RID_ISSUER_TEXT, originatorIssuerText_.c_str(),
                               originatorSerial_, nullptr, nullptr, 0, nullptr);
}

// Calls `visit` for each key agreement recipient info in list order. kVisitNext continues the
// walk; any other result, success or error, ends it and becomes the return value. Reaching the end
// gives an argument error, which callers report as "no such recipient".
template <class Visit>
uint32_t UAEnvelopedData::VisitKeyAgreeInfos(Visit visit) {
    int32_t count = 0;
    uint32_t rc = GetRecipientInfoCount(&count);
    if (rc != QMK_OK) return rc;
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        if ((rc = GetRecipientInfoType(i, &type)) != QMK_OK) return rc;
        if (type != QMK_CMS_RECIPIENT_KEY_AGREE) continue;
        Ref<IUAKeyAgreeRecipInfo> info;
        if ((rc = GetNationalKeyAgree(i, info.Out())) != QMK_OK) return rc;
        if ((rc = visit(info.Get())) != kVisitNext) return rc;
    }
    return QMK_E_INVALIDARG;
}

// Holding a reference does not prove that the info is still in this message's list, so the list is
// searched for the same object by pointer. An error during the walk also counts as not listed.
bool UAEnvelopedData::SharedInfoListed() {
    if (!sharedRecipient_) return false;
    const IUAKeyAgreeRecipInfo* shared = sharedRecipient_.Get();
    return VisitKeyAgreeInfos([shared](IUAKeyAgreeRecipInfo* info) {
               return info == shared ? QMK_OK : kVisitNext;
           }) == QMK_OK;
}

// Chooses between the two ways to agree a key. On the originator's own curve the originator's
// static key is used and recipients share one info; on another curve, or when alwaysEphemeral_ is
// set, the recipient gets an info with a fresh key pair.
uint32_t UAEnvelopedData::AddKeyAgreeRecipient(int32_t ridKind, const void* issuer,
                                               const uint8_t* serial, const uint8_t* keyId,
                                               const uint8_t* recipientKey, int32_t reserved,
                                               IUADSTU4145Params* recipientParams,
                                               int32_t standardFlag) {
    if (recipientKey == nullptr || recipientParams == nullptr) return QMK_E_INVALIDARG;
    // Only a GOST 28147 content key travels by key agreement.
    if (!HoldsNationalKey()) return QMK_E_INVALIDARG;
    CurveRecords records;
    if (uint32_t rc = records.ReadFrom(recipientParams); rc != QMK_OK) return rc;
    if (uint32_t rc = CheckAgreement(records); rc != QMK_OK) return rc;
    if (alwaysEphemeral_ == 0 && records.SameCurve(originatorCurve_, originatorPoint_))
        return AddSharedRecipient(ridKind, issuer, serial, keyId, recipientKey, reserved,
                                  recipientParams, standardFlag);
    return AddEphemeralRecipient(ridKind, issuer, serial, keyId, recipientKey, reserved,
                                 recipientParams, standardFlag, records.curve, records.point);
}

uint32_t UAEnvelopedData::AddSharedRecipient(int32_t ridKind, const void* issuer,
                                             const uint8_t* serial, const uint8_t* keyId,
                                             const uint8_t* recipientKey, int32_t reserved,
                                             IUADSTU4145Params* recipientParams,
                                             int32_t standardFlag) {
    // True for the first recipient on this path, and again when the shared info has gone from the
    // list. Only then is a new UKM generated.
    const bool first = !SharedInfoListed();
    // The key is wrapped in a new recipient info; a later recipient's
    // takes the shared one's UKM so that its key can move there.
    Ref<UAKeyAgreeRecipInfo> info;
    uint32_t rc = NewKeyAgreeInfo(guard_.get(), first, &info);
    if (rc == QMK_OK && !first) {
        // A shared info may have no UKM, in which case the new one stays without it too. Otherwise
        // the length is asked for first with a null buffer and checked against the local array
        // before the bytes are read.
        int32_t present = 0;
        rc = sharedRecipient_->HasUKM(&present);
        if (rc == QMK_OK && present != 0) {
            uint8_t ukm[QMK_UKM_MAX_BYTES];
            uint32_t length = 0;
            rc = sharedRecipient_->GetUKM(nullptr, &length);
            if (rc == QMK_OK && length > sizeof ukm) rc = QMK_E_SIZE;
            if (rc == QMK_OK) rc = sharedRecipient_->GetUKM(ukm, &length);
            if (rc == QMK_OK) rc = info->SetUKM(ukm, length);
        }
    }
    // The identity has to be in place before the key is wrapped and the info is listed, and it is
    // the same one the shared info carries.
    if (rc == QMK_OK) rc = SetOriginatorIdentity(info.Get());
    if (rc == QMK_OK)
        rc = info->AddRecipient(contentKey_, originatorKey_, originatorKeyBits_, recipientKey,
                                reserved, recipientParams, standardFlag, ridKind, issuer, serial,
                                keyId);
    if (rc != QMK_OK) return rc;
    if (!first) {
        // The shared recipient info keeps the key-encryption algorithm of
        // its first recipient: a key wrapped under another one stays in a
        // recipient info of its own.
        char sharedOid[kIdentifierTextSize], ownOid[kIdentifierTextSize];
        rc = KeyEncryptionOid(sharedRecipient_.Get(), sharedOid);
        if (rc == QMK_OK) rc = KeyEncryptionOid(info.Get(), ownOid);
        if (rc != QMK_OK) return rc;
        if (std::strcmp(sharedOid, ownOid) == 0) {
            // The temporary info holds exactly one wrapped key, at index 0. Only that key is moved
            // over, and the rest of the info is discarded.
            Ref<IQmkInterface> wrapped;
            rc = info->GetRecipientEncryptedKey(0, wrapped.Out());
            return rc != QMK_OK ? rc : sharedRecipient_->AddRecipientEncryptedKey(wrapped.Get());
        }
    }
    rc = AddKeyAgreeRecipientInfo(static_cast<IUAKeyAgreeRecipInfo*>(info.Get()));
    // Remembered only once the message has accepted it. An info added because its algorithm
    // differs is not remembered, so later recipients are still compared with the first one.
    if (rc == QMK_OK && first) sharedRecipient_ = std::move(info);
    return rc;
}

uint32_t UAEnvelopedData::AddEphemeralRecipient(int32_t ridKind, const void* issuer,
                                                const uint8_t* serial, const uint8_t* keyId,
                                                const uint8_t* recipientKey, int32_t reserved,
                                                IUADSTU4145Params* recipientParams,
                                                int32_t standardFlag, const DSTUCurveRecord& curve,
                                                const DSTUPointRecord& point) {
    // A guard of its own is used, without a key object, so this path does not depend on the
    // originator's key context and leaves guard_ as it is.
    UACSPCtxGuard guard(frame::NationalProvider(), nullptr, true, true);
    Secret<QMK_DSTU_FIELD_BYTES> ephemeral;
    uint8_t publicKey[QMK_DSTU_FIELD_BYTES] = {};
    if (guard.Call(UACSPOps::kGenerateKeyPair, &curve, &point, ephemeral.bytes, publicKey) !=
        QMK_OK)
        return QMK_E_PROVIDER;
    Ref<UAKeyAgreeRecipInfo> info;
    uint32_t rc = NewKeyAgreeInfo(&guard, true, &info);
    // The ephemeral public key goes into the message as the originator, with a length of curve.m
    // bits. The recipient can then open the info without knowing the sender's certificate.
    if (rc == QMK_OK)
        rc = info->SetOriginator(QMK_RID_ORIGINATOR_KEY, nullptr, nullptr, nullptr, publicKey,
                                 static_cast<uint32_t>(curve.m), recipientParams);
    if (rc == QMK_OK)
        rc = info->AddRecipient(contentKey_, ephemeral.bytes, static_cast<int32_t>(point.L) - 1,
                                recipientKey, reserved, recipientParams, standardFlag, ridKind,
                                issuer, serial, keyId);
    return rc != QMK_OK ? rc
                        : AddKeyAgreeRecipientInfo(static_cast<IUAKeyAgreeRecipInfo*>(info.Get()));
}

// Names the recipient by issuer text and serial, so no key identifier is passed.
uint32_t UAEnvelopedData::AddKeyAgreeRecipientByText(const qmk_wchar_t* issuerText,
                                                     const uint8_t* serial,
                                                     const uint8_t* recipientKey, int32_t reserved,
                                                     IUADSTU4145Params* recipientParams,
                                                     int32_t standardFlag) {
    return AddKeyAgreeRecipient(QMK_RID_ISSUER_TEXT, issuerText, serial, nullptr, recipientKey,
                                reserved, recipientParams, standardFlag);
}

// Wraps the key under the private scheme for one recipient, always in an info of its own.
// OpenKeyAgreePrivate depends on this, as it skips infos that do not hold exactly one key.
uint32_t UAEnvelopedData::AddKeyAgreeRecipientPrivate(const qmk_wchar_t* issuerText,
                                                      const uint8_t* serial,
                                                      const uint8_t* recipientKey, int32_t reserved,
                                                      IUADSTU4145Params* recipientParams) {
    if (recipientKey == nullptr) return QMK_E_INVALIDARG;
    if (!HoldsNationalKey()) return QMK_E_INVALIDARG;
    CurveRecords records;
    if (recipientParams != nullptr) {
        if (uint32_t rc = records.ReadFrom(recipientParams); rc != QMK_OK) return rc;
        if (uint32_t rc = CheckAgreement(records); rc != QMK_OK) return rc;
        // This method has no ephemeral path: the originator's static key is used, so a recipient
        // on another curve is refused.
        if (!records.SameCurve(originatorCurve_, originatorPoint_)) return QMK_E_INVALIDARG;
    } else {
        // Without parameters from the caller the recipient is taken to use the originator's curve,
        // point and S-box, all of which SetOriginator has stored.
        records.curve = originatorCurve_;
        records.point = originatorPoint_;
        std::memcpy(records.sbox, originatorSBox_, sizeof records.sbox);
    }
    Ref<UAKeyAgreeRecipInfo> info;
    uint32_t rc = NewKeyAgreeInfo(guard_.get(), true, &info);
    if (rc == QMK_OK) rc = SetOriginatorIdentity(info.Get());
    Ref<UAECDHParams> params;
    if (rc == QMK_OK) rc = structures::MakeObject(&params);
    if (rc == QMK_OK)
        rc = params->SetParams(&records.curve, &records.point, records.sbox, records.sbox);
    if (rc == QMK_OK)
        rc = info->AddRecipientPrivate(contentKey_, originatorKey_, originatorKeyBits_,
                                       recipientKey, reserved, params.Get(), issuerText, serial);
    return rc != QMK_OK ? rc
                        : AddKeyAgreeRecipientInfo(static_cast<IUAKeyAgreeRecipInfo*>(info.Get()));
}

// Looks through the key agreement infos for the caller's identifier, unwraps that key and opens
// the content cipher with it. `originatorKey` may be null if the message itself carries the
// originator's public key.
uint32_t UAEnvelopedData::OpenKeyAgree(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                       const uint8_t* keyId, const uint8_t* key, int32_t keyBits,
                                       IUADSTU4145Params* keyParams, const uint8_t* originatorKey,
                                       int32_t originatorKeyBits) {
    if (keyParams == nullptr || (keyBits != 0 && key == nullptr)) return QMK_E_INVALIDARG;
    CurveRecords records;
    if (uint32_t rc = records.ReadFrom(keyParams); rc != QMK_OK) return rc;
    return VisitKeyAgreeInfos([&](IUAKeyAgreeRecipInfo* info) -> uint32_t {
        int32_t keys = 0, kind = 0;
        uint8_t theirKeyId[QMK_KEY_ID_BYTES];
        uint8_t publicKey[QMK_DSTU_FIELD_BYTES] = {};
        uint32_t bits = 0;
        uint32_t rc = info->GetRecipientEncryptedKeyCount(&keys);
        if (rc == QMK_OK)
            rc =
                info->GetOriginator(&kind, nullptr, nullptr, nullptr, theirKeyId, publicKey, &bits);
        if (rc != QMK_OK) return rc;
        // A recipient info on the originator's certificate is searched only
        // with the originator's public key from the caller.
        if (originatorKey != nullptr) {
            // A key from the caller takes precedence over one in the message. It must be
            // QMK_DSTU_FIELD_BYTES long, because the full size is copied whatever
            // originatorKeyBits says.
            std::memcpy(publicKey, originatorKey, sizeof publicKey);
            bits = static_cast<uint32_t>(originatorKeyBits);
        } else if (kind != QMK_CMS_ID_ORIGINATOR_KEY) {
            return kVisitNext;
        }
        for (int32_t j = 0; j < keys; ++j) {
            RecipientId id;
            if ((rc = info->GetRecipientEncryptedKeyRID(j, &id.kind, id.text, &id.size, id.serial,
                                                        id.keyId)) != QMK_OK)
                return rc;
            // Several recipients may share one info, so each wrapped key is tested, and the
            // matching index is the one passed to DecryptKey.
            if (!id.Names(issuerText, serial, keyId)) continue;
            // The guard is rebuilt on the caller's key only after a match, and its context must
            // reach the info before DecryptKey uses it.
            if (GuardOn(keyParams) != QMK_OK || guard_->PassContextTo(info) == 0)
                return QMK_E_PROVIDER;
            Secret<QMK_CONTENT_KEY_BYTES> contentKey;
            rc = info->DecryptKey(j, key, keyBits, publicKey, static_cast<int32_t>(bits), keyParams,
                                  contentKey.bytes);
            // A failed unwrap ends the whole search: once the identifier matched, later entries
            // are not tried.
            if (rc != QMK_OK) return rc;
            int32_t opened = 0;
            // The S-box of the caller's key parameters is offered here. It takes effect for a
            // private cipher message; for kinds 1 and 2 InitDecrypt replaces it with the one in
            // the message.
            return InitDecrypt(&opened, contentKey.bytes, records.sbox);
        }
        return kVisitNext;
    });
}

// Opens what AddKeyAgreeRecipientPrivate wrote. Recipients are matched by issuer text and serial
// only, and the originator's public key must come from the caller.
uint32_t UAEnvelopedData::OpenKeyAgreePrivate(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                              const uint8_t* key, int32_t keyBits,
                                              IUADSTU4145Params* keyParams,
                                              const uint8_t* originatorKey, int32_t,
                                              uint8_t* sbox) {
    if (keyParams == nullptr || sbox == nullptr || (keyBits != 0 && key == nullptr))
        return QMK_E_INVALIDARG;
    CurveRecords records;
    if (uint32_t rc = records.ReadFrom(keyParams); rc != QMK_OK) return rc;
    return VisitKeyAgreeInfos([&](IUAKeyAgreeRecipInfo* info) -> uint32_t {
        int32_t keys = 0;
        uint32_t rc = info->GetRecipientEncryptedKeyCount(&keys);
        if (rc != QMK_OK) return rc;
        // Infos shared by several recipients belong to the ordinary scheme and are passed over
        // without being read further.
        if (keys != 1) return kVisitNext;
        int32_t kind = 0;
        uint8_t theirKeyId[QMK_KEY_ID_BYTES];
        uint8_t publicKey[QMK_DSTU_FIELD_BYTES];
        uint32_t bits = 0;
        if ((rc = info->GetOriginator(&kind, nullptr, nullptr, nullptr, theirKeyId, publicKey,
                                      &bits)) != QMK_OK)
            return rc;
        // Unlike a recipient that does not match, a missing originator key or an originator named
        // in another way ends the walk with an argument error.
        if (originatorKey == nullptr || kind != QMK_CMS_ID_ISSUER_AND_SERIAL)
            return QMK_E_INVALIDARG;
        RecipientId id;
        if ((rc = info->GetRecipientEncryptedKeyRID(0, &id.kind, id.text, &id.size, id.serial,
                                                    id.keyId)) != QMK_OK)
            return rc;
        if (id.kind != QMK_CMS_ID_ISSUER_AND_SERIAL || !id.Names(issuerText, serial, nullptr))
            return kVisitNext;
        Ref<UAECDHParams> params;
        rc = structures::MakeObject(&params);
        // Rebuilds the agreement parameters from the caller's own key parameters, with one S-box
        // in both places as on the sending side.
        if (rc == QMK_OK)
            rc = params->SetParams(&records.curve, &records.point, records.sbox, records.sbox);
        if (rc == QMK_OK) rc = GuardOn(keyParams);
        if (rc != QMK_OK) return rc;
        // The recipient's key context reaches the unwrap as in OpenKeyAgree.
        if (guard_->PassContextTo(info) == 0) return QMK_E_PROVIDER;
        Secret<QMK_CONTENT_KEY_BYTES> contentKey;
        rc = info->DecryptKeyPrivate(key, keyBits, params.Get(), originatorKey, contentKey.bytes);
        if (rc != QMK_OK) return rc;
        // The S-box from the key parameters was last needed for the unwrap. The content cipher
        // below works with the caller's `sbox`, which is input for a private cipher message and
        // otherwise receives the S-box stored in the message.
        SecureWipe(records.sbox, sizeof records.sbox);
        int32_t opened = 0;
        return InitDecrypt(&opened, contentKey.bytes, sbox);
    });
}

}  // namespace qmk::national
