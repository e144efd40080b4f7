// Helpers of the extension value tests: objects made through their creation
// functions, DER of an object, and a walk that collects every extension
// (extnID, critical, extnValue content) of a certificate or CRL.
#ifndef QMK_TESTS_NATIONAL_EXT_TEST_SUPPORT_H
#define QMK_TESTS_NATIONAL_EXT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asn1/value.h"
#include "frame/object.h"
#include "qmk/asn1_type.h"
#include "qmk/ids.h"
#include "support/test_support.h"

namespace qmk::test::ext {

using Bytes = std::vector<uint8_t>;

// A new object of class T through its creation function, as interface I
// (one reference the caller releases).
template <class T, class I>
I* New(int32_t iid) {
    void* out = nullptr;
    EXPECT_EQ(CreateFromFactory(asn1::FactoryOf<T>(), iid, &out), QMK_OK);
    return static_cast<I*>(out);
}

// Encoding of `object` through its ASN.1 interface: the code and the bytes.
inline uint32_t EncodeObject(IQmkInterface* object, Bytes* der) {
    void* type = nullptr;
    uint32_t rc = object->QueryInterface(QMK_IID_IASN1Type, &type);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IASN1Type*>(type);
    uint32_t length = 0;
    rc = value->Encode(nullptr, &length);
    if (rc == QMK_OK) {
        der->assign(length, 0);
        rc = value->Encode(der->data(), &length);
        der->resize(length);
    }
    value->Release();
    return rc;
}

// The DER of `object`; empty with a failure recorded.
inline Bytes Der(IQmkInterface* object) {
    Bytes der;
    EXPECT_EQ(EncodeObject(object, &der), QMK_OK);
    return der;
}

// Decodes all of `der` into `object`: the decoder's code, 259 for bytes left.
inline uint32_t DecodeAll(IQmkInterface* object, const Bytes& der) {
    void* type = nullptr;
    uint32_t rc = object->QueryInterface(QMK_IID_IASN1Type, &type);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IASN1Type*>(type);
    uint32_t consumed = 0;
    rc = value->Decode(der.data(), static_cast<uint32_t>(der.size()), &consumed);
    value->Release();
    if (rc == QMK_OK && consumed != der.size()) return 259;
    return rc;
}

// Content DER of a dotted object identifier (no tag and length).
inline Bytes OidContent(const std::string& dotted) {
    std::vector<uint64_t> arcs;
    uint64_t arc = 0;
    for (char c : dotted + ".") {
        if (c == '.') {
            arcs.push_back(arc);
            arc = 0;
        } else {
            arc = arc * 10 + static_cast<uint64_t>(c - '0');
        }
    }
    Bytes out;
    auto put = [&out](uint64_t v) {
        uint8_t groups[10];
        int n = 0;
        do {
            groups[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n-- > 0) out.push_back(static_cast<uint8_t>(groups[n] | (n != 0 ? 0x80 : 0)));
    };
    put(arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
    return out;
}

// One extension as found in a certificate or CRL.
struct FoundExtension {
    Bytes oid;  // content octets of extnID
    bool critical = false;
    Bytes value;  // content octets of extnValue
};

struct Tlv {
    uint8_t tag = 0;
    size_t header = 0;
    size_t length = 0;
};

// Header of the element at `at`; false when it does not parse.
inline bool ReadTlv(const Bytes& der, size_t at, size_t end, Tlv* out) {
    if (at + 2 > end) return false;
    out->tag = der[at];
    size_t length = der[at + 1];
    size_t header = 2;
    if (length & 0x80) {
        size_t n = length & 0x7F;
        if (n == 0 || n > 4 || at + 2 + n > end) return false;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = (length << 8) | der[at + 2 + i];
        header += n;
    }
    if (at + header + length > end) return false;
    out->header = header;
    out->length = length;
    return true;
}

// Walks every constructed element of [at, end) and collects the SEQUENCEs
// shaped { OID, BOOLEAN?, OCTET STRING } (extensions).
inline void CollectExtensions(const Bytes& der, size_t at, size_t end,
                              std::vector<FoundExtension>* out) {
    while (at < end) {
        Tlv tlv;
        if (!ReadTlv(der, at, end, &tlv)) return;
        const size_t content = at + tlv.header;
        const size_t next = content + tlv.length;
        if (tlv.tag & 0x20) {
            std::vector<Tlv> children;
            std::vector<size_t> starts;
            for (size_t p = content; p < next;) {
                Tlv child;
                if (!ReadTlv(der, p, next, &child)) break;
                children.push_back(child);
                starts.push_back(p);
                p += child.header + child.length;
            }
            const size_t n = children.size();
            if (tlv.tag == 0x30 && (n == 2 || n == 3) && children[0].tag == 0x06 &&
                children[n - 1].tag == 0x04 && (n == 2 || children[1].tag == 0x01)) {
                FoundExtension found;
                auto body = [&](size_t i) {
                    const size_t s = starts[i] + children[i].header;
                    return Bytes(der.begin() + static_cast<long>(s),
                                 der.begin() + static_cast<long>(s + children[i].length));
                };
                found.oid = body(0);
                found.critical = n == 3 && body(1) == Bytes{0xFF};
                found.value = body(n - 1);
                out->push_back(found);
            } else {
                CollectExtensions(der, content, next, out);
            }
        }
        at = next;
    }
}

inline std::vector<FoundExtension> ExtensionsOf(const Bytes& der) {
    std::vector<FoundExtension> out;
    CollectExtensions(der, 0, der.size(), &out);
    return out;
}

// The extnValue contents of every extension with identifier `dotted`.
inline std::vector<Bytes> ValuesOf(const std::vector<FoundExtension>& all,
                                   const std::string& dotted) {
    std::vector<Bytes> out;
    const Bytes oid = OidContent(dotted);
    for (const FoundExtension& e : all)
        if (e.oid == oid) out.push_back(e.value);
    return out;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Ascii(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

}  // namespace qmk::test::ext

#endif
