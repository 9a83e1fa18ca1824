// Fuzz target: genc then gdec; the checks are those of byteround.h.
#include "byteround.h"

#include "tarvex.h"

// genc writes no pattern runs: gdec with a pattern length of 1.
static int32_t gdec1(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                     int32_t dstoff, const int32_t *width) noexcept {
    int32_t repeat = 0;
    const int32_t r = gdec(src, srcoff, avail, dst, dstoff, width, 1, &repeat);
    return repeat == 1 ? r : -2;
}

// genc writes at most (capacity + 7) >> 3 bytes; a line byte costs at most
// 4/3 output bytes.
static size_t genc_room(int32_t capacity) {
    return capacity > 0 ? size_t(capacity + 7) >> 3 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzzing::bytescheme solidrun{genc, gdec1, genc_room, 2};
    return fuzzing::runbyteround(solidrun, data, size);
}
