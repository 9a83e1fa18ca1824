#!/bin/bash
# Builds tarvex in Debug with AddressSanitizer and UBSan and runs every test,
# then the threads test and a tarvex convert batch under ThreadSanitizer.
# Installs the build tools and the peer programs the tests compare against
# when they are missing (apt-get, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${TEST_PACKAGES[@]}"
command -v npm >/dev/null || need_packages npm
# The pinned npm packages (js/package-lock.json): pdf.js reads our PDFs in the
# PDF interop tests, and the JavaScript tests below use them all.
if [ ! -d js/node_modules ] || [ js/package-lock.json -nt js/node_modules ]; then
    (cd js && npm ci --no-audit --no-fund)
fi

BUILD=${BUILD:-build-test}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=ON
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
# Reentrancy: eight threads coding at once under ThreadSanitizer, and
# `tarvex convert` on a tree of files on four threads. Only the library, that
# test and the tool are built.
cmake -S . -B "$BUILD-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_TSAN=ON >/dev/null
cmake --build "$BUILD-tsan" -j "$JOBS" --target image_threads_tests tarvex_cli
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
"$BUILD-tsan/tests/image/image_threads_tests"
/usr/bin/python3 tests/tools/interop.py --tool "$BUILD-tsan/tools/tarvex" --samples samples \
    --data tests/data --work "$BUILD-tsan/work-convert" convert
unset TSAN_OPTIONS
# The Python package, built and installed as the README says (the sanitized
# build leaves it out: the interpreter does not load the sanitizer runtime).
# The batch is compared with the (sanitized) tool when it has `convert`.
TARVEX_TOOL="$(realpath -m "$BUILD/tools/tarvex")" bash scripts/python-test.sh "$BUILD-python"
# The npm package: WebAssembly build, Node and browser tests.
BUILD_JS="$BUILD-js" bash scripts/js-test.sh
BUILD_WIN="$BUILD-win" BUILD_WIN32="$BUILD-win32" bash scripts/check-windows.sh
if command -v clang++ >/dev/null; then FUZZ_BUILD="$BUILD-fuzz" bash scripts/fuzz-all.sh 20; fi
