// A CRL of a large CA: decoding, counting the entries, the first search by
// serial (which builds the index) and the later ones, for 10,000 to
// 1,000,000 entries, beside OpenSSL's d2i_X509_CRL
// on the same bytes. The heap growth of a decode is reported per entry
// (counter bytes_per_entry, glibc mallinfo2) next to the entry's DER size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/x509.h>

#include <algorithm>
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

// The national form of entry i's serial: 20 bytes, right-aligned.
void SerialBytes(uint32_t i, uint8_t* serial) {
    Bytes bytes = Serial(i);
    std::fill(serial, serial + QMK_SERIAL_BYTES, 0);
    std::copy(bytes.begin(), bytes.end(), serial + QMK_SERIAL_BYTES - bytes.size());
}

// The first search after a decode, for the last entry: it builds the
// serial index (the decode is not timed).
void BM_LibraryFirstLookup(benchmark::State& state) {
    const Bytes& der = Crl(state.range(0));
    IUACRLEC* crl = NewCrl();
    uint8_t serial[QMK_SERIAL_BYTES];
    SerialBytes(static_cast<uint32_t>(state.range(0) - 1), serial);
    for (auto _ : state) {
        state.PauseTiming();
        Decode(crl, der);
        state.ResumeTiming();
        int32_t index = -1;
        if (crl->FindRevoked(serial, &index) != QMK_OK) state.SkipWithError("not found");
        benchmark::DoNotOptimize(index);
    }
    crl->Release();
}

// Searches after the first, each for another serial spread over the list
// (one in eight absent).
void BM_LibraryLaterLookup(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const Bytes& der = Crl(count);
    IUACRLEC* crl = NewCrl();
    Decode(crl, der);
    uint8_t serial[QMK_SERIAL_BYTES];
    int32_t index = -1;
    SerialBytes(0, serial);
    crl->FindRevoked(serial, &index);
    uint32_t next = 12345;
    for (auto _ : state) {
        next = next * 1664525u + 1013904223u;
        const uint32_t wanted = next % (count + count / 8);
        SerialBytes(wanted, serial);
        const uint32_t rc = crl->FindRevoked(serial, &index);
        if (rc != (wanted < count ? QMK_OK : QMK_E_ABSENT)) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(index);
    }
    crl->Release();
}

// GetRevokedBySerial after the first search: the search and the entry
// object it hands out.
void BM_LibraryLaterBySerial(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const Bytes& der = Crl(count);
    IUACRLEC* crl = NewCrl();
    Decode(crl, der);
    uint8_t serial[QMK_SERIAL_BYTES];
    int32_t index = -1;
    SerialBytes(0, serial);
    crl->FindRevoked(serial, &index);
    uint32_t next = 12345;
    for (auto _ : state) {
        next = next * 1664525u + 1013904223u;
        SerialBytes(next % count, serial);
        IUARevoked* entry = nullptr;
        if (crl->GetRevokedBySerial(serial, &entry) != QMK_OK) state.SkipWithError("not found");
        entry->Release();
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
BENCHMARK(BM_LibraryFirstLookup)->CRL_SIZES;
BENCHMARK(BM_LibraryLaterLookup)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryLaterBySerial)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpensslD2iAndCount)->CRL_SIZES;

}  // namespace

BENCHMARK_MAIN();
