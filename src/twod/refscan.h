// Finding b1 and b2 on the encoder's reference line, kept as runs.
//
// Edge i of the line is where run i ends (the running sum of the runs), a
// change away from white for even i and away from black for odd i; the
// runs add up to the width and two 0 entries follow them, so the edges
// past the last run are the width. b1 is the first edge past a0 whose index
// has the parity of a0's colour (a change to the other colour), b2 the edge
// after it.
//
// Why it is fast: only edges of b1's parity are looked at, two runs at a
// time, from where the last b1 was: after a vertical mode (most modes on
// text) a0 sits within three pixels of b1, so b1 is nearly always the
// first or second edge looked at and the walk's branch is well predicted.
#pragma once

#include <cstdint>

namespace tarvex {

struct refcursor {
    // Invariant: e is edge k, the last b1 found (edge 0 at the start of a
    // line); k's parity is the colour a0 had then, and no edge of that
    // parity before k is past that a0. k may be one short of 0 (wrapping),
    // standing for an edge at 0 ahead of the line.
    const uint16_t *ref;
    uint32_t k;
    uint32_t e;

    explicit refcursor(const uint16_t *r) : ref(r), k(0), e(r[0]) {}

    // Needs 0 <= a0 < width, a0 no less than on the previous call, and
    // `flipped` 1 when a0's colour changed since then (else 0).
    inline void find(uint32_t a0, uint32_t flipped, uint32_t &b1, uint32_t &b2) {
        // With the colour flipped, b1's parity changes: the walk starts one
        // edge back, which no earlier a0 passed.
        if (flipped) {
            e -= ref[k];
            k -= 1;
        }
        while (e <= a0) {
            e += uint32_t(ref[uint32_t(k + 1)]) + ref[uint32_t(k + 2)];
            k += 2;
        }
        b1 = e;
        b2 = e + ref[uint32_t(k + 1)];
    }
};

} // namespace tarvex
