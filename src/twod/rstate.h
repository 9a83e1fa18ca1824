// State of one direction of the two-dimensional coders, and its lifecycle.
//
// Each direction (encoder, decoder) keeps two arrays obtained from the
// host: one holds the reference line (the previous line of the image), the
// other receives the line being coded. After every successful line the two
// roles are exchanged, so the line just coded becomes the next reference.
//
// The encoder keeps its lines as run lengths (as arunlen gives them); the
// decoder keeps the positions where its runs end ("edges", the running sums
// of the run lengths), which is what finding b1 and painting both need, so
// no line is ever summed up again. Either form is one 16-bit entry per run
// followed by two closing entries: 0, 0 after runs, width, width after
// edges.
// The coding logic takes the state by reference and never names the static
// instances that the exports use, so a per-image state can be offered later.
#pragma once

#include "tarvex.h"

#include <cstdint>

namespace tarvex {

// Widest line a run array can describe: runs are 16-bit.
inline constexpr int32_t rmaxwidth = 65535;

struct rstate {
    // Work arrays, null while not held. Both are held or neither is.
    uint16_t *first = nullptr;
    uint16_t *second = nullptr;
    // Widest line the held arrays take: each has capacity + 3 entries, room
    // for capacity + 1 runs and the two 0 entries that close every line.
    int32_t capacity = 0;

    // Roles, bound to the arrays when an image starts. Both lines describe
    // `width` pixels in the direction's form, closing entries included.
    uint16_t *coding = nullptr;
    uint16_t *ref = nullptr;
    // Lines begun since the image started; 0 means no image is under way,
    // so the next line starts one whatever its line flag.
    int32_t lines = 0;
    // Width of the image under way; every line of an image has it.
    int32_t width = 0;
    // Edges of the line the decoder stored last (1 for a white line), which
    // is the reference line unless another path made that one: a hint to
    // choose how to decode the next line, on which only the speed depends.
    int32_t refedges = 0;
};

// Obtains both arrays for lines up to `width` pixels; arrays already held
// are kept whatever their size. Returns 0, or -1 when an allocation fails
// (then nothing is held) or the width is outside 0 to 65,535.
int32_t rinit(rstate &st, tarvex_alloc_fn alloc, tarvex_free_fn release, int32_t width);

// Hands the held arrays back, first then second, and ends the image.
void rexit(rstate &st, tarvex_free_fn release);

// Which direction a state serves: the encoder codes into the first array
// first and keeps runs, the decoder decodes into the second first and keeps
// edges.
enum class rdir { enc, dec };

// Prepares st for a line of `width` pixels: a line flag of 0 or no image
// under way starts an image, which binds the roles and makes the reference
// line one white run. Returns false, with st unchanged, when no arrays are
// held or the width does not fit the arrays or differs from the image's.
// rbeginimage does all of it; rbegin takes the call of nearly every line,
// one that continues the image under way, inline.
bool rbeginimage(rstate &st, int32_t width, int32_t flag, rdir dir);
inline bool rbegin(rstate &st, int32_t width, int32_t flag, rdir dir) {
    if (flag != 0 && st.lines != 0 && width == st.width && st.first && st.second) [[likely]] {
        if (st.lines < INT32_MAX) st.lines++;
        return true;
    }
    return rbeginimage(st, width, flag, dir);
}

// The line just coded becomes the reference line.
inline void rswap(rstate &st) {
    uint16_t *t = st.ref;
    st.ref = st.coding;
    st.coding = t;
}

} // namespace tarvex
