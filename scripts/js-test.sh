#!/bin/bash
# Builds the npm package's WebAssembly (scripts/build-wasm.sh: CMake with
# cmake/wasm32.cmake), installs the pinned npm packages (npm ci, from
# js/package-lock.json) and runs the JavaScript tests in tests/js with node's test runner: the codecs against
# libtiff's files, the native library and pdf.js/utif2, geotiff.js, the web
# page in headless Chromium, and the packed tarball installed offline.
# The native helper is built in BUILD_JS (default build-js).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${FORMATS_PACKAGES[@]}" libgtest-dev libgmock-dev "${JS_PACKAGES[@]}"
command -v npm >/dev/null || need_packages npm

BUILD_JS=${BUILD_JS:-build-js}
bash scripts/build-wasm.sh
if [ ! -d js/node_modules ] || [ js/package-lock.json -nt js/node_modules ]; then
    (cd js && npm ci --no-audit --no-fund)
fi
cmake -S . -B "$BUILD_JS" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_JS" -j "${JOBS:-2}" --target tarvex_js_native
TARVEX_NATIVE_BUILD="$(realpath "$BUILD_JS")" node --test tests/js/
