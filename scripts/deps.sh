# Sourced by the scripts: the Debian packages each job needs, and a helper
# that installs the missing ones (as root) or says how to.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config)
# The file layer (formats/), and so the tool: libtiff, libpng and libqpdf.
FORMATS_PACKAGES=(libtiff-dev libpng-dev libqpdf-dev)
# The Python package: built offline against Debian's pybind11 and numpy.
PYTHON_PACKAGES=(cmake ninja-build g++ libtiff-dev libpng-dev libqpdf-dev python3-dev pybind11-dev python3-pybind11 python3-numpy python3-tifffile
                 python3-pil python3-pytest python3-venv python3-distributed)
# PDF: qpdf's library lays the files out; the rest read and write them in the
# interop tests and the benchmark (with pdf.js, from npm, run by nodejs).
PDF_PACKAGES=(libqpdf-dev qpdf img2pdf python3-pikepdf poppler-utils mupdf-tools)
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libtiff-dev libpng-dev libtiff-tools
               netpbm python3-pil ghostscript man-db groff-base nodejs
               libmupdf-dev libmujs-dev libgumbo-dev libjbig2dec0-dev libopenjp2-7-dev
               "${PDF_PACKAGES[@]}" "${PYTHON_PACKAGES[@]}")
# The npm package (scripts/js-test.sh): clang and wasm-ld build the WebAssembly
# (against emscripten's C++ headers; emscripten itself and node-acorn, which it
# needs, for the size and speed comparison), binaryen's wasm-opt, Node (npm
# comes with it, or as Debian's npm), and Chromium for the web page's test.
JS_PACKAGES=(nodejs clang lld binaryen emscripten node-acorn chromium libtiff-tools netpbm python3-pil)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 g++-mingw-w64-i686-win32)

need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages; run as root:" >&2
        echo "  apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
}
