// ASN1DummyReader: a value whose decoding reads one DER header and nothing
// else. Decoding through it measures the element at the front of the input:
// `consumed` is its header plus its declared content length, whether or not
// the content is all there (the caller compares). It holds no value, answers
// no interface, cannot be encoded (9), is not counted and is used as a plain
// local object: Release never deletes it.
#ifndef QMK_ASN1_DUMMY_READER_H
#define QMK_ASN1_DUMMY_READER_H

#include "asn1/der.h"
#include "asn1/proto_type.h"

namespace qmk::asn1 {

class ASN1DummyReader final : public ProtoType {
public:
    uint32_t AddRef() override { return Refs().Add(); }
    uint32_t Release() override;
    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t GetFactory(QmkCreateFunction* out) override;
    uint32_t Clone(int32_t iid, void** out) override;

    // 9: there is nothing to encode.
    uint32_t EncodeTLV(uint8_t* out, uint32_t* length) override;
    // 258 when the header cannot be read, or when header and content length
    // together do not fit 32 bits.
    uint32_t DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    bool KeepsDecodedBytes() const override { return false; }
    int32_t FirstIdentifier() const override { return -1; }

    // The header read by the last successful decode.
    const Header& LastHeader() const noexcept { return header_; }

private:
    Header header_{};
};

}  // namespace qmk::asn1

#endif
