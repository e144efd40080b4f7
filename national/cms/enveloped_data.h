// UAEnvelopedData: the national EnvelopedData (class 0x1313), a
// CMSEnvelopedData whose recipient infos are national key-transport and
// key-agreement ones, with one table of 58 slots (IUAEnvelopedData) in
// front: byte-buffer encoding, the lists, the enciphered content through
// buffers, the cipher queries and the streamed content. Its
// ICMSEnvelopedData view (1026) reaches the same lists.
//
// UARecipientInfo: the RecipientInfo CHOICE of the national profile; its
// alternatives are UAKeyTransRecipInfo and UAKeyAgreeRecipInfo [1].
#ifndef QMK_NATIONAL_CMS_ENVELOPED_DATA_H
#define QMK_NATIONAL_CMS_ENVELOPED_DATA_H

#include <memory>
#include <string>

#include "national/cms/key_agree_recip_info.h"
#include "national/params/ctx_guard.h"
#include "qmk/intlcsp.h"
#include "qmk/national_crl.h"
#include "qmk/national_envelope.h"
#include "structures/cms/enveloped_data.h"
#include "structures/cms/recipient_infos.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

// The slots of the two originator-list CHOICEs over Derived::kAlternatives
// (the national value first): the type, the national value as `valueIid`,
// and the selection of a national value.
template <class Derived, class Interface, const structures::StructureTraits& kTraits,
          int32_t valueIid>
class OriginatorChoice
    : public structures::Structure<Derived, asn1::ASN1Choice, Interface, kTraits> {
public:
    OriginatorChoice();

    // 1 and the own id this interface, 275 IASN1Type; else null and 2.
    uint32_t QueryInterface(int32_t iid, void** out) override;
    // The plain CHOICE copy.
    uint32_t Clone(int32_t iid, void** out) override {
        return this->template ClonePlain<asn1::ASN1Choice>(iid, out);
    }
    uint32_t GetType(int32_t* type) override;

protected:
    uint32_t GetNationalValue(void** out);
    uint32_t SelectNationalValue(IQmkInterface* value);
};

inline constexpr structures::StructureTraits kCertChoiceTraits{QMK_IID_IUACertChoice};
inline constexpr structures::StructureTraits kCRLChoiceTraits{QMK_IID_IUACRLChoice};

class UACertChoice final : public OriginatorChoice<UACertChoice, IUACertChoice, kCertChoiceTraits,
                                                   QMK_IID_IUACertificateEx> {
public:
    static const structures::Alternative kAlternatives[3];

    uint32_t GetCertificate(void** out) override { return GetNationalValue(out); }
    uint32_t SetCertificate(IQmkInterface* certificate) override {
        return SelectNationalValue(certificate);
    }
};

class UACRLChoice final
    : public OriginatorChoice<UACRLChoice, IUACRLChoice, kCRLChoiceTraits, QMK_IID_IUACRLEx> {
public:
    static const structures::Alternative kAlternatives[2];

    uint32_t GetCRL(void** out) override { return GetNationalValue(out); }
    uint32_t SetCRL(IQmkInterface* crl) override { return SelectNationalValue(crl); }
};

inline constexpr structures::BesideTraits kUARecipientInfoTraits{
    .ids = {QMK_IID_IUARecipientInfo}, .baseIid = QMK_IID_ICMSRecipientInfo, .counted = false};

class UARecipientInfo final
    : public structures::Beside<UARecipientInfo, IUARecipientInfo, structures::CMSRecipientInfo,
                                kUARecipientInfoTraits> {
public:
    // The CMS RecipientInfo with the national alternatives.
    UARecipientInfo();

    uint32_t GetType(int32_t* type) override { return CMSRecipientInfo::GetType(type); }
    uint32_t GetKeyTransRecipInfo(void** out) override {
        return CMSRecipientInfo::GetKeyTransRecipInfo(out);
    }
    uint32_t SetKeyTransRecipInfo(IQmkInterface* ktri) override {
        return CMSRecipientInfo::SetKeyTransRecipInfo(ktri);
    }
    uint32_t GetKeyAgreeRecipInfo(void** out) override {
        return CMSRecipientInfo::GetKeyAgreeRecipInfo(out);
    }
    uint32_t SetKeyAgreeRecipInfo(IQmkInterface* kari) override {
        return CMSRecipientInfo::SetKeyAgreeRecipInfo(kari);
    }
};

// The national slots whose names and arguments the ICMSEnvelopedData view
// shares but whose answers differ (the element's interface), under names
// of their own.
struct UAEnvelopedDataSlots : IUAEnvelopedData {
    uint32_t GetKeyAgreeRecipientInfo(int32_t index, void** out) final {
        return GetNationalKeyAgree(index, out);
    }
    uint32_t GetKeyTransRecipientInfo(int32_t index, void** out) final {
        return GetNationalKeyTrans(index, out);
    }

