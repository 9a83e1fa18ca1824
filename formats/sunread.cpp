// Sun raster reader: a 32-byte header of big-endian words (magic, width,
// height, depth, data length, type, colour map type, map length), the colour
// map, then rows padded to 16 bits, stored as they are (types 0, 1 and 3) or
// as one escape-byte stream (type 2). 1-bit rows keep 1 = black unless a
// two-entry map says otherwise; 8-bit rows are grey or map indices, 24- and
// 32-bit rows blue-green-red (red-green-blue in type 3, an unused byte first
// at 32 bits), brought to black and white by the caller's threshold.
#include "paintread.h"

#include "le.h"

#include "tarvex.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace tarvexfmt {

namespace {

constexpr size_t headersize = 32;
constexpr uint32_t standard = 1, byteencoded = 2, rgbformat = 3;

int luminance(int r, int g, int b) {
    return (299 * r + 587 * g + 114 * b) / 1000;
}

// The stored rows from the data after the map: copied, or decoded from the
// escape-byte stream. Rows lost to damage stay 0 and go to the log.
std::vector<uint8_t> storedrows(const uint8_t *data, size_t size, uint32_t type, size_t rowbytes,
                                int32_t height, damage &dmg) {
    const size_t total = rowbytes * size_t(height);
    std::vector<uint8_t> raw(total, 0);
    if (type != byteencoded) {
        const size_t have = std::min(size, total);
        std::memcpy(raw.data(), data, have);
        if (have < total) {
            const int32_t first = int32_t(have / rowbytes);
            dmg.bad(0, first, height - 1, "coded data ends early");
        }
        return raw;
    }
    if (total > size_t(INT32_MAX >> 3))
        throw formaterror("byte-encoded Sun raster is too large (" + std::to_string(total) +
                          " bytes of rows)");
    const int32_t outbits = int32_t(8 * total);
    const int32_t avail = int32_t(std::min<uint64_t>(uint64_t(size) * 8, INT32_MAX & ~7));
    if (sdecstream(data, 0, avail, raw.data(), 0, &outbits) >= 0) return raw;
    // The decoder writes its output in order: what it wrote before the bad
    // code is where a second run over a differently filled buffer agrees.
    std::vector<uint8_t> other(total, 0xFF);
    sdecstream(data, 0, avail, other.data(), 0, &outbits);
    size_t good = 0;
    while (good < total && raw[good] == other[good])
        good++;
    const int32_t first = int32_t(good / rowbytes);
    std::memset(raw.data() + size_t(first) * rowbytes, 0, total - size_t(first) * rowbytes);
    dmg.bad(0, first, first, "corrupt or truncated coded data");
    if (first + 1 < height) dmg.bad(0, first + 1, height - 1, "lost after a damaged line");
    return raw;
}

} // namespace

decoded readsun(const uint8_t *data, size_t size, const decodeopts &opts) {
    if (size < headersize || get32be(data) != 0x59A66A95) throw formaterror("not a Sun raster file");
    const uint32_t width = get32be(data + 4), height = get32be(data + 8);
    const uint32_t depth = get32be(data + 12), type = get32be(data + 20);
    const uint32_t maptype = get32be(data + 24), maplength = get32be(data + 28);
    if (type > rgbformat)
        throw formaterror("Sun raster type " + std::to_string(type) + " is not supported");
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        throw formaterror("Sun raster depth " + std::to_string(depth) + " is not supported");
    if (depth != 1 && opts.threshold < 0)
        throw formaterror("Sun raster is " + std::to_string(depth) +
                          "-bit, not bilevel (give --threshold 0-255 to convert it)");
    if (maplength > size - headersize) throw formaterror("Sun raster colour map is cut short");
    if (maptype > 1 && maplength > 0)
        throw formaterror("Sun raster colour map type " + std::to_string(maptype) +
                          " is not supported");
    decoded out;
    out.images.push_back(blankimage(width, height));
    image &img = out.images.back();
    const uint64_t rowbytes = 2 * ((uint64_t(width) * depth + 15) / 16);
    if (rowbytes * height > maxrasterbytes)
        throw formaterror("Sun raster rows are too large (" + std::to_string(rowbytes * height) +
                          " bytes)");
    damage dmg = newdamage(opts);
    const uint8_t *map = data + headersize;
    const size_t at = headersize + maplength;
    const std::vector<uint8_t> raw =
        storedrows(data + at, size - at, type, size_t(rowbytes), img.height, dmg);

    // Grey level of each stored value, for 1 and 8 bits: from the map's
    // red, green and blue planes when it has the entry.
    const size_t entries = maptype == 1 ? maplength / 3 : 0;
    auto level = [&](uint32_t v, uint32_t fallback) {
        if (v >= entries) return int(fallback);
        return luminance(map[v], map[entries + v], map[2 * entries + v]);
    };
    if (depth == 1) {
        // Without a map (or with one that cannot tell) 1 is black.
        const bool oneisblack = entries < 2 || level(1, 0) <= level(0, 255);
        for (int32_t y = 0; y < img.height; y++) {
            const uint8_t *from = raw.data() + size_t(y) * rowbytes;
            uint8_t *row = img.row(y);
            for (int32_t i = 0; i < img.stride; i++)
                row[i] = oneisblack ? from[i] : uint8_t(~from[i]);
        }
    } else {
        int grey[256];
        for (uint32_t v = 0; v < 256; v++)
            grey[v] = level(v, v);
        const size_t step = depth / 8;
        // Byte order of blue, green and red within a pixel.
        const size_t skip = depth == 32 ? 1 : 0;
        const bool rgb = type == rgbformat;
        for (int32_t y = 0; y < img.height; y++) {
            const uint8_t *px = raw.data() + size_t(y) * rowbytes;
            uint8_t *row = img.row(y);
            for (int32_t x = 0; x < img.width; x++, px += step) {
                int lum;
                if (depth == 8) {
                    lum = grey[px[0]];
                } else {
                    const uint8_t *c = px + skip;
                    lum = rgb ? luminance(c[0], c[1], c[2]) : luminance(c[2], c[1], c[0]);
                }
                if (lum < opts.threshold) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
    }
    clearpadding(img);
    out.lost = std::move(dmg.lost);
    return out;
}

} // namespace tarvexfmt
