// GEM IMG reader: a header of big-endian words (its length in words is the
// second word; extended headers are skipped), then each line's codes. One
// plane only; pattern runs of the header's pattern length; a vertical
// replication record stands the line after it that many times.
#include "paintread.h"

#include "le.h"

#include "tarvex.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace tarvexfmt {

decoded readgem(const uint8_t *data, size_t size, const decodeopts &opts) {
    if (size < 16 || get16be(data) == 0) throw formaterror("not a GEM IMG file");
    const size_t headerbytes = 2 * size_t(get16be(data + 2));
    const uint32_t planes = get16be(data + 4), patlen = get16be(data + 6);
    if (headerbytes < 16 || headerbytes > size)
        throw formaterror("GEM IMG header length " + std::to_string(headerbytes / 2) +
                          " words does not fit the file");
    if (planes != 1)
        throw formaterror("GEM IMG has " + std::to_string(planes) + " planes; only 1 is supported");
    if (patlen < 1) throw formaterror("GEM IMG pattern length is 0");
    decoded out;
    out.images.push_back(blankimage(get16be(data + 12), get16be(data + 14)));
    image &img = out.images.back();
    // Pixel sizes in micrometres.
    const uint32_t xum = get16be(data + 8), yum = get16be(data + 10);
    if (xum > 0) img.xdpi = 25400.0 / xum;
    if (yum > 0) img.ydpi = 25400.0 / yum;

    damage dmg = newdamage(opts);
    size_t at = headerbytes;
    for (int32_t y = 0; y < img.height;) {
        const int32_t avail = int32_t(std::min<uint64_t>(uint64_t(size - at) * 8, INT32_MAX & ~7));
        int32_t repeat = 1;
        const int32_t r = at < size ? gdec(data + at, 0, avail, img.row(y), 0, &img.width,
                                           int32_t(patlen), &repeat)
                                    : -1;
        if (r < 0) {
            // What a failed line decoded before its bad code is not kept.
            std::memset(img.row(y), 0, size_t(img.stride));
            dmg.bad(0, y, y, at < size ? "corrupt or truncated coded line" : "coded data ends early");
            if (y + 1 < img.height) dmg.bad(0, y + 1, img.height - 1, "lost after a damaged line");
            break;
        }
        at += size_t(r / 8);
        // A count of 0 still stands the line once.
        const int32_t copies = std::min(std::max(repeat, 1), img.height - y);
        for (int32_t k = 1; k < copies; k++)
            std::memcpy(img.row(y + k), img.row(y), size_t(img.stride));
        y += copies;
    }
    clearpadding(img);
    out.lost = std::move(dmg.lost);
    return out;
}

} // namespace tarvexfmt
