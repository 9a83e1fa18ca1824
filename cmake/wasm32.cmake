# Cross-builds the npm package's WebAssembly module (js/) with clang and
# wasm-ld:
#   cmake -S . -B build-wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32.cmake
#   cmake --build build-wasm            # build-wasm/js/tarvex.wasm, wasm.js
# The library allocates nothing, so the module needs no C runtime: clang
# compiles against the C++ headers of emscripten's sysroot (header-only
# parts: <bit>, <array>, <cstring>, ...), memcpy and memset become bulk
# memory instructions, and wasm-ld links the objects with no imports at all.
# TARVEX_WASM_SYSROOT (cache or environment) names another sysroot.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(tarvex_wasm_cc NAMES clang-14 clang REQUIRED)
find_program(tarvex_wasm_cxx NAMES clang++-14 clang++ REQUIRED)
find_program(tarvex_wasm_ld NAMES wasm-ld-14 wasm-ld REQUIRED)
set(CMAKE_C_COMPILER ${tarvex_wasm_cc})
set(CMAKE_CXX_COMPILER ${tarvex_wasm_cxx})
set(CMAKE_LINKER ${tarvex_wasm_ld} CACHE FILEPATH "wasm-ld")
set(CMAKE_C_COMPILER_TARGET wasm32-unknown-emscripten)
set(CMAKE_CXX_COMPILER_TARGET wasm32-unknown-emscripten)

if(NOT TARVEX_WASM_SYSROOT)
  if(DEFINED ENV{TARVEX_WASM_SYSROOT})
    set(TARVEX_WASM_SYSROOT $ENV{TARVEX_WASM_SYSROOT})
  else()
    set(TARVEX_WASM_SYSROOT /usr/share/emscripten/cache/sysroot)
  endif()
endif()
set(CMAKE_SYSROOT ${TARVEX_WASM_SYSROOT})

# The compiler checks compile only: there is nothing to link a test
# program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Executables are linked by wasm-ld itself, not through the compiler
# driver (which would add a C runtime's start files and libraries).
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

set(CMAKE_FIND_ROOT_PATH ${TARVEX_WASM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
