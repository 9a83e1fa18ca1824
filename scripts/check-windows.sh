#!/bin/bash
# Cross-builds tarvex.dll with MinGW-w64 (x86_64, and i686 when its compiler
# is installed) and checks each DLL as a Windows host would see it:
#  - the export table holds exactly the numbered names at their numbers,
#    nothing at 5, 7, 14 or 17 to 39, and no other export;
#  - the DLL imports nothing but DisableThreadLibraryCalls and the C
#    library's memory functions, and its entry point is DllMain itself, so
#    loading it sets up nothing (a C runtime start-up or a runtime DLL
#    dependency would show up here);
#  - the DLL has no static constructors, which that entry point never runs.
# Then, under wine64, tests/windows/winhost.c loads the 64-bit DLL, looks
# functions up by number and round-trips lines through them.
#
# Installs the cross compilers and wine64 when missing (apt-get, as root).
# Build folders: $BUILD_WIN (build-win) and $BUILD_WIN32 (build-win32).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${WINDOWS_PACKAGES[@]}"
# wine64 alone runs console programs; its recommends would add far more.
if ! dpkg-query -W -f='${Status}' wine64 2>/dev/null | grep -q "install ok installed" \
        && [ "$(id -u)" -eq 0 ]; then
    echo "installing: wine64" >&2
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends wine64 >/dev/null; } \
        || echo "check-windows: wine64 did not install" >&2
fi

BUILD_WIN=${BUILD_WIN:-build-win}
BUILD_WIN32=${BUILD_WIN32:-build-win32}
JOBS=${JOBS:-$(nproc)}

# The export table, as hosts rely on it: number and name.
expected="1 rdec
2 renc
3 pdec
4 penc
6 genc
8 menc
9 sdec
10 senc
11 hdec
12 henc
13 hdeceol
15 bdec
16 benc
40 mirror
41 arunlen
42 arl2bf
43 rencinit
44 rencexit
45 rdecinit
46 rdecexit
47 sencflush
48 sencreset
49 tarvex_fax_params_init
50 tarvex_fax_params_tiff
51 tarvex_fax_worksize
52 tarvex_fax_decode
53 tarvex_fax_encode_bound
54 tarvex_fax_encode
55 tarvex_strerror
56 tarvex_ref_size
57 tarvex_ref_init
58 tarvex_ref_set_pixels
59 tarvex_ref_set_runs
60 tarvex_2d_enc
61 tarvex_2d_dec
62 gdec
63 mdec
64 sdecstream
65 tarvex_version"

status=0
fail() { echo "check-windows: $*" >&2; status=1; }

