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

# Fuzz targets: a short bounded run of each, once fuzz/ exists.
if [ -d fuzz ]; then
    echo "== fuzz: configure, build, run each target for a bounded time"
    cmake --preset fuzz
    cmake --build --preset fuzz
    found=0
    while IFS= read -r target; do
        found=1
        name="$(basename "${target}")"
        corpus="build/fuzz/corpus/${name}"
        mkdir -p "${corpus}"
        seeds=()
        if [ -d "fuzz/corpus/${name}" ]; then seeds=("fuzz/corpus/${name}"); fi
        echo "-- ${name}"
        "${target}" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix=build/fuzz/ "${corpus}" "${seeds[@]}"
    done < <(find build/fuzz -type f -perm -u+x -name 'fuzz_*' ! -name '*.*' \
        ! -path '*/CMakeFiles/*' | sort)
    if [ "${found}" = 0 ]; then
        echo "no fuzz targets were built" >&2
        exit 1
    fi
fi
echo "== all tests passed"
