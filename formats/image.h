// Bilevel pages as the file formats see them: rows of packed bytes, most
// significant bit first, 1 = black, the bits past the width always 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvexfmt {

// Descriptive tags of a page, carried from file to file where the formats
// hold them (TIFF all; PNG the texts; PCX and GEM the resolution only).
struct pagetags {
    int32_t resunit = 2; // the resolution as the file gave it: 1 no unit, 2 inch, 3 centimetre
    std::string documentname, pagename, description, artist, datetime, make, model;
    int32_t orientation = 0;                  // 1 to 8; 0 when not given
    int32_t pagenumber = -1, pagecount = -1;  // TIFF PageNumber; -1 when not given
    double xposition = -1, yposition = -1;    // in resunit units; < 0 when not given
};

struct image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // bytes per row: (width + 7) / 8
    double xdpi = 204;  // resolution carried into formats that store one
    double ydpi = 196;
    // Lines that were repaired or lost when the image was decoded, and the
    // most of them in a row (TIFF BadFaxLines, ConsecutiveBadFaxLines).
    int32_t badrows = 0;
    int32_t badrun = 0;
    // How the file coded the page, for formats that say (TIFF: its
    // Compression tag); 0 where the format has one coding only.
    int32_t compression = 0;
    pagetags tags;
    std::vector<uint8_t> bits;

    uint8_t *row(int32_t y) { return bits.data() + size_t(y) * size_t(stride); }
    const uint8_t *row(int32_t y) const { return bits.data() + size_t(y) * size_t(stride); }
};

using pages = std::vector<image>;

// Largest raster a decoder allocates from a header's word: 256 MiB of pixels.
inline constexpr uint64_t maxrasterbytes = uint64_t(1) << 28;

// A white image of the given size; throws formaterror when the header asks
// for an empty or absurdly large raster.
image blankimage(int64_t width, int64_t height);

// Mask of the bits of the last byte of a row that lie inside the width.
inline uint8_t lastmask(int32_t width) {
    return (width & 7) ? uint8_t(0xFF00u >> (width & 7)) : uint8_t(0xFF);
}

// What files written here name as their software: "tarvex VERSION".
std::string softwarename();

// Clears the bits past the width in every row.
void clearpadding(image &img);

} // namespace tarvexfmt
