#!/bin/bash
# Builds the Python package the way the README tells users (a venv over the
# system's packages, an offline wheel, installed into the venv) and runs its
# tests with pytest against the installed package.
#   scripts/python-test.sh [WORK]              build, then run every test
#   scripts/python-test.sh build WORK          build and install only
#   scripts/python-test.sh pytest WORK FILE... run some tests of an install
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PY=/usr/bin/python3

build() {
    local work=$1
    rm -rf "$work/venv" "$work/wheel"
    mkdir -p "$work"
    "$PY" -m venv --system-site-packages "$work/venv"
    "$work/venv/bin/pip" wheel -q --no-build-isolation --no-deps --no-index \
        -w "$work/wheel" "$ROOT/python"
    "$work/venv/bin/pip" install -q --no-index "$work"/wheel/*.whl
}

run() {
    local work=$1
    shift
    # From the work folder, so that the package imported is the installed one.
    cd "$work"
    TARVEX_SAMPLES="$ROOT/samples" TARVEX_TEST_DATA="$ROOT/tests/data" \
        "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$@"
}

case "${1:-}" in
build) build "$(realpath -m "$2")" ;;
pytest)
    work=$(realpath -m "$2")
    shift 2
    files=()
    for f in "$@"; do if [ -e "$f" ]; then files+=("$(realpath "$f")"); else files+=("$f"); fi; done
    run "$work" "${files[@]}"
    ;;
*)
    work=$(realpath -m "${1:-$ROOT/build-python}")
    build "$work"
    run "$work" "$ROOT/tests/python"
    ;;
esac
