// Helpers shared by the certificate benchmarks: the certificate timed (the
// file named by QMK_BENCH_CERT, DER, if set, else an RSA-2048 certificate
// with the usual extensions made here with OpenSSL), OpenSSL's d2i_X509 and
// i2d_X509 pass on it, and the loops that time a pass alone or beside
// OpenSSL's.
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
#include <iterator>
#include <vector>

namespace qmk::bench {

// Adds the extension `nid` given in OpenSSL's configuration syntax; aborts
// when OpenSSL refuses it.
inline void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) std::abort();
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

inline std::vector<uint8_t> MakeCertificate() {
    if (const char* path = std::getenv("QMK_BENCH_CERT")) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> der((std::istreambuf_iterator<char>(in)), {});
        if (der.empty()) std::abort();
        return der;
    }
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x5F14F0);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    const char* fields[][2] = {
        {"C", "UA"}, {"O", "Benchmark PKI"}, {"OU", "Runtime"}, {"CN", "Benchmark Certificate"}};
    for (const auto& f : fields) {
        X509_NAME_add_entry_by_txt(name, f[0], MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(f[1]), -1, -1, 0);
    }
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
    AddExtension(cert, NID_subject_key_identifier, "hash");
    AddExtension(cert, NID_authority_key_identifier, "keyid:always");
    AddExtension(cert, NID_subject_alt_name, "DNS:example.org,email:pki@example.org");
    AddExtension(cert, NID_ext_key_usage, "serverAuth,clientAuth");
    X509_sign(cert, key, EVP_sha256());
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    if (n <= 0) std::abort();
    std::vector<uint8_t> out(der, der + n);
    OPENSSL_free(der);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

// The certificate timed, made once per program.
inline const std::vector<uint8_t>& Certificate() {
    static const std::vector<uint8_t> der = MakeCertificate();
    return der;
}

// OpenSSL's pass: d2i_X509, then the measured i2d_X509 into `out`.
inline size_t OpenSSLPass(const std::vector<uint8_t>& der, std::vector<uint8_t>& out) {
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (cert == nullptr) std::abort();
    const int n = i2d_X509(cert, nullptr);
    out.resize(static_cast<size_t>(n));
    unsigned char* q = out.data();
    i2d_X509(cert, &q);
    X509_free(cert);
    return static_cast<size_t>(n);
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

}  // namespace qmk::bench

#endif
