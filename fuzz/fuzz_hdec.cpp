// Fuzz target: hdec; the checks are those of mhdec.h.
#include "mhdec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzing::runmhdecoder(false, data, size);
}
