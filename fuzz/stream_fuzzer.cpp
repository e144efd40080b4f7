// The streaming decode (IASN1TypeEx Decode64) fed the input in pieces: the
// value is decoded from growing prefixes of the input, as a host does that
// reads a file piece by piece and tries again with more bytes.
//
// Byte 0 picks the value: below 0x80 a built class of the class table (as
// Host::ClassFor), its ASN.1 view; from 0x80 the generic tree shaped after
// the input, the two declared schemas, an X.509 certificate, CRL or name.
// Byte 1 picks the piece sizes; the rest is the input. Checks:
// - the whole input: where the plain Decode succeeds, Decode64 succeeds
//   with the same counts and value (up to the form of its length fields);
// - a prefix that decodes gives the whole input's counts and value; a
//   prefix that holds the whole element decodes; one that does not gives a
//   header, encoding, size, need-more or stream-break code (never another
//   value), with counts within the prefix;
// - one object is given the prefixes in turn until one decodes, then the
//   whole input, which it must read as a new object does.
// Seeds: corpus/stream/.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "asn1/der.h"
#include "asn1/proto_type.h"
#include "asn1/value.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/generic_tree.h"
#include "fuzz/schemas.h"
#include "structures/x509/certificate.h"
#include "structures/x509/crl.h"
#include "structures/x509/name.h"

