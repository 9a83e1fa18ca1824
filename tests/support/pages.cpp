// Shared test fixtures: PBM loading, random lines, reference run scanning.
#include "support/pages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testpages {

// The lambdas share one cursor, i, over the whole file held in memory, and fail never returns, so
// code after a failed check can rely on it.
page loadpbm(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    size_t i = 0;
    auto fail = [&](const char *why) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why);
        std::abort();
    };
    // The outer loop repeats because a comment can be followed by more blanks or another comment.
    // A comment stops on its newline, which the next pass skips as whitespace.
    auto skipspace = [&] {
        for (;;) {
            while (i < data.size() && std::isspace(data[i]))
                i++;
            if (i < data.size() && data[i] == '#') {
                while (i < data.size() && data[i] != '\n')
                    i++;
            } else {
                return;
            }
        }
    };
    // Leaves i on the first byte after the digits, so after the height it stands on the separator
    // before the raster.
    auto number = [&] {
        skipspace();
        long v = 0;
        if (i >= data.size() || !std::isdigit(data[i])) fail("bad header");
        while (i < data.size() && std::isdigit(data[i]))
            v = v * 10 + (data[i++] - '0');
        return int32_t(v);
    };
    if (data.size() < 2 || data[0] != 'P' || data[1] != '4') fail("not a P4 PBM file");
    i = 2;
    page pg;
    pg.width = number();
    pg.height = number();
    // Calling skipspace here would eat raster bytes that happen to equal a blank or '#'.
    i++; // the single whitespace byte before the raster
    pg.stride = (pg.width + 7) / 8;
    size_t need = size_t(pg.stride) * pg.height;
    if (data.size() - i < need) fail("raster truncated");
    pg.bits.assign(data.begin() + i, data.begin() + i + need);
    return pg;
}

page letter() {
    return loadpbm(std::string(TARVEX_SAMPLES) + "/letter.pbm");
}
page halftone() {
    return loadpbm(std::string(TARVEX_TEST_DATA) + "/halftone.pbm");
}

// The colour starts at white, so a line that begins black gets a leading run of 0: pixels 11000
// give 0, 2, 3. The runs add up to width, and width 0 gives no runs.
std::vector<uint16_t> refruns(const uint8_t *p, int64_t off, int32_t width) {
    std::vector<uint16_t> runs;
    int colour = 0;
    int32_t len = 0;
    for (int32_t x = 0; x < width; x++) {
        int b = getbit(p, off + x);
        if (b != colour) {
            runs.push_back(uint16_t(len));
            len = 0;
            colour = b;
        }
        len++;
    }
    // No colour change ends the last run, so it is stored here.
    if (width > 0) runs.push_back(uint16_t(len));
    return runs;
}

// Each pass draws a length from 1 to maxrun, cut off at the line's end, then flips the colour.
// With maxrun 0 a pass covers one pixel with its own random bit, and colour has no effect. Bits
// past width stay 0.
std::vector<uint8_t> randomline(std::mt19937 &rng, int32_t width, int32_t maxrun) {
    std::vector<uint8_t> line((width + 7) / 8, 0);
    int colour = int(rng() & 1);
    for (int32_t x = 0; x < width;) {
        int32_t len = maxrun > 0 ? int32_t(1 + rng() % uint32_t(maxrun)) : 1;
        for (int32_t k = 0; k < len && x < width; k++, x++)
            setbit(line.data(), x, maxrun > 0 ? colour : int(rng() & 1));
        colour ^= 1;
    }
    return line;
}

page randompage(std::mt19937 &rng, int32_t width, int32_t height,
                const std::vector<int32_t> &maxruns) {
    page pg;
    pg.width = width;
    pg.height = height;
    pg.stride = (width + 7) / 8;
    for (int32_t y = 0; y < height; y++) {
        // maxruns must not be empty, as its size is the divisor.
        const std::vector<uint8_t> line =
            randomline(rng, width, maxruns[size_t(y) % maxruns.size()]);
        pg.bits.insert(pg.bits.end(), line.begin(), line.end());
    }
    return pg;
}

} // namespace testpages
