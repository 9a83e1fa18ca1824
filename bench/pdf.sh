#!/bin/bash
# TIFF to PDF, whole process: `tarvex encode -f pdf` against img2pdf and
# tiff2pdf on a 100-page G4 fax TIFF, in one strip per page and in strips of
# 64 rows (tiffcp -r 64, as many writers store them), best of REPS runs each
# (default 5), with the output sizes and the G4 data they hold. Not part of
# the tests.
#   bench/pdf.sh [PAGES]      (default 100)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" libtiff-dev libpng-dev libtiff-tools ghostscript \
    "${PDF_PACKAGES[@]}"
PAGES=${1:-100}
REPS=${REPS:-5}
BUILD=${BUILD:-build-bench}
WORK=$BUILD/pdf-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tarvex_cli >/dev/null
TARVEX=$BUILD/tools/tarvex
mkdir -p "$WORK"

# The pages: the letter of scripts/page.ps at both fax resolutions, taking
# turns, as one multi-page PBM; then G4 in one strip a page and in 64-row
# strips.
for r in 98 196; do
    [ -s "$WORK/text-$r.pbm" ] || gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x$r \
        -g1728x$((r * 11)) -sOutputFile="$WORK/text-$r.pbm" scripts/page.ps
    "$TARVEX" encode -f g4 -r 204x$r "$WORK/text-$r.pbm" "$WORK/text-$r.tif"
done
args=()
for ((i = 0; i < PAGES; i++)); do args+=("$WORK/text-$(((i % 2 + 1) * 98)).tif"); done
tiffcp "${args[@]}" "$WORK/single.tif"
tiffcp -c g4 -r 64 "$WORK/single.tif" "$WORK/multi.tif"

# best NAME CMD...: the least wall time of REPS runs, in milliseconds.
best() {
    local name=$1 b=999999999 t0 t1 ms i
    shift
    for ((i = 0; i < REPS; i++)); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        ms=$(((t1 - t0) / 1000))
        ((ms < b)) && b=$ms
    done
    printf -v "$name" '%d.%03d' $((b / 1000)) $((b % 1000))
}

# g4bytes PDF: the bytes of its CCITT image streams.
g4bytes() {
    /usr/bin/python3 -c 'import pikepdf, sys
p = pikepdf.open(sys.argv[1])
def ccitt(o):
    f = o.get("/Filter")
    return f == "/CCITTFaxDecode" or (isinstance(f, pikepdf.Array) and len(f) == 1
                                      and f[0] == "/CCITTFaxDecode")
print(sum(len(o.read_raw_bytes()) for o in p.objects if isinstance(o, pikepdf.Stream) and ccitt(o)))' "$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

echo "| input | tool | ms (best of $REPS) | tarvex faster by | PDF bytes | G4 bytes inside |"
echo "|---|---|---:|---:|---:|---:|"
for kind in single multi; do
    in=$WORK/$kind.tif
    best t_tarvex "$TARVEX" encode -f pdf "$in" "$WORK/$kind-tarvex.pdf"
    best t_img2pdf img2pdf -o "$WORK/$kind-img2pdf.pdf" "$in"
    best t_tiff2pdf tiff2pdf -o "$WORK/$kind-tiff2pdf.pdf" "$in"
    label="$PAGES pages, $([ $kind = single ] && echo "one strip each" || echo "64-row strips")"
    for tool in tarvex img2pdf tiff2pdf; do
        t=t_$tool
        pdf=$WORK/$kind-$tool.pdf
        faster=$([ $tool = tarvex ] && echo "" || ratio "${!t}" "$t_tarvex")
        echo "| $label | $tool | ${!t} | $faster | $(stat -c %s "$pdf") | $(g4bytes "$pdf") |"
    done
done

# One page: what the PDF adds to its G4 stream.
"$TARVEX" encode -f pdf "$WORK/text-196.tif" "$WORK/one.pdf"
echo
echo "one page: PDF $(stat -c %s "$WORK/one.pdf") bytes, G4 stream $(g4bytes "$WORK/one.pdf") bytes"
