// The CMP status record and the DVCS structures (RFC 4210's PKIStatusInfo
// without statusString; RFC 3029 reduced as qmk/dvcs.h says).
//
//   PKIStatusInfo ::= SEQUENCE { status INTEGER, failInfo BIT STRING OPTIONAL }
//
//   DVCSRequestInformation ::= SEQUENCE {
//       service      ENUMERATED,
//       requestTime  GeneralizedTime OPTIONAL,
//       extensions   [4] IMPLICIT Extensions OPTIONAL }
//   Data ::= CHOICE { message OCTET STRING }
//   DVCSRequest ::= SEQUENCE {
//       requestInformation     DVCSRequestInformation,
//       data                   Data,
//       transactionIdentifier  GeneralName OPTIONAL }
//   DigestInfo ::= SEQUENCE { digestAlgorithm AlgorithmIdentifier, digest OCTET STRING }
//   CertEtcToken ::= CHOICE { pkistatus [2] IMPLICIT PKIStatusInfo }
//   TargetEtcChain ::= SEQUENCE { target CertEtcToken }
//   DVCSCertInfo ::= SEQUENCE {
//       dvReqInfo       DVCSRequestInformation,
//       messageImprint  DigestInfo,
//       serialNumber    INTEGER,
//       responseTime    GeneralizedTime,
//       dvStatus        [0] IMPLICIT PKIStatusInfo,
//       certs           [3] IMPLICIT SEQUENCE OF TargetEtcChain OPTIONAL,
//       extensions      Extensions OPTIONAL }
//   DVCSErrorNotice ::= SEQUENCE {
//       transactionStatus      PKIStatusInfo,
//       transactionIdentifier  GeneralName OPTIONAL }
//   DVCSResponse ::= CHOICE {
//       dvCertInfo   DVCSCertInfo,
//       dvErrorNote  [0] IMPLICIT DVCSErrorNotice }
//
// The lists (extensions, certs) are written iff they hold an element; a
// list decoded and not changed since keeps its decoded presence.
#ifndef QMK_STRUCTURES_DVCS_DVCS_H
#define QMK_STRUCTURES_DVCS_DVCS_H

#include <cstdint>

#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/enumerated.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/time.h"
#include "qmk/dvcs.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/extension_list.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kCMPStatusInfoTraits{.iid = QMK_IID_ICMPStatusInfo,
                                                      .checkedAsBase = true};

// One record type serves three places: embedded by value in DVCSCertInfo and DVCSErrorNotice,
// which expose it through StatusSlots, and created on demand by DVCSCertEtcToken::SetStatusInfo.
// The failure bits pass through the interface as one int32_t, so whatever a decoded string holds
// beyond 32 bits is not reported.
class CMPStatusInfo final : public Structure<CMPStatusInfo, asn1::ASN1Sequence, ICMPStatusInfo,
                                             kCMPStatusInfoTraits> {
public:
    CMPStatusInfo();

    uint32_t GetStatus(int32_t* status) override { return status_.GetInt(status); }
    uint32_t SetStatus(int32_t status) override { return status_.SetInt(status); }
    uint32_t GetFailInfo(int32_t* bits) override;
    uint32_t SetFailInfo(int32_t bits) override;
    // Makes the member absent. GetFailInfo then returns QMK_E_ABSENT, which ReadStatus turns into
    // success with 0.
    uint32_t RemoveFailInfo() override { return accessors::Remove(*this, failInfo_); }

private:
    asn1::ASN1Integer status_;
    asn1::ASN1BitString failInfo_;
};

