// Finding b1 and b2 on the decoder's reference line, kept as edges.
//
// Edge k is the position where run k of the line ends (the running sum of
// the runs), so edge k is a change to black for even k and to white for odd
// k; the last run's edge is the width, and two more edges at the width
// close the line. b1 is the first changing element after a0 whose colour is
// opposite to a0's colour, b2 the next one after it.
//
// Why it is fast: b1 and b2 are read straight off the array, with no sums,
// and the cursor only moves forward. Only edges of b1's colour are looked
// at, two apart; after a vertical mode (nine modes in ten on text) b1 is
// nearly always the second one looked at, the edge after the previous b1,
// so the branch that decides it is well predicted and the loads of b1 and b2
// do not wait for a0.
#pragma once

#include <cstdint>

namespace tarvex {

struct edgecursor {
    // Invariant: edge k is b1 and edge k + 1 is b2 for the last a0 looked
    // up (k = 0 at the start of a line), k's parity is that a0's colour, and
    // no edge before k - 1 is past that a0.
    const uint16_t *edge;
    uint32_t k = 0;

    explicit edgecursor(const uint16_t *e) : edge(e) {}

    inline uint32_t b1() const { return edge[k]; }
    inline uint32_t b2() const { return edge[k + 1]; }

    // Needs a0 < width, a0 no less than on the previous call, `flipped` 1
    // when a0's colour changed since then (else 0), and a line closed as
    // described above: the last run's edge and the two after it are the
    // width, so the walk stops at one of the first two of them and the edge
    // read after it exists.
    inline void find(uint32_t a0, uint32_t flipped) {
        // Edge i changes away from a0's colour when i's parity is that
        // colour, and k's parity is the colour a0 had; the edges are in
        // increasing order, so b1 is the first edge of a0's parity past a0,
        // and none before k - 1 is. So the walk starts at k when the colour
        // stayed, and at k - 1 when it flipped (at 1 from 0).
        k -= flipped;
        k += (k >> 31) << 1;
        if (edge[k] <= a0) [[likely]] {
            k += 2;
            while (edge[k] <= a0)
                [[unlikely]] k += 2;
        }
    }

    // find() with the first two steps of the walk taken without a branch,
    // for dense lines, where which step b1 is on is a coin toss. Called only
    // after a vertical mode (flipped 1) or a pass that left a0 short of the
    // width (flipped 0), so that edge k + 2 below is one of the line's
    // edges or closing edges: with the colour flipped, k - 1 + 2 is at most
    // the second closing edge (the last walk stopped at most at the first);
    // after a pass, b2 (edge k + 1) was left of the width. The walk from
    // k = 0, where a flip would start it before the line, is find()'s.
    inline void findflat(uint32_t a0, uint32_t flipped) {
        if (k == 0) [[unlikely]] {
            find(a0, flipped);
            return;
        }
        k -= flipped;
        k += (uint32_t(edge[k] <= a0) + uint32_t(edge[k + 2] <= a0)) << 1;
        while (edge[k] <= a0)
            [[unlikely]] k += 2;
    }
};

} // namespace tarvex
