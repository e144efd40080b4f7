// The national signed-message road with a large content, in pieces of
// 64 KiB, as a host does that never holds the content: signing hashes the
// pieces (GOST 34.311 through the national test provider), signs the signed
// attributes and writes the message with the content left out; verifying
// reads up to the content header, hashes the pieces, reads the rest of the
// message and checks the signature. Beside them the provider's own hash of
// the same bytes in the same pieces. Each reports its throughput
// (bytes_per_second) and the process's peak resident memory (peak_rss_mb,
// VmHWM), which stays the same whatever the content size (Arg: 64 MiB,
// 256 MiB, 1 GiB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "qmk/formats.h"
#include "providers/national_provider.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_params.h"
#include "qmk/national_signer.h"

namespace {

using qmk::Ref;

constexpr size_t kPiece = 64 * 1024;
constexpr char kOidData[] = "1.2.840.113549.1.7.1";
constexpr char kOidGost34311[] = "1.2.804.2.1.1.1.1.2.1";

void Check(uint32_t rc) {
    if (rc != QMK_OK) {
        std::fprintf(stderr, "national_stream_bench: result %u\n", rc);
        std::abort();
    }
}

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

template <class T>
Ref<T> Create(int32_t classId, int32_t iid) {
    Ref<T> object;
    Check(qmk::frame::CreateObject(classId, iid, object.Out()));
    return object;
}

// The library with the provider registered, a DSTU 4145 key on the
// national curve 6 and its parameters.
struct Signer {
    qmk::testing::NationalProvider provider;
    IQmkFormats* root = nullptr;
    Ref<IUADSTU4145Params> params;
    uint8_t privateKey[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t publicKey[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};

    Signer() {
        Check(QmkInitialize());
        void* out = nullptr;
        Check(QmkGetInterface(&out));
        root = static_cast<IQmkFormats*>(out);
        Check(root->SetUACSP(provider.Csp()));
        params = Create<IUADSTU4145Params>(QMK_CLSID_UADSTU4145Params, QMK_IID_IUADSTU4145Params);
        Check(params->SetNamedCurve(1, 6, nullptr));
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        Check(params->GetCurve(&curve, &point, sbox));
        Check(provider.Csp()->GenerateKeyPair(&curve, &point, privateKey, publicKey));
    }
    ~Signer() {
        params.Reset();
        root->SetUACSP(nullptr);
        root->Release();
        QmkFinalize();
    }
};

Signer& TheSigner() {
    static Signer signer;
    return signer;
}

const std::vector<uint8_t>& Piece() {
    static const std::vector<uint8_t> piece = [] {
        std::vector<uint8_t> bytes(kPiece);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
        return bytes;
    }();
    return piece;
}

template <class Each>
void ForEachPiece(uint64_t size, Each each) {
    for (uint64_t at = 0; at < size; at += kPiece) {
        const auto n = static_cast<uint32_t>(size - at < kPiece ? size - at : kPiece);
        const ByteBuffer piece{n, const_cast<uint8_t*>(Piece().data())};
        each(piece);
    }
}

// A signed message of `size` bytes of content, written with the content
// left out (the bytes the host writes around the content).
std::vector<uint8_t> SignStreamed(uint64_t size, uint64_t* total) {
    Signer& s = TheSigner();
    Ref<IUASignerInfo> signer = Create<IUASignerInfo>(QMK_CLSID_UASignerInfo,
                                                      QMK_IID_IUASignerInfo);
    const uint8_t serial[QMK_SIGNER_SERIAL_BYTES] = {1};
    Check(signer->SetSignerID(QMK_SIGNER_ID_ISSUER_TEXT, u"O=Bench;CN=signer", serial, nullptr));
    Check(signer->SetContentType(kOidData));
    Check(signer->BeginHashNational(s.params.Get()));
    ForEachPiece(size, [&](const ByteBuffer& piece) { Check(signer->HashUpdate(&piece)); });
    Check(signer->HashFinal(1));
    Check(signer->SignNational(s.privateKey, 1, s.params.Get()));

    Ref<IUASignedDataEx> signedData = Create<IUASignedDataEx>(QMK_CLSID_UASignedData,
                                                              QMK_IID_IUASignedDataEx);
    Check(signedData->SetContentType(kOidData));
    Check(signedData->AddDigestAlgorithm(kOidGost34311));
    Check(signedData->AddSignerInfo(signer.Get()));
    Check(signedData->SetContentStreamLength(size));
    ByteBuffer out{};
    Check(signedData->Encode64(&out, total));
    std::vector<uint8_t> message(out.data, out.data + out.length);
    qmk::frame::FreeBuffer(&out);
    return message;
}

void Report(benchmark::State& state, uint64_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_rss_mb"] = PeakRssMiB();
}

void BM_NationalSignStreamed(benchmark::State& state) {
    const auto size = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        uint64_t total = 0;
        const std::vector<uint8_t> message = SignStreamed(size, &total);
        if (total != message.size() + size) std::abort();
    }
    Report(state, size);
}

void BM_NationalVerifyStreamed(benchmark::State& state) {
    const auto size = static_cast<uint64_t>(state.range(0));
    Signer& s = TheSigner();
    uint64_t total = 0;
    const std::vector<uint8_t> message = SignStreamed(size, &total);
    for (auto _ : state) {
        Ref<IUASignedDataEx> signedData = Create<IUASignedDataEx>(QMK_CLSID_UASignedData,
                                                                  QMK_IID_IUASignedDataEx);
        const ByteBuffer in{static_cast<uint32_t>(message.size()),
                            const_cast<uint8_t*>(message.data())};
        uint64_t contentLength = 0, used64 = 0, needed = 0;
        uint32_t used = 0;
        if (signedData->DecodeToContent(&in, &contentLength, &used, &used64, &needed) !=
                QMK_E_STREAMBREAK ||
            contentLength != size)
            std::abort();
        // The signer infos come after the content: read them first, then
        // hash the pieces through them.
        Check(signedData->Decode64(&in, &used, &used64, &needed));
        Ref<IUASignerInfo> signer;
        Check(signedData->GetSignerInfo(0, signer.Out()));
        Check(signer->BeginHashNational(s.params.Get()));
        ForEachPiece(size, [&](const ByteBuffer& piece) { Check(signer->HashUpdate(&piece)); });
        Check(signer->HashFinal(0));
        Check(signer->SetNationalVerifier(s.publicKey, 0, s.params.Get()));
        Check(signer->VerifyWithStoredKey());
    }
    Report(state, size);
}

// The provider's GOST 34.311 of the same bytes in the same pieces.
void BM_ProviderHash(benchmark::State& state) {
    const auto size = static_cast<uint64_t>(state.range(0));
    Signer& s = TheSigner();
    const uint8_t iv[QMK_GOST_HASH_BYTES] = {};
    for (auto _ : state) {
        uint64_t hash = 0;
        uint8_t digest[QMK_GOST_HASH_BYTES];
        Check(s.provider.Csp()->HashInit(s.sbox, iv, &hash));
        ForEachPiece(size, [&](const ByteBuffer& piece) {
            Check(s.provider.Csp()->HashUpdate(piece.data, piece.length, &hash));
        });
        Check(s.provider.Csp()->HashFinal(digest, &hash));
        benchmark::DoNotOptimize(digest);
    }
    Report(state, size);
}

constexpr int64_t kSizes[] = {int64_t{64} << 20, int64_t{256} << 20, int64_t{1} << 30};

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t size : kSizes) b->Arg(size);
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_ProviderHash)->Apply(Sizes);
BENCHMARK(BM_NationalSignStreamed)->Apply(Sizes);
BENCHMARK(BM_NationalVerifyStreamed)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
