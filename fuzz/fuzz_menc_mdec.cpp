// Fuzz target: menc then mdec; the checks are those of byteround.h.
#include "byteround.h"

#include "tarvex.h"

// menc writes at most (capacity + 7) >> 3 bytes; a line byte costs at most
// one more for every 255.
static size_t menc_room(int32_t capacity) {
    return capacity > 0 ? size_t(capacity + 7) >> 3 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzzing::bytescheme zeroescape{menc, mdec, menc_room, 2};
    return fuzzing::runbyteround(zeroescape, data, size);
}
