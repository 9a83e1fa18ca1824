#!/bin/bash
# Installs the build into a fresh prefix, then builds the C example against
# the installation through pkg-config and through CMake's find_package, and
# runs both builds on a page.
#   check_install.sh BUILD SOURCE CC CXX "EXTRA FLAGS"
set -euo pipefail
build=$1 src=$2 cc=$3 cxx=$4 flags=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
page=$src/tests/data/halftone.pbm
example=$src/examples/runlines.c
# With extra (sanitizer) flags the library needs the C++ driver to link.
link=$cc
[ -n "$flags" ] && link=$cxx

pc=$(find "$prefix" -name tarvex.pc)
[ -n "$pc" ] || { echo "no tarvex.pc under $prefix"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
cflags=$(pkg-config --cflags tarvex)
libs=$(pkg-config --libs tarvex)
echo "pkg-config: $cflags $libs"
# Its directories are the installation's, wherever that was made.
for var in includedir libdir; do
    dir=$(pkg-config --variable=$var tarvex)
    case "$(realpath "$dir")/" in
    "$(realpath "$prefix")"/*) ;;
    *) echo "$var $dir is not under $prefix"; exit 1 ;;
    esac
done
[ -f "$(pkg-config --variable=includedir tarvex)/tarvex.h" ]
# shellcheck disable=SC2086
"$cc" -std=c99 $flags $cflags -c "$example" -o "$work/runlines.o"
# shellcheck disable=SC2086
"$link" $flags "$work/runlines.o" $libs -o "$work/runlines-pc"
libdir=$(pkg-config --variable=libdir tarvex)
LD_LIBRARY_PATH=$libdir "$work/runlines-pc" "$page" | tee "$work/pc.out"
grep -q "round trip:   identical" "$work/pc.out"

link_cxx=OFF
[ -n "$flags" ] && link_cxx=ON
cmake -S "$src/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCONSUMER_LINK_CXX=$link_cxx \
    -DRUNLINES_SOURCE="$example" >"$work/consumer.log"
cmake --build "$work/consumer" >>"$work/consumer.log"
"$work/consumer/runlines" "$page" | tee "$work/cmake.out"
grep -q "round trip:   identical" "$work/cmake.out"
cmp "$work/pc.out" "$work/cmake.out"

# The installed tool starts with a clean environment (its run path finds the
# library), and its man page reads.
tool=$prefix/bin/tarvex
if [ -x "$tool" ]; then
    env -i "$tool" --version | tee "$work/version.out"
    grep -q "^tarvex $(sed -n 's/^project(tarvex VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")\$" "$work/version.out"
    env -i "$tool" version | cmp - "$work/version.out"
fi
if [ -x "$tool" ]; then
    page1=$(find "$prefix" -path '*/man1/tarvex.1')
    [ -n "$page1" ] || { echo "no man1/tarvex.1 under $prefix"; exit 1; }
    MANWIDTH=80 man -l "$page1" 2>"$work/man.err" | grep -q "tarvex info"
    ! grep -q . "$work/man.err" || { cat "$work/man.err"; exit 1; }
fi
