// The decoders' line of transition marks, and painting the line from it:
// one painter for every decoder (MH and 2D, per line and whole-image) and
// every width the library takes.
//
// While a line decodes, every run end is marked here: one bit at the run
// end's position, XOR-ed in so that two ends at one place (a run of 0)
// cancel. Once the whole line has decoded, the marks become
// pixels with a prefix XOR per 64-bit word (pixel i is the XOR of marks 0
// to i) and go to the destination in whole words.
//
// Why it is fast: marking costs one XOR into memory per run, with no
// branch, beside work the decoder does anyway; painting costs a few
// operations per 64 pixels whatever the number of runs, with no branch on
// runs or colours, and a line with no black pixel is one fill.
//
// Layout: bit i of the marks (bit 63 - i % 64 of word i / 64) is pixel
// position i. Run ends lie at most at the width plus 3 (a vertical code
// past the end, which fails the line; the MH decoders clamp a run that
// reaches past the width at the width), so a line of the widest width
// stays inside `words`.
#pragma once

#include "common/bitio.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvex {

// Entry i: the mark for bit i of a word, most significant bit first.
struct markbits {
    uint64_t e[64];
};
inline constexpr markbits markbit = [] {
    markbits m{};
    for (unsigned i = 0; i < 64; i++)
        m.e[i] = (1ull << 63) >> i;
    return m;
}();

struct codingmarks {
    // The widest line the library takes (runs are 16-bit).
    static constexpr uint32_t widest = 65535;
    // Marks go up to the width + 3; painting reads up to pixel width + 6
    // (the last destination byte's word, lead bits included).
    static constexpr size_t nwords = ((widest + 6) >> 6) + 1;
    // Cleared in blocks of `block` words.
    static constexpr size_t block = 4;

    // Invariant: the words up to the one holding pixel width + 6 are 0
    // apart from the marks made since clear().
    uint64_t words[(nwords + block - 1) / block * block];

    // Prepares for a line of `width` pixels.
    inline void clear(uint32_t width) {
        const size_t used = ((width + 6) >> 6) + 1;
        // Fixed-size blocks: compilers turn these into plain vector stores,
        // where one variable-size fill becomes a slow string instruction.
        for (size_t i = 0; i < used; i += block)
            std::memset(&words[i], 0, block * sizeof(uint64_t));
    }

    // Marks a run end at `pos` (at most width + 3); `on` is 0 or 1, and a
    // mark of 0 changes nothing.
    inline void mark(uint32_t pos, uint64_t on) { words[pos >> 6] ^= (on << 63) >> (pos & 63); }

    // Marks in order of position: the word being marked is kept in a
    // register and stored whole after each mark, so that the marks of one
    // word do not wait on each other through memory.
    struct inorder {
        // Invariant: `acc` is the marks made in word `at`, and is stored
        // there; the words after it hold no mark.
        uint64_t *const words;
        uint64_t acc = 0;
        uint32_t at = 0;

        explicit inorder(codingmarks &m) : words(m.words) {}

        // As mark(), for a position no less than the last one marked.
        inline void mark(uint32_t pos, uint64_t on) {
            const uint32_t i = pos >> 6;
            acc = (i == at ? acc : 0) ^ ((on << 63) >> (pos & 63));
            at = i;
            words[i] = acc;
        }
    };

    // As inorder's mark, for a decoder that knows where each run began:
    // a run from `from` (the previous run's end) ends at `to`. `cur` is the
    // word being marked, 0 before the first mark of a line, kept by the
    // caller in a register: kept when the run starts in the same word, else
    // begun afresh, by a mask rather than a branch, as the two are equally
    // likely. The bit comes from a table (`bits`, markbit.e or a copy in
    // the caller's own tables): a variable shift would tie up the one shift
    // count register that a bit window needs.
    inline void markrun(uint64_t from, uint64_t to, uint64_t &cur, const uint64_t (&bits)[64]) {
        const uint64_t k = to >> 6;
        cur = (cur & (0 - uint64_t(k == from >> 6))) ^ bits[to & 63];
        words[k] = cur;
    }

    // Paints pixels 0 to width - 1 (width > 0) from bit `lead` (0 to 7) of
    // dst on, keeping the destination's bits ahead of them and after them
    // in the bytes they share. Out of line (marks.cpp): painting once per
    // line does not need to crowd the decoder's loop.
    void paint(uint8_t *dst, unsigned lead, uint32_t width) const;

    // Paints a white line, as paint() would with no marks before the width.
    static void paintwhite(uint8_t *dst, unsigned lead, uint32_t width);
};

} // namespace tarvex
