// Raw G3. Without a header the width has to be found: it is the one width for
// which the first line's codes fill the line exactly and leave no code bits
// before the next EOL. The usual fax widths are tried first.
#include "fax.h"

#include "bits.h"
#include "strips.h"
#include "tarvex.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tarvexfmt {

std::vector<uint8_t> writefax(const image &img) {
    std::vector<uint8_t> out = encodestrip(img, 0, img.height, stripcodec::g3);
    // End of page: six EOLs after the last line, the first one on a byte.
    bitstream rtc;
    rtc.bytes = std::move(out);
    rtc.pos = int64_t(rtc.bytes.size()) * 8;
    rtc.filltoeol();
    for (int i = 0; i < 6; i++)
        rtc.puteol();
    return rtc.take();
}

namespace {

int32_t clampbits(int64_t bits) {
    return int32_t(std::min<int64_t>(bits, INT32_MAX));
}

// Whether the line [start, end) codes exactly `width` pixels.
bool fits(const uint8_t *data, const g3line &l, int32_t width) {
    int32_t r = hdec(data + (l.start >> 3), int32_t(l.start & 7), clampbits(l.end - l.start),
                     nullptr, 0, &width);
    return r >= 0 && !anyone(data, l.start + r, l.end);
}

int32_t findwidth(const uint8_t *data, const g3line &l) {
    static const int32_t usual[] = {1728, 2048, 2432, 1216, 864, 3456, 4096, 4864};
    for (int32_t w : usual)
        if (fits(data, l, w)) return w;
    for (int32_t w = 1; w <= 65535; w++)
        if (fits(data, l, w)) return w;
    return 0;
}

} // namespace

decoded readfax(const uint8_t *data, size_t size, const decodeopts &opts) {
    const int64_t nbits = int64_t(size) * 8;
    // The lines first, as bit ranges; the end-of-page code (two or more EOLs
    // in a row after a line) or the end of the data closes the page.
    std::vector<g3line> lines;
    for (int64_t p = 0;;) {
        g3line l = nextg3line(data, nbits, p);
        if (l.start == l.end || (l.eols >= 2 && !lines.empty())) break;
        lines.push_back(l);
        p = l.end;
    }
    if (lines.empty()) throw formaterror("no G3 coded lines found");
    damage dmg;
    dmg.partial = opts.partial;
    // The first line that decodes at all gives the width; a page whose first
    // four lines are all damaged is not worth guessing at.
    int32_t width = 0;
    for (size_t i = 0; i < lines.size() && i < 4 && !width; i++)
        width = findwidth(data, lines[i]);
    if (!width)
        throw formaterror("line 1: no width fits the coded line (not a G3 file, or damaged)");
    decoded out;
    out.images.push_back(blankimage(width, int64_t(lines.size())));
    image &img = out.images.back();
    for (int32_t y = 0; y < img.height; y++) {
        const g3line &l = lines[size_t(y)];
        int32_t r = hdec(data + (l.start >> 3), int32_t(l.start & 7), clampbits(l.end - l.start),
                         img.row(y), 0, &width);
        if (r < 0 || anyone(data, l.start + r, l.end)) {
            std::memset(img.row(y), 0, size_t(img.stride));
            dmg.bad(0, y, y, "corrupt coded line");
        }
    }
    out.lost = std::move(dmg.lost);
    return out;
}

} // namespace tarvexfmt
