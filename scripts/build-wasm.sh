#!/bin/bash
# Builds the npm package's WebAssembly module with CMake (the target in
# js/CMakeLists.txt, from the library's own source list) and copies the
# packed module, wasm.js, into js/.
#
#   scripts/build-wasm.sh [CMAKE_OPTION...]
#       clang --target=wasm32 and wasm-ld (cmake/wasm32.cmake) in BUILD_WASM
#       (default build-wasm): the package's build. Options go to the
#       configure step, e.g. -DTARVEX_WASM_SIMD=OFF or -DTARVEX_WASM_OPT=OFF.
#   TOOLCHAIN=emscripten scripts/build-wasm.sh [CMAKE_OPTION...]
#       the same target through emscripten (emcmake) in BUILD_WASM (default
#       build-wasm-em), for comparison: its build-wasm-em/js/wasm.js is
#       left there and js/ is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
TOOLCHAIN=${TOOLCHAIN:-clang}
JOBS=${JOBS:-2}

# The build, quiet but for the packer's line (sizes) or the failure.
build() {
    local out
    out=$(cmake --build "$BUILD" -j "$JOBS" 2>&1) || { echo "$out" >&2; return 1; }
    grep '^-- ' <<<"$out" || true
}

if [ "$TOOLCHAIN" = emscripten ]; then
    BUILD=${BUILD_WASM:-build-wasm-em}
    # Debian's emscripten finds acorn there.
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    emcmake cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    build
    [ -s "$BUILD/js/wasm.js" ]
    exit 0
fi

BUILD=${BUILD_WASM:-build-wasm}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32.cmake \
    -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
build
[ -s "$BUILD/js/wasm.js" ]
cmp -s "$BUILD/js/wasm.js" js/wasm.js || cp "$BUILD/js/wasm.js" js/wasm.js
