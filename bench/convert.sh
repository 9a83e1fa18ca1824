#!/bin/bash
# Batch conversion speed: `tarvex convert` of a tree of fax pages, G3 (1D,
# as most archives hold them) to G4, on one thread and on N, against running
# `tiffcp -c g4` once per file on N cores (xargs -P N), all in one run: pages per
# second of each (best of REPS runs, default 3), and the ratios. Not part
# of the tests.
#   bench/convert.sh [PAGES] [N]      (default 2000 pages, 8 threads)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${FORMATS_PACKAGES[@]}" libtiff-tools ghostscript
PAGES=${1:-2000}
N=${2:-8}
BUILD=${BUILD:-build-bench}
WORK=$BUILD/convert-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tarvex_cli >/dev/null
TARVEX=$BUILD/tools/tarvex

# The pages: the letter of scripts/page.ps at both fax resolutions, in
# folders of 100 files.
mkdir -p "$WORK"
for r in 98 196; do
    [ -s "$WORK/text-$r.pbm" ] || gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x$r \
        -g1728x$((r * 11)) -sOutputFile="$WORK/text-$r.pbm" scripts/page.ps
    "$TARVEX" encode -f g3 -r 204x$r "$WORK/text-$r.pbm" "$WORK/text-$r.tif"
done
if [ "$(find "$WORK/in" -name '*.tif' 2>/dev/null | wc -l)" -ne "$PAGES" ]; then
    rm -rf "$WORK/in"
    for ((i = 0; i < PAGES; i++)); do
        d=$WORK/in/$((i / 100))
        mkdir -p "$d"
        cp "$WORK/text-$(((i % 2 + 1) * 98)).tif" "$d/page$i.tif"
    done
fi

# Each of the three in turn, REPS times; the best time of each counts (the
# machine may be shared).
REPS=${REPS:-3}
best() { # name: the least of the times recorded under that name
    sort -n "$WORK/times-$1" | head -1
}
run() { # name command...: one timed run, outputs written afresh
    local name=$1 t0
    shift
    rm -rf "$WORK/out-$name"
    (cd "$WORK/in" && find . -type d -exec mkdir -p "../out-$name/{}" \;)
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    /usr/bin/python3 -c "print($EPOCHREALTIME - $t0)" >> "$WORK/times-$name"
}
rm -f "$WORK"/times-*
for ((r = 0; r < REPS; r++)); do
    run one "$TARVEX" convert --jobs 1 -f g4 "$WORK/in" "$WORK/out-one"
    run many "$TARVEX" convert --jobs "$N" -f g4 "$WORK/in" "$WORK/out-many"
    run tiffcp sh -c "cd '$WORK/in' && find . -name '*.tif' | xargs -P $N -I{} tiffcp -c g4 {} ../out-tiffcp/{}"
done
t1=$(best one)
tn=$(best many)
tt=$(best tiffcp)
WORKN=$WORK/out-many
[ "$(find "$WORKN" -name '*.tif' | wc -l)" -eq "$PAGES" ] || { echo "convert wrote too few files" >&2; exit 1; }
/usr/bin/python3 - "$PAGES" "$N" "$t1" "$tn" "$tt" "$(nproc)" <<'PY'
import sys
pages, n, t1, tn, tt, cores = int(sys.argv[1]), int(sys.argv[2]), *map(float, sys.argv[3:6]), sys.argv[6]
print("%d G3 pages to G4, %s cores, best of the runs" % (pages, cores))
for name, t in [("tarvex convert --jobs 1", t1), ("tarvex convert --jobs %d" % n, tn),
                ("tiffcp -c g4 per file, xargs -P %d" % n, tt)]:
    print("%-36s %7.2f s %8.0f pages/s" % (name, t, pages / t))
print("jobs %d / jobs 1: %.2fx; jobs %d / tiffcp: %.2fx" % (n, t1 / tn, n, tt / tn))
PY