// The five status slots of a class that embeds a status record, written
// once over `Derived`'s StatusRecord().
template <class Derived, class Interface>
class StatusSlots : public Interface {
public:
    // Plain forwarding is enough: the presence of failInfo is kept by the embedded record, so the
    // outer structure has nothing to mark.
    uint32_t GetStatus(int32_t* status) override { return Record().GetStatus(status); }
    uint32_t SetStatus(int32_t status) override { return Record().SetStatus(status); }
    uint32_t GetFailInfo(int32_t* bits) override { return Record().GetFailInfo(bits); }
    uint32_t SetFailInfo(int32_t bits) override { return Record().SetFailInfo(bits); }
    uint32_t RemoveFailInfo() override { return Record().RemoveFailInfo(); }

protected:
    // Protected because this is a layer under Derived; on its own it would have no record to
    // forward to.
    StatusSlots() = default;
    ~StatusSlots() = default;

private:
    // The cast holds only if Derived names the class that inherits from this one. StatusRecord()
    // is private there, hence the friend declarations in DVCSCertInfo and DVCSErrorNotice.
    CMPStatusInfo& Record() noexcept { return static_cast<Derived*>(this)->StatusRecord(); }
};

// The status and failure bits of anything with the status slots, an absent
// failInfo read as 0 (`failInfo` may be null).
template <class Record>
uint32_t ReadStatus(Record& record, int32_t* status, int32_t* failInfo) {
    // Status comes first; if it cannot be read, failInfo is left untouched.
    uint32_t rc = record.GetStatus(status);
    if (rc != QMK_OK || failInfo == nullptr) return rc;
    // CMPStatusInfo::GetFailInfo writes 0 before it looks at presence, so turning QMK_E_ABSENT
    // into QMK_OK still hands the caller a defined value.
    rc = record.GetFailInfo(failInfo);
    return rc == QMK_E_ABSENT ? QMK_OK : rc;
}

inline constexpr StructureTraits kDVCSRequestInfoTraits{QMK_IID_IDVCSRequestInfo};

// ExtensionSlots stands between the structure and its interface and supplies the extension calls
// that are not written here. Of the three members only the service is required.
class DVCSRequestInfo final
    : public Structure<DVCSRequestInfo, asn1::ASN1Sequence,
                       ExtensionSlots<DVCSRequestInfo, IDVCSRequestInfo>, kDVCSRequestInfoTraits> {
    friend ExtensionSlots<DVCSRequestInfo, IDVCSRequestInfo>;

public:
    DVCSRequestInfo();

    uint32_t GetService(int32_t* service) override { return service_.GetValue(service); }
    uint32_t SetService(int32_t service) override { return service_.SetValue(service); }
    // The stored time is read only when the member is present, so a caller has to expect an
    // absence code for a request without a time.
    uint32_t GetRequestTime(SYSTEMTIME* time) override {
        return accessors::GetIfPresent(*this, requestTime_,
                                       [&] { return requestTime_.GetTime(time); });
    }
    // Marking matters as much as the value: an unmarked time would be left out of the encoding,
    // and GetRequestTime would call it absent.
    uint32_t SetRequestTime(const SYSTEMTIME* time) override {
        return accessors::SetAndMark(*this, requestTime_,
                                     [&] { return requestTime_.SetTime(time); });
    }
    // A slot of the interface, so it returns a code; DVCSCertInfo has the same setter as a plain
    // void function.
    uint32_t SetExtensionFactory(QmkCreateFunction create) override {
        SetListFactory(extensions_, create);
        return QMK_OK;
    }

    // The extension list, for the national request's registry slots.
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }

protected:
    // Users of ExtensionList() can add or remove elements directly, so presence is brought in line
    // with the list as a last step before encoding.
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, extensions_); }

private:
    asn1::ASN1Enumerated service_;
    asn1::ASN1GeneralizedTime requestTime_;
    asn1::ASN1SequenceOf extensions_;
};

inline constexpr StructureTraits kDVCSDataTraits{QMK_IID_IDVCSData};

// A CHOICE with a single alternative, which is why GetType can answer with a constant and
// GetMessage does not look at the selection first.
class DVCSData final : public Structure<DVCSData, asn1::ASN1Choice, IDVCSData, kDVCSDataTraits> {
public:
    DVCSData();

    uint32_t GetType(int32_t* type) override;
    uint32_t GetMessage(IASN1OctetString** out) override {
        return GetValue(QMK_IID_IASN1OctetString, reinterpret_cast<void**>(out));
    }
    // No tag is put on the message, because its alternative is declared with tag word 0 and so
    // keeps the OCTET STRING tag.
    uint32_t SetMessage(IQmkInterface* message) override {
        return accessors::SetHeldChoice(*this, message);
    }
};

