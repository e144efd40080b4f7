// Decoding and re-encoding a certificate through X509Certificate (a new
// object per pass, and one object decoded again), beside OpenSSL's d2i_X509
// and i2d_X509 on the same bytes. BM_X509CertificateRatio times both in one
// loop and reports their ratio (library time / OpenSSL time) as a counter.
//
// The certificate: the file named by QMK_BENCH_CERT (DER) if set, else an
// RSA-2048 certificate with the usual extensions made here with OpenSSL.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_util.h"
#include "structures/x509/certificate.h"

namespace {

using qmk::bench::Certificate;
using qmk::bench::OpenSSLPass;

// Decodes `der` into `cert` and encodes it into `out` (measured first).
size_t DecodeEncode(IASN1Type* cert, const std::vector<uint8_t>& der, std::vector<uint8_t>& out) {
    const auto size = static_cast<uint32_t>(der.size());
    uint32_t used = 0;
    if (cert->Decode(der.data(), size, &used) != QMK_OK) std::abort();
    uint32_t n = 0;
    cert->Encode(nullptr, &n);
    out.resize(n);
    if (cert->Encode(out.data(), &n) != QMK_OK) std::abort();
    return n;
}

IASN1Type* NewCertificate() {
    auto* cert =
        static_cast<IASN1Type*>(qmk::asn1::CreateInstance<qmk::structures::X509Certificate>());
    if (cert == nullptr) std::abort();
    return cert;
}

// One pass of the library: a new certificate object, decode, encode.
size_t QmkPass(const std::vector<uint8_t>& der, std::vector<uint8_t>& out) {
    IASN1Type* cert = NewCertificate();
    const size_t n = DecodeEncode(cert, der, out);
    cert->Release();
    return n;
}

void BM_X509Certificate(benchmark::State& state) {
    const auto& der = Certificate();
    qmk::bench::TimePass(state, der, QmkPass, "the certificate does not encode back byte for byte");
    state.counters["cert_bytes"] = static_cast<double>(der.size());
}

// Decoding into the same object again: no member construction.
void BM_X509CertificateReused(benchmark::State& state) {
    IASN1Type* cert = NewCertificate();
    qmk::bench::TimePass(
        state, Certificate(),
        [cert](const std::vector<uint8_t>& der, std::vector<uint8_t>& out) {
            return DecodeEncode(cert, der, out);
        },
        "the certificate does not encode back byte for byte");
    cert->Release();
}

void BM_OpenSSLX509Certificate(benchmark::State& state) {
    qmk::bench::TimePass(state, Certificate(), OpenSSLPass,
                         "OpenSSL does not encode back byte for byte");
}

void BM_X509CertificateRatio(benchmark::State& state) {
    qmk::bench::TimeRatio(state, Certificate(), QmkPass, OpenSSLPass);
}

}  // namespace

BENCHMARK(BM_X509Certificate);
BENCHMARK(BM_X509CertificateReused);
BENCHMARK(BM_OpenSSLX509Certificate);
BENCHMARK(BM_X509CertificateRatio);

BENCHMARK_MAIN();
