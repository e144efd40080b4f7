// UASignedData: the national SignedData (class 0x1324), a CMSSignedData
// whose certificate list holds national certificates and whose signer-info
// list holds national signer infos, with one table of 30 slots
// (IUASignedDataEx) in front: byte-buffer encoding, content through
// buffers, digest algorithms by identifier text and the streamed content.
// Its ICMSSignedData view (1031) reaches the same lists.
#ifndef QMK_NATIONAL_CMS_SIGNED_DATA_H
#define QMK_NATIONAL_CMS_SIGNED_DATA_H

#include "qmk/national_cms.h"
#include "structures/cms/signed_data.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

// The national slots whose names and arguments the ICMSSignedData view
// shares but whose answers differ (the element's interface), under names
// of their own.
struct UASignedDataSlots : IUASignedDataEx {
    // Forwards under another name because UASignedData also inherits a method with this name and
    // these arguments from CMSSignedData. A single override in the derived class would fill both
    // tables with one answer. With the slot final here, this table leads to GetNationalCertificate
    // and the ICMSSignedData view keeps the base's method.
    uint32_t GetCertificate(int32_t index, void** out) final {
        return GetNationalCertificate(index, out);
    }
    uint32_t GetSignerInfo(int32_t index, void** out) final {
        return GetNationalSignerInfo(index, out);
    }
    // Takes a plain IQmkInterface; the national method behind it queries for the certificate
    // interface before the base list sees the object.
    uint32_t AddCertificate(IQmkInterface* certificate) final {
        return AddNationalCertificate(certificate);
    }
    uint32_t AddSignerInfo(IQmkInterface* signerInfo) final {
        return AddNationalSignerInfo(signerInfo);
    }

    // Pure, so the derived class has to supply them. They are declared after the inherited slots
    // and not among them, which leaves the order of the IUASignedDataEx table as it is.
    virtual uint32_t GetNationalCertificate(int32_t index, void** out) = 0;
    virtual uint32_t GetNationalSignerInfo(int32_t index, void** out) = 0;
    virtual uint32_t AddNationalCertificate(IQmkInterface* certificate) = 0;
    virtual uint32_t AddNationalSignerInfo(IQmkInterface* signerInfo) = 0;

protected:
    // Protected, so an object cannot be deleted through a pointer to this type.
    ~UASignedDataSlots() = default;
};

// Three interface identifiers share the one front table, while baseIid names the view of the
// CMSSignedData underneath.
inline constexpr structures::BesideTraits kUASignedDataTraits{
    .ids = {QMK_IID_IUASignedData, QMK_IID_IUASignedDataEx, QMK_IID_IUASignedDataEx2},
    .baseIid = QMK_IID_ICMSSignedData,
    .typeExIid = true};

// Two views over one state: the class declares no data of its own, and its slots work on the lists
// and content of CMSSignedData. What is added through one view is therefore seen through the
// other. The using declarations keep the base overloads visible, which the same-named methods here
// would otherwise hide.
class UASignedData final
    : public structures::BufferedBeside<UASignedData, UASignedDataSlots, structures::CMSSignedData,
                                        kUASignedDataTraits> {
public:
    // The CMSSignedData with national certificate and signer-info factories.
    UASignedData();

    using CMSSignedData::AddDigestAlgorithm;
    using CMSSignedData::Decode64;
    using CMSSignedData::Encode64;
    using CMSSignedData::GetContent;
    using CMSSignedData::GetDigestAlgorithm;
    using CMSSignedData::SetContent;

    // The qualified call is needed here and in the forwarders below: the bare name would be this
    // override itself, which would call itself without end.
    uint32_t GetCertificateCount(int32_t* count) override {
        return CMSSignedData::GetCertificateCount(count);
    }
    uint32_t RemoveCertificate(int32_t index) override {
        return CMSSignedData::RemoveCertificate(index);
    }
    uint32_t RemoveAllCertificates() override { return CMSSignedData::RemoveAllCertificates(); }
    uint32_t GetSignerInfoCount(int32_t* count) override {
        return CMSSignedData::GetSignerInfoCount(count);
    }
    uint32_t RemoveSignerInfo(int32_t index) override {
        return CMSSignedData::RemoveSignerInfo(index);
    }
    uint32_t RemoveAllSignerInfos() override { return CMSSignedData::RemoveAllSignerInfos(); }
    uint32_t HasContent(int32_t* present) override { return CMSSignedData::HasContent(present); }
    uint32_t GetContentType(char* buf, int32_t* size) override {
        return CMSSignedData::GetContentType(buf, size);
    }
    uint32_t SetContentType(const char* oid) override {
        return CMSSignedData::SetContentType(oid);
    }
    // Hands the content out in a newly made buffer, unlike the inherited overload, which fills one
    // that the caller supplies.
    uint32_t GetContent(ByteBuffer* out) override;
    uint32_t SetContent(const ByteBuffer* in) override;
    uint32_t RemoveContent() override { return CMSSignedData::RemoveContent(); }
    uint32_t GetDigestAlgorithmCount(int32_t* count) override {
        return CMSSignedData::GetDigestAlgorithmCount(count);
    }
    // No size is passed, so oid must have room for QMK_OID_TEXT_BYTES characters.
    uint32_t GetDigestAlgorithm(int32_t index, char* oid) override;
    uint32_t AddDigestAlgorithm(const char* oid) override;
    uint32_t RemoveDigestAlgorithm(int32_t index) override {
        return CMSSignedData::RemoveDigestAlgorithm(index);
    }
    uint32_t RemoveAllDigestAlgorithms() override {
        return CMSSignedData::RemoveAllDigestAlgorithms();
    }
    uint32_t Encode64(ByteBuffer* out, uint64_t* total) override;
    uint32_t Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                      uint64_t* needed) override;
    uint32_t SetContentStreamLength(uint64_t length) override {
        return CMSSignedData::SetContentStreamLength(length);
    }
    // Reports the content length in 64 bits, so it is not limited to what the 32-bit length of the
    // content calls can hold.
    uint32_t DecodeToContent(const ByteBuffer* in, uint64_t* contentLength, uint32_t* used,
                             uint64_t* used64, uint64_t* needed) override;

private:
    // Private here but still reached through the final slots of UASignedDataSlots, because access
    // is checked against the class the call names and not against the overrider.
    uint32_t GetNationalCertificate(int32_t index, void** out) override;
    uint32_t GetNationalSignerInfo(int32_t index, void** out) override;
    uint32_t AddNationalCertificate(IQmkInterface* certificate) override;
    uint32_t AddNationalSignerInfo(IQmkInterface* signerInfo) override;
};

}  // namespace qmk::national

#endif