# Prints "number name" for every named export of a DLL, and "number -" for
# every non-empty slot of its export address table, from objdump -p.
exports_of() {
    "$1" -p "$2" | awk '
        /^Export Address Table -- Ordinal Base/ { base = $NF; mode = "eat"; next }
        /^\[Ordinal\/Name Pointer\] Table/ { mode = "names"; next }
        mode != "" && /^[[:space:]]*$/ { mode = ""; next }
        mode == "eat" && /\+base\[/ {
            line = $0; sub(/.*\+base\[[[:space:]]*/, "", line); sub(/\].*/, "", line)
            print line, "-"; next
        }
        mode == "names" && /^[[:space:]]*\[/ {
            line = $0; sub(/^[[:space:]]*\[[[:space:]]*/, "", line)
            index_ = line; sub(/\].*/, "", index_)
            if (line ~ /\+base\[/) { n = line; sub(/.*\+base\[[[:space:]]*/, "", n); sub(/\].*/, "", n) }
            else n = index_ + base
            print n, $NF
        }'
}

check_dll() {
    local arch=$1 build=$2 objdump=$1-w64-mingw32-objdump dll=$2/tarvex.dll
    [ -f "$dll" ] || { fail "$dll was not built"; return; }
    local table names slots
    table=$(exports_of "$objdump" "$dll")
    names=$(echo "$table" | awk '$2 != "-"' | sort -n)
    slots=$(echo "$table" | awk '$2 == "-" { print $1 }' | sort -n)
    if [ "$names" != "$expected" ]; then
        fail "$arch: named exports differ (< DLL, > expected):"
        diff <(echo "$names") <(echo "$expected") >&2 || true
    fi
    if [ "$slots" != "$(echo "$expected" | awk '{ print $1 }')" ]; then
        fail "$arch: export slots in use differ from the numbered names (< DLL, > expected):"
        diff <(echo "$slots") <(echo "$expected" | awk '{ print $1 }') >&2 || true
    fi

    # Imports: "DLL!function", lower-cased DLL names.
    local imports unexpected
    imports=$("$objdump" -p "$dll" | awk '
        /DLL Name:/ { dll = tolower($3); next }
        dll != "" && /^[[:space:]]*$/ { dll = ""; next }
        dll != "" && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print dll "!" $3 }')
    unexpected=$(echo "$imports" | grep -Ev \
        '^(kernel32\.dll!DisableThreadLibraryCalls|msvcrt\.dll!(memset|memcpy|memmove|memcmp|memchr))$' \
        || true)
    [ -z "$unexpected" ] || fail "$arch: unexpected imports:" $unexpected

    # Entry point: the address of DllMain (decorated on i686).
    local base entry dllmain
    base=$("$objdump" -p "$dll" | awk '$1 == "ImageBase" { print $2 }')
    entry=$("$objdump" -p "$dll" | awk '$1 == "AddressOfEntryPoint" { print $2 }')
    dllmain=$("$1-w64-mingw32-nm" "$dll" | awk '$3 == "DllMain" || $3 == "_DllMain@12" { print $1 }')
    if [ -z "$dllmain" ] || [ $((16#$base + 16#$entry)) -ne $((16#$dllmain)) ]; then
        fail "$arch: the entry point is not DllMain"
    fi

    # The linker gathers static constructors between __CTOR_LIST__ and
    # __DTOR_LIST__, after a -1 and before a 0: two pointers mean none.
    local ctorlist dtorlist pointer=8
    [ "$arch" = i686 ] && pointer=4
    ctorlist=$("$1-w64-mingw32-nm" "$dll" | awk '$3 == "__CTOR_LIST__" { print $1 }')
    dtorlist=$("$1-w64-mingw32-nm" "$dll" | awk '$3 == "__DTOR_LIST__" { print $1 }')
    if [ -z "$ctorlist" ] || [ -z "$dtorlist" ] \
            || [ $((16#$dtorlist - 16#$ctorlist)) -ne $((2 * pointer)) ]; then
        fail "$arch: the DLL has static constructors, which its entry point never runs"
    fi

    [ $status -eq 0 ] && echo "check-windows: $arch: $(echo "$names" | wc -l) exports at their numbers"
}

build() {
    local arch=$1 build=$2
    cmake -S . -B "$build" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-$arch.cmake >/dev/null
    cmake --build "$build" -j "$JOBS"
}

build x86_64 "$BUILD_WIN"
check_dll x86_64 "$BUILD_WIN"
if command -v i686-w64-mingw32-g++ >/dev/null; then
    build i686 "$BUILD_WIN32"
    check_dll i686 "$BUILD_WIN32"
fi

# The loader's view, under wine64 (a console program needs no display).
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ -x "$wine" ]; then
    x86_64-w64-mingw32-gcc -std=c99 -O2 -Wall -Wextra -Werror -Iinclude -o "$BUILD_WIN/winhost.exe" \
        tests/windows/winhost.c
    export WINEPREFIX=${WINEPREFIX:-$PWD/$BUILD_WIN/wineprefix} WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    "$wine" wineboot --init >/dev/null 2>&1 || true
    "$wine" "$BUILD_WIN/winhost.exe" "$BUILD_WIN/tarvex.dll" || status=1
    # Stop this prefix's wine server now rather than leave it lingering.
    wineserver=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
    [ -x "$wineserver" ] && "$wineserver" -k 2>/dev/null || true
else
    echo "check-windows: wine64 not installed: the load test under wine is skipped" >&2
fi
exit $status
