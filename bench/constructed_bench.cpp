// Decoding and encoding a typical certificate as a generic tree of SEQUENCE,
// SET, SET OF, CHOICE and ANY, beside OpenSSL's d2i_X509 and i2d_X509 on the
// same bytes. BM_CertificateRatio times both in one loop and reports their
// ratio (library time / OpenSSL time) as a counter.
//
// The certificate: the file named by QMK_BENCH_CERT (DER) if set, else an
// RSA-2048 certificate with the usual extensions made here with OpenSSL.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_util.h"
#include "fuzz/generic_tree.h"

namespace {

using qmk::bench::Certificate;
using qmk::bench::OpenSSLPass;

// One pass of the library: the tree for the certificate (as a structure
// class builds its members), the decode, the measured encode into a buffer.
size_t QmkPass(const std::vector<uint8_t>& der, std::vector<uint8_t>& out) {
    const auto size = static_cast<uint32_t>(der.size());
    IASN1Type* tree = qmk::asn1::GenericTree(der.data(), size);
    uint32_t used = 0;
    if (tree == nullptr || tree->Decode(der.data(), size, &used) != QMK_OK) std::abort();
    uint32_t n = 0;
    tree->Encode(nullptr, &n);
    out.resize(n);
    if (tree->Encode(out.data(), &n) != QMK_OK) std::abort();
    tree->Release();
    return n;
}

void BM_QmkGenericTree(benchmark::State& state) {
    const auto& der = Certificate();
    qmk::bench::TimePass(state, der, QmkPass, "the tree does not encode back byte for byte");
    state.counters["cert_bytes"] = static_cast<double>(der.size());
}

// Decoding into the same tree again: the cost of the member walk alone.
void BM_QmkGenericTreeReused(benchmark::State& state) {
    const auto& der = Certificate();
    const auto size = static_cast<uint32_t>(der.size());
    IASN1Type* tree = qmk::asn1::GenericTree(der.data(), size);
    if (tree == nullptr) std::abort();
    qmk::bench::TimePass(
        state, der,
        [tree, size](const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
            out.resize(size);
            uint32_t used = 0;
            if (tree->Decode(in.data(), size, &used) != QMK_OK) std::abort();
            uint32_t n = size;
            if (tree->Encode(out.data(), &n) != QMK_OK) std::abort();
            return out.data();
        },
        "the tree does not encode back byte for byte");
    tree->Release();
}

void BM_OpenSSLX509(benchmark::State& state) {
    qmk::bench::TimePass(state, Certificate(), OpenSSLPass,
                         "OpenSSL does not encode back byte for byte");
}

void BM_CertificateRatio(benchmark::State& state) {
    qmk::bench::TimeRatio(state, Certificate(), QmkPass, OpenSSLPass);
}

BENCHMARK(BM_QmkGenericTree);
BENCHMARK(BM_QmkGenericTreeReused);
BENCHMARK(BM_OpenSSLX509);
BENCHMARK(BM_CertificateRatio);

}  // namespace

BENCHMARK_MAIN();
