// Fuzz target: sdecstream (escape-byte runs) against a reference decoder;
// the checks are those of bytedec.h, over 16-bit units of output.
#include "bytedec.h"

#include "tarvex.h"

using namespace fuzzing;

// 0x80 0x00 is 0x80; 0x80 n v (n >= 1) is n + 1 copies of v; any other byte
// stands for itself. The output must be completed exactly.
static int32_t refsdec(const uint8_t *src, size_t avail, int32_t outbytes,
                       std::vector<uint8_t> &out) {
    if (outbytes < 0) return -1;
    const size_t need = size_t(outbytes);
    size_t in = 0, made = 0;
    while (made < need) {
        if (in >= avail) return -1;
        if (src[in] != 0x80) {
            out[made++] = src[in++];
            continue;
        }
        if (in + 2 > avail) return -1;
        if (src[in + 1] == 0) {
            out[made++] = 0x80;
            in += 2;
            continue;
        }
        const size_t copies = size_t(src[in + 1]) + 1;
        if (in + 3 > avail || copies > need - made) return -1;
        for (size_t i = 0; i < copies; i++)
            out[made++] = src[in + 2];
        in += 3;
    }
    return int32_t(8 * in);
}

static int32_t unitbytes(int32_t w) {
    return 2 * ((w + 15) >> 4);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return runbytedecoder(sdecstream, refsdec, data, size, unitbytes);
}