// The transaction-identifier slots DVCSRequest and DVCSErrorNotice share:
// a GeneralName held in an optional member of `Derived`, which gives the
// member through TransactionHolder().
template <class Derived, class Interface>
class TransactionSlots : public Interface {
public:
    // Presence is asked of the parent first, then the holder is asked for the interface. The
    // output is nulled beforehand, so an absent name leaves a null pointer with the error code.
    uint32_t GetTransactionIdentifier(IX509GeneralName** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = nullptr;
        return accessors::GetIfPresent(Parent(), Holder(), [&] {
            return accessors::GetHeld(Holder(), QMK_IID_IX509GeneralName,
                                      reinterpret_cast<void**>(out));
        });
    }
    // Null is refused rather than taken as removal, which is the job of
    // RemoveTransactionIdentifier. The member is marked present only once the holder has taken the
    // name, so a rejected object leaves presence as it was.
    uint32_t SetTransactionIdentifier(IQmkInterface* name) override {
        if (name == nullptr) return QMK_E_INVALIDARG;
        uint32_t rc = accessors::SetHeld(Holder(), name);
        return rc != QMK_OK ? rc : accessors::SetPresentIf(Parent(), Holder(), true);
    }
    // Releases the held name and marks the member absent.
    uint32_t RemoveTransactionIdentifier() override {
        // Marking the member absent would not by itself let go of the object in the holder. If the
        // release fails, presence is not changed.
        uint32_t rc = Holder().SetValue(nullptr);
        return rc != QMK_OK ? rc : accessors::Remove(Parent(), Holder());
    }

protected:
    TransactionSlots() = default;
    ~TransactionSlots() = default;

private:
    // Presence is recorded in the enclosing sequence, not in the holder, so Derived has to be an
    // ASN1Collection.
    ASN1Collection& Parent() noexcept { return *static_cast<Derived*>(this); }
    ASN1TypePtr& Holder() noexcept { return static_cast<Derived*>(this)->TransactionHolder(); }
};

inline constexpr StructureTraits kDVCSRequestTraits{QMK_IID_IDVCSRequest};

// Open for derivation, and a derived class reaches the embedded data through DataMember(). The
// request information and the transaction identifier sit in holders and can be replaced by a
// caller's object, while data_ is a fixed part of the request.
class DVCSRequest : public Structure<DVCSRequest, asn1::ASN1Sequence,
                                     TransactionSlots<DVCSRequest, IDVCSRequest>,
                                     kDVCSRequestTraits> {
    friend TransactionSlots<DVCSRequest, IDVCSRequest>;

public:
    DVCSRequest();

    uint32_t GetRequestInformation(IDVCSRequestInfo** out) override {
        return accessors::GetHeld(*info_, QMK_IID_IDVCSRequestInfo,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetRequestInformation(IQmkInterface* info) override {
        return accessors::SetHeld(*info_, info);
    }
    // There is no matching setter: a caller gets the embedded DVCSData here and sets the message
    // on that.
    uint32_t GetData(IDVCSData** out) override {
        return accessors::GetEmbedded(data_, reinterpret_cast<void**>(out));
    }

protected:
    DVCSData& DataMember() noexcept { return data_; }

private:
    ASN1TypePtr& TransactionHolder() noexcept { return *transaction_; }

    HolderMember info_;
    DVCSData data_;
    HolderMember transaction_;
};

inline constexpr StructureTraits kDVCSDigestInfoTraits{QMK_IID_IDVCSDigestInfo};

class DVCSDigestInfo final : public Structure<DVCSDigestInfo, asn1::ASN1Sequence, IDVCSDigestInfo,
                                              kDVCSDigestInfoTraits> {
public:
    DVCSDigestInfo();

    uint32_t GetDigestAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*algorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    // Algorithm and digest are set independently and neither is optional, so a complete DigestInfo
    // takes both calls, in either order.
    uint32_t SetDigestAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*algorithm_, algorithm);
    }
    uint32_t GetDigest(uint8_t* buf, uint32_t* length) override {
        return accessors::GetValue(digest_, buf, length);
    }
    uint32_t SetDigest(const uint8_t* buf, uint32_t length) override {
        return accessors::SetValue(digest_, buf, length);
    }

private:
    HolderMember algorithm_;
    asn1::ASN1OctetString digest_;
};