    virtual uint32_t GetNationalKeyAgree(int32_t index, void** out) = 0;
    virtual uint32_t GetNationalKeyTrans(int32_t index, void** out) = 0;

protected:
    ~UAEnvelopedDataSlots() = default;
};

inline constexpr structures::BesideTraits kUAEnvelopedDataTraits{
    .ids = {QMK_IID_IUAEnvelopedData}, .baseIid = QMK_IID_ICMSEnvelopedData, .typeExIid = true};

class UAEnvelopedData final
    : public structures::BufferedBeside<UAEnvelopedData, UAEnvelopedDataSlots,
                                        structures::CMSEnvelopedData, kUAEnvelopedDataTraits> {
public:
    // The CMSEnvelopedData with the national recipient-info factory.
    UAEnvelopedData();
    // Closes an open cipher state with the close of its direction; wipes
    // the content keys and IVs.
    ~UAEnvelopedData() override;

    using CMSEnvelopedData::AppendEncryptedContent;
    using CMSEnvelopedData::Decode64;
    using CMSEnvelopedData::Encode64;
    using CMSEnvelopedData::GetEncryptedContent;
    using CMSEnvelopedData::GetOriginatorCertificate;
    using CMSEnvelopedData::GetOriginatorCRL;
    using CMSEnvelopedData::SetEncryptedContent;

    // Structure slots: the base's operation.
    uint32_t GetOriginatorCertificateCount(int32_t* count) override {
        return CMSEnvelopedData::GetOriginatorCertificateCount(count);
    }
    uint32_t RemoveOriginatorCertificate(int32_t index) override {
        return CMSEnvelopedData::RemoveOriginatorCertificate(index);
    }
    uint32_t RemoveAllOriginatorCertificates() override {
        return CMSEnvelopedData::RemoveAllOriginatorCertificates();
    }
    uint32_t GetOriginatorCRLCount(int32_t* count) override {
        return CMSEnvelopedData::GetOriginatorCRLCount(count);
    }
    uint32_t RemoveOriginatorCRL(int32_t index) override {
        return CMSEnvelopedData::RemoveOriginatorCRL(index);
    }
    uint32_t RemoveAllOriginatorCRLs() override {
        return CMSEnvelopedData::RemoveAllOriginatorCRLs();
    }
    uint32_t GetRecipientInfoCount(int32_t* count) override {
        return CMSEnvelopedData::GetRecipientInfoCount(count);
    }
    uint32_t RemoveRecipientInfo(int32_t index) override {
        return CMSEnvelopedData::RemoveRecipientInfo(index);
    }
    uint32_t RemoveAllRecipientInfos() override {
        return CMSEnvelopedData::RemoveAllRecipientInfos();
    }
    uint32_t GetRecipientInfoType(int32_t index, int32_t* type) override {
        return CMSEnvelopedData::GetRecipientInfoType(index, type);
    }
    uint32_t GetContentType(char* buf, int32_t* size) override {
        return CMSEnvelopedData::GetContentType(buf, size);
    }
    uint32_t SetContentType(const char* oid) override {
        return CMSEnvelopedData::SetContentType(oid);
    }
    uint32_t HasEncryptedContent(int32_t* present) override {
        return CMSEnvelopedData::HasEncryptedContent(present);
    }
    uint32_t RemoveEncryptedContent() override {
        return CMSEnvelopedData::RemoveEncryptedContent();
    }
    uint32_t SetEncryptedContentStreamLength(uint64_t length) override {
        return CMSEnvelopedData::SetEncryptedContentStreamLength(length);
    }
    // The originator's certificates and CRLs as UACertChoice / UACRLChoice
    // elements; 259 from the getters for an element of another format.
    uint32_t GetOriginatorCertificateType(int32_t index, int32_t* type) override;
    uint32_t GetOriginatorCertificate(int32_t index, void** out) override;
    uint32_t AddOriginatorCertificate(IQmkInterface* certificate) override;
    uint32_t GetOriginatorCRLType(int32_t index, int32_t* type) override;
    uint32_t GetOriginatorCRL(int32_t index, void** out) override;
    uint32_t AddOriginatorCRL(IQmkInterface* crl) override;
    // 2 for a recipient info that is not national (asked for 4194 / 4212).
    uint32_t AddKeyAgreeRecipientInfo(IQmkInterface* kari) override;
    uint32_t AddKeyTransRecipientInfo(IQmkInterface* ktri) override;

    uint32_t GetEncryptedContent(ByteBuffer* out) override;
    uint32_t SetEncryptedContent(const ByteBuffer* in) override;
    uint32_t AppendEncryptedContent(const ByteBuffer* in) override;

    uint32_t IsNationalCipher(int32_t* out) override;
    uint32_t IsInternationalCipher(int32_t* out) override;
    uint32_t GetCipherKind(int32_t* kind) override;
    uint32_t SetAlwaysEphemeral(int32_t flag) override;

    uint32_t Encode64(ByteBuffer* out, uint64_t* total) override;
    uint32_t Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                      uint64_t* needed) override;
    uint32_t DecodeToContent(const ByteBuffer* in, uint64_t* contentLength, uint32_t* used,
                             uint64_t* used64, uint64_t* needed) override;

    // The international content ciphers (kinds 4-7) and RSA key transport.
    // 9 when the international provider does not offer its ciphers, 11
    // without one. A kind outside 4-7 gives 2 with nothing recorded.
    uint32_t InitEncryptInternational(int32_t kind, uint8_t* keyOut) override;
    // The GOST 28147 content ciphers (kinds 1-3) through the object's
    // context guard (kind 2's updates and closes go to the provider
    // directly). A kind outside 1-2 gives 2 with nothing recorded.
    uint32_t InitEncryptGOST(int32_t kind, const uint8_t* sbox, uint8_t* keyOut) override;
    uint32_t InitEncryptPrivateCipher(const uint8_t* sbox, uint8_t* keyOut) override;
    // Opens deciphering of kinds 1-3 with `key`; kinds 1 and 2 write the
    // message's S-box into `sbox`, kind 3 uses it as given.
    uint32_t InitDecrypt(int32_t* kindOut, const uint8_t* key, uint8_t* sbox) override;
    // In place, whole blocks; 2 when no state of that direction is open.
    uint32_t EncryptUpdate(ByteBuffer* data) override;
    uint32_t EncryptFinal() override;
    uint32_t DecryptUpdate(ByteBuffer* data) override;
    uint32_t DecryptFinal() override;
    // Closes the decryption and opens encryption of the same kind under a
    // new content key with the recorded IV (and S-box); 2 when no
    // decryption is open.
    uint32_t RegenerateSessionKey() override;
    // 2 when no international content key is held (nothing is added).
    uint32_t AddKeyTransRecipient(int32_t ridKind, const void* issuer, const uint8_t* serial,
                                  const uint8_t* keyId, const uint8_t* rsaPublicKey,
                                  const RSACallRecord* rsa) override;
    uint32_t OpenKeyTransport(const qmk_wchar_t* issuerText, const uint8_t* serial,
                              const uint8_t* keyId, const uint8_t* rsaPrivateKey,
                              const RSACallRecord* rsa) override;

    // The originator's static DSTU 4145 key and certificate identity for
    // key agreement; the key travels to the provider only when keyBits is
    // non-zero. An issuer text of more than 1,025 units gives 2, and a
    // failure changes nothing.
    uint32_t SetOriginator(const uint8_t* key, int32_t keyBits, int32_t issuerKind,
                           const void* issuer, const uint8_t* serial,
                           IUADSTU4145Params* keyParams) override;
    uint32_t SetOriginatorByText(const uint8_t* key, int32_t keyBits, const qmk_wchar_t* issuerText,
                                 const uint8_t* serial, IUADSTU4145Params* keyParams) override;
    // Wraps the GOST 28147 content key for a recipient (2 when none is
    // held). Recipients on the originator's curve share one recipient info
    // on the originator's key while they use its key-encryption algorithm;
    // any other gets a recipient info of its own, with a fresh ephemeral
    // key when its curve differs or ephemeral keys are always asked for.
    uint32_t AddKeyAgreeRecipient(int32_t ridKind, const void* issuer, const uint8_t* serial,
                                  const uint8_t* keyId, const uint8_t* recipientKey,
                                  int32_t reserved, IUADSTU4145Params* recipientParams,
                                  int32_t standardFlag) override;
    uint32_t AddKeyAgreeRecipientByText(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                        const uint8_t* recipientKey, int32_t reserved,
                                        IUADSTU4145Params* recipientParams,
                                        int32_t standardFlag) override;
    // A recipient of the private-arc key protection, on the originator's
    // curve, in a recipient info of its own.
    uint32_t AddKeyAgreeRecipientPrivate(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                         const uint8_t* recipientKey, int32_t reserved,
                                         IUADSTU4145Params* recipientParams) override;
    // Finds the recipient's entry, unwraps the content key and opens the
    // content decryption; 2 when no entry matches.
    uint32_t OpenKeyAgree(const qmk_wchar_t* issuerText, const uint8_t* serial,
                          const uint8_t* keyId, const uint8_t* key, int32_t keyBits,
                          IUADSTU4145Params* keyParams, const uint8_t* originatorKey,
                          int32_t originatorKeyBits) override;
    uint32_t OpenKeyAgreePrivate(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                 const uint8_t* key, int32_t keyBits, IUADSTU4145Params* keyParams,
                                 const uint8_t* originatorKey, int32_t reserved,
                                 uint8_t* sbox) override;

