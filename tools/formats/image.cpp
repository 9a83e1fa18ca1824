// Page allocation with the size checks every decoder shares, and messages.
#include "image.h"
#include "failure.h"

namespace tarvexfmt {

// Takes 64-bit sizes so that a width or height read from a file is checked before it is narrowed
// to int32. The limit of INT32_MAX - 7 keeps width + 7 within range for the stride: 1728 pixels
// give 216 bytes, 1729 give 217. The zero fill makes a white page, so rows a decoder skips stay
// white.
image blankimage(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        throw formaterror("image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is empty");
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

// Padding sits in the last byte of a row alone, so widths divisible by 8 have none and return
// early.
void clearpadding(image &img) {
    if ((img.width & 7) == 0) return;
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

void damage::bad(int32_t page, int32_t first, int32_t last, const std::string &what) {
    if (!partial) throw formaterror(wherelines(page, npages, first, first) + ": " + what);
    if (!lost.empty()) {
        lostlines &l = lost.back();
        if (l.page == page && l.last + 1 == first && l.what == what) {
            l.last = last;
            return;
        }
    }
    lost.push_back({page, first, last, what});
}

} // namespace tarvexfmt
