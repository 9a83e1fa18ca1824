#!/bin/bash
# Builds tarvex in Release and runs the example host on the shipped sample:
# every line scanned into runs and painted back, with a short summary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target runlines
"$BUILD/examples/runlines" samples/letter.pbm
