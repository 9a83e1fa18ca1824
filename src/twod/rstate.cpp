// Lifecycle of the two-dimensional coders' state: obtaining and releasing
// the work arrays through the host's callbacks, and starting images.
#include "twod/rstate.h"

namespace tarvex {

int32_t rinit(rstate &st, tarvex_alloc_fn alloc, tarvex_free_fn release, int32_t width) {
    if (st.first && st.second) return 0;
    // Larger widths would not fit the 16-bit runs (nor the size argument).
    if (width < 0 || width > rmaxwidth) return TARVEX_LINE_BAD;
    const int32_t size = 2 * width + 6;
    if (!st.first) {
        st.first = static_cast<uint16_t *>(alloc(size));
        if (!st.first) return TARVEX_LINE_BAD;
    }
    st.second = static_cast<uint16_t *>(alloc(size));
    if (!st.second) {
        release(st.first);
        st.first = nullptr;
        return TARVEX_LINE_BAD;
    }
    // Fresh arrays: no image is under way on them.
    st.capacity = width;
    st.lines = 0;
    return 0;
}

void rexit(rstate &st, tarvex_free_fn release) {
    if (st.first) {
        release(st.first);
        st.first = nullptr;
    }
    if (st.second) {
        release(st.second);
        st.second = nullptr;
    }
    st.lines = 0;
}

bool rbeginimage(rstate &st, int32_t width, int32_t flag, rdir dir) {
    if (!st.first || !st.second) return false;
    if (flag == 0 || st.lines == 0) {
        if (width < 0 || width > st.capacity) return false;
        const bool enc = dir == rdir::enc;
        st.coding = enc ? st.first : st.second;
        st.ref = enc ? st.second : st.first;
        // One white run: the run width, 0, 0, or its edge width, width, width.
        const uint16_t close = enc ? 0 : uint16_t(width);
        st.ref[0] = uint16_t(width);
        st.ref[1] = close;
        st.ref[2] = close;
        st.width = width;
        st.lines = 0;
    } else if (width != st.width) {
        return false;
    }
    if (st.lines < INT32_MAX) st.lines++;
    return true;
}

} // namespace tarvex
