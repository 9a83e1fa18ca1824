// Finding b1 and b2 on the encoder's reference line, kept as runs.
//
// b1 is the first changing element of the reference line after a0 whose
// colour is opposite to a0's, b2 the next one after it; position width
// counts as a changing element. The cursor walks the reference runs forward
// only, so a line costs time in proportion to its runs.
#pragma once

#include <cstdint>

namespace tarvex {

struct refcursor {
    // Invariant: run j of the reference line starts at t and ends at tend;
    // j's parity is the run's colour (even white, odd black).
    const uint16_t *ref;
    uint32_t j;
    uint32_t t;
    uint32_t tend;

    explicit refcursor(const uint16_t *r) : ref(r), j(0), t(0), tend(r[0]) {}

    // Needs 0 <= a0 < width and a reference line whose runs add up to the
    // width followed by two 0 entries: the walk then stops on the run that
    // holds pixel a0, and the entries read after it exist.
    inline void find(uint32_t a0, unsigned colour, uint32_t &b1, uint32_t &b2) {
        while (tend <= a0) {
            t = tend;
            tend += ref[++j];
        }
        // Run j holds a0. When it has a0's colour, b1 is its end; otherwise
        // its end is a change to a0's colour and b1 is the end of run j + 1.
        const uint32_t other = (j ^ colour) & 1;
        b1 = tend + (ref[j + 1] & (0u - other));
        b2 = b1 + ref[j + 1 + other];
    }
};

} // namespace tarvex
