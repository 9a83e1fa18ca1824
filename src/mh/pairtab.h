// The white-then-black pair table of the one-dimensional decoders: two
// terminating codes, one white run and the black run after it, in one lookup.
//
// Why: on dithered and text lines most runs are shorter than 64 pixels and
// a white code with the black code after it often fits in 13 bits. An entry
// is 16 bits, so that the table takes as little of the cache as the run
// decode tables. Decoding
// them from one lookup halves the chain of dependent table loads that bounds
// the decoder's speed. Built at compile time from the run decode tables.
#pragma once

#include "mh/codetab.h"

#include <cstdint>

namespace tarvex {

namespace codewords {

struct pairtable {
    uint16_t e[8192];
};

// Window w gets (total length << 12) | (black run << 6) | white run when it
// begins with a white terminating code and the black terminating code after
// it ends within the window, else 0. The window's bits past the white code
// are looked up with 0 bits shifted in; a black code that fits in the bits
// that are known does not depend on the rest, any other is left out.
constexpr pairtable buildpairs() {
    pairtable t{};
    for (unsigned w = 0; w < 8192; w++) {
        const unsigned we = whiterundec[w], lw = we >> 12, vw = we & 0xFFF;
        if (vw >= 64) continue;
        const unsigned be = blackrundec[(w << lw) & 0x1FFF], lb = be >> 12, vb = be & 0xFFF;
        if (vb >= 64 || lw + lb > 13) continue;
        t.e[w] = uint16_t(((lw + lb) << 12) | (vb << 6) | vw);
    }
    return t;
}

inline constexpr pairtable pairs = buildpairs();

} // namespace codewords

inline constexpr const uint16_t (&whitepairs)[8192] = codewords::pairs.e;

// The fields of a pair table entry.
inline constexpr unsigned pairwhite(unsigned e) {
    return e & 0x3F;
}
inline constexpr unsigned pairblack(unsigned e) {
    return (e >> 6) & 0x3F;
}
inline constexpr unsigned pairlen(unsigned e) {
    return e >> 12;
}

static_assert(whitepairs[0b0111110000000] == ((6u << 12) | (2u << 6) | 2)); // white 2, black 2
static_assert(whitepairs[0b1011000000000] == 0); // white 4 then black 0...: 14 bits
static_assert(whitepairs[0b0011010101000] == ((11u << 12) | (1u << 6) | 0)); // white 0, black 1
static_assert(whitepairs[0b1101100000000] == 0);                             // white make-up 64

} // namespace tarvex
