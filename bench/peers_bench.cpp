// The library beside OpenSSL 3, GnuTLS and mbedTLS on the same bytes, in one
// process, printed as one table: certificate decode + encode (four
// certificates made here with OpenSSL, and the national sample
// certificates), and a large CRL decoded and counted, then searched for its
// last serial. Each row gives the library's time, each peer's time and the
// ratio library time / peer time; below the table, the heap allocations
// (operator new and malloc calls) the library makes per decode and the
// bytes per second of the certificate rows.
//
//   bench_peers [--seconds=S] [--crl-entries=N] [--gnutls-crl-entries=N]
//
// --seconds: time budget of one measurement (default 0.5); --crl-entries:
// entries of the large CRL (1,000,000); --gnutls-crl-entries: entries of the
// CRL that GnuTLS decodes (10,000: its decode is quadratic in the entry
// count). National samples are read from $QMK_SHARED_DIR/samples, else from
// the configured shared folder; without them their row is skipped. A peer
// that was not found when the benchmark was configured is "not built".
#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "frame/ref.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_crl.h"

#ifdef QMK_BENCH_GNUTLS
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#endif
#ifdef QMK_BENCH_MBEDTLS
#include <mbedtls/version.h>
#include <mbedtls/x509_crl.h>
#include <mbedtls/x509_crt.h>
#endif

// Allocation counting. The library is linked statically with
// --wrap=malloc, so its malloc calls reach __wrap_malloc; operator new is
// replaced for the whole program. Both count while `counting` is set (the
// program is single-threaded). The replacements are never inlined, so that
// the compiler does not pair a new expression with the free inside delete.
extern "C" void* __real_malloc(size_t size);

namespace {

// Gates both counting hooks. CountAllocations sets it just around the work, so the benchmark's own
// set-up and timing loops leave the counter alone.
bool counting = false;
uint64_t allocations = 0;

// Goes to __real_malloc rather than malloc, because malloc could resolve to __wrap_malloc and the
// same operator new would then count twice. A zero size becomes 1, since malloc(0) may return null
// and OrThrow would take that for exhausted memory.
void* CountedAllocate(size_t size) {
    if (counting) ++allocations;
    return __real_malloc(size == 0 ? 1 : size);
}

// Counts once, like CountedAllocate, and takes its memory from posix_memalign, whose blocks free()
// accepts. That is what lets the aligned deletes below share the plain free.
void* CountedAllocateAligned(size_t size, std::align_val_t align) {
    if (counting) ++allocations;
    void* p = nullptr;
    // posix_memalign refuses an alignment smaller than a pointer, so a request for 4 becomes 8
    // where pointers have 8 bytes.
    const size_t alignment = std::max(static_cast<size_t>(align), sizeof(void*));
    if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) return nullptr;
    return p;
}

// Separates the two families of operator new: the throwing forms pass their result through here,
// while the nothrow forms return the null as it is.
void* OrThrow(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Operator new and malloc calls made by `work`.
template <class Work>
uint64_t CountAllocations(Work work) {
    // Starting from zero makes the result belong to this call alone. Calls must not be nested: an
    // inner one would reset the outer count and switch counting off before the outer work ends.
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}

}  // namespace

// With --wrap=malloc the linker binds undefined references to malloc in the statically linked
// objects to this function, and __real_malloc to the real one. Calls made inside shared libraries
// are not redirected, and calloc and realloc are not counted.
extern "C" void* __wrap_malloc(size_t size) {
    if (counting) ++allocations;
    return __real_malloc(size);
}

