// Fuzz target: bdec (count-byte codes) against a reference decoder; the
// checks are those of bytedec.h.
#include "bytedec.h"

#include "tarvex.h"

using namespace fuzzing;

// Bytes below 0xC0 stand for themselves; a count byte 0xC0 + c is followed
// by the value of its c copies. The line must be completed exactly.
static int32_t refbdec(const uint8_t *src, size_t avail, int32_t linebytes,
                       std::vector<uint8_t> &out) {
    if (linebytes < 0) return -1;
    const size_t need = size_t(linebytes);
    size_t in = 0, made = 0;
    while (made < need) {
        if (in >= avail) return -1;
        const uint8_t h = src[in++];
        if (h < 0xC0) {
            out[made++] = h;
            continue;
        }
        const size_t c = size_t(h) - 0xC0;
        if (in >= avail || need - made < c) return -1;
        const uint8_t v = src[in++];
        for (size_t i = 0; i < c; i++)
            out[made++] = v;
    }
    return int32_t(8 * in);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return runbytedecoder(bdec, refbdec, data, size);
}
