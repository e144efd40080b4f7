// Streaming a large content through a SignedData, in pieces of 64 KiB, as
// a host does that never holds the content: the encode writes the message
// with the content left out and the host writes each piece behind the
// content header; the decode reads up to the content header, the host
// takes the pieces, and the decode resumes on the message without them.
// Beside them a plain memcpy of the same bytes in the same pieces. Each
// reports its throughput (bytes_per_second) and the peak resident memory
// of the process (peak_rss_mb, VmHWM), which stays the same whatever the
// content size (Arg: 64 MiB, 256 MiB, 1 GiB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/ref.h"
#include "structures/cms/content_stream.h"
#include "structures/cms/identifiers.h"
#include "structures/cms/signed_data.h"
#include "structures/cms/signer_info.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"

namespace {

using qmk::Ref;
using qmk::structures::CMSRecipID;
using qmk::structures::CMSSignedData;
using qmk::structures::CMSSignerInfo;
using qmk::structures::X509Algorithm;

constexpr size_t kPiece = 64 * 1024;

void Check(uint32_t rc) {
    if (rc != QMK_OK) std::abort();
}

// The process's peak resident memory in MiB.
double PeakRssMiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtod(line + 6, nullptr);
    }
    std::fclose(status);
    return kib / 1024;
}

Ref<X509Algorithm> Algorithm(const char* oid) {
    Ref<X509Algorithm> algorithm(new X509Algorithm());
    Check(algorithm->SetAlgorithmOID(oid));
    return algorithm;
}

// A SignedData of one signer (key identifier, SHA-256 with ECDSA) whose
// content of `size` bytes is left out.
Ref<CMSSignedData> NewSignedData(uint64_t size) {
    Ref<CMSSignedData> data(new CMSSignedData());
    Check(data->SetContentType(qmk::kOidCmsData));
    Check(data->AddDigestAlgorithm(Algorithm("2.16.840.1.101.3.4.2.1")->Value()));
    Ref<CMSSignerInfo> signer(new CMSSignerInfo());
    Ref<CMSRecipID> sid(new CMSRecipID());
    const uint8_t keyId[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Check(sid->SetKeyIdentifier(keyId, sizeof keyId));
    Check(signer->SetSignerID(sid->Value()));
    Check(signer->SetDigestAlgorithm(Algorithm("2.16.840.1.101.3.4.2.1")->Value()));
    Check(signer->SetSignatureAlgorithm(Algorithm("1.2.840.10045.4.3.2")->Value()));
    const std::vector<uint8_t> signature(72, 0x5A);
    Check(signer->SetSignature(signature.data(), static_cast<uint32_t>(signature.size())));
    Check(data->AddSignerInfo(signer->Value()));
    Check(data->SetContentStreamLength(size));
    return data;
}

std::vector<uint8_t> Encode64(CMSSignedData& data, uint64_t* total) {
    uint32_t n32 = 0;
    Check(data.Value()->Encode64(nullptr, &n32, total));
    std::vector<uint8_t> out(n32);
    Check(data.Value()->Encode64(out.data(), &n32, total));
    return out;
}

// Where the content goes (or comes from): one 64 KiB buffer, reused.
struct Sink {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kPiece);
    void Write(const uint8_t* bytes, size_t length) {
        std::memcpy(buffer.data(), bytes, length < kPiece ? length : kPiece);
        benchmark::ClobberMemory();
    }
};

// The content in pieces: `piece(bytes, length)` for each, from one buffer.
template <class Piece>
void ForEachPiece(uint64_t size, const std::vector<uint8_t>& source, Piece piece) {
    for (uint64_t at = 0; at < size; at += kPiece) {
        const size_t length = size - at < kPiece ? static_cast<size_t>(size - at) : kPiece;
        piece(source.data(), length);
    }
}

void Report(benchmark::State& state, uint64_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_rss_mb"] = PeakRssMiB();
}

const std::vector<uint8_t>& Source() {
    static const std::vector<uint8_t> source = [] {
        std::vector<uint8_t> bytes(kPiece);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
        return bytes;
    }();
    return source;
}

// The library writes the message around the content; the host writes the
// pieces behind the content header.
void BM_StreamEncode(benchmark::State& state) {
    const auto size = static_cast<uint64_t>(state.range(0));
    Sink sink;
    for (auto _ : state) {
        Ref<CMSSignedData> data = NewSignedData(size);
        uint64_t total = 0;
        const std::vector<uint8_t> message = Encode64(*data.Get(), &total);
        // The content header ends where a decode to the content stops.
        Ref<CMSSignedData> reader(new CMSSignedData());
        uint64_t contentLength = 0;
        uint32_t used = 0;
        uint64_t used64 = 0, needed = 0;
        if (qmk::structures::content_stream::DecodeToContent(
                *reader->Value(), reader->ContentElement(), message.data(),
                static_cast<uint32_t>(message.size()), &contentLength, &used, &used64,
                &needed) != QMK_E_STREAMBREAK ||
            contentLength != size || total != message.size() + size)
            std::abort();
        sink.Write(message.data(), used);
        ForEachPiece(size, Source(), [&](const uint8_t* piece, size_t n) { sink.Write(piece, n); });
        sink.Write(message.data() + used, message.size() - used);
    }
    Report(state, size);
}

// The host hands over the first piece of the stream; the library reads to
// the content header, the host takes the content pieces, and the library
// reads the rest of the message without them.
void BM_StreamDecode(benchmark::State& state) {
    const auto size = static_cast<uint64_t>(state.range(0));
    uint64_t total = 0;
    const std::vector<uint8_t> message = Encode64(*NewSignedData(size).Get(), &total);
    // The first 64 KiB of the stream: the message up to its content, then
    // content bytes.
    std::vector<uint8_t> first(message.begin(), message.end());
    first.resize(kPiece, 0x33);
    Sink sink;
    for (auto _ : state) {
        Ref<CMSSignedData> data(new CMSSignedData());
        uint64_t contentLength = 0;
        uint32_t used = 0;
        uint64_t used64 = 0, needed = 0;
        if (qmk::structures::content_stream::DecodeToContent(
                *data->Value(), data->ContentElement(), first.data(),
                static_cast<uint32_t>(first.size()), &contentLength, &used, &used64,
                &needed) != QMK_E_STREAMBREAK ||
            contentLength != size)
            std::abort();
        ForEachPiece(contentLength, Source(),
                     [&](const uint8_t* piece, size_t n) { sink.Write(piece, n); });
        if (qmk::structures::content_stream::DecodeMessage64(
                *data->Value(), data->ContentElement(), message.data(),
                static_cast<uint32_t>(message.size()), &used, &used64, &needed) != QMK_OK ||
            used64 != total)
            std::abort();
        int32_t signers = 0;
        Check(data->GetSignerInfoCount(&signers));
        if (signers != 1) std::abort();
    }
    Report(state, size);
}

// The same bytes in the same pieces, without the library.
void BM_Memcpy(benchmark::State& state) {
    const auto size = static_cast<uint64_t>(state.range(0));
    Sink sink;
    for (auto _ : state) {
        ForEachPiece(size, Source(), [&](const uint8_t* piece, size_t n) { sink.Write(piece, n); });
    }
    Report(state, size);
}

constexpr int64_t kSizes[] = {int64_t{64} << 20, int64_t{256} << 20, int64_t{1} << 30};

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t size : kSizes) b->Arg(size);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_StreamEncode)->Apply(Sizes);
BENCHMARK(BM_StreamDecode)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
