// ASN1Any: one complete DER element (identifier, length and content) kept
// verbatim, whatever its identifier, and converted to and from typed values
// on request. Its tag word is 0 or explicit (an explicit one wraps the
// element). The held bytes are wiped before they are freed, as an element
// can carry key material.
#ifndef QMK_ASN1_ANY_H
#define QMK_ASN1_ANY_H

#include "asn1/collection.h"
#include "asn1/octet_string.h"
#include "asn1/value.h"
#include "qmk/asn1_constructed.h"

namespace qmk::asn1 {

class ASN1Any : public ExternalContent<Value<ASN1Any, ProtoType, IASN1Any>>,
                public ResettableValue {
public:
    ASN1Any() = default;
    // Copies the bytes and both lengths; QmkException (3) without memory.
    ASN1Any(const ASN1Any& other);
    ~ASN1Any() override;

    // 1 and 257 give IASN1Any, 275 and 276 IASN1TypeEx; others 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                        void** out) override;
    uint32_t DecodeInto(IASN1Type* value) override;
    uint32_t GetEncoded(uint8_t* buf, uint32_t* length) override;
    uint32_t SetFrom(IASN1Type* value) override;
    uint32_t SetEncoded(const uint8_t* buf, uint32_t length) override;
    uint32_t SetFrom64(IASN1TypeEx* value) override;

    // 0 or an explicit tag word; any other gives 2 and keeps the tag word.
    uint32_t SetTag(int32_t tagWord) override;

    // The held bytes; 257 when empty.
    uint32_t EncodeTLV(uint8_t* out, uint32_t* length) override;
    // The held bytes and the 64-bit length (in external mode the external
    // length); 257 when empty.
    uint32_t EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;
    // Streaming: in external mode the element's whole size (header and
    // content) becomes the external length and no byte is consumed, not
    // even the header; otherwise the whole element is held (261 with its
    // size while the input holds less). 262 when marked to stop.
    uint32_t DecodeTLV64(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                         uint64_t* consumed64, uint64_t* needed) override;
    // Holds the element at the front of `data`: 258 when its header cannot
    // be read or it runs past the input, 259 for a high tag number; any
    // other identifier is taken.
    uint32_t DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    // Checks over the bytes: the element DecodeTLV would hold.
    uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        return CheckBody(data, length, consumed);
    }
    const CheckNode* DescribeCheck(CheckPlanBuilder& builder) override;
    // The size of the element at the front of `data` that an ANY holds:
    // 258 when its header cannot be read or it runs past the input, 259
    // for a high tag number.
    static uint32_t HeldElementSize(const uint8_t* data, uint32_t length, uint32_t* total);
    // Empties the ANY.
    uint32_t ResetValue() override;
    void EmptyValue() override { ResetValue(); }

    const uint8_t* Bytes() const noexcept { return bytes_.Data(); }
    uint32_t Length() const noexcept { return bytes_.Size(); }

protected:
    uint32_t CheckTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;

private:
    // Holds what `encode(out, &n, &n64)` writes (null `out` measures), or
    // is left empty with its code when that fails.
    template <class EncodeFn>
    uint32_t HoldEncoding(EncodeFn encode);
    void Free() noexcept;

    // The element, wiped when it goes (decoded ones stay in the decode's
    // copy of the input).
    WipedBytes bytes_;
    uint64_t length64_ = 0;
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