namespace qmk::fuzz {
namespace {

using Maker = std::function<IASN1TypeEx*()>;

IASN1TypeEx* Streaming(IASN1Type* value) {
    if (value == nullptr) return nullptr;
    auto* ex = dynamic_cast<IASN1TypeEx*>(value);
    if (ex == nullptr) Fail("a value without the streaming slots", 0);
    return ex;
}

template <class T>
IASN1TypeEx* NewInstance() {
    return Streaming(static_cast<IASN1Type*>(asn1::CreateInstance<T>()));
}

// The maker of the value picked by `selector` for `input`.
Maker MakerFor(uint8_t selector, const uint8_t* input, uint32_t length) {
    if (selector < 0x80) {
        const int32_t classId = Host::Get().ClassFor(selector);
        return [classId]() -> IASN1TypeEx* {
            // A class whose ASN.1 view has no streaming slots (the CMP
            // message holder, which has no encoding) gives no value.
            auto* value = static_cast<IASN1Type*>(Host::Get().Create(classId, QMK_IID_IASN1Type));
            if (value == nullptr) return nullptr;
            auto* ex = dynamic_cast<IASN1TypeEx*>(value);
            if (ex == nullptr) value->Release();
            return ex;
        };
    }
    switch ((selector - 0x80) % 6) {
        case 0:
            return [input, length]() { return Streaming(asn1::GenericTree(input, length)); };
        case 1:
            return []() { return Streaming(asn1::schemas::Record()); };
        case 2:
            return []() { return Streaming(asn1::schemas::Bag()); };
        case 3:
            return []() { return NewInstance<structures::X509Certificate>(); };
        case 4:
            return []() { return NewInstance<structures::X509CertificateList>(); };
        default:
            return []() { return NewInstance<structures::X509Name>(); };
    }
}

// Appends the elements of `data` with every length field in its shortest
// form, constructed contents that parse as elements likewise; false when
// `data` is not a run of elements.
bool AppendMinimal(const uint8_t* data, uint32_t length, std::vector<uint8_t>* out, int depth) {
    for (uint32_t at = 0; at < length;) {
        asn1::Header h;
        if (!asn1::ParseHeader(data + at, length - at, &h) ||
            h.contentLength > length - at - h.headerLength)
            return false;
        const uint8_t* content = data + at + h.headerLength;
        std::vector<uint8_t> inner;
        if (!h.constructed || depth >= asn1::kMaxDecodeDepth ||
            !AppendMinimal(content, h.contentLength, &inner, depth + 1))
            inner.assign(content, content + h.contentLength);
        uint8_t header[16];
        const uint32_t n = asn1::WriteHeader(h.number, h.tagClass, h.constructed,
                                             static_cast<uint32_t>(inner.size()), header);
        out->insert(out->end(), header, header + n);
        out->insert(out->end(), inner.begin(), inner.end());
        at += h.headerLength + h.contentLength;
    }
    return true;
}

// The same value as `der` with the shortest length fields: Decode writes
// a value back with the length forms it came with, Decode64 today with the
// shortest ones.
std::vector<uint8_t> MinimalLengths(const std::vector<uint8_t>& der) {
    std::vector<uint8_t> out;
    if (!AppendMinimal(der.data(), static_cast<uint32_t>(der.size()), &out, 0)) return der;
    return out;
}

struct Result {
    uint32_t rc = 0;
    uint32_t consumed32 = 0;
    uint64_t consumed64 = 0;
    uint64_t needed = 0;
};

Result Stream(IASN1TypeEx* value, const uint8_t* data, uint32_t available) {
    Result r;
    int32_t external = -1;
    r.rc = value->Decode64(data, available, &external, &r.consumed32, &r.consumed64, &r.needed);
    if (external != 0) Fail("a new value reports external content", 0);
    return r;
}

bool PrefixCode(uint32_t rc) {
    return rc == QMK_E_HEADER || rc == QMK_E_ENCODING || rc == QMK_E_SIZE ||
           rc == QMK_E_NEEDMORE || rc == QMK_E_STREAMBREAK;
}

// Growing prefix lengths: pieces of sizes drawn from `seed`, then the
// element's own end and the byte before it.
std::vector<uint32_t> Prefixes(uint8_t seed, uint32_t length, uint32_t element) {
    std::vector<uint32_t> cuts;
    uint32_t state = 0x9E3779B9u ^ (uint32_t{seed} * 0x01000193u) ^ length;
    const uint32_t step = length / 8 + 1;
    for (uint32_t at = 0; at < length && cuts.size() < 8;) {
        cuts.push_back(at);
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        at += 1 + (seed & 1 ? state % step : state % 4);
    }
    if (element > 0 && element <= length) {
        cuts.push_back(element - 1);
        cuts.push_back(element);
    }
    return cuts;
}

void CheckStreaming(const Maker& make, uint8_t seed, const uint8_t* input, uint32_t length) {
    IASN1TypeEx* whole = make();
    if (whole == nullptr) return;
    const Result all = Stream(whole, input, length);
    IASN1TypeEx* plain = make();
    uint32_t used = 0;
    const bool plainOk = plain->Decode(input, length, &used) == QMK_OK;
    std::vector<uint8_t> value;
    if (plainOk) {
        if (all.rc != QMK_OK) Fail("Decode64 refuses what Decode reads", all.rc);
        if (all.consumed32 != used || all.consumed64 != used)
            Fail("Decode64 counts other bytes than Decode", all.consumed32);
        value = EncodeOrDie(whole);
        if (MinimalLengths(EncodeOrDie(plain)) != MinimalLengths(value))
            Fail("Decode64 reads another value than Decode", 0);
    } else if (all.rc == QMK_OK) {
        value = EncodeOrDie(whole);
    }
    plain->Release();
    if (all.rc == QMK_OK && (all.consumed32 == 0 || all.consumed32 > length))
        Fail("consumed count out of range", all.consumed32);

    // One object tried again with more bytes until it decodes, as a host
    // does, then given the whole input.
    const uint32_t element = all.rc == QMK_OK ? all.consumed32 : 0;
    IASN1TypeEx* piece = make();
    for (uint32_t available : Prefixes(seed, length, element)) {
        if (available > length) continue;
        const Result r = Stream(piece, input, available);
        if (r.rc == QMK_OK) {
            if (all.rc != QMK_OK) Fail("a prefix decodes where the whole input does not", 0);
            if (r.consumed32 != all.consumed32 || r.consumed64 != all.consumed64)
                Fail("a prefix decodes with other counts", r.consumed32);
            if (EncodeOrDie(piece) != value) Fail("a prefix decodes to another value", 0);
            break;
        }
        if (all.rc == QMK_OK && available >= element)
            Fail("a prefix holding the whole element does not decode", r.rc);
        if (all.rc == QMK_OK && !PrefixCode(r.rc))
            Fail("a short prefix gives an unexpected code", r.rc);
        if ((r.rc == QMK_E_NEEDMORE || r.rc == QMK_E_STREAMBREAK) &&
            (r.consumed32 > available || r.consumed64 < r.consumed32))
            Fail("counts beyond the prefix", r.consumed32);
    }
    const Result again = Stream(piece, input, length);
    if ((again.rc == QMK_OK) != (all.rc == QMK_OK) ||
        (again.rc == QMK_OK &&
         (again.consumed32 != all.consumed32 || EncodeOrDie(piece) != value)))
        Fail("a value fed in pieces reads the whole input differently", again.rc);
    piece->Release();
    whole->Release();
}

}  // namespace
}  // namespace qmk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::fuzz;
    if (size < 2 || size > 1u << 20) return 0;
    const uint8_t* input = data + 2;
    const auto length = static_cast<uint32_t>(size - 2);
    CheckStreaming(MakerFor(data[0], input, length), data[1], input, length);
    Host::Get().CheckNothingLive();
    return 0;
}
