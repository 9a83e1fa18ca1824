// The run scanner's and painter's reference tables, as constant data.
//
// A 16-bit unit is two consecutive buffer bytes, value (first << 8) | second;
// a 32-bit unit is four bytes in the same order. The tables say, for a unit,
// how many leading pixels share the colour of the first one, and give the
// masks that select a span of pixels inside a unit. The scanner and painter
// in runs.cpp work on 64-bit words with count-leading-zeros, which computes
// exactly these entries; the tables are the definition the tests check the
// fast paths against, and are built at compile time so nothing is set up at
// run time.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tarvex {

// Leading 0 bits of a 16-bit unit (16 when it has no 1 bit).
inline constexpr std::array<uint16_t, 65536> lzeros = [] {
    std::array<uint16_t, 65536> t{};
    // Units in [2^(15 - c), 2^(16 - c)) have exactly c leading zeros; a fill
    // by ranges keeps the compile-time evaluation cheap.
    t[0] = 16;
    for (uint32_t c = 0; c < 16; c++)
        for (uint32_t u = 0x8000u >> c, hi = 0x10000u >> c; u < hi; u++)
            t[u] = uint16_t(c);
    return t;
}();

// Leading 1 bits of a 16-bit unit (16 for 0xFFFF).
inline constexpr std::array<uint16_t, 65536> lones = [] {
    std::array<uint16_t, 65536> t{};
    for (uint32_t u = 0; u < 65536; u++)
        t[u] = lzeros[u ^ 0xFFFFu];
    return t;
}();

// Mask i clears the positions before i: 0xFFFF >> i.
inline constexpr std::array<uint16_t, 16> clearbefore = [] {
    std::array<uint16_t, 16> t{};
    for (unsigned i = 0; i < 16; i++)
        t[i] = uint16_t(0xFFFFu >> i);
    return t;
}();

// Mask i sets the positions before i (mask 0 is 0).
inline constexpr std::array<uint16_t, 16> setbefore = [] {
    std::array<uint16_t, 16> t{};
    for (unsigned i = 0; i < 16; i++)
        t[i] = uint16_t(~(0xFFFFu >> i));
    return t;
}();

// Painter mask (c, p): 1 bits at positions p to min(p + c, 32) - 1 of a
// 32-bit unit; row 0 is all zero.
inline constexpr std::array<std::array<uint32_t, 32>, 33> paintmasks = [] {
    std::array<std::array<uint32_t, 32>, 33> t{};
    for (unsigned c = 0; c <= 32; c++)
        for (unsigned p = 0; p < 32; p++) {
            unsigned end = p + c < 32 ? p + c : 32;
            uint64_t span = (0xFFFFFFFFull >> p) & ~(0xFFFFFFFFull >> end);
            t[c][p] = uint32_t(span);
        }
    return t;
}();

static_assert(lzeros[0] == 16 && lzeros[0x8000] == 0 && lzeros[0x0001] == 15);
static_assert(lones[0xFFFF] == 16 && lones[0x7FFF] == 0 && lones[0xFFFE] == 15);
static_assert(clearbefore[0] == 0xFFFF && clearbefore[15] == 0x0001);
static_assert(setbefore[0] == 0 && setbefore[15] == 0xFFFE);
static_assert(paintmasks[0][5] == 0 && paintmasks[32][0] == 0xFFFFFFFFu &&
              paintmasks[3][30] == 0x3u && paintmasks[2][1] == 0x60000000u);

} // namespace tarvex
