#!/bin/bash
# TIFF to PDF, whole process: `tarvex encode -f pdf` against img2pdf and
# tiff2pdf on a 100-page G4 fax TIFF, in one strip per page and in strips of
# 64 rows (tiffcp -r 64, as many writers store them), with the output sizes
# and the G4 data they hold. The three take turns (A B C A B C ...) for REPS
# rounds (default 7) after one warm-up round, and each one's median is given,
# so that a machine whose speed drifts slows them alike. Not part of the
# tests.
#   bench/pdf.sh [PAGES]      (default 100)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" libtiff-dev libpng-dev libtiff-tools ghostscript \
    "${PDF_PACKAGES[@]}"
PAGES=${1:-100}
REPS=${REPS:-7}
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

# us CMD...: the wall time of one run, in microseconds (bash's clock: no
# process of its own inside the time).
us() {
    local t0 t1
    t0=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null 2>&1
    t1=${EPOCHREALTIME/[.,]/}
    echo $((t1 - t0))
}

# median US...: the middle one (the mean of the two middle ones), in
# milliseconds.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1000 }'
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

echo "| input | tool | ms (median of $REPS) | tarvex faster by | PDF bytes | G4 bytes inside |"
echo "|---|---|---:|---:|---:|---:|"
for kind in single multi; do
    in=$WORK/$kind.tif
    a=() b=() c=()
    for ((i = 0; i <= REPS; i++)); do
        ta=$(us "$TARVEX" encode -f pdf "$in" "$WORK/$kind-tarvex.pdf")
        tb=$(us img2pdf -o "$WORK/$kind-img2pdf.pdf" "$in")
        tc=$(us tiff2pdf -o "$WORK/$kind-tiff2pdf.pdf" "$in")
        ((i == 0)) && continue # the warm-up round
        a+=("$ta") b+=("$tb") c+=("$tc")
    done
    t_tarvex=$(median "${a[@]}") t_img2pdf=$(median "${b[@]}") t_tiff2pdf=$(median "${c[@]}")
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
