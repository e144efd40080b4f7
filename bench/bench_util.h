// Helpers shared by the benchmarks: the certificates timed (the file named
// by QMK_BENCH_CERT, DER, if set, else certificates with the usual
// extensions made here with OpenSSL), the library's and OpenSSL's decode and
// encode pass on them, the loops that time a pass alone or beside OpenSSL's,
// and the builder of large CRLs.
#ifndef QMK_BENCH_UTIL_H
#define QMK_BENCH_UTIL_H

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "structures/x509/certificate.h"
#include "testing/openssl_certificate.h"

namespace qmk::bench {

// A self-signed v3 certificate of `key`, signed with `digest`, with the
// usual extensions of a CA certificate; aborts when OpenSSL cannot make it.
inline std::vector<uint8_t> MakeCertificate(EVP_PKEY* key, const EVP_MD* digest) {
    std::vector<uint8_t> der = qmk::testing::SelfSignedCertificate(
        key, digest,
        {{"C", "UA"}, {"O", "Benchmark PKI"}, {"OU", "Runtime"}, {"CN", "Benchmark Certificate"}},
        {{NID_basic_constraints, "critical,CA:TRUE"},
         {NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature"},
         {NID_subject_key_identifier, "hash"},
         {NID_authority_key_identifier, "keyid:always"},
         {NID_subject_alt_name, "DNS:example.org,email:pki@example.org"},
         {NID_ext_key_usage, "serverAuth,clientAuth"}});
    if (der.empty()) std::abort();
    return der;
}

inline std::vector<uint8_t> MakeCertificate() {
    if (const char* path = std::getenv("QMK_BENCH_CERT")) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> der((std::istreambuf_iterator<char>(in)), {});
        if (der.empty()) std::abort();
        return der;
    }
    return MakeCertificate(EVP_RSA_gen(2048), EVP_sha256());
}

// The certificate timed, made once per program.
inline const std::vector<uint8_t>& Certificate() {
    static const std::vector<uint8_t> der = MakeCertificate();
    return der;
}

// OpenSSL's decode and encode: d2i_X509, then the measured i2d_X509 into
// `out`; false when OpenSSL cannot parse `der`.
inline bool OpenSSLDecodeEncode(const std::vector<uint8_t>& der, std::vector<uint8_t>& out) {
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (cert == nullptr) return false;
    const int n = i2d_X509(cert, nullptr);
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        unsigned char* q = out.data();
        i2d_X509(cert, &q);
    }
    X509_free(cert);
    return n > 0;
}

// OpenSSL's pass; aborts when OpenSSL cannot parse `der`.
inline size_t OpenSSLPass(const std::vector<uint8_t>& der, std::vector<uint8_t>& out) {
    if (!OpenSSLDecodeEncode(der, out)) std::abort();
    return out.size();
}

// Decodes `der` into `value` and encodes it into `out` (measured first).
inline size_t DecodeEncode(IASN1Type* value, const std::vector<uint8_t>& der,
                           std::vector<uint8_t>& out) {
    const auto size = static_cast<uint32_t>(der.size());
    uint32_t used = 0;
    if (value->Decode(der.data(), size, &used) != QMK_OK) std::abort();
    uint32_t n = 0;
    value->Encode(nullptr, &n);
    out.resize(n);
    if (value->Encode(out.data(), &n) != QMK_OK) std::abort();
    return n;
}

inline IASN1Type* NewX509Certificate() {
    auto* cert =
        static_cast<IASN1Type*>(qmk::asn1::CreateInstance<qmk::structures::X509Certificate>());
    if (cert == nullptr) std::abort();
    return cert;
}

// One pass of the library: a new X509Certificate, decode, encode.
inline size_t X509CertificatePass(const std::vector<uint8_t>& der, std::vector<uint8_t>& out) {
    IASN1Type* cert = NewX509Certificate();
    const size_t n = DecodeEncode(cert, der, out);
    cert->Release();
    return n;
}

