// A CRL of a large CA: decoding, counting the entries and finding one by
// serial, for 10,000 to 1,000,000 entries, beside OpenSSL's d2i_X509_CRL
// on the same bytes. The heap growth of a decode is reported per entry
// (counter bytes_per_entry, glibc mallinfo2) next to the entry's DER size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/x509.h>

#include <cstdint>
#include <vector>

#include "bench/bench_util.h"
#include "frame/object.h"
#include "national/certs/crl.h"
#include "qmk/national_crl.h"

namespace {

// Heap in use, mapped blocks included (large blocks bypass the arena).
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

using qmk::bench::Bytes;
using qmk::bench::MakeCrl;
using qmk::bench::Serial;

const Bytes& Crl(int64_t count) {
    static std::vector<std::pair<int64_t, Bytes>> made;
    for (auto& [n, der] : made) {
        if (n == count) return der;
    }
    made.emplace_back(count, MakeCrl(static_cast<uint32_t>(count)));
    return made.back().second;
}

IUACRLEC* NewCrl() {
    void* out = nullptr;
    qmk::CreateFromFactory(qmk::asn1::FactoryOf<qmk::national::UACRL>(), QMK_IID_IUACRLEC, &out);
    return static_cast<IUACRLEC*>(out);
}

uint32_t Decode(IUACRLEC* crl, const Bytes& der) {
    ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    return crl->Decode(&in);
}

void BM_LibraryDecode(benchmark::State& state) {
    const Bytes& der = Crl(state.range(0));
    IUACRLEC* crl = NewCrl();
    for (auto _ : state) benchmark::DoNotOptimize(Decode(crl, der));
    crl->Release();
    // Heap taken by one decoded CRL, per entry.
    IUACRLEC* fresh = NewCrl();
    const size_t before = HeapInUse();
    Decode(fresh, der);
    const size_t after = HeapInUse();
    fresh->Release();
    state.counters["bytes_per_entry"] =
        static_cast<double>(after - before) / static_cast<double>(state.range(0));
    state.counters["der_bytes_per_entry"] =
        static_cast<double>(der.size()) / static_cast<double>(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}

void BM_LibraryDecodeAndCount(benchmark::State& state) {
    const Bytes& der = Crl(state.range(0));
    IUACRLEC* crl = NewCrl();
    for (auto _ : state) {
        Decode(crl, der);
        int32_t count = 0;
        crl->GetRevokedCount(&count);
        benchmark::DoNotOptimize(count);
    }
    crl->Release();
}

// The last entry: the search decodes every entry on the way.
void BM_LibraryFindLast(benchmark::State& state) {
    const Bytes& der = Crl(state.range(0));
    IUACRLEC* crl = NewCrl();
    Decode(crl, der);
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    Bytes last = Serial(static_cast<uint32_t>(state.range(0) - 1));
    std::copy(last.begin(), last.end(), serial + 4);
    for (auto _ : state) {
        int32_t index = -1;
        if (crl->FindRevoked(serial, &index) != QMK_OK) state.SkipWithError("not found");
        benchmark::DoNotOptimize(index);
    }
    crl->Release();
}

// OpenSSL decodes every entry into an X509_REVOKED at once.
void BM_OpensslD2iAndCount(benchmark::State& state) {
    const Bytes& der = Crl(state.range(0));
    for (auto _ : state) {
        const unsigned char* p = der.data();
        X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
        if (crl == nullptr) {
            state.SkipWithError("d2i_X509_CRL failed");
            break;
        }
        benchmark::DoNotOptimize(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(crl)));
        X509_CRL_free(crl);
    }
    const size_t before = HeapInUse();
    const unsigned char* p = der.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    const size_t after = HeapInUse();
    X509_CRL_free(crl);
    state.counters["bytes_per_entry"] =
        static_cast<double>(after - before) / static_cast<double>(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * der.size()));
}

#define CRL_SIZES RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_LibraryDecode)->CRL_SIZES;
BENCHMARK(BM_LibraryDecodeAndCount)->CRL_SIZES;
BENCHMARK(BM_LibraryFindLast)->CRL_SIZES;
BENCHMARK(BM_OpensslD2iAndCount)->CRL_SIZES;

}  // namespace

BENCHMARK_MAIN();
