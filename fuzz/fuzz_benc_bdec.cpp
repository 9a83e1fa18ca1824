// Fuzz target: benc then bdec; the checks are those of byteround.h.
#include "byteround.h"

#include "tarvex.h"

// benc writes only the bytes that fit whole in the capacity; a line byte
// costs at most two output bytes.
static size_t benc_room(int32_t capacity) {
    return capacity > 0 ? size_t(capacity) >> 3 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzzing::bytescheme countbyte{benc, bdec, benc_room, 2};
    return fuzzing::runbyteround(countbyte, data, size);
}
