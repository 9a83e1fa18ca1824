#!/bin/bash
# Benchmarks tarvex against libtiff and the other fax codecs (MuPDF, poppler,
# spandsp) on rendered pages and prints the tables of megapixels per second
# with the ratios tarvex/peer (best of interleaved repetitions). Not part
# of the tests.
#   scripts/bench.sh [REPETITIONS] [extra Google Benchmark flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${FORMATS_PACKAGES[@]}" libbenchmark-dev ghostscript netpbm \
    libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libjpeg-dev \
    libfreetype-dev libharfbuzz-dev libpoppler-private-dev libspandsp-dev
REPS=${1:-9}
shift || true
BUILD=${BUILD:-build-bench}
PAGES=$BUILD/bench-pages
mkdir -p "$PAGES"

# Text pages at the two fax resolutions and at 300 dpi, two dense pages of
# small text (70 lines of 10-point serif at 204x196, 80 lines of 9-point
# monospace at 300 dpi), a dithered halftone at fax width, and an all-white
# page.
render() { # name xres yres width height file [gs flags]
    [ -s "$PAGES/$1.pbm" ] || gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r"$2"x"$3" \
        -g"$4"x"$5" "${@:7}" -sOutputFile="$PAGES/$1.pbm" "$6"
}
render text-204x98 204 98 1728 1078 scripts/page.ps
render text-204x196 204 196 1728 2156 scripts/page.ps
render text-300 300 300 2550 3300 scripts/page.ps
render dense-204x196 204 196 1728 2156 scripts/dense.ps
render dense-300 300 300 2550 3300 scripts/dense.ps -dMONO
[ -s "$PAGES/halftone.pbm" ] || pgmramp -diag 1728 2156 \
    | pamditherbw -floyd -randomseed 7 | pamtopnm > "$PAGES/halftone.pbm"
[ -s "$PAGES/white.pbm" ] || pbmmake -white 1728 2156 > "$PAGES/white.pbm"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_TESTS=OFF -DTARVEX_BENCH=ON -DTARVEX_BENCH_PEERS=ON >/dev/null
cmake --build "$BUILD" --target tarvex_bench >/dev/null
TARVEX_BENCH_PAGES=$PAGES "$BUILD/bench/tarvex_bench" \
    --benchmark_repetitions="$REPS" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.05 \
    --benchmark_format=json --benchmark_out="$BUILD/bench.json" "$@" >/dev/null
python3 scripts/benchtable.py "$BUILD/bench.json"