// Times `pass(der, out)` per iteration; the run is an error unless the last
// pass wrote `der` back byte for byte (`mismatch` says what failed).
template <class Pass>
void TimePass(benchmark::State& state, const std::vector<uint8_t>& der, Pass pass,
              const char* mismatch) {
    std::vector<uint8_t> out;
    for (auto _ : state) benchmark::DoNotOptimize(pass(der, out));
    if (out != der) state.SkipWithError(mismatch);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}

// Times `qmkPass` and `openSSLPass` in the same loop, alternating in batches,
// so that both see the same machine state; counters: nanoseconds per pass of
// each and their ratio (library time / OpenSSL time).
template <class QmkPass, class OpenSSLPassFn>
void TimeRatio(benchmark::State& state, const std::vector<uint8_t>& der, QmkPass qmkPass,
               OpenSSLPassFn openSSLPass) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> out;
    constexpr int kBatch = 64;
    Clock::duration qmk{}, openssl{};
    int64_t passes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(qmkPass(der, out));
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(openSSLPass(der, out));
        auto t2 = Clock::now();
        qmk += t1 - t0;
        openssl += t2 - t1;
        passes += kBatch;
    }
    const double qmkNs = std::chrono::duration<double, std::nano>(qmk).count() / passes;
    const double opensslNs = std::chrono::duration<double, std::nano>(openssl).count() / passes;
    state.counters["qmk_ns"] = qmkNs;
    state.counters["openssl_ns"] = opensslNs;
    state.counters["ratio"] = qmkNs / opensslNs;
}

// DER pieces of the CRL builder.
using Bytes = std::vector<uint8_t>;

inline void PutLength(Bytes& out, size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    int octets = length > 0xFFFFFF ? 4 : length > 0xFFFF ? 3 : length > 0xFF ? 2 : 1;
    out.push_back(static_cast<uint8_t>(0x80 | octets));
    for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
}

inline Bytes Element(uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    PutLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// 16-byte serial of CRL entry i.
inline Bytes Serial(uint32_t i) {
    Bytes serial(16, 0x11);
    for (int k = 0; k < 4; ++k) serial[12 + k] = static_cast<uint8_t>(i >> (24 - 8 * k));
    return serial;
}

// A v2 CRL of `count` entries (16-byte serials, keyCompromise reason codes),
// with an RSA signature field of 256 bytes (not a valid signature: parsing
// only).
inline Bytes MakeCrl(uint32_t count) {
    const Bytes algorithm =
        Element(0x30, Concat({Element(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}),
                              Bytes{0x05, 0x00}}));
    const Bytes cn = {'B', 'e', 'n', 'c', 'h', ' ', 'C', 'A'};
    const Bytes issuer =
        Element(0x30, Element(0x31, Element(0x30, Concat({Element(0x06, {0x55, 0x04, 0x03}),
                                                          Element(0x0C, cn)}))));
    const Bytes date =
        Element(0x17, Bytes{'2', '4', '0', '1', '0', '1', '1', '2', '0', '0', '0', '0', 'Z'});
    const Bytes reason =
        Element(0x30, Element(0x30, Concat({Element(0x06, {0x55, 0x1D, 0x15}),
                                            Element(0x04, Element(0x0A, {0x01}))})));
    Bytes entries;
    for (uint32_t i = 0; i < count; ++i) {
        Bytes entry = Element(0x30, Concat({Element(0x02, Serial(i)), date, reason}));
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    Bytes tbs = Element(0x30, Concat({Element(0x02, {0x01}), algorithm, issuer, date, date,
                                      Element(0x30, entries)}));
    Bytes signature(257, 0x5A);
    signature[0] = 0x00;
    return Element(0x30, Concat({tbs, algorithm, Element(0x03, signature)}));
}

}  // namespace qmk::bench

#endif
