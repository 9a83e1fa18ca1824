// Interop with libtiff's G4 (Compression 4) codec, pixel for pixel, on the
// real pages: the renc lines of a page as one bit stream in a single-strip
// TIFF decode identically in libtiff, and libtiff's own G4 strips decode
// identically with rdec, line by line (the end-of-block code that libtiff
// puts after the last line is not decoded); strips coded with horizontal
// mode alone decode identically in both.
#include "mh/codetab.h"
#include "twod/r2dtest.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <random>

using namespace r2dtest;
using namespace testpages;

namespace {

std::string tempname(const char *what) {
    return testing::TempDir() + "tarvex_twod_" + what + "_" + std::to_string(::getpid()) + ".tif";
}

TIFF *create(const std::string &path, const page &pg) {
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t) return nullptr;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(pg.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(pg.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(pg.height));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    return t;
}

// The pixels libtiff decodes from the file's single strip.
page readpixels(const std::string &path, int32_t width, int32_t height) {
    page pg;
    pg.width = width;
    pg.height = height;
    pg.stride = (width + 7) / 8;
    pg.bits.assign(size_t(pg.stride) * size_t(height), 0x55);
    TIFF *t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr);
    if (t) {
        EXPECT_EQ(TIFFReadEncodedStrip(t, 0, pg.bits.data(), tmsize_t(pg.bits.size())),
                  tmsize_t(pg.bits.size()));
        TIFFClose(t);
    }
    return pg;
}

std::vector<uint8_t> readraw(const std::string &path) {
    std::vector<uint8_t> raw;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr);
    if (t) {
        const uint64_t *sizes = nullptr;
        if (TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes) {
            raw.resize(size_t(sizes[0]));
            EXPECT_EQ(TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size())),
                      tmsize_t(raw.size()));
        }
        TIFFClose(t);
    }
    return raw;
}

page widepage() {
    // Long runs (over 2,560 pixels) and a width that is not a multiple of 8.
    std::mt19937 rng(17);
    return randompage(rng, 6007, 40, {30, 7000});
}

std::vector<page> pages() {
    return {letter(), halftone(), widepage()};
}

} // namespace

TEST(Libtiff, OurStreamDecodesInLibtiff) {
    for (const page &pg : pages()) {
        SCOPED_TRACE(pg.width);
        const stream s = encodepage(pg);
        const std::string path = tempname("ours");
        TIFF *t = create(path, pg);
        ASSERT_NE(t, nullptr);
        std::vector<uint8_t> strip = s.bytes;
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, strip.data(), tmsize_t(strip.size())),
                  tmsize_t(strip.size()));
        TIFFClose(t);
        const page back = readpixels(path, pg.width, pg.height);
        std::remove(path.c_str());
        // libtiff's decoder leaves its own bits after the width in the
        // last byte of a row: compare the pixels only.
        for (int32_t y = 0; y < pg.height; y++)
            ASSERT_EQ(bitstr(back.row(y), 0, pg.width), bitstr(pg.row(y), 0, pg.width))
                << "row " << y;
    }
}

TEST(Libtiff, LibtiffStripsDecodeWithRdec) {
    for (const page &pg : pages()) {
        SCOPED_TRACE(pg.width);
        const std::string path = tempname("theirs");
        TIFF *t = create(path, pg);
        ASSERT_NE(t, nullptr);
        std::vector<uint8_t> pixels = pg.bits;
        ASSERT_GE(TIFFWriteEncodedStrip(t, 0, pixels.data(), tmsize_t(pixels.size())), 0);
        TIFFClose(t);
        const std::vector<uint8_t> raw = readraw(path);
        std::remove(path.c_str());
        ASSERT_FALSE(raw.empty());

        const decoded d = decodepage(raw.data(), int64_t(raw.size()) * 8, pg.width, pg.height);
        ASSERT_EQ(d.results.size(), size_t(pg.height));
        ASSERT_GE(d.results.back(), 0);
        EXPECT_EQ(d.pg.bits, pg.bits);
        // What follows the lines is libtiff's end-of-block code, two EOLs.
        EXPECT_EQ(bitstr(raw.data(), d.consumed, 24), "000000000001000000000001");

        // Both encoders make the same mode choices: our stream is
        // libtiff's strip up to the end-of-block code.
        const stream s = encodepage(pg);
        EXPECT_EQ(s.total, d.consumed);
        EXPECT_EQ(bitstr(s.bytes.data(), 0, s.total), bitstr(raw.data(), 0, d.consumed));
    }
}

namespace {

// A page coded with horizontal mode alone, as some simple encoders write
// it: each line's runs in pairs, H(r0, r1) H(r2, r3) ..., the last pair
// closed with an empty run when their number is odd. Runs at most 2,623.
std::string horizontalonly(const page &pg) {
    std::string code;
    auto put = [&](const tarvex::codeent &c) {
        for (int b = 0; b < c.len; b++)
            code += (c.code >> (15 - b)) & 1 ? '1' : '0';
    };
    for (int32_t y = 0; y < pg.height; y++) {
        std::vector<uint16_t> runs = refruns(pg.row(y), 0, pg.width);
        if (runs.size() % 2) runs.push_back(0);
        for (size_t i = 0; i < runs.size(); i++) {
            if (i % 2 == 0) code += "001";
            if (runs[i] >= 64) put(tarvex::makeupcodes[runs[i] / 64 - 1][i % 2]);
            put(tarvex::termcodes[runs[i] % 64][i % 2]);
        }
    }
    return code;
}

// Every line of `width` pixels, in counting order and then backwards.
page everyline(int32_t width) {
    page pg;
    pg.width = width;
    pg.stride = (width + 7) / 8;
    const uint32_t n = 1u << width;
    pg.height = int32_t(2 * n);
    pg.bits.assign(size_t(pg.stride) * size_t(pg.height), 0);
    for (int32_t y = 0; y < pg.height; y++) {
        const uint32_t v = uint32_t(y) < n ? uint32_t(y) : 2 * n - 1 - uint32_t(y);
        for (int32_t x = 0; x < width; x++)
            setbit(pg.row(y), x, int((v >> (width - 1 - x)) & 1));
    }
    return pg;
}

} // namespace

TEST(Libtiff, HorizontalOnlyStripsDecodeAlike) {
    // Lines with an odd number of runs end in an empty run, and lines that
    // start black begin with one: both rdec and libtiff take them.
    std::vector<page> pgs = {everyline(2), everyline(4), everyline(8), letter()};
    for (const page &pg : pgs) {
        const int32_t width = pg.width;
        SCOPED_TRACE(width);
        const std::string code = horizontalonly(pg);
        std::vector<uint8_t> strip = bits(code);

        const decoded d = decodepage(strip.data(), nbits(code), width, pg.height);
        ASSERT_EQ(d.results.size(), size_t(pg.height));
        ASSERT_GE(d.results.back(), 0);
        EXPECT_EQ(d.consumed, nbits(code));
        EXPECT_EQ(d.pg.bits, pg.bits);

        const std::string path = tempname("horizontal");
        TIFF *t = create(path, pg);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, strip.data(), tmsize_t(strip.size())),
                  tmsize_t(strip.size()));
        TIFFClose(t);
        const page back = readpixels(path, width, pg.height);
        std::remove(path.c_str());
        for (int32_t y = 0; y < pg.height; y++)
            ASSERT_EQ(bitstr(back.row(y), 0, width), bitstr(pg.row(y), 0, width)) << "row " << y;
    }
}
