#!/bin/bash
# Runs every libFuzzer target for a bounded time, several at once, and fails
# if any of them finds a crash or a broken contract.
#   scripts/fuzz-all.sh [SECONDS per target, default 20]
# FUZZ_JOBS targets run at a time (default: half the cores, at most 8); logs
# go to $FUZZ_BUILD/fuzz-logs/TARGET.log (FUZZ_BUILD default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
source scripts/deps.sh
need_packages clang libclang-rt-14-dev   # libFuzzer and the sanitizer runtimes
export FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 > 8 ? 8 : ($(nproc) / 2 > 0 ? $(nproc) / 2 : 1) ))}

CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEX_SANITIZE=ON -DTARVEX_FUZZ=ON -DTARVEX_TESTS=OFF >/dev/null
out=$(cmake --build "$FUZZ_BUILD" --target fuzzers 2>&1) || { echo "$out" >&2; exit 1; }
logs=$FUZZ_BUILD/fuzz-logs
mkdir -p "$logs"

targets=()
for exe in "$FUZZ_BUILD"/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("${exe##*/fuzz_}")
done
echo "fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time" >&2
printf '%s\n' "${targets[@]}" |
    xargs -P "$jobs" -I{} sh -c \
        'FUZZ_NOBUILD=1 scripts/fuzz.sh {} "$0" >"$1/{}.log" 2>&1 || echo {} >>"$1/failed"' \
        "$seconds" "$logs" || true

status=0
for t in "${targets[@]}"; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$t.log" | tail -1)
    if grep -qx "$t" "$logs/failed" 2>/dev/null; then
        echo "FAIL $t (see $logs/$t.log)"
        status=1
    else
        echo "ok   $t: ${runs:-?} runs"
    fi
done
rm -f "$logs/failed"
exit $status
