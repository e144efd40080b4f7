#!/usr/bin/env bash
# Configures, builds and runs every test: the default build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build. Fails on any test
# failure, sanitizer report or leak.
set -euo pipefail
cd "$(dirname "$0")/.."

# Sanitizer reports end the process with a failure; leaks are reported.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
jobs="${QMK_TEST_JOBS:-8}"

for preset in default asan; do
    echo "== ${preset}: configure, build, test"
    cmake --preset "${preset}"
    cmake --build --preset "${preset}"
    ctest --preset "${preset}" -j"${jobs}"
done

# Benchmarks: the bench preset built, and the peers benchmark run briefly on
# small CRLs so that it keeps building and running; no time is checked.
echo "== bench: configure, build, run the peers benchmark briefly"
cmake --preset bench
cmake --build --preset bench
build/bench/bench/bench_peers --seconds=0.02 --crl-entries=20000 --gnutls-crl-entries=2000

# Fuzz targets: every target at the same time with its seeds, each for a
# bounded time (QMK_FUZZ_SECONDS, default 90), stopping at a finding.
if [ -d fuzz ]; then
    echo "== fuzz: configure, build, run every target for ${QMK_FUZZ_SECONDS:-90} s"
    QMK_FUZZ_STOP=1 scripts/fuzz-long.sh "${QMK_FUZZ_SECONDS:-90}"
fi
echo "== all tests passed"
