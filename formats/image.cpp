// Page allocation with the size checks every decoder shares, and messages.
#include "image.h"

#include "tarvex.h"
#include "failure.h"

#include <algorithm>

namespace tarvexfmt {

// Supplies what the decoders share: a zeroed raster whose size has been checked, clean padding
// bits, and a record of damaged lines. A decoder makes a damage object from its options and
// reports line ranges to it; these either throw at once or collect in a list, from which the
// per-page counts are derived afterwards. Pages and lines are counted from 0 inside and from 1 in
// messages.
image blankimage(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        throw formaterror("image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is empty");
    // The width and height tests run first, so the product cannot overflow: under 2^28 bytes a row
    // times under 2^31 rows fits 64 bits.
    if (width > INT32_MAX - 7 || height > INT32_MAX ||
        uint64_t((width + 7) / 8) * uint64_t(height) > maxrasterbytes)
        throw formaterror("image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is too large");
    image img;
    img.width = int32_t(width);
    img.height = int32_t(height);
    img.stride = int32_t((width + 7) / 8);
    img.bits.assign(size_t(img.stride) * size_t(img.height), 0);
    return img;
}

void clearpadding(image &img) {
    if ((img.width & 7) == 0) return;
    // For width 13, 0xFF00 >> 5 cut to a byte is 0xF8, which keeps the top five bits.
    uint8_t m = lastmask(img.width);
    for (int32_t y = 0; y < img.height; y++)
        img.row(y)[img.stride - 1] &= m;
}

std::string wherelines(int32_t page, int32_t npages, int32_t first, int32_t last) {
    std::string s;
    if (npages > 1) s = "page " + std::to_string(page + 1) + ", ";
    if (first == last) return s + "line " + std::to_string(first + 1);
    return s + "lines " + std::to_string(first + 1) + " to " + std::to_string(last + 1);
}

namespace {

void record(std::vector<lostlines> &lost, const lostlines &l) {
    if (!lost.empty()) {
        lostlines &b = lost.back();
        if (b.page == l.page && b.last + 1 == l.first && b.what == l.what &&
            b.repaired == l.repaired) {
            b.last = l.last;
            return;
        }
    }
    lost.push_back(l);
}

} // namespace

void damage::bad(int32_t page, int32_t first, int32_t last, const std::string &what) {
    if (!partial) throw formaterror(wherelines(page, npages, first, first) + ": " + what);
    record(lost, {page, first, last, what, false});
}

void damage::repaired(int32_t page, int32_t first, int32_t last, const std::string &what) {
    record(lost, {page, first, last, what, true});
}

damage newdamage(const decodeopts &opts) {
    damage d;
    d.partial = opts.partial;
    // An explicit limit of 0 or more wins, even with partial set.
    d.tolerate = opts.damagedrows >= 0 ? opts.damagedrows : opts.partial ? -1 : 0;
    return d;
}

void countbadrows(decoded &d) {
    for (size_t p = 0; p < d.images.size(); p++) {
        image &img = d.images[p];
        // One flag per row makes overlapping entries count once: 2 to 4 and 4 to 5 give badrows 4
        // and badrun 4.
        std::vector<uint8_t> bad(size_t(img.height), 0);
        for (const lostlines &l : d.lost)
            if (l.page == int32_t(p))
                for (int32_t y = std::max(l.first, 0); y <= l.last && y < img.height; y++)
                    bad[size_t(y)] = 1;
        img.badrows = img.badrun = 0;
        for (int32_t y = 0, run = 0; y < img.height; y++) {
            run = bad[size_t(y)] ? run + 1 : 0;
            img.badrows += bad[size_t(y)];
            img.badrun = std::max(img.badrun, run);
        }
    }
}

std::string softwarename() {
    return std::string("tarvex ") + tarvex_version();
}

} // namespace tarvexfmt
