// MSP version 2: a 32-byte header of little-endian words, a scan-line map of
// one word per line (its coded length in bytes), then the lines. MSP keeps
// 1 = white, so each line is inverted before it is coded; the padding bits of
// the last byte become 1, white, too.
#include "failure.h"
#include "le.h"
#include "paint.h"

#include "tarvex.h"

#include <string>

namespace tarvexfmt {

std::vector<uint8_t> writemsp(const image &img) {
    if (img.width > 65535 || img.height > 65535)
        throw formaterror("image is too large for MSP (at most 65535 x 65535)");
    std::vector<uint8_t> out(32 + 2 * size_t(img.height), 0);
    uint16_t words[16] = {0x694C,
                          0x536E,
                          uint16_t(img.width),
                          uint16_t(img.height),
                          1,
                          1,
                          1,
                          1,
                          uint16_t(img.width),
                          uint16_t(img.height),
                          0,
                          0,
                          0,
                          0,
                          0,
                          0};
    for (int i = 0; i < 12; i++) // checksum: words 0 to 12 XOR to 0
        words[12] ^= words[i];
    for (int i = 0; i < 16; i++)
        put16le(out.data() + 2 * i, words[i]);
    std::vector<uint8_t> line(size_t(img.stride));
    // Worst line: a literal stretch per 255 bytes, one count byte each.
    std::vector<uint8_t> coded(size_t(img.stride) + size_t(img.stride / 255 + 2));
    for (int32_t y = 0; y < img.height; y++) {
        const uint8_t *r = img.row(y);
        for (int32_t i = 0; i < img.stride; i++)
            line[size_t(i)] = uint8_t(~r[i]);
        int32_t n = menc(line.data(), 0, img.width, coded.data(), 0, int32_t(coded.size() * 8));
        if (n < 0) throw formaterror("line " + std::to_string(y + 1) + ": menc failed");
        put16le(out.data() + 32 + 2 * size_t(y), uint32_t(n / 8));
        out.insert(out.end(), coded.begin(), coded.begin() + n / 8);
    }
    return out;
}

} // namespace tarvexfmt
