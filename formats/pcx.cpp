// PCX keeps 1 for palette entry 1. We write entry 0 black and entry 1 white,
// so lines are inverted on the way in and out: pcxtoppm honours the palette,
// and Pillow, which ignores it for 1-bit files and takes 1 as white, agrees.
// Reading, the palette decides which value is black when its two entries
// differ; a palette that cannot tell (all zero, as old writers leave it)
// means 1 = white.
#include "pcx.h"

#include "le.h"
#include "tarvex.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace tarvexfmt {

namespace {
constexpr size_t headersize = 128;

int luminance(const uint8_t *rgb) {
    return 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2];
}
} // namespace

std::vector<uint8_t> writepcx(const image &img) {
    if (img.width > 65536 || img.height > 65536)
        throw formaterror("image is too large for PCX (at most 65536 x 65536)");
    // BytesPerLine must be even: pad each line with white to a 16-bit unit
    // and code the padded line whole.
    const int32_t bpl = 2 * ((img.width + 15) / 16);
    std::vector<uint8_t> out(headersize, 0);
    uint8_t *h = out.data();
    h[0] = 0x0A; // manufacturer
    h[1] = 5;    // version
    h[2] = 1;    // run-length encoding
    h[3] = 1;    // bits per pixel
    put16le(h + 8, uint32_t(img.width - 1));
    put16le(h + 10, uint32_t(img.height - 1));
    put16le(h + 12, uint32_t(img.xdpi + 0.5));
    put16le(h + 14, uint32_t(img.ydpi + 0.5));
    std::memset(h + 16 + 3, 0xFF, 3); // palette: entry 0 black, entry 1 white
    h[65] = 1;                        // planes
    put16le(h + 66, uint32_t(bpl));
    put16le(h + 68, 1); // palette info: colour or black and white
    std::vector<uint8_t> line(static_cast<size_t>(bpl));
    std::vector<uint8_t> coded(size_t(2 * bpl + 16));
    for (int32_t y = 0; y < img.height; y++) {
        const uint8_t *r = img.row(y);
        for (int32_t i = 0; i < bpl; i++)
            line[size_t(i)] = i < img.stride ? uint8_t(~r[i]) : 0xFF;
        if (img.width & 7) // the padding bits of the last pixel byte are white too
            line[size_t(img.stride - 1)] |= uint8_t(~lastmask(img.width));
        int32_t n = benc(line.data(), 0, 8 * bpl, coded.data(), 0, int32_t(coded.size() * 8));
        if (n < 0) throw formaterror("line " + std::to_string(y + 1) + ": benc failed");
        out.insert(out.end(), coded.begin(), coded.begin() + n / 8);
    }
    return out;
}

decoded readpcx(const uint8_t *data, size_t size, const decodeopts &opts) {
    if (size < headersize || data[0] != 0x0A) throw formaterror("not a PCX file");
    if (data[2] != 1)
        throw formaterror("PCX encoding " + std::to_string(data[2]) + " is not supported");
    if (data[3] != 1 || data[65] != 1)
        throw formaterror("PCX image is not bilevel (" + std::to_string(data[65]) + " planes of " +
                          std::to_string(data[3]) + " bits)");
    int64_t w = int64_t(get16le(data + 8)) - int64_t(get16le(data + 4)) + 1;
    int64_t hgt = int64_t(get16le(data + 10)) - int64_t(get16le(data + 6)) + 1;
    const int32_t bpl = int32_t(get16le(data + 66));
    decoded out;
    out.images.push_back(blankimage(w, hgt));
    image &img = out.images.back();
    if (bpl < img.stride)
        throw formaterror("PCX BytesPerLine " + std::to_string(bpl) + " is less than the width");
    img.xdpi = get16le(data + 12) ? get16le(data + 12) : img.xdpi;
    img.ydpi = get16le(data + 14) ? get16le(data + 14) : img.ydpi;
    const uint8_t *pal0 = data + 16, *pal1 = data + 19;
    const bool oneisblack = luminance(pal1) < luminance(pal0);
    damage dmg = newdamage(opts);
    const int32_t bits = 8 * bpl;
    std::vector<uint8_t> line(static_cast<size_t>(bpl));
    size_t at = headersize;
    for (int32_t y = 0; y < img.height; y++) {
        int32_t avail = int32_t(std::min<uint64_t>(uint64_t(size - at) * 8, INT32_MAX));
        int32_t r = at < size ? bdec(data + at, 0, avail, line.data(), 0, &bits) : -1;
        if (r < 0) {
            dmg.bad(0, y, y,
                    at < size ? "corrupt or truncated coded line" : "coded data ends early");
            if (y + 1 < img.height) dmg.bad(0, y + 1, img.height - 1, "lost after a damaged line");
            break;
        }
        at += size_t(r / 8);
        uint8_t *row = img.row(y);
        for (int32_t i = 0; i < img.stride; i++)
            row[i] = oneisblack ? line[size_t(i)] : uint8_t(~line[size_t(i)]);
    }
    clearpadding(img);
    out.lost = std::move(dmg.lost);
    return out;
}

} // namespace tarvexfmt
