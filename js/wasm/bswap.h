// Included ahead of every source of the WebAssembly build
// (js/CMakeLists.txt). WebAssembly has no byte-swap instruction: clang
// lowers __builtin_bswap64 to about twenty shifts, masks and ORs, and the
// code readers and painters swap a word for every 64 bits they move. With
// SIMD one byte shuffle does it, so the builtins are routed here.
#pragma once

#if defined(__wasm_simd128__)
#include <stdint.h>

static inline uint64_t tvx_bswap64(uint64_t v) {
    typedef unsigned char bytes16 __attribute__((vector_size(16)));
    typedef uint64_t words2 __attribute__((vector_size(16)));
    words2 w = {v, 0};
    bytes16 b = (bytes16)w;
    b = __builtin_shufflevector(b, b, 7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15);
    return ((words2)b)[0];
}

static inline uint32_t tvx_bswap32(uint32_t v) {
    typedef unsigned char bytes16 __attribute__((vector_size(16)));
    typedef uint32_t words4 __attribute__((vector_size(16)));
    words4 w = {v, 0, 0, 0};
    bytes16 b = (bytes16)w;
    b = __builtin_shufflevector(b, b, 3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return ((words4)b)[0];
}

#define __builtin_bswap64(v) tvx_bswap64(v)
#define __builtin_bswap32(v) tvx_bswap32(v)
#endif