// The replaced forms must stay together as a set: what these allocate is released by the replaced
// deletes below through free, so a form left to the default library could pair with the wrong
// release function.
[[gnu::noinline]] void* operator new(size_t size) {
    return OrThrow(CountedAllocate(size));
}
[[gnu::noinline]] void* operator new[](size_t size) {
    return OrThrow(CountedAllocate(size));
}
[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
[[gnu::noinline]] void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
[[gnu::noinline]] void* operator new(size_t size, std::align_val_t align) {
    return OrThrow(CountedAllocateAligned(size, align));
}
[[gnu::noinline]] void* operator new[](size_t size, std::align_val_t align) {
    return OrThrow(CountedAllocateAligned(size, align));
}
[[gnu::noinline]] void* operator new(size_t size, std::align_val_t align,
                                     const std::nothrow_t&) noexcept {
    return CountedAllocateAligned(size, align);
}
[[gnu::noinline]] void* operator new[](size_t size, std::align_val_t align,
                                       const std::nothrow_t&) noexcept {
    return CountedAllocateAligned(size, align);
}
// Blocks from __real_malloc and from posix_memalign are both valid for free, so the deletes share
// one body, ignore the size and alignment they are given, and leave the counter untouched.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t,
                                         const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using qmk::Ref;
using qmk::bench::Bytes;
using Clock = std::chrono::steady_clock;

// ParseOptions changes these defaults and refuses zero for each of them. The CRL timings look for
// entry `entries - 1`, which would wrap around for an empty list.
struct Options {
    double seconds = 0.5;
    uint32_t crlEntries = 1000000;
    uint32_t gnutlsCrlEntries = 10000;
};

double Nanoseconds(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

// Nanoseconds per call of `pass`: the lowest batch mean over about
// `seconds` (the machine's other work only adds time), after one call that
// warms up and sizes the batches. A call that alone takes the whole budget
// is timed once.
template <class Pass>
double TimeBatched(Pass pass, double seconds) {
    // The budget is in nanoseconds: 0.5 s gives 5e8.
    const double budget = seconds * 1e9;
    auto t0 = Clock::now();
    pass();
    const double first = Nanoseconds(Clock::now() - t0);
    // The sizing call has used up the budget already, so it stands as the result and nothing is
    // repeated.
    if (first >= budget) return first;
    // Aims at about twenty batches in the budget. With 0.5 s and a first call of 100 us, 5e8 / 20
    // / 1e5 gives 250 calls per batch. The inner max avoids a division by zero when the clock
    // shows no time passed, and the outer one keeps a batch at one call or more.
    const auto batch = static_cast<int64_t>(std::max(1.0, budget / 20 / std::max(first, 1.0)));
    double best = first;
    const auto start = Clock::now();
    // The clock is read around a whole batch and not around a call, so its own cost and resolution
    // are spread over the batch. The loop tests the budget at its end, so one batch runs whatever
    // the budget.
    do {
        auto b0 = Clock::now();
        for (int64_t i = 0; i < batch; ++i) pass();
        best = std::min(best, Nanoseconds(Clock::now() - b0) / static_cast<double>(batch));
    } while (Nanoseconds(Clock::now() - start) < budget);
    return best;
}

// Nanoseconds of `use(made)` on a fresh `made = make()` each time (make
// and `drop` are not timed): the lowest over about `seconds`, at least once.
template <class Make, class Use, class Drop>
double TimeFresh(Make make, Use use, Drop drop, double seconds) {
    // A placeholder: the first run overwrites it without comparing, otherwise the minimum would
    // stay 0.
    double best = 0;
    int runs = 0;
    const auto start = Clock::now();
    // The budget is wall time and includes the untimed make and drop, so an expensive make reduces
    // the number of runs: at 100 ms per make, 0.5 s allows about five. The cap of 1000 runs ends
    // the loop early when make, use and drop are all quick.
    do {
        auto made = make();
        auto t0 = Clock::now();
        use(made);
        const double ns = Nanoseconds(Clock::now() - t0);
        best = runs++ == 0 ? ns : std::min(best, ns);
        drop(made);
    } while (Nanoseconds(Clock::now() - start) < seconds * 1e9 && runs < 1000);
    return best;
}

// ---- The table ----

enum Peer { kOpenSSL, kGnuTLS, kMbedTLS, kPeers };

// A cell's time, or why it has none.
constexpr double kNotBuilt = -1;
// These markers share a field with real times. They are negative, which a steady clock's
// difference cannot be, so a test for `< 0` catches them together.
constexpr double kCannotParse = -2;
constexpr double kNotRun = -3;

// One peer's entry in a row. CellText turns it into text, choosing the library time to divide by
// from libraryNs and adding the marks for the two flags.
struct Cell {
    double ns = kNotRun;
    // The library's time for the ratio when the peer ran on a smaller input
    // than the row's (0: the row's library time).
    double libraryNs = 0;
    // Prints a * after the ratio, pointing to the note below the table about the smaller CRL.
    bool scaled = false;
    // The peer's encoding is not the input byte for byte.
    bool differs = false;
};

// The cells are indexed by Peer, in the same order as the headings in kPeerNames. A row starts as
// not run and is filled in by CertificateRow or CrlRows.
struct Row {
    std::string work;
    double libraryNs = kNotRun;
    bool libraryDiffers = false;
    Cell peers[kPeers];
};

// The unit is chosen before rounding: 1234567 ns prints as 1.2 ms, but 999960 ns is still below
// 1e6 and prints as 1000.0 us. The negative markers have no text here, so the table code tests for
// them first.
std::string Time(double ns) {
    char text[32];
    if (ns < 1e3) {
        std::snprintf(text, sizeof text, "%.0f ns", ns);
    } else if (ns < 1e6) {
        std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
    } else if (ns < 1e9) {
        std::snprintf(text, sizeof text, "%.1f ms", ns / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
    }
    return text;
}

std::string Grouped(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left form whole groups of three. For 1000000 that is
        // before index 1 (6 left) and index 4 (3 left), giving 1,000,000. The test for i > 0 keeps
        // 100000 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The markers must be sorted out before the division, as a ratio made from -1 or -2 would look
// like a result. A row whose library time is a marker shows a dash for a peer that did run.
std::string CellText(const Row& row, const Cell& cell) {
    if (cell.ns == kNotBuilt) return "not built";
    if (cell.ns == kCannotParse) return "cannot parse";
    if (cell.ns == kNotRun || row.libraryNs < 0) return "-";
    // A peer that ran on a smaller input brings the library's time on that same input. Dividing
    // the row's own time instead would compare two different amounts of work.
    const double library = cell.libraryNs > 0 ? cell.libraryNs : row.libraryNs;
    const double r = library / cell.ns;
    char ratio[32];
    // From 1000 on, %.3g would switch to an exponent (1234 becomes 1.23e+03), so large ratios
    // print as whole numbers. A library time of 50 us beside a peer's 100 us prints as (0.5).
    std::snprintf(ratio, sizeof ratio, r >= 100 ? " (%.0f)" : " (%.3g)", r);
    return Time(cell.ns) + ratio + (cell.scaled ? "*" : "") + (cell.differs ? "!" : "");
}

const char* kPeerNames[kPeers] = {"OpenSSL", "GnuTLS", "mbedTLS"};

// The cases for GnuTLS and mbedTLS exist only when those peers are compiled in. Otherwise they
// fall to the default, and the column keeps its heading without a version.
std::string PeerHeading(int peer) {
    std::string name = kPeerNames[peer];
    switch (peer) {
        case kOpenSSL:
            return name + " " + OpenSSL_version(OPENSSL_VERSION_STRING);
#ifdef QMK_BENCH_GNUTLS
        case kGnuTLS:
            // With a null argument gnutls_check_version makes no comparison and returns the
            // version of the library in use.
            return name + " " + gnutls_check_version(nullptr);
#endif
#ifdef QMK_BENCH_MBEDTLS
        case kMbedTLS:
            return name + " " + MBEDTLS_VERSION_STRING;
#endif
        default:
            return name;
    }
}

void PrintTable(const std::vector<Row>& rows) {
    // Minimum widths in characters: printf pads shorter text and does not cut longer text, so an
    // entry beyond its width pushes the rest of its line to the right.
    constexpr int kWork = 62, kColumn = 22;
    std::printf("%-*s%-*s", kWork, "work", 12, "library");
    for (int p = 0; p < kPeers; ++p) std::printf("%-*s", kColumn, PeerHeading(p).c_str());
    std::printf("\n");
    for (const Row& row : rows) {
        const std::string library = row.libraryNs == kCannotParse ? "cannot parse"
                                    : row.libraryNs < 0           ? "-"
                                                                  : Time(row.libraryNs);
        std::printf("%-*s%-*s", kWork, row.work.c_str(), 12,
                    (library + (row.libraryDiffers ? "!" : "")).c_str());
        for (const Cell& cell : row.peers)
            std::printf("%-*s", kColumn, CellText(row, cell).c_str());
        std::printf("\n");
    }
}

// ---- The library through the exports, as a host calls it ----

IQmkFormats* root = nullptr;

// Needs root, which main sets before the first pass. A failure ends the program, so callers use
// the returned reference without testing it.
template <class Interface>
Ref<Interface> Create(int32_t classId, int32_t iid) {
    Ref<Interface> made;
    const uint32_t rc = root->CreateObject(classId, iid, made.Out());
    if (rc != QMK_OK || !made) std::abort();
    return made;
}

// A view of the vector and not a copy: `der` has to outlive the buffer and keep its storage. The
// const_cast is there because ByteBuffer holds a pointer to non-const bytes.
ByteBuffer Input(const Bytes& der) {
    return ByteBuffer{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
}

// Writes `value` into `out` through IUAType::Encode; false on failure.
bool EncodeInto(IUAType* value, Bytes& out) {
    // Encode supplies the memory behind this buffer, so the bytes are copied into `out` first and
    // the buffer is then given back through root->FreeBuffer, on success and on failure alike.
    ByteBuffer encoded{0, nullptr};
    const bool ok = value->Encode(&encoded) == QMK_OK;
    if (ok) out.assign(encoded.data, encoded.data + encoded.length);
    root->FreeBuffer(&encoded);
    return ok;
}

// One pass: a new UACertificate, decode, encode.
bool UACertificatePass(const Bytes& der, Bytes& out) {
    // The reference goes out of scope at the return, so a timed pass includes creating and
    // releasing the object as well as the decode and the encode. A failed decode skips the encode.
    auto cert = Create<IUACertificate>(QMK_CLSID_UACertificate, QMK_IID_IUACertificate);
    const ByteBuffer in = Input(der);
    return cert->Decode(&in) == QMK_OK && EncodeInto(cert.Get(), out);
}

// Adapts the shared pass to the CertificatePass signature. The result is a constant, so TimeSets
// cannot mark this pass as unable to parse.
bool X509CertificatePass(const Bytes& der, Bytes& out) {
    qmk::bench::X509CertificatePass(der, out);
    return true;
}

// ---- The peers ----

bool OpenSSLCertificatePass(const Bytes& der, Bytes& out) {
    return qmk::bench::OpenSSLDecodeEncode(der, out);
}

#ifdef QMK_BENCH_GNUTLS
// Like Input, this points into the vector without copying, so `der` must stay alive while the
// datum is in use.
gnutls_datum_t Datum(const Bytes& der) {
    return gnutls_datum_t{const_cast<unsigned char*>(der.data()),
                          static_cast<unsigned int>(der.size())};
}

// gnutls_x509_crt_import, then the DER export into a new buffer.
bool GnuTLSCertificatePass(const Bytes& der, Bytes& out) {
    gnutls_x509_crt_t crt;
    if (gnutls_x509_crt_init(&crt) < 0) std::abort();
    const gnutls_datum_t in = Datum(der);
    // Starts out null because a failed import skips the export, while gnutls_free below runs on
    // both paths. After a successful export it holds memory allocated by GnuTLS.
    gnutls_datum_t encoded{nullptr, 0};
    bool ok = gnutls_x509_crt_import(crt, &in, GNUTLS_X509_FMT_DER) >= 0 &&
              gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &encoded) >= 0;
    if (ok) out.assign(encoded.data, encoded.data + encoded.size);
    gnutls_free(encoded.data);
    gnutls_x509_crt_deinit(crt);
    return ok;
}
#endif

#ifdef QMK_BENCH_MBEDTLS
// mbedtls_x509_crt_parse_der keeps the DER it parsed: the "encode" is a copy
// of those raw bytes.
bool MbedTLSCertificatePass(const Bytes& der, Bytes& out) {
    mbedtls_x509_crt crt;
    // Initialising first is what makes mbedtls_x509_crt_free valid even after a parse that failed
    // halfway. The raw bytes belong to the certificate, so they are copied before that call.
    mbedtls_x509_crt_init(&crt);
    const bool ok = mbedtls_x509_crt_parse_der(&crt, der.data(), der.size()) == 0;
    if (ok) out.assign(crt.raw.p, crt.raw.p + crt.raw.len);
    mbedtls_x509_crt_free(&crt);
    return ok;
}
#endif

using CertificatePass = bool (*)(const Bytes&, Bytes&);

// A null result means the peer is not compiled in. TimeSets skips such a pass, and CertificateRow
// and PrintThroughput ask again here to tell "not built" from "cannot parse".
CertificatePass PeerCertificatePass(int peer) {
    switch (peer) {
        case kOpenSSL:
            return OpenSSLCertificatePass;
#ifdef QMK_BENCH_GNUTLS
        case kGnuTLS:
            return GnuTLSCertificatePass;
#endif
#ifdef QMK_BENCH_MBEDTLS
        case kMbedTLS:
            return MbedTLSCertificatePass;
#endif
        default:
            return nullptr;
    }
}

// ---- Certificate rows ----

struct Sample {
    std::string name;
    Bytes der;
};

// The outcome of one pass over a set of certificates. If TimeSets does not time the pass, `ns`
// keeps its marker and `each` stays empty, so check its size before indexing.
struct PassResult {
    double ns = kCannotParse;  // mean per certificate of the set
    bool differs = false;
    std::vector<double> each;  // per certificate
};

// Nanoseconds per call of each of `passes` on `der`, timed side by side:
// rounds of one batch of each pass in turn, over about `seconds` per pass,
// each pass's time its lowest batch mean. A stretch of the machine's other
// work falls on every pass alike, so the ratios hold from run to run.
std::vector<double> TimeTogether(const std::vector<CertificatePass>& passes, const Bytes& der,
                                 double seconds) {
    const size_t n = passes.size();
    std::vector<double> best(n);
    std::vector<int64_t> batch(n, 1);
    // Each pass has its own output vector, kept from call to call, so capacity gained in the first
    // call can serve the later ones.
    std::vector<Bytes> out(n);
    for (size_t i = 0; i < n; ++i) {
        const auto t0 = Clock::now();
        // The result is ignored here and in the loop below: TimeSets hands over passes that have
        // already succeeded on this certificate.
        passes[i](der, out[i]);
        best[i] = Nanoseconds(Clock::now() - t0);
        // Batches are sized to take about the same time whatever the pass: with 0.5 s, 12.5 ms
        // each, which is 250 calls of a 50 us pass or 2500 of a 5 us pass. No pass can then
        // dominate a round unless a single call exceeds that share.
        batch[i] = static_cast<int64_t>(std::max(1.0, seconds * 1e9 / 40 / std::max(best[i], 1.0)));
    }
    // The budget grows with the number of passes, so adding a peer does not shorten the others'
    // share. Five passes at 0.5 s get 2.5 s, or about forty rounds of 62.5 ms.
    const double budget = seconds * 1e9 * static_cast<double>(n);
    const auto start = Clock::now();
    do {
        for (size_t i = 0; i < n; ++i) {
            const auto b0 = Clock::now();
            for (int64_t k = 0; k < batch[i]; ++k) passes[i](der, out[i]);
            best[i] = std::min(best[i], Nanoseconds(Clock::now() - b0) / static_cast<double>(batch[i]));
        }
    } while (Nanoseconds(Clock::now() - start) < budget);
    return best;
}

// Mean time of each of `passes` over the certificates of `set`, timed side
// by side; kCannotParse for a pass that fails on any of them, or is null.
std::vector<PassResult> TimeSets(const std::vector<CertificatePass>& passes,
                                 const std::vector<Sample>& set, double seconds) {
    // Results keep the order of `passes`, whereas `running` holds just the passes that can be
    // timed, and `slot` maps back. If the fourth of five passes is null and the rest work, slot is
    // {0, 1, 2, 4}.
    std::vector<PassResult> results(passes.size());
    std::vector<CertificatePass> running;
    std::vector<size_t> slot;
    for (size_t i = 0; i < passes.size(); ++i) {
        // An untimed trial over the whole set comes first, so a pass that fails on one certificate
        // is left out entirely. Its mean would otherwise cover fewer certificates than the
        // others'.
        bool parses = passes[i] != nullptr;
        for (const Sample& sample : set) {
            Bytes out;
            // The test of `parses` must come first: it is false for a null pass, and the short
            // circuit then prevents a call through the null pointer.
            if (!parses || !passes[i](sample.der, out)) {
                parses = false;
                break;
            }
            // Sticky over the set: one certificate that does not come back identical marks the
            // whole pass.
            results[i].differs = results[i].differs || out != sample.der;
        }
        if (parses) {
            running.push_back(passes[i]);
            slot.push_back(i);
        }
    }
    std::vector<double> total(running.size(), 0);
    for (const Sample& sample : set) {
        const std::vector<double> ns = TimeTogether(running, sample.der, seconds);
        for (size_t r = 0; r < running.size(); ++r) {
            // Appended in the order of `set`, which main relies on when it prints the time of
            // certificate i.
            results[slot[r]].each.push_back(ns[r]);
            total[r] += ns[r];
        }
    }
    // Divides by the size of the set, so the set must not be empty; main skips the national
    // certificates when no sample was read.
    for (size_t r = 0; r < running.size(); ++r)
        results[slot[r]].ns = total[r] / static_cast<double>(set.size());
    return results;
}

// The library's passes and then every peer's pass, side by side on `set`:
// the library's results, and the peers' (indexed by Peer).
void TimeWithPeers(const std::vector<CertificatePass>& library, const std::vector<Sample>& set,
                   double seconds, std::vector<PassResult>* libraryResults,
                   std::vector<PassResult>* peerResults) {
    // The library's passes go first, so the results can be split at library.size(). With two of
    // them, results 0 and 1 are the library's and 2 to 4 the peers', which makes peerResults[p]
    // match Peer p.
    std::vector<CertificatePass> passes = library;
    for (int p = 0; p < kPeers; ++p) passes.push_back(PeerCertificatePass(p));
    std::vector<PassResult> results = TimeSets(passes, set, seconds);
    libraryResults->assign(results.begin(), results.begin() + static_cast<long>(library.size()));
    peerResults->assign(results.begin() + static_cast<long>(library.size()), results.end());
}

Row CertificateRow(const std::string& work, const PassResult& library,
                   const std::vector<PassResult>& peers) {
    Row row;
    row.work = work;
    row.libraryNs = library.ns;
    row.libraryDiffers = library.differs;
    for (int p = 0; p < kPeers; ++p) {
        // TimeSets reports a null pass as kCannotParse, the default, so the peer that is not
        // compiled in is recognised here and given its own marker.
        row.peers[p].ns = PeerCertificatePass(p) == nullptr ? kNotBuilt : peers[p].ns;
        row.peers[p].differs = peers[p].differs;
    }
    return row;
}

// The keys are generated on each run, so the certificates differ between runs, and with ECDSA
// their length can too. Compare figures within one run; the names become the labels of the
// allocation table.
std::vector<Sample> OpenSSLMadeCertificates() {
    return {
        {"RSA 2048", qmk::bench::MakeCertificate(EVP_RSA_gen(2048), EVP_sha256())},
        {"RSA 4096", qmk::bench::MakeCertificate(EVP_RSA_gen(4096), EVP_sha256())},
        {"P-256", qmk::bench::MakeCertificate(EVP_EC_gen("P-256"), EVP_sha256())},
        {"P-384", qmk::bench::MakeCertificate(EVP_EC_gen("P-384"), EVP_sha384())},
    };
}

std::string SamplesDir() {
    const char* env = std::getenv("QMK_SHARED_DIR");
    // An environment variable that is set but empty counts as unset, so the path does not collapse
    // to /samples at the root.
    return std::string(env != nullptr && *env != '\0' ? env : QMK_BENCH_SHARED_DIR) + "/samples";
}

std::vector<Sample> NationalCertificates() {
    std::vector<Sample> set;
    for (const char* name : {"SELF_SIGNED1.cer", "SELF_SIGNED_ENC1.cer"}) {
        std::ifstream in(SamplesDir() + "/" + name, std::ios::binary);
        Bytes der((std::istreambuf_iterator<char>(in)), {});
        // A file that cannot be opened reads as empty and is left out without a message. The set
        // can therefore hold two, one or no certificates.
        if (!der.empty()) set.push_back({name, std::move(der)});
    }
    return set;
}

// The mean is rounded down to whole bytes, and an empty set gives 0 instead of dividing by zero.
size_t MeanSize(const std::vector<Sample>& set) {
    size_t total = 0;
    for (const Sample& sample : set) total += sample.der.size();
    return set.empty() ? 0 : total / set.size();
}

// Allocations of one library pass, split at its steps.
struct Allocations {
    // Zero also stands for a step that did not run, as when CountUACertificate skips the encode
    // after a failed decode.
    uint64_t create = 0, decode = 0, encode = 0;
};

Allocations CountX509Certificate(const Bytes& der) {
    Allocations a;
    Ref<IASN1Type> cert;
    a.create = CountAllocations([&] { cert.Reset(qmk::bench::NewX509Certificate()); });
    uint32_t used = 0;
    a.decode = CountAllocations([&] {
        if (cert->Decode(der.data(), static_cast<uint32_t>(der.size()), &used) != QMK_OK)
            std::abort();
    });
    Bytes out;
    // Asking for the size and growing the vector happen outside the counted part, so the encode
    // figure covers just the call that writes into a buffer already large enough.
    uint32_t n = 0;
    cert->Encode(nullptr, &n);
    out.resize(n);
    a.encode = CountAllocations([&] { cert->Encode(out.data(), &n); });
    return a;
}

Allocations CountUACertificate(const Bytes& der) {
    Allocations a;
    Ref<IUACertificate> cert;
    // The reference lives outside the lambda, so the object survives from the creation count into
    // the decode and encode counts and is released after counting has ended.
    a.create = CountAllocations(
        [&] { cert = Create<IUACertificate>(QMK_CLSID_UACertificate, QMK_IID_IUACertificate); });
    const ByteBuffer in = Input(der);
    uint32_t rc = 0;
    a.decode = CountAllocations([&] { rc = cert->Decode(&in); });
    Bytes out;
    // The counted step is the whole of EncodeInto, with its copy into the empty vector, unlike
    // CountX509Certificate, where the output is sized beforehand.
    if (rc == QMK_OK) a.encode = CountAllocations([&] { EncodeInto(cert.Get(), out); });
    return a;
}

// ---- CRL rows ----

Ref<IUACRL> DecodedCrl(const Bytes& der) {
    // Each call returns a new object that has not been searched yet, which the first-lookup
    // timings depend on.
    auto crl = Create<IUACRL>(QMK_CLSID_UACRL, QMK_IID_IUACRL);
    const ByteBuffer in = Input(der);
    if (crl->Decode(&in) != QMK_OK) std::abort();
    return crl;
}

// The 20-byte right-aligned form the library takes of the serial of entry i.
void LibrarySerial(uint32_t i, uint8_t serial[QMK_SERIAL_BYTES]) {
    const Bytes bytes = qmk::bench::Serial(i);
    std::memset(serial, 0, QMK_SERIAL_BYTES);
    // Leading zeros fill the front: a serial of 3 bytes lands in bytes 17 to 19 of the 20. The
    // memset is needed because callers pass an uninitialised array, and the serial must not be
    // longer than QMK_SERIAL_BYTES.
    std::copy(bytes.begin(), bytes.end(), serial + QMK_SERIAL_BYTES - bytes.size());
}

// The CRL rows, in table order, and the times of one implementation on one
// CRL. A peer's search by serial hands out the entry, so its times stand in
// both the find and the GetRevokedBySerial rows.
enum CrlWork { kDecodeCount, kFindFirst, kFindLater, kBySerialFirst, kBySerialLater, kCrlRows };
using CrlTimes = std::array<double, kCrlRows>;

CrlTimes PeerCrlTimes(double decodeCount, double findFirst, double findLater) {
    // The order follows CrlWork: count, find first, find later, by serial first, by serial later.
    // A change to that enum has to be repeated here.
    return {decodeCount, findFirst, findLater, findFirst, findLater};
}

CrlTimes LibraryCrl(const Bytes& der, uint32_t entries, double seconds) {
    CrlTimes t;
    t[kDecodeCount] = TimeBatched(
        [&] {
            // The object is created and released inside the timed call, as in the peers' versions,
            // so the row covers the full life of one decoded CRL.
            const Ref<IUACRL> crl = DecodedCrl(der);
            int32_t count = 0;
            if (crl->GetRevokedCount(&count) != QMK_OK || count != static_cast<int32_t>(entries))
                std::abort();
        },
        seconds);
    uint8_t serial[QMK_SERIAL_BYTES];
    // The last entry is the costliest to reach for an implementation that walks its list, and its
    // expected index, entries - 1, is known without a separate search.
    LibrarySerial(entries - 1, serial);
    // Checks the index as well as the result, so a search that stops at another entry ends the run
    // instead of producing a time.
    auto find = [&](const Ref<IUACRL>& crl) {
        int32_t index = -1;
        if (crl->FindRevoked(serial, &index) != QMK_OK ||
            index != static_cast<int32_t>(entries - 1))
            std::abort();
    };
    auto bySerial = [&](const Ref<IUACRL>& crl) {
        Ref<IUARevoked> entry;
        const uint32_t rc = crl->GetRevokedBySerial(serial, entry.Out());
        if (rc != QMK_OK || !entry) std::abort();
    };
    auto make = [&] { return DecodedCrl(der); };
    auto drop = [](Ref<IUACRL>& crl) { crl.Reset(); };
    // Both first-lookup rows take a new CRL for each run. Reusing one would measure a later lookup
    // from the second run on.
    t[kFindFirst] = TimeFresh(make, find, drop, seconds);
    t[kBySerialFirst] = TimeFresh(make, bySerial, drop, seconds);
    // One CRL serves both later-lookup timings. The sizing call inside TimeBatched makes the first
    // search; it may be slower, but the result is a minimum, so the repeated searches decide it
    // unless that one call fills the budget.
    const Ref<IUACRL> crl = DecodedCrl(der);
    t[kFindLater] = TimeBatched([&] { find(crl); }, seconds);
    t[kBySerialLater] = TimeBatched([&] { bySerial(crl); }, seconds);
    return t;
}

X509_CRL* OpenSSLCrl(const Bytes& der) {
    // d2i_X509_CRL moves the pointer past what it read, so it gets a local copy. The caller owns
    // the returned CRL and frees it with X509_CRL_free.
    const unsigned char* p = der.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    if (crl == nullptr) std::abort();
    return crl;
}

CrlTimes OpenSSLCrlTimes(const Bytes& der, uint32_t entries, double seconds) {
    const double decodeCount = TimeBatched(
        [&] {
            X509_CRL* crl = OpenSSLCrl(der);
            if (sk_X509_REVOKED_num(X509_CRL_get_REVOKED(crl)) != static_cast<int>(entries))
                std::abort();
            X509_CRL_free(crl);
        },
        seconds);
    const Bytes last = qmk::bench::Serial(entries - 1);
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    // Copies the bytes in as the number's magnitude; the type set by ASN1_INTEGER_new stays, so
    // the serial is positive. It is built once, outside the timed searches, and must live until
    // the last of them.
    ASN1_STRING_set(serial, last.data(), static_cast<int>(last.size()));
    auto find = [&](X509_CRL* crl) {
        X509_REVOKED* entry = nullptr;
        // The entry found belongs to the CRL and is not freed. A result of 0 means absent and 2
        // means an entry with the reason removeFromCRL, so 1 is the one expected here.
        if (X509_CRL_get0_by_serial(crl, &entry, serial) != 1) std::abort();
    };
    const double findFirst =
        TimeFresh([&] { return OpenSSLCrl(der); }, find, X509_CRL_free, seconds);
    X509_CRL* crl = OpenSSLCrl(der);
    const double findLater = TimeBatched([&] { find(crl); }, seconds);
    X509_CRL_free(crl);
    ASN1_INTEGER_free(serial);
    return PeerCrlTimes(decodeCount, findFirst, findLater);
}

#ifdef QMK_BENCH_MBEDTLS
// Used through a pointer, so TimeFresh hands a handle around as it does with the other peers and
// does not copy the mbedTLS structure.
struct MbedTLSCrl {
    mbedtls_x509_crl crl;
};

MbedTLSCrl* ParseMbedTLSCrl(const Bytes& der) {
    auto* made = new MbedTLSCrl;
    // The structure comes from new with its fields unset, so it must be initialised before the
    // parser reads or fills it.
    mbedtls_x509_crl_init(&made->crl);
    if (mbedtls_x509_crl_parse_der(&made->crl, der.data(), der.size()) != 0) std::abort();
    return made;
}

void FreeMbedTLSCrl(MbedTLSCrl* made) {
    // Releases what the CRL holds, including its further entries, but not the structure itself,
    // which the delete then returns.
    mbedtls_x509_crl_free(&made->crl);
    delete made;
}

// mbedTLS keeps the entries as a list: counting and searching walk it.
CrlTimes MbedTLSCrlTimes(const Bytes& der, uint32_t entries, double seconds) {
    const double decodeCount = TimeBatched(
        [&] {
            MbedTLSCrl* made = ParseMbedTLSCrl(der);
            uint32_t count = 0;
            for (const mbedtls_x509_crl_entry* e = &made->crl.entry; e != nullptr; e = e->next) {
                // The first entry is embedded in the CRL structure and exists even when nothing is
                // revoked, so an entry counts only if it has a serial.
                if (e->serial.len != 0) ++count;
            }
            if (count != entries) std::abort();
            FreeMbedTLSCrl(made);
        },
        seconds);
    const Bytes last = qmk::bench::Serial(entries - 1);
    auto find = [&](MbedTLSCrl* made) {
        for (const mbedtls_x509_crl_entry* e = &made->crl.entry; e != nullptr; e = e->next) {
            // Lengths are compared first, so memcmp stays within both serials. The wanted entry is
            // the last, so a search passes over the whole list, and a later lookup costs as much
            // as the first.
            if (e->serial.len == last.size() &&
                std::memcmp(e->serial.p, last.data(), last.size()) == 0)
                return;
        }
        std::abort();
    };
    const double findFirst =
        TimeFresh([&] { return ParseMbedTLSCrl(der); }, find, FreeMbedTLSCrl, seconds);
    MbedTLSCrl* made = ParseMbedTLSCrl(der);
    const double findLater = TimeBatched([&] { find(made); }, seconds);
    FreeMbedTLSCrl(made);
    return PeerCrlTimes(decodeCount, findFirst, findLater);
}
#endif

#ifdef QMK_BENCH_GNUTLS
// The caller owns the result and releases it with gnutls_x509_crl_deinit; a failure to import ends
// the program.
gnutls_x509_crl_t ImportGnuTLSCrl(const Bytes& der) {
    gnutls_x509_crl_t crl;
    if (gnutls_x509_crl_init(&crl) < 0) std::abort();
    const gnutls_datum_t in = Datum(der);
    if (gnutls_x509_crl_import(crl, &in, GNUTLS_X509_FMT_DER) < 0) std::abort();
    return crl;
}

// GnuTLS has no search by serial: the search walks the entries with its
// serial iterator.
CrlTimes GnuTLSCrlTimes(const Bytes& der, uint32_t entries, double seconds) {
    const double decodeCount = TimeBatched(
        [&] {
            gnutls_x509_crl_t crl = ImportGnuTLSCrl(der);
            if (gnutls_x509_crl_get_crt_count(crl) != static_cast<int>(entries)) std::abort();
            gnutls_x509_crl_deinit(crl);
        },
        seconds);
    const Bytes last = qmk::bench::Serial(entries - 1);
    auto find = [&](gnutls_x509_crl_t crl) {
        // A null iterator makes the first call start at the first entry and allocate the
        // iterator's state. Both ways out of the loop reach the deinit below.
        gnutls_x509_crl_iter_t iter = nullptr;
        unsigned char serial[64];
        bool found = false;
        for (;;) {
            // Set again for each entry because the call uses it both ways: the buffer's capacity
            // going in, the serial's length coming out. Left alone, a short serial would shrink
            // the room offered to the next one.
            size_t size = sizeof serial;
            time_t when = 0;
            // The end of the list and a real error both come back negative and end the loop. In
            // either case `found` stays false and the run aborts.
            if (gnutls_x509_crl_iter_crt_serial(crl, &iter, serial, &size, &when) < 0) break;
            if (size == last.size() && std::memcmp(serial, last.data(), size) == 0) {
                found = true;
                break;
            }
        }
        gnutls_x509_crl_iter_deinit(iter);
        if (!found) std::abort();
    };
    const double findFirst =
        TimeFresh([&] { return ImportGnuTLSCrl(der); }, find, gnutls_x509_crl_deinit, seconds);
    gnutls_x509_crl_t crl = ImportGnuTLSCrl(der);
    const double findLater = TimeBatched([&] { find(crl); }, seconds);
    gnutls_x509_crl_deinit(crl);
    return PeerCrlTimes(decodeCount, findFirst, findLater);
}
#endif

// The five CRL rows: the library on the large CRL beside OpenSSL and mbedTLS
// on it, and GnuTLS on the small one beside the library on the small one.
std::vector<Row> CrlRows(const Options& options, uint64_t* decodeAllocations) {
    const Bytes large = qmk::bench::MakeCrl(options.crlEntries);
    const std::string n = Grouped(options.crlEntries);
    std::vector<Row> rows(kCrlRows);
    rows[kDecodeCount].work = "CRL of " + n + " entries, decode + count";
    rows[kFindFirst].work = "  the same CRL, find the last serial, first lookup";
    rows[kFindLater].work = "  the same CRL, find the last serial, later lookups";
    rows[kBySerialFirst].work = "  GetRevokedBySerial of the last serial, first lookup";
    rows[kBySerialLater].work = "  GetRevokedBySerial of the last serial, later lookups";
    for (Row& row : rows) {
        // Cells start as not built, and `put` overwrites them for the peers compiled in, so the
        // others need no code of their own.
        for (Cell& cell : row.peers) cell.ns = kNotBuilt;
    }

    {
        // The block ends the life of this CRL before the timings start, so a decoded list of a
        // million entries is not held in memory beside those being measured.
        Ref<IUACRL> counted;
        *decodeAllocations = CountAllocations([&] { counted = DecodedCrl(large); });
    }
    const CrlTimes library = LibraryCrl(large, options.crlEntries, options.seconds);
    for (int r = 0; r < kCrlRows; ++r) rows[r].libraryNs = library[r];

    // `scaledLibrary`: the library's times on the peer's smaller CRL.
    auto put = [&rows](int peer, const CrlTimes& times, const CrlTimes* scaledLibrary) {
        for (int r = 0; r < kCrlRows; ++r) {
            Cell& cell = rows[r].peers[peer];
            cell.ns = times[r];
            cell.scaled = scaledLibrary != nullptr;
            // Zero tells CellText to divide the row's own library time; a scaled cell carries the
            // library's time for the same row on the smaller CRL.
            cell.libraryNs = cell.scaled ? (*scaledLibrary)[r] : 0;
        }
    };
    put(kOpenSSL, OpenSSLCrlTimes(large, options.crlEntries, options.seconds), nullptr);
#ifdef QMK_BENCH_MBEDTLS
    put(kMbedTLS, MbedTLSCrlTimes(large, options.crlEntries, options.seconds), nullptr);
#endif
#ifdef QMK_BENCH_GNUTLS
    const Bytes small = qmk::bench::MakeCrl(options.gnutlsCrlEntries);
    // The library is timed again on the small CRL so that the GnuTLS ratio compares equal input:
    // by default both have 10,000 entries there, while the row's library time is for 1,000,000.
    const CrlTimes librarySmall = LibraryCrl(small, options.gnutlsCrlEntries, options.seconds);
    put(kGnuTLS, GnuTLSCrlTimes(small, options.gnutlsCrlEntries, options.seconds), &librarySmall);
#endif
    return rows;
}

// ---- Main ----

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        // Points into argv, so it stays valid and ends in a null character. Without an equals sign
        // it is the empty string, which converts to 0 and is refused below.
        const char* value = eq == std::string::npos ? "" : argv[i] + eq + 1;
        char* end = nullptr;
        if (name == "--seconds") {
            options->seconds = std::strtod(value, &end);
            if (options->seconds <= 0) return false;
        } else if (name == "--crl-entries") {
            options->crlEntries = static_cast<uint32_t>(std::strtoul(value, &end, 10));
            if (options->crlEntries == 0) return false;
        } else if (name == "--gnutls-crl-entries") {
            options->gnutlsCrlEntries = static_cast<uint32_t>(std::strtoul(value, &end, 10));
            if (options->gnutlsCrlEntries == 0) return false;
        } else {
            return false;
        }
        // `end` is where the number stopped, so trailing text makes the option invalid: 0.5x stops
        // at the x.
        if (end == nullptr || *end != '\0') return false;
    }
    return true;
}

void PrintThroughput(const char* set, size_t bytes, const std::string& library, double libraryNs,
                     const std::vector<PassResult>& peers) {
    auto rate = [bytes](double ns) {
        // In this function kNotRun stands for a peer that is not built, the meaning given to it in
        // the loop below, and must be tested before the general check for negative values.
        if (ns == kNotRun) return std::string("not built");
        if (ns < 0) return std::string("cannot parse");
        char text[32];
        // Bytes per nanosecond are thousands of MB/s, with 1 MB as 10^6 bytes: 1000 bytes in 20000
        // ns is 0.05, printed as 50.0 MB/s. Mean size over mean time equals total size over total
        // time, apart from the rounding of the mean size.
        std::snprintf(text, sizeof text, "%.1f MB/s", static_cast<double>(bytes) / ns * 1e3);
        return std::string(text);
    };
    std::printf("  %s (%zu bytes on average): library %s %s", set, bytes, library.c_str(),
                rate(libraryNs).c_str());
    for (int p = 0; p < kPeers; ++p) {
        const double ns = PeerCertificatePass(p) == nullptr ? kNotRun : peers[p].ns;
        std::printf(", %s %s", kPeerNames[p], rate(ns).c_str());
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: bench_peers [--seconds=S] [--crl-entries=N] "
                     "[--gnutls-crl-entries=N]\n");
        // A bad command line exits with 2, and a library that does not start with 1, so a script
        // can tell them apart.
        return 2;
    }
#ifdef QMK_BENCH_GNUTLS
    gnutls_global_init();
#endif
    void* out = nullptr;
    // Must come before the first pass: Create and EncodeInto go through root, which is set from
    // this interface.
    if (QmkInitialize() != QMK_OK || QmkGetInterface(&out) != QMK_OK) {
        std::fprintf(stderr, "the library does not initialise\n");
        return 1;
    }
    root = static_cast<IQmkFormats*>(out);

    std::printf(
        "The library beside its peers on the same bytes: time per pass (the lowest batch mean "
        "of %.2g s of passes; a certificate's passes run side by side, batch after batch)\n\n",
        options.seconds);

    std::vector<Row> rows;
    const std::vector<Sample> made = OpenSSLMadeCertificates();
    std::vector<PassResult> madeLibrary, madePeers;
    TimeWithPeers({X509CertificatePass, UACertificatePass}, made, options.seconds, &madeLibrary,
                  &madePeers);
    // The indexes follow the order of the passes given to TimeWithPeers just above. Both rows
    // share one set of peer times, since the peers ran in the same rounds as the two library
    // passes.
    const PassResult& x509 = madeLibrary[0];
    const PassResult& uaMade = madeLibrary[1];
    rows.push_back(CertificateRow("certificate decode + encode, openssl-made (X509Certificate)",
                                  x509, madePeers));
    rows.push_back(CertificateRow("  the same, through UACertificate", uaMade, madePeers));

    const std::vector<Sample> national = NationalCertificates();
    // Declared outside the condition because the throughput and allocation sections read them
    // later. Without samples they keep their defaults, and those sections print nothing from them.
    PassResult uaNational;
    std::vector<PassResult> nationalPeers;
    if (!national.empty()) {
        std::vector<PassResult> nationalLibrary;
        TimeWithPeers({UACertificatePass}, national, options.seconds, &nationalLibrary,
                      &nationalPeers);
        uaNational = nationalLibrary[0];
        rows.push_back(CertificateRow("national certificate decode + encode (UACertificate)",
                                      uaNational, nationalPeers));
    }

    uint64_t crlAllocations = 0;
    // The returned vector lives until the loop ends, so its rows can be moved out. The same call
    // fills crlAllocations, which is printed at the end.
    for (Row& row : CrlRows(options, &crlAllocations)) rows.push_back(std::move(row));

    PrintTable(rows);
    std::printf(
        "\n(r): library time / peer time, below 1 the library is faster. Certificate rows: mean "
        "per certificate.\n"
        "mbedTLS keeps the DER it parsed: its encode is a copy of those raw bytes.\n"
        "GnuTLS searches a CRL by walking its serial iterator; OpenSSL's first lookup sorts the "
        "entries.\n");
#ifdef QMK_BENCH_GNUTLS
    std::printf(
        "*: GnuTLS ran on a CRL of %s entries (its decode is quadratic in the entry count); "
        "its ratio is against the library on the same CRL.\n",
        Grouped(options.gnutlsCrlEntries).c_str());
#endif
    std::printf("!: the encoding is not the input byte for byte.\n");
    std::printf("not built: the peer was not found when the benchmark was configured.\n");
    if (national.empty()) {
        std::printf("national certificates: skipped, no samples in %s (set QMK_SHARED_DIR)\n",
                    SamplesDir().c_str());
    }

    std::printf("\nBytes per second, decode + encode:\n");
    PrintThroughput("openssl-made", MeanSize(made), "X509Certificate", x509.ns, madePeers);
    PrintThroughput("openssl-made", MeanSize(made), "UACertificate", uaMade.ns, madePeers);
    if (!national.empty()) {
        PrintThroughput("national", MeanSize(national), "UACertificate", uaNational.ns,
                        nationalPeers);
    }

    std::printf(
        "\nHeap allocations of the library per certificate (operator new + malloc calls) in "
        "creating the object / decoding / encoding, after the time of one pass:\n");
    std::printf("%-22s%6s  %-32s%-32s\n", "certificate", "bytes", "X509Certificate",
                "UACertificate");
    auto printAllocations = [](const Sample& sample, double xNs, const Allocations* x, double uNs,
                               const Allocations& u) {
        // The X509Certificate column shows a dash unless counts are passed in, as for the national
        // certificates, which are not run through that class.
        char xText[64] = "-", uText[64];
        if (x != nullptr) {
            std::snprintf(xText, sizeof xText, "%s, %llu / %llu / %llu", Time(xNs).c_str(),
                          static_cast<unsigned long long>(x->create),
                          static_cast<unsigned long long>(x->decode),
                          static_cast<unsigned long long>(x->encode));
        }
        std::snprintf(uText, sizeof uText, "%s, %llu / %llu / %llu", Time(uNs).c_str(),
                      static_cast<unsigned long long>(u.create),
                      static_cast<unsigned long long>(u.decode),
                      static_cast<unsigned long long>(u.encode));
        std::printf("%-22s%6zu  %-32s%-32s\n", sample.name.c_str(), sample.der.size(), xText,
                    uText);
    };
    for (size_t i = 0; i < made.size(); ++i) {
        // The counts come from separate single passes after the timings, so counting was off while
        // the times were taken.
        const Allocations x = CountX509Certificate(made[i].der);
        printAllocations(made[i], x509.each[i], &x, uaMade.each[i],
                         CountUACertificate(made[i].der));
    }
    for (size_t i = 0; i < national.size(); ++i) {
        const double ns = i < uaNational.each.size() ? uaNational.each[i] : kNotRun;
        printAllocations(national[i], 0, nullptr, ns, CountUACertificate(national[i].der));
    }
    // The count covers DecodedCrl as a whole, so creating the object is included with the decode;
    // for a large list the figure per entry hardly shows it.
    std::printf("UACRL decode of %s entries: %s allocations, %.1f per entry\n",
                Grouped(options.crlEntries).c_str(), Grouped(crlAllocations).c_str(),
                static_cast<double>(crlAllocations) / options.crlEntries);

    // The interface is released before the library is shut down. The objects made through it were
    // held by references inside functions that have returned, so none outlives this point.
    root->Release();
    QmkFinalize();
#ifdef QMK_BENCH_GNUTLS
    gnutls_global_deinit();
#endif
    return 0;
}
