// MSP reader: a 32-byte header of little-endian words whose first 13 XOR to
// 0, then version 1 ("DanM") the raw rows, or version 2 ("LinS") a scan-line
// map of one word per line (the line's coded length, 0 for a white line) and
// the lines' zero-escape codes. MSP keeps 1 = white. The map places every
// line, so one line that disagrees with its data costs only itself.
#include "paintread.h"

#include "le.h"

#include "tarvex.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tarvexfmt {

namespace {

constexpr size_t headersize = 32;

// Rows are inverted into 1 = black.
void invertrow(uint8_t *row, const uint8_t *from, int32_t stride) {
    for (int32_t i = 0; i < stride; i++)
        row[i] = uint8_t(~from[i]);
}

} // namespace

decoded readmsp(const uint8_t *data, size_t size, const decodeopts &opts) {
    if (size < headersize) throw formaterror("not an MSP file");
    const uint32_t key1 = get16le(data), key2 = get16le(data + 2);
    const bool v1 = key1 == 0x6144 && key2 == 0x4D6E, v2 = key1 == 0x694C && key2 == 0x536E;
    if (!v1 && !v2) throw formaterror("not an MSP file");
    uint32_t sum = 0;
    for (int i = 0; i < 13; i++)
        sum ^= get16le(data + 2 * i);
    if (sum != 0) throw formaterror("MSP header checksum does not match");
    decoded out;
    out.images.push_back(blankimage(get16le(data + 4), get16le(data + 6)));
    image &img = out.images.back();
    const size_t stride = size_t(img.stride);
    damage dmg = newdamage(opts);

    if (v1) {
        const size_t rows = std::min<size_t>((size - headersize) / stride, size_t(img.height));
        for (size_t y = 0; y < rows; y++)
            invertrow(img.row(int32_t(y)), data + headersize + y * stride, img.stride);
        if (rows < size_t(img.height))
            dmg.bad(0, int32_t(rows), img.height - 1, "coded data ends early");
    } else {
        const size_t mapbytes = 2 * size_t(img.height);
        if (size - headersize < mapbytes) throw formaterror("MSP scan-line map is cut short");
        const uint8_t *map = data + headersize;
        std::vector<uint8_t> line(stride);
        size_t at = headersize + mapbytes;
        for (int32_t y = 0; y < img.height; y++) {
            const size_t coded = get16le(map + 2 * size_t(y));
            if (coded == 0) continue; // a white line
            if (coded > size - at) {
                dmg.bad(0, y, img.height - 1, "coded data ends early");
                break;
            }
            const int32_t r = mdec(data + at, 0, int32_t(8 * coded), line.data(), 0, &img.width);
            if (r < 0)
                dmg.bad(0, y, y, "line does not decode within its scan-line map length");
            else
                invertrow(img.row(y), line.data(), img.stride);
            at += coded;
        }
    }
    clearpadding(img);
    out.lost = std::move(dmg.lost);
    return out;
}

} // namespace tarvexfmt
