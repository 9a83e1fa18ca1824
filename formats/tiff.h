// TIFF through libtiff: the container only. Strips are written with
// TIFFWriteRawStrip from our own coded lines and read with TIFFReadRawStrip
// into our decoders; libtiff's codecs never touch the pixels.
#pragma once

#include "failure.h"
#include "image.h"
#include "strips.h"

namespace tarvexfmt {

struct tiffwriteopts {
    bool bigtiff = false; // 64-bit offsets whatever the size
    // Largest file written as classic TIFF; beyond it the offsets no longer
    // fit in 32 bits and the file is written as BigTIFF by itself.
    uint64_t classiclimit = UINT32_MAX;
    int32_t k = 0; // g3: 0 or 1 one-dimensional; >= 2 mixed, see writtentags
};

// One single-strip page per image: Compression 2 (mh), 3 (g3: EOLs ending on
// a byte, T4Options 4, or 5 with mixed lines), 4 (g4) or 32773 (packbits),
// min-is-white. Pages with repaired or lost lines get BadFaxLines,
// CleanFaxData (1, regenerated) and ConsecutiveBadFaxLines.
std::vector<uint8_t> writetiff(const pages &images, stripcodec codec,
                               const tiffwriteopts &opts = {}, const progressfn &progress = {});

// Every page of a TIFF or BigTIFF, in strips or tiles: bilevel pages coded
// with none, 2, 3 (one-dimensional or mixed), 4, 32771 or 32773 by the
// library's codecs, with any other compression libtiff has (5, 8, 32946,
// 34661, ...) through libtiff; 8-bit grey, palette and RGB pages with
// opts.threshold. Each page carries its descriptive tags.
decoded readtiff(const uint8_t *data, size_t size, const decodeopts &opts);

// What the directory of each page says, as `tarvex info` shows it.
struct tiffdirinfo {
    uint32_t width = 0, height = 0;
    uint16_t bitspersample = 1, samplesperpixel = 1, compression = 1, photometric = 0,
             fillorder = 1, predictor = 1;
    uint32_t t4options = 0, t6options = 0;
    bool hast4 = false, hast6 = false;
    bool tiled = false;
    uint32_t rowsperstrip = 0, tilewidth = 0, tilelength = 0;
    uint32_t blocks = 0;
    uint64_t codedbytes = 0; // the strips' or tiles' byte counts, summed
    double xres = 0, yres = 0; // as stored, in resunit
    pagetags tags;
    bool bigtiff = false;
};
// Throws formaterror for what libtiff cannot open.
std::vector<tiffdirinfo> inspecttiff(const uint8_t *data, size_t size);

} // namespace tarvexfmt

namespace tarvexfmt {

// One TIFF page as a host that parsed the container itself holds it: its
// tags and its raw strips or tiles, in order. Decoded as readtiff decodes
// the same page of a file (the page is laid into a one-page TIFF first).
struct tiffpage {
    uint32_t width = 0, height = 0;
    uint16_t bitspersample = 1, samplesperpixel = 1;
    uint16_t compression = 1, photometric = 0, fillorder = 1;
    uint32_t t4options = 0, t6options = 0;
    bool tiled = false;
    uint32_t rowsperstrip = 0;              // strips: 0 means the whole page
    uint32_t tilewidth = 0, tilelength = 0; // tiles
    double xdpi = 0, ydpi = 0;              // 0: none given
    std::vector<std::vector<uint8_t>> blocks;
};
decoded readtiffpage(const tiffpage &page, const decodeopts &opts);

} // namespace tarvexfmt
