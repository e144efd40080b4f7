// Three small national objects: UATypeEncodable (any ASN.1 value with the
// byte-level Encode and Decode of IUAType), UACMPMessage (one host object
// kept under one of three kinds) and UACertReqType (a request-type OBJECT
// IDENTIFIER with a national interface behind the runtime's).
#ifndef QMK_NATIONAL_CERTS_HOLDERS_H
#define QMK_NATIONAL_CERTS_HOLDERS_H

#include "asn1/object_identifier.h"
#include "frame/object.h"
#include "frame/ref.h"
#include "qmk/asn1_type.h"
#include "qmk/ids.h"
#include "qmk/national_forms.h"

namespace qmk::national {

class UATypeEncodable final : public IUATypeEncodable {
public:
    // The creation function: the new holder as IUATypeEncodable (it has no
    // ASN.1 view), or null without memory.
    static IQmkInterface* Create();

    uint32_t AddRef() override { return refs_.Add(); }
    uint32_t Release() override;
    // 1 and 32; anything else 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t Encode(ByteBuffer* out) override;
    uint32_t Decode(const ByteBuffer* in) override;
    void SetObject(IQmkInterface* object) override;
    void DeletingDestructor(uint32_t flags) override;

private:
    UATypeEncodable() = default;
    ~UATypeEncodable() = default;
    // The held object's ASN.1 view: 257 when nothing is held.
    uint32_t HeldValue(Ref<IASN1Type>* out);

    RefCount refs_;
    Ref<IQmkInterface> held_;
    LiveCount live_;
};

class UACMPMessage final : public IASN1Type, public IUACMPMessage {
public:
    // The creation function: the new holder as IASN1Type, or null.
    static IQmkInterface* Create();

    uint32_t AddRef() override { return refs_.Add(); }
    uint32_t Release() override;
    // 1 and 4107 the holder interface; 275 IASN1Type; anything else 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // IASN1Type: the creation function; every value operation answers 9.
    uint32_t GetFactory(QmkCreateFunction* out) override;
    uint32_t Clone(int32_t iid, void** out) override;
    uint32_t Encode(uint8_t* out, uint32_t* length) override;
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    uint32_t GetTag(int32_t* tagWord) override;
    uint32_t SetTag(int32_t tagWord) override;
    uint32_t ResetTag() override;

    uint32_t GetKind(int32_t* kind) override;
    uint32_t GetObject(void** out) override;
    uint32_t SetObjectKind0(IQmkInterface* object) override { return Hold(0, object); }
    uint32_t SetObjectKind1(IQmkInterface* object) override { return Hold(1, object); }
    uint32_t SetObjectKind2(IQmkInterface* object) override { return Hold(2, object); }

    ~UACMPMessage();

private:
    static constexpr int32_t kKinds = 3;
    UACMPMessage() = default;
    // Takes `object` first, then releases what is held: holding the object
    // already held never frees it.
    uint32_t Hold(int32_t kind, IQmkInterface* object);

    RefCount refs_;
    int32_t kind_ = 0;
    IQmkInterface* objects_[kKinds] = {};
    LiveCount live_;
};

class UACertReqType final : public asn1::ASN1ObjectIdentifier, public IUACertReqType {
public:
    UACertReqType() = default;

    uint32_t AddRef() override { return Refs().Add(); }
    uint32_t Release() override { return ReleaseObject(Refs(), this); }
    // 1 and 4104 IUACertReqType; 275 the ASN.1 view; anything else (267
    // included) 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t GetFactory(QmkCreateFunction* out) override;
    uint32_t Clone(int32_t iid, void** out) override;

    uint32_t GetValue(char* text, int32_t* size) override {
        return ASN1ObjectIdentifier::GetValue(text, size);
    }
    uint32_t SetValue(const char* text) override { return ASN1ObjectIdentifier::SetValue(text); }

private:
    LiveCount live_;
};

}  // namespace qmk::national

#endif
