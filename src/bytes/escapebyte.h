// The escape-byte encoder's pending run: the run still open at the end of
// the last line that senc coded, carried into the next call.
#pragma once

#include <cstdint>

namespace tarvex {

// Between calls count is 0 (nothing pending) to 255; value is the byte the
// run repeats and means nothing while count is 0. One instance per process:
// one image at a time.
struct pendingrun {
    int32_t count;
    uint8_t value;
};

extern pendingrun sencpending;

} // namespace tarvex
