// The argument contract every line call keeps before it touches memory: a
// bit offset is never negative, and the bits a call may reach from it (the
// width of a line it reads or paints, the bits available to a decoder) end
// at or before bit INT32_MAX, so every bit position it forms fits the
// 32-bit arguments. A call given anything else returns TARVEX_LINE_BAD.
// An encoder's output is the one thing cut rather than refused: its
// capacity ends at bit INT32_MAX, however large the caller says it is.
#pragma once

#include "tarvex.h"

#include <cstdint>

namespace tarvex {

// Whether bits [off, off + count) can be addressed; a count of 0 or less
// covers no bits (it is each call's own business what such a count means).
constexpr bool bitspan(int32_t off, int32_t count) {
    return off >= 0 && int64_t(off) + (count > 0 ? count : 0) <= INT32_MAX;
}

// An encoder's capacity from bit offset off (>= 0) cut to the bits that end
// at or before bit INT32_MAX: an output that would pass it does not fit.
constexpr int32_t boundroom(int32_t off, int32_t capacity) {
    return capacity < INT32_MAX - off ? capacity : INT32_MAX - off;
}

} // namespace tarvex
