// Helpers shared by the ASN.1 value tests: DER in and out as hex, new values
// by class, DER that OpenSSL writes, and the interface checks every value
// class answers the same way.
#ifndef QMK_TESTS_ASN1_TEST_UTIL_H
#define QMK_TESTS_ASN1_TEST_UTIL_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/value.h"
#include "frame/ref.h"
#include "qmk/asn1_type.h"

namespace qmk::test {

// A new value of class T as its IASN1Type and as its own interface `I`; both
// pointers share the one reference the caller releases through `type`.
template <class I>
struct Made {
    IASN1Type* type;
    I* iface;
};

template <class T, class I>
Made<I> Make() {
    auto* object = static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
    return {static_cast<IASN1Type*>(object), static_cast<I*>(object)};
}

// A new object of class T with one reference, released at scope exit.
template <class T>
class Owned : public Ref<T> {
public:
    Owned() : Ref<T>(new T()) {}
    T* get() const { return this->Get(); }
};

// The DER of `value` (two passes); empty with a failure recorded.
std::vector<uint8_t> EncodeBytes(IASN1Type* value);
// Decodes all of `der` into `value`: the decoder's code, QMK_E_ENCODING
// (259) for bytes left over.
uint32_t DecodeAll(IASN1Type* value, const std::vector<uint8_t>& der);

// Encodes `value` in two passes (measure, then write into a buffer one byte
// longer) and checks that the second pass writes exactly the measured length
// and nothing past it. The DER as hex, or "error <code>" when a pass fails;
// `code` (may be null) receives the last result.
std::string EncodeHex(IASN1Type* value, uint32_t* code = nullptr);

// Decodes the bytes of `hex` into `value`; `consumed` (may be null) receives
// the size of the element read. Returns the result code.
uint32_t DecodeHex(IASN1Type* value, const std::string& hex, uint32_t* consumed = nullptr);
// As DecodeHex, and on success expects the whole input consumed.
uint32_t DecodeAllHex(IASN1Type* value, const std::string& hex);

// `inner` inside one constructed header of universal tag `tag`.
std::vector<uint8_t> InHeader(uint8_t tag, std::vector<uint8_t> inner);
// `inner` wrapped in `count` SEQUENCE headers.
std::vector<uint8_t> InSequences(std::vector<uint8_t> inner, int count);
// `member` inside `count` nested SEQUENCEs, each holding the one inside as
// its only member; the outermost with one reference (the caller's on
// `member` goes to the SEQUENCE around it).
IASN1Type* InNestedSequences(IASN1Type* member, int count);

// A new INTEGER holding `value` under the tag word `tag`; one reference.
asn1::ASN1Integer* NewInteger(int32_t value, int32_t tag = 0);
// The value of an INTEGER member; -999 when it is no INTEGER.
int32_t IntOf(IQmkInterface* member);

// True when an `openssl` command can be run.
bool HaveOpenSsl();
// DER that `openssl asn1parse -genstr` writes for `genstr`, as hex; written
// into `dir`. Adds a failure and returns "" when OpenSSL fails.
std::string OpenSslDer(const std::string& dir, const std::string& genstr);

// Asks `iface` for `id` through its QueryInterface slot and expects the
// answer to be `iface` itself; releases the reference it got.
void ExpectSameInterface(const void* iface, int32_t id);
// Expects `iface` to refuse every id of `ids` with `code` and to null the out
// pointer.
void ExpectNoInterfaces(const void* iface, std::initializer_list<int32_t> ids,
                        uint32_t code = QMK_E_NOINTERFACE);
// Expects GetFactory (slot 3 of the IASN1Type table `type`) to give `create`.
void ExpectFactory(const void* type, QmkCreateFunction create);
// Expects Clone of `type` asked for `iid` to fail with `code` and a null
// result.
void ExpectCloneRefused(IASN1Type* type, int32_t iid, uint32_t code = QMK_E_NOINTERFACE);

}  // namespace qmk::test

#endif
