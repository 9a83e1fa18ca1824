// Fuzz target: pdec (PackBits records) against a reference decoder; the
// checks are those of bytedec.h.
#include "bytedec.h"

#include "tarvex.h"

using namespace fuzzing;

// Literal records 0x00-0x7F, repeat records 0x81-0xFF, no-op 0x80; the line
// must be completed exactly, a record never cut short.
static int32_t refpdec(const uint8_t *src, size_t avail, int32_t linebytes,
                       std::vector<uint8_t> &out) {
    if (linebytes < 0) return -1;
    const size_t need = size_t(linebytes);
    size_t in = 0, made = 0;
    while (made < need) {
        if (in >= avail) return -1;
        const uint8_t h = src[in++];
        if (h < 0x80) {
            const size_t k = size_t(h) + 1;
            if (avail - in < k || need - made < k) return -1;
            for (size_t i = 0; i < k; i++)
                out[made++] = src[in++];
        } else if (h > 0x80) {
            const size_t c = 257 - size_t(h);
            if (in >= avail || need - made < c) return -1;
            const uint8_t v = src[in++];
            for (size_t i = 0; i < c; i++)
                out[made++] = v;
        }
    }
    return int32_t(8 * in);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return runbytedecoder(pdec, refpdec, data, size);
}
