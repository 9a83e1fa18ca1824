// Fuzz target: penc then pdec; the checks are those of byteround.h.
#include "byteround.h"

#include "tarvex.h"

// penc writes at most (capacity + 7) >> 3 bytes; a line byte costs at most
// one more for every 128.
static size_t penc_room(int32_t capacity) {
    return capacity > 0 ? size_t(capacity + 7) >> 3 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzzing::bytescheme packbits{penc, pdec, penc_room, 2};
    return fuzzing::runbyteround(packbits, data, size);
}
