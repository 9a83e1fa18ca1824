// What the whole-image fax coders share: parameter checks, the layout of
// the caller's work memory, and a few bit-level helpers over whole images.
//
// Work memory holds, from its first 8-byte aligned address: two reference
// line arrays of columns + 3 16-bit entries each (the two-dimensional
// coders' state, see twod/rstate.h), then what the direction needs beyond
// them, in one space whatever the flags: the decoder's window of
// bit-reversed input (TARVEX_FAX_LSB2MSB), the encoder's inverted row
// (TARVEX_FAX_BLACKIS0).
#pragma once

#include "common/bitio.h"
#include "mh/codewriter.h"
#include "twod/rstate.h"
#include "tarvex.h"

#include <cstddef>
#include <cstdint>

namespace tarvex::image {

inline constexpr uint32_t knownflags = TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN |
                                       TARVEX_FAX_WORDALIGN | TARVEX_FAX_FILLBITS | TARVEX_FAX_EOB |
                                       TARVEX_FAX_BLACKIS0 | TARVEX_FAX_LSB2MSB;

inline bool validparams(const tarvex_fax_params *p) {
    if (!p || p->size < int32_t(sizeof(tarvex_fax_params))) return false;
    if (p->columns < 1 || p->columns > rmaxwidth || p->rows < 0) return false;
    if (p->flags & ~knownflags) return false;
    if ((p->flags & TARVEX_FAX_BYTEALIGN) && (p->flags & TARVEX_FAX_WORDALIGN)) return false;
    if (p->damaged_rows_before_error < -1) return false;
    return p->on_damage >= TARVEX_DAMAGE_WHITE && p->on_damage <= TARVEX_DAMAGE_STOP;
}

// The Modified Huffman code of a blank row of `columns` pixels as the
// encoder writes it (make-up codes, then the terminating code), left-aligned
// in `code`; `len` is 0 when it is longer than 56 bits, which one unaligned
// load then cannot hold.
struct blankcode {
    uint64_t code = 0;
    unsigned len = 0;
};
inline blankcode blankrowcode(int32_t columns) {
    blankcode b;
    uint32_t run = uint32_t(columns);
    auto add = [&b](codeent c) {
        if (b.len + c.len <= 64) b.code |= (uint64_t(c.code) << 48) >> b.len;
        b.len += c.len;
    };
    for (; run >= 2624; run -= 2560)
        add(makeupcodes[39][0]);
    if (run >= 64) add(makeupby64[run >> 6][0]);
    add(termcodes[run & 63][0]);
    if (b.len > 56) b = blankcode{};
    return b;
}

// Row alignment in bits: 1 (none), 8 or 16.
inline int64_t alignment(uint32_t flags) {
    return (flags & TARVEX_FAX_WORDALIGN) ? 16 : (flags & TARVEX_FAX_BYTEALIGN) ? 8 : 1;
}

// What the encoder pads to before each row: with EOLs, so that the EOL ends
// on a byte (16-bit) boundary; without, so that the row starts on one. 0 for
// no padding.
inline int64_t fillmodulus(uint32_t flags, bool eol) {
    if (flags & TARVEX_FAX_WORDALIGN) return 16;
    if (flags & TARVEX_FAX_BYTEALIGN) return 8;
    return eol && (flags & TARVEX_FAX_FILLBITS) ? 8 : 0;
}

// Bytes of one reference line array.
inline int64_t linebytes(int32_t columns) {
    return (int64_t(columns) + 3) * 2;
}

// The bound on one row's code in bits, as faxparams.cpp proves it, rounded up
// (4.5 w + 9.5 for a one-dimensional row, (19 w + 27) / 3 for a 2D one).
inline int64_t mhrowbits(int32_t columns) {
    return (9 * int64_t(columns) + 20) / 2;
}
inline int64_t r2drowbits(int32_t columns) {
    return (19 * int64_t(columns) + 29) / 3;
}

// The decoder's window of reversed input: twice the longest row any
// encoder of this width writes, so that a row that starts in the first
// half always fits.
inline int64_t windowbytes(int32_t columns) {
    return 2 * ((r2drowbits(columns) + 7) / 8 + 64) + 4096;
}

inline uint8_t *alignwork(void *work) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(work);
    return reinterpret_cast<uint8_t *>((a + 7) & ~uintptr_t(7));
}

// Binds st to the two arrays at the start of (aligned) work memory for
// lines of `columns` pixels.
inline void bindstate(rstate &st, uint8_t *w, int32_t columns) {
    st.first = reinterpret_cast<uint16_t *>(w);
    st.second = reinterpret_cast<uint16_t *>(w + linebytes(columns));
    st.capacity = columns;
    st.lines = 0;
    st.width = columns;
}

// Bit-order reversal of a byte.
struct bytetable {
    uint8_t e[256];
};
inline constexpr bytetable reversedbytes = [] {
    bytetable t{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; b++)
            if (i & (1u << b)) r |= 0x80u >> b;
        t.e[i] = uint8_t(r);
    }
    return t;
}();

// Bytes of a row's `columns` pixels, and the mask of the pixel bits in the
// last of them.
inline int64_t rowbytes(int32_t columns) {
    return (int64_t(columns) + 7) / 8;
}
inline uint8_t lastmask(int32_t columns) {
    return (columns & 7) ? leadmask8(unsigned(columns & 7)) : uint8_t(0xFF);
}

} // namespace tarvex::image
