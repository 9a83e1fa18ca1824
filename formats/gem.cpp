// GEM IMG: a 16-byte header of big-endian words, then each line's solid runs
// and bit strings with nothing between lines. GEM keeps 1 = black, as we do,
// and the padding bits of a line's last byte are already 0 (white).
#include "failure.h"
#include "le.h"
#include "paint.h"

#include "tarvex.h"

#include <string>

namespace tarvexfmt {

std::vector<uint8_t> writegem(const image &img) {
    if (img.width > 65535 || img.height > 65535)
        throw formaterror("image is too large for GEM IMG (at most 65535 x 65535)");
    std::vector<uint8_t> out(16, 0);
    uint8_t *h = out.data();
    put16be(h + 0, 1);                                  // version
    put16be(h + 2, 8);                                  // header length in words
    put16be(h + 4, 1);                                  // planes
    put16be(h + 6, 1);                                  // pattern length
    put16be(h + 8, uint32_t(25400.0 / img.xdpi + 0.5)); // pixel size in micrometres
    put16be(h + 10, uint32_t(25400.0 / img.ydpi + 0.5));
    put16be(h + 12, uint32_t(img.width));
    put16be(h + 14, uint32_t(img.height));
    // Worst line: short literal strings between two-byte solid runs, as in
    // 55 00 00 55 00 00 ..., take 4 bytes for every 3.
    std::vector<uint8_t> coded(2 * size_t(img.stride) + 16);
    for (int32_t y = 0; y < img.height; y++) {
        int32_t n = genc(img.row(y), 0, img.width, coded.data(), 0, int32_t(coded.size() * 8));
        if (n < 0) throw formaterror("line " + std::to_string(y + 1) + ": genc failed");
        out.insert(out.end(), coded.begin(), coded.begin() + n / 8);
    }
    return out;
}

} // namespace tarvexfmt
