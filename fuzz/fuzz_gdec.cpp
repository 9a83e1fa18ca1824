// Fuzz target: gdec (solid runs, bit strings, pattern runs, replication
// records) against a reference decoder; the checks are those of bytedec.h,
// and the replication count is checked against the input's first bytes.
//
// Input: the pattern length (1 to 4), then bytedec.h's layout.
#include "bytedec.h"

#include "tarvex.h"

using namespace fuzzing;

namespace {

int32_t patternlength = 1;
int32_t repeatseen = 0;

int32_t gdecunder(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst, int32_t dstoff,
                  const int32_t *width) noexcept {
    return gdec(src, srcoff, avail, dst, dstoff, width, patternlength, &repeatseen);
}

bool isrecord(const uint8_t *src, size_t avail) {
    return avail >= 4 && src[0] == 0 && src[1] == 0 && src[2] == 0xFF;
}

// A record 00 00 FF n may stand ahead of the line. 0x00, n, pattern is n
// copies of the pattern; 0x80, n is followed by n literal bytes; any other
// byte is a solid run of its low 7 bits, black when bit 7 is set. The line
// must be completed exactly.
int32_t refgdec(const uint8_t *src, size_t avail, int32_t linebytes, std::vector<uint8_t> &out) {
    if (linebytes < 0) return -1;
    const size_t need = size_t(linebytes), pat = size_t(patternlength);
    size_t in = isrecord(src, avail) ? 4 : 0, made = 0;
    while (made < need) {
        if (in >= avail) return -1;
        const uint8_t h = src[in++];
        if (h == 0x00) {
            if (in + 1 + pat > avail || src[in] * pat > need - made) return -1;
            for (size_t k = 0; k < src[in]; k++)
                for (size_t j = 0; j < pat; j++)
                    out[made++] = src[in + 1 + j];
            in += 1 + pat;
        } else if (h == 0x80) {
            if (in + 1 > avail || in + 1 + src[in] > avail || src[in] > need - made) return -1;
            for (size_t k = 0; k < src[in]; k++)
                out[made++] = src[in + 1 + k];
            in += 1 + src[in];
        } else {
            const size_t n = h & 0x7F;
            if (n > need - made) return -1;
            for (size_t k = 0; k < n; k++)
                out[made++] = (h & 0x80) ? 0xFF : 0x00;
        }
    }
    return int32_t(8 * in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    patternlength = 1 + data[0] % 4;
    repeatseen = -5;
    runbytedecoder(gdecunder, refgdec, data + 1, size - 1);
    // The coded input follows the width and flags; all of it is available.
    const uint8_t *code = data + 4;
    const size_t n = size >= 4 ? size - 4 : 0;
    const int32_t width = size >= 3 ? int16_t(data[1] << 8 | data[2]) : 0;
    FUZZ_CHECK(repeatseen == ((width + 7) >> 3 >= 0 && isrecord(code, n) ? code[3] : 1));
    return 0;
}
