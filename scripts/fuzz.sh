#!/bin/bash
# Runs one libFuzzer target for a bounded time.
#   scripts/fuzz.sh TARGET SECONDS [extra libFuzzer flags...]
# Builds the clang fuzz build in $FUZZ_BUILD (default build-fuzz) unless
# FUZZ_NOBUILD=1. New corpus entries go to $FUZZ_BUILD/fuzz-work/TARGET (not
# into the repository); the seeds in fuzz/corpus/TARGET and the saved inputs
# in fuzz/crashers/TARGET are read as well. An input that crashes the target
# is written to fuzz/crashers/TARGET/, where it stays as a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer flags...]}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer flags...]}
shift 2
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}

if [ "${FUZZ_NOBUILD:-0}" != 1 ]; then
    CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARVEX_SANITIZE=ON -DTARVEX_FUZZ=ON -DTARVEX_TESTS=OFF >/dev/null
    out=$(cmake --build "$FUZZ_BUILD" --target fuzzers 2>&1) || { echo "$out" >&2; exit 1; }
fi
exe=$FUZZ_BUILD/fuzz/fuzz_$target
[ -x "$exe" ] || { echo "no fuzz target $target ($exe)" >&2; exit 2; }

work=$FUZZ_BUILD/fuzz-work/$target
mkdir -p "$work" "fuzz/crashers/$target"
dirs=("$work")
for d in "fuzz/corpus/$target" "fuzz/crashers/$target"; do
    [ -d "$d" ] && dirs+=("$d")
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="fuzz/crashers/$target/" "$@" "${dirs[@]}"