private:
    uint32_t GetNationalKeyAgree(int32_t index, void** out) override;
    uint32_t GetNationalKeyTrans(int32_t index, void** out) override;
    // The content cipher kind 1-7 of the stored content-encryption
    // algorithm; 259 for another identifier.
    uint32_t StoredCipherKind(int32_t* kind);

    // The open cipher state, if any, closed by the operation of its
    // direction and kind; 2 when none is open in `direction`.
    enum class Direction { kNone, kEncrypt, kDecrypt };
    uint32_t Update(Direction direction, ByteBuffer* data);
    uint32_t Final(Direction direction);
    // Closes the open state with the close of its direction and kind and
    // forgets it; 10 when the provider fails.
    uint32_t CloseState();
    // The same when a state is open, the result dropped.
    void CloseOpenState();
    // The held guard, made (with no key object) when none is held; 3 when
    // it cannot be made.
    uint32_t EnsureGuard();
    // Opens GOST 28147 encryption of `kind` (1-3) and records the
    // content-encryption algorithm.
    uint32_t OpenNationalEncrypt(int32_t kind, const uint8_t* sbox, uint8_t* keyOut);
    // The wipes also drop a cipher kind of their family: its key is gone.
    void WipeNationalKeys();
    // Opens decryption of `kind` with the key in tdesKey_/aesKey_ and the
    // IV of the stored algorithm.
    uint32_t OpenInternationalDecrypt(int32_t kind, uint32_t keyLength);
    void WipeInternationalKeys();
    // A national content key of the last opening is held (kinds 1-3).
    bool HoldsNationalKey() const;
    // The held guard replaced by one on `keyObject` (no default context);
    // 3 when it cannot be made.
    uint32_t GuardOn(IQmkInterface* keyObject);
    // A new key-agreement recipient info with the context of `guard`
    // (10 when it cannot take it) and, when `ukm`, a fresh UKM.
    uint32_t NewKeyAgreeInfo(UACSPCtxGuard* guard, bool ukm, Ref<UAKeyAgreeRecipInfo>* out);
    // The originator's certificate identity as the originator of `info`.
    uint32_t SetOriginatorIdentity(UAKeyAgreeRecipInfo* info);
    // The shared recipient info when it is still in the list.
    bool SharedInfoListed();
    // visit(info) for each key-agreement recipient info in list order until
    // it answers other than kVisitNext; that answer, the code of a failing
    // read, or 2 when the list ends.
    static constexpr uint32_t kVisitNext = UINT32_MAX;
    template <class Visit>
    uint32_t VisitKeyAgreeInfos(Visit visit);
    uint32_t AddSharedRecipient(int32_t ridKind, const void* issuer, const uint8_t* serial,
                                const uint8_t* keyId, const uint8_t* recipientKey, int32_t reserved,
                                IUADSTU4145Params* recipientParams, int32_t standardFlag);
    uint32_t AddEphemeralRecipient(int32_t ridKind, const void* issuer, const uint8_t* serial,
                                   const uint8_t* keyId, const uint8_t* recipientKey,
                                   int32_t reserved, IUADSTU4145Params* recipientParams,
                                   int32_t standardFlag, const DSTUCurveRecord& curve,
                                   const DSTUPointRecord& point);

    int32_t cipherKind_ = 0;
    std::unique_ptr<UACSPCtxGuard> guard_;
    uint8_t contentKey_[32] = {};
    uint8_t contentSBox_[64] = {};
    uint8_t contentIV_[8] = {};
    uint64_t nationalCipher_ = 0;
    Direction direction_ = Direction::kNone;
    uint8_t tdesKey_[24] = {};
    uint8_t tdesIV_[8] = {};
    uint64_t tdesCipher_ = 0;
    uint8_t aesKey_[32] = {};
    uint8_t aesIV_[16] = {};
    uint64_t aesCipher_ = 0;
    int32_t alwaysEphemeral_ = 0;
    // The originator of key agreement (SetOriginator).
    uint8_t originatorKey_[QMK_DSTU_FIELD_BYTES] = {};
    int32_t originatorKeyBits_ = 0;
    std::u16string originatorIssuerText_;
    Ref<IQmkInterface> originatorIssuerName_;
    uint8_t originatorSerial_[QMK_SERIAL_BYTES] = {};
    DSTUCurveRecord originatorCurve_{};
    DSTUPointRecord originatorPoint_{};
    uint8_t originatorSBox_[QMK_GOST_SBOX_BYTES] = {};
    // The recipient info that recipients on the originator's curve share.
    // Held by identity, so removals and decodes of the list never send a
    // key to another recipient info.
    Ref<UAKeyAgreeRecipInfo> sharedRecipient_;
};

}  // namespace qmk::national

#endif
