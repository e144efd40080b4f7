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

namespace {

using qmk::bench::Certificate;
using qmk::bench::OpenSSLPass;

using qmk::bench::DecodeEncode;
using qmk::bench::NewX509Certificate;
using qmk::bench::X509CertificatePass;

void BM_X509Certificate(benchmark::State& state) {
    const auto& der = Certificate();
    qmk::bench::TimePass(state, der, X509CertificatePass,
                         "the certificate does not encode back byte for byte");
    state.counters["cert_bytes"] = static_cast<double>(der.size());
}

// Decoding into the same object again: no member construction.
void BM_X509CertificateReused(benchmark::State& state) {
    IASN1Type* cert = NewX509Certificate();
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
    qmk::bench::TimeRatio(state, Certificate(), X509CertificatePass, OpenSSLPass);
}

}  // namespace

BENCHMARK(BM_X509Certificate);
BENCHMARK(BM_X509CertificateReused);
BENCHMARK(BM_OpenSSLX509Certificate);
BENCHMARK(BM_X509CertificateRatio);

BENCHMARK_MAIN();
