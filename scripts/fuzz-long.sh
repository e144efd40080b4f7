#!/usr/bin/env bash
# Runs every fuzz target of the `fuzz` preset at the same time for SECONDS
# (default 3600) with its seeds, then prints per target the executions, the
# coverage (cov, ft) and every finding (crash, leak, timeout, out of memory,
# sanitizer report) with its artifact path. Exits 1 when anything was found.
#
#   scripts/fuzz-long.sh [SECONDS]
#
# QMK_FUZZ_WORKERS  fuzzing processes in all (default 8): each target gets an
#                   equal share, at least one (libFuzzer -fork)
# QMK_FUZZ_RUNS=N   a target stops once it has run N inputs; the time is
#                   then spent in rounds (QMK_FUZZ_ROUND seconds, default
#                   300), and each round shares the workers among the targets
#                   that have not reached N yet, more to those with more
#                   work left
# QMK_FUZZ_STOP=1   each target stops at its first finding (the CI run);
#                   otherwise a target goes on after crashes, leaks, timeouts
#                   and out-of-memory inputs and collects them all
#
# Seeds: fuzz/corpus/<target>/ and, when the shared samples are present,
# what scripts/make-fuzz-seeds.sh --samples derives from them. New inputs go
# to build/fuzz/corpus/<target>/, artifacts to build/fuzz/artifacts/<target>/,
# the libFuzzer log to build/fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-3600}"
workers="${QMK_FUZZ_WORKERS:-8}"
stop="${QMK_FUZZ_STOP:-0}"
goal="${QMK_FUZZ_RUNS:-0}"
round="${QMK_FUZZ_ROUND:-300}"
build=build/fuzz
case "${seconds}${goal}${round}${workers}" in '' | *[!0-9]*)
    echo "usage: $0 [SECONDS]" >&2
    exit 2
    ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j8

targets=()
while IFS= read -r target; do targets+=("${target}"); done < <(find "${build}/fuzz" -maxdepth 1 \
    -type f -perm -u+x -name 'fuzz_*' ! -name '*.*' | sort)
if [ "${#targets[@]}" = 0 ]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi

# Seeds taken from the shared samples at run time (never committed), found
# where the build looks for them.
if [ -z "${QMK_SHARED_DIR:-}" ]; then
    QMK_SHARED_DIR="$(sed -n 's/^QMK_SHARED_DIR:PATH=//p' "${build}/CMakeCache.txt")"
    export QMK_SHARED_DIR
fi
samples="${build}/samples"
scripts/make-fuzz-seeds.sh --samples "${samples}"

names=()
for target in "${targets[@]}"; do
    name="$(basename "${target}")"
    names+=("${name#fuzz_}")
done
declare -A execs cov ft seconds_used jobs left_work
mkdir -p "${build}/logs"
for name in "${names[@]}"; do
    execs[${name}]=0
    seconds_used[${name}]=0
    rm -rf "${build}/artifacts/${name}"
    mkdir -p "${build}/corpus/${name}" "${build}/artifacts/${name}"
    : >"${build}/logs/${name}.log"
done
ignore=(-ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
if [ "${stop}" = 1 ]; then ignore=(); fi
if [ "${goal}" = 0 ]; then round="${seconds}"; fi

failed=0
deadline=$(($(date +%s) + seconds))
while :; do
    left=$((deadline - $(date +%s)))
    active=()
    for i in "${!names[@]}"; do
        if [ "${goal}" = 0 ] || [ "${execs[${names[$i]}]}" -lt "${goal}" ]; then active+=("${i}"); fi
    done
    if [ "${left}" -le 0 ] || [ "${#active[@]}" = 0 ]; then break; fi
    length=$((left < round ? left : round))
    # Workers: one each; the rest go, one at a time, to the target with
    # the most work left per worker (inputs still to run divided by its
    # inputs per worker-second so far, every target alike before any ran).
    for i in "${active[@]}"; do
        name="${names[$i]}"
        jobs[${name}]=1
        left_work[${name}]=1
        if [ "${goal}" != 0 ] && [ "${execs[${name}]}" -gt 0 ]; then
            left_work[${name}]=$(((goal - execs[${name}]) * seconds_used[${name}] / execs[${name}] + 1))
        fi
    done
    for ((spare = workers - ${#active[@]}; spare > 0; spare--)); do
        best=""
        for i in "${active[@]}"; do
            name="${names[$i]}"
            if [ -z "${best}" ] || [ $((left_work[${name}] * jobs[${best}])) -gt \
                $((left_work[${best}] * jobs[${name}])) ]; then best="${name}"; fi
        done
        jobs[${best}]=$((jobs[${best}] + 1))
    done
    pids=()
    for i in "${active[@]}"; do
        name="${names[$i]}"
        runs=()
        if [ "${goal}" != 0 ]; then runs=(-runs=$((goal - execs[${name}]))); fi
        dirs=("${build}/corpus/${name}")
        [ -d "fuzz/corpus/${name}" ] && dirs+=("fuzz/corpus/${name}")
        [ -d "${samples}/${name}" ] && dirs+=("${samples}/${name}")
        echo "-- ${name}: ${jobs[${name}]} worker(s), ${length} s, seeds: ${dirs[*]:1}"
        "${targets[$i]}" -fork="${jobs[${name}]}" "${ignore[@]}" "${runs[@]}" \
            -max_total_time="${length}" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="${build}/artifacts/${name}/" \
            "${dirs[@]}" >"${build}/logs/${name}.round" 2>&1 &
        pids+=($!)
    done
    for p in "${!pids[@]}"; do
        if ! wait "${pids[$p]}"; then failed=1; fi
    done
    # Executions and worker-seconds add up over the rounds; coverage is the
    # last round's.
    for i in "${active[@]}"; do
        name="${names[$i]}"
        seconds_used[${name}]=$((seconds_used[${name}] + jobs[${name}] * length))
        log="${build}/logs/${name}.round"
        status="$(grep -E '^#[0-9]+: cov: ' "${log}" | tail -n 1 || true)"
        execs[${name}]=$((execs[${name}] + $(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"${status:-#0:}")))
        cov[${name}]="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"${status}")"
        ft[${name}]="$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"${status}")"
        cat "${log}" >>"${build}/logs/${name}.log"
        rm -f "${log}"
    done
    if [ "${stop}" = 1 ] && [ "${failed}" = 1 ]; then break; fi
    if [ "${goal}" = 0 ]; then break; fi
done

# The summary: executions, coverage, then the findings of each target.
reports='ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|fuzz check failed'
echo
printf '%-12s %12s %8s %8s  %s\n' target executions cov ft findings
for name in "${names[@]}"; do
    log="${build}/logs/${name}.log"
    found=()
    while IFS= read -r file; do found+=("${file}"); done < <(find "${build}/artifacts/${name}" \
        -type f | sort)
    count="$(grep -cE "${reports}" "${log}" || true)"
    line="$(printf '%-12s %12s %8s %8s' "${name}" "${execs[${name}]}" "${cov[${name}]:-?}" \
        "${ft[${name}]:-?}")"
    if [ "${#found[@]}" = 0 ] && [ "${count}" = 0 ]; then
        echo "${line}  clean"
        continue
    fi
    failed=1
    echo "${line}  ${count} report(s), ${#found[@]} artifact(s); log ${log}"
    for file in "${found[@]}"; do echo "    ${file}"; done
    grep -E "${reports}" "${log}" | sort | uniq -c | head -n 20 | sed 's/^/    /'
done
exit "${failed}"
