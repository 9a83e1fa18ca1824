// Fuzz target: mdec (zero-escape runs) against a reference decoder; the
// checks are those of bytedec.h.
#include "bytedec.h"

#include "tarvex.h"

using namespace fuzzing;

// 0x00, n, v is n copies of v; any other byte k is followed by k literal
// bytes. The line must be completed exactly.
static int32_t refmdec(const uint8_t *src, size_t avail, int32_t linebytes,
                       std::vector<uint8_t> &out) {
    if (linebytes < 0) return -1;
    const size_t need = size_t(linebytes);
    size_t in = 0, made = 0;
    while (made < need) {
        if (in >= avail) return -1;
        const uint8_t h = src[in++];
        if (h == 0) {
            if (in + 2 > avail || src[in] > need - made) return -1;
            for (size_t i = 0; i < src[in]; i++)
                out[made++] = src[in + 1];
            in += 2;
            continue;
        }
        if (in + h > avail || h > need - made) return -1;
        for (size_t i = 0; i < h; i++)
            out[made++] = src[in++];
    }
    return int32_t(8 * in);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return runbytedecoder(mdec, refmdec, data, size);
}
