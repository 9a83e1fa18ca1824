#!/bin/bash
# Renders the C benchmark's pages (scripts/bench.sh), builds the WebAssembly
# and the native library's Node-API module (tests/js/addon.c) and runs
# bench/js/bench.mjs on them in Node, then bench/js/toolchains.mjs (clang's
# module against emscripten's).
#   bash bench/js/bench.sh [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev ghostscript "${JS_PACKAGES[@]}"
BUILD_JS=${BUILD_JS:-build-js}
PAGES=$BUILD_JS/bench-pages
mkdir -p "$PAGES"
render() { # name xres yres width height file
    [ -s "$PAGES/$1.pbm" ] || gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r"$2"x"$3" \
        -g"$4"x"$5" -sOutputFile="$PAGES/$1.pbm" "$6"
}
render text-204x98 204 98 1728 1078 scripts/page.ps
render text-204x196 204 196 1728 2156 scripts/page.ps
render text-300 300 300 2550 3300 scripts/page.ps
[ -s "$PAGES/halftone.pbm" ] || pgmramp -diag 1728 2156 \
    | pamditherbw -floyd -randomseed 7 | pamtopnm > "$PAGES/halftone.pbm"
[ -s "$PAGES/white.pbm" ] || pbmmake -white 1728 2156 > "$PAGES/white.pbm"
bash scripts/build-wasm.sh >/dev/null
[ -d js/node_modules ] || (cd js && npm ci --no-audit --no-fund)
cmake -S . -B "$BUILD_JS" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_JS" -j "${JOBS:-2}" --target tarvex_js_addon >/dev/null
node bench/js/bench.mjs --reps "${1:-15}" --addon "$BUILD_JS/tests/js/tarvex_js_addon.node" \
    "$PAGES"/text-204x98.pbm "$PAGES"/text-204x196.pbm "$PAGES"/text-300.pbm \
    "$PAGES"/halftone.pbm "$PAGES"/white.pbm
# The module as emscripten builds it (the same CMake target), beside
# clang's, in one process.
if command -v em++ >/dev/null; then
    TOOLCHAIN=emscripten bash scripts/build-wasm.sh >/dev/null 2>&1
    mkdir -p "$BUILD_JS/package-emscripten"
    cp js/tarvex.js "$BUILD_JS/package-emscripten/"
    cp build-wasm-em/js/wasm.js "$BUILD_JS/package-emscripten/"
    echo
    node bench/js/toolchains.mjs --reps "${1:-15}" --package clang=js \
        --package emscripten="$BUILD_JS/package-emscripten" \
        "$PAGES"/text-204x98.pbm "$PAGES"/text-204x196.pbm "$PAGES"/text-300.pbm \
        "$PAGES"/halftone.pbm "$PAGES"/white.pbm
fi