inline constexpr StructureTraits kDVCSCertEtcTokenTraits{QMK_IID_IDVCSCertEtcToken};

// Deals in plain integers instead of an object: the setter builds a CMPStatusInfo and the getter
// reads one, so callers of these two methods do not handle the record themselves.
class DVCSCertEtcToken final : public Structure<DVCSCertEtcToken, asn1::ASN1Choice,
                                                IDVCSCertEtcToken, kDVCSCertEtcTokenTraits> {
public:
    DVCSCertEtcToken();

    uint32_t GetStatusInfo(int32_t* status, int32_t* failInfo) override;
    uint32_t SetStatusInfo(int32_t status, int32_t hasFailInfo, int32_t failInfo) override;
};

inline constexpr StructureTraits kDVCSTargetEtcChainTraits{QMK_IID_IDVCSTargetEtcChain};

// Wraps one token so that it can be an element of the certs list in DVCSCertInfo. Reading the
// status of such an element goes through GetCert, GetTarget and then GetStatusInfo.
class DVCSTargetEtcChain final : public Structure<DVCSTargetEtcChain, asn1::ASN1Sequence,
                                                  IDVCSTargetEtcChain, kDVCSTargetEtcChainTraits> {
public:
    DVCSTargetEtcChain();

    uint32_t GetTarget(IDVCSCertEtcToken** out) override {
        return accessors::GetHeld(*target_, QMK_IID_IDVCSCertEtcToken,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetTarget(IQmkInterface* token) override { return accessors::SetHeld(*target_, token); }

private:
    HolderMember target_;
};

inline constexpr StructureTraits kDVCSCertInfoTraits{QMK_IID_IDVCSCertInfo};

// Two layers are stacked on the interface: StatusSlots works on status_, and ExtensionSlots adds
// the extension calls. The status calls therefore concern the dvStatus of this structure, not the
// statuses inside certs.
class DVCSCertInfo
    : public Structure<DVCSCertInfo, asn1::ASN1Sequence,
                       ExtensionSlots<DVCSCertInfo, StatusSlots<DVCSCertInfo, IDVCSCertInfo>>,
                       kDVCSCertInfoTraits> {
    // Friendship is not inherited, so each layer is named separately, with exactly the template
    // arguments of the base list. Without it StatusSlots could not call the private
    // StatusRecord().
    friend ExtensionSlots<DVCSCertInfo, StatusSlots<DVCSCertInfo, IDVCSCertInfo>>;
    friend StatusSlots<DVCSCertInfo, IDVCSCertInfo>;

public:
    DVCSCertInfo();

    uint32_t GetRequestInformation(IDVCSRequestInfo** out) override {
        return accessors::GetHeld(*info_, QMK_IID_IDVCSRequestInfo,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetRequestInformation(IQmkInterface* info) override {
        return accessors::SetHeld(*info_, info);
    }
    uint32_t GetMessageImprint(IDVCSDigestInfo** out) override {
        return accessors::GetHeld(*imprint_, QMK_IID_IDVCSDigestInfo,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetMessageImprint(IQmkInterface* digest) override {
        return accessors::SetHeld(*imprint_, digest);
    }
    uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return accessors::GetUnsigned(serial_, buf, length, size);
    }
    // An ASN.1 INTEGER is signed: content octets 80 01 read as a negative number, and the positive
    // value needs 00 80 01. The serial therefore goes through SetPositive instead of straight into
    // serial_.
    uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) override {
        return accessors::SetPositive(serial_, buf, length);
    }
    // The response time is a required member, so it is read without the presence check that
    // GetRequestTime makes.
    uint32_t GetResponseTime(SYSTEMTIME* time) override { return responseTime_.GetTime(time); }
    uint32_t SetResponseTime(const SYSTEMTIME* time) override {
        return responseTime_.SetTime(time);
    }
    uint32_t GetCertCount(int32_t* count) override;
    uint32_t GetCert(int32_t index, IDVCSTargetEtcChain** out) override;
    // Appends by inserting at the current count: with 3 elements at 0 to 2, the new one goes to
    // index 3. The null check and the marking are left to InsertCert.
    uint32_t AddCert(IQmkInterface* chain) override {
        return InsertCert(chain, certs_.ElementCount());
    }
    uint32_t InsertCert(IQmkInterface* chain, int32_t index) override;
    uint32_t RemoveCert(int32_t index) override;
    uint32_t RemoveAllCerts() override;

    // Factory setter: the extensions take elements of `create` only; the
    // national response passes UAExtension.
    void SetExtensionFactory(QmkCreateFunction create) { SetListFactory(extensions_, create); }
    // Edits made through this reference mark nothing; BeforeEncode catches up on them.
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }

protected:
    uint32_t BeforeEncode() override;

private:
    CMPStatusInfo& StatusRecord() noexcept { return status_; }

    HolderMember info_;
    HolderMember imprint_;
    asn1::ASN1Integer serial_;
    asn1::ASN1GeneralizedTime responseTime_;
    // Embedded by value, so a record exists from construction on and StatusRecord() can return a
    // reference.
    CMPStatusInfo status_;
    asn1::ASN1SequenceOf certs_;
    asn1::ASN1SequenceOf extensions_;
};

inline constexpr StructureTraits kDVCSErrorNoticeTraits{QMK_IID_IDVCSErrorNotice};

// Has no accessors of its own: they come from the two slot layers, which need only StatusRecord()
// and TransactionHolder() from this class.
class DVCSErrorNotice final
    : public Structure<
          DVCSErrorNotice, asn1::ASN1Sequence,
          TransactionSlots<DVCSErrorNotice, StatusSlots<DVCSErrorNotice, IDVCSErrorNotice>>,
          kDVCSErrorNoticeTraits> {
    friend StatusSlots<DVCSErrorNotice, IDVCSErrorNotice>;
    friend TransactionSlots<DVCSErrorNotice, StatusSlots<DVCSErrorNotice, IDVCSErrorNotice>>;

public:
    DVCSErrorNotice();

private:
    CMPStatusInfo& StatusRecord() noexcept { return status_; }
    ASN1TypePtr& TransactionHolder() noexcept { return *transaction_; }

    // Carries no context tag here, whereas DVCSCertInfo gives its status [0].
    CMPStatusInfo status_;
    HolderMember transaction_;
};

inline constexpr StructureTraits kDVCSResponseTraits{QMK_IID_IDVCSResponse};

// Holds either certification information or an error notice. Each getter asks the held value for
// one particular interface, so IsErrorNotice is the call to make first when the kind is not known.
class DVCSResponse
    : public Structure<DVCSResponse, asn1::ASN1Choice, IDVCSResponse, kDVCSResponseTraits> {
public:
    DVCSResponse();

    uint32_t IsErrorNotice(int32_t* isError) override;
    uint32_t GetCertInfo(IDVCSCertInfo** out) override {
        return GetValue(QMK_IID_IDVCSCertInfo, reinterpret_cast<void**>(out));
    }
    uint32_t SetCertInfo(IQmkInterface* info) override {
        return accessors::SetHeldChoice(*this, info);
    }
    uint32_t GetErrorNotice(IDVCSErrorNotice** out) override {
        return GetValue(QMK_IID_IDVCSErrorNotice, reinterpret_cast<void**>(out));
    }
    uint32_t SetErrorNotice(IQmkInterface* notice) override;

protected:
    // Factory setter: the certification information alternative becomes
    // `create` (the national response passes a class whose extensions are
    // national). QmkException with the code of declaring the alternatives.
    void SetCertInfoFactory(QmkCreateFunction create);
    QmkCreateFunction CertInfoFactory() const noexcept { return alternatives_[0].create; }

private:
    // Entry 0 is the certification information and entry 1 the error notice; SetCertInfoFactory,
    // CertInfoFactory and IsErrorNotice rely on these positions. Kept per object, unlike the
    // constant tables of the other two choices, because the factory in entry 0 can be replaced.
    structures::Alternative alternatives_[2];
};

}  // namespace qmk::structures

#endif
