#!/bin/bash
# Builds the tarvex tool in Release, compares every codec on the shipped
# sample page (tarvex stats) and writes the page in every format into a
# folder: the one given as the first argument, or demo/ in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${FORMATS_PACKAGES[@]}"
BUILD=${BUILD:-build-demo}
OUT=${1:-$BUILD/demo}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target tarvex_cli
tool="$BUILD/tools/tarvex"
"$tool" stats samples/letter.pbm
mkdir -p "$OUT"
for f in mh:tif g3:tif g4:tif packbits:tif pcx:pcx gem:img msp:msp sun:ras fax:g3 png:png pdf:pdf; do
    name=${f%%:*} ext=${f##*:}
    "$tool" encode -f "$name" samples/letter.pbm "$OUT/letter-$name.$ext"
done
ls -l "$OUT"
