// PackBits interop with libtiff, pixel for pixel: pages packed line by line
// with penc and stored as a raw strip decode identically in libtiff, and the
// strips that libtiff packs itself (through its API, and through tiffcp)
// unpack identically with pdec.
#include "bytes/bytetest.h"
#include "support/pages.h"
#include "tarvex.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace bytetest;
using testpages::page;

namespace {

std::string tmpname(const std::string &tag) {
    // The process id keeps test processes that run at the same time apart, and the tag separates
    // the files within one process.
    return testing::TempDir() + "tarvex_bytes_" + std::to_string(getpid()) + "_" + tag + ".tif";
}

void settags(TIFF *t, const page &pg, uint16_t compression, uint32_t rowsperstrip) {
    // TIFFSetField takes variable arguments and can't convert them, so the types have to match
    // what libtiff reads for each tag: 32-bit sizes here, doubles for the resolutions.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(pg.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(pg.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE); // 0 = white, as here
    // The leftmost pixel is the high bit of a byte. With this order the file's bytes can be
    // compared directly with the page's rows.
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsperstrip);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// The page written by libtiff from its pixels, row by row.
void writepixels(const std::string &path, const page &pg, uint16_t compression,
                 uint32_t rowsperstrip) {
    TIFF *t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    settags(t, pg, compression, rowsperstrip);
    bytes row(size_t(pg.stride));
    for (int32_t y = 0; y < pg.height; y++) {
        // The row is copied because TIFFWriteScanline takes a pointer to writable data and the
        // page is const.
        std::copy_n(pg.row(y), pg.stride, row.begin());
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 1);
    }
    // Closing writes out what is still buffered and the directory; the file can't be read back
    // before that.
    TIFFClose(t);
}

// Unpacks every strip of a PackBits TIFF with pdec and compares each row.
void expectpdecreads(const std::string &path, const page &pg) {
    TIFF *t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint16_t compression = 0;
    uint32_t rowsperstrip = 0;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    // The defaulted form also gives a value when the tag is absent; that default is far above the
    // page height, so the row loop is bounded by the height too.
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsperstrip);
    ASSERT_EQ(compression, COMPRESSION_PACKBITS);
    int32_t y = 0;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); s++) {
        const tmsize_t size = TIFFRawStripSize(t, s);
        ASSERT_GT(size, 0);
        bytes raw(static_cast<size_t>(size));
        // The raw read returns the strip as stored, so libtiff's own decoder takes no part here.
        ASSERT_EQ(TIFFReadRawStrip(t, s, raw.data(), size), size);
        size_t pos = 0;
        // The last strip may be shorter: 150 rows in strips of 64 come as 64, 64 and 22.
        for (uint32_t k = 0; k < rowsperstrip && y < pg.height; k++, y++) {
            bytes row(size_t(pg.stride), 0xEE);
            // Rows have no length field. The decoder gets the rest of the strip as input, stops
            // when the row is full, and its result tells where the next row begins.
            const int32_t n = pdec(raw.data() + pos, 0, int32_t(8 * (raw.size() - pos)), row.data(),
                                   0, &pg.width);
            ASSERT_GT(n, 0) << "row " << y;
            pos += size_t(n) / 8;
            ASSERT_TRUE(std::equal(row.begin(), row.end(), pg.row(y))) << "row " << y;
        }
        // Bytes left over would mean that the decoder used less input than the packer wrote.
        EXPECT_EQ(pos, raw.size()) << "strip " << s;
    }
    EXPECT_EQ(y, pg.height);
    TIFFClose(t);
}

// Pages that stress the records: the real ones, and synthetic ones of runs
// of every length and byte values of every kind.
std::vector<page> pages() {
    std::vector<page> v{testpages::letter(), testpages::halftone()};
    std::mt19937 rng(32773);
    // The strides are 301, 125 and 2 bytes, so rows lie above and below the 128 bytes that one
    // record can hold.
    for (int32_t width : {8 * 300 + 5, 1000, 9}) {
        page pg;
        pg.width = width;
        pg.height = 150;
        pg.stride = (width + 7) / 8;
        for (int32_t y = 0; y < pg.height; y++) {
            // The random bytes also fill the bits past the width, 3 of them for width 2405, and
            // these have to survive as well.
            const bytes row = randomrunline(rng, size_t(pg.stride), y % 2 == 0);
            pg.bits.insert(pg.bits.end(), row.begin(), row.end());
        }
        v.push_back(pg);
    }
    return v;
}

} // namespace

TEST(PackBitsTiff, PencStripDecodesInLibtiff) {
    int k = 0;
    for (const page &pg : pages()) {
        SCOPED_TRACE("page " + std::to_string(k));
        // A full literal record adds one header per 128 bytes, and the 2 covers the last record. A
        // stride of 301 gives 305, while literals of 128, 128 and 45 bytes need 304.
        bytes strip(size_t(pg.stride + pg.stride / 128 + 2) * size_t(pg.height));
        size_t pos = 0;
        for (int32_t y = 0; y < pg.height; y++) {
            const int32_t n = penc(pg.row(y), 0, pg.width, strip.data() + pos, 0,
                                   int32_t(8 * (strip.size() - pos)));
            ASSERT_GT(n, 0);
            // Each row is packed on its own and the results are joined without gaps, as a PackBits
            // strip requires.
            pos += size_t(n) / 8;
        }
        const std::string path = tmpname("penc" + std::to_string(k++));
        TIFF *t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        settags(t, pg, COMPRESSION_PACKBITS, uint32_t(pg.height));
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, strip.data(), tmsize_t(pos)), tmsize_t(pos));
        TIFFClose(t);

        t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        // The fill makes pixels that libtiff didn't write stand out in the comparison.
        bytes pixels(pg.bits.size(), 0xEE);
        // These checks don't end the test, so the file is still closed and removed after a
        // mismatch.
        EXPECT_EQ(TIFFReadEncodedStrip(t, 0, pixels.data(), tmsize_t(pixels.size())),
                  tmsize_t(pixels.size()));
        TIFFClose(t);
        EXPECT_TRUE(pixels == pg.bits);
        std::remove(path.c_str());
    }
}

TEST(PackBitsTiff, LibtiffStripsDecodeWithPdec) {
    int k = 0;
    for (const page &pg : pages()) {
        SCOPED_TRACE("page " + std::to_string(k));
        const std::string path = tmpname("libtiff" + std::to_string(k++));
        writepixels(path, pg, COMPRESSION_PACKBITS, uint32_t(pg.height));
        expectpdecreads(path, pg);
        std::remove(path.c_str());
    }
}

TEST(PackBitsTiff, TiffcpStripsDecodeWithPdec) {
    // The shell exits with 0 only if it finds the tool; without it the test fails and isn't
    // skipped.
    ASSERT_EQ(std::system("command -v tiffcp >/dev/null"), 0) << "tiffcp is not on PATH";
    int k = 0;
    for (const page &pg : pages()) {
        SCOPED_TRACE("page " + std::to_string(k));
        const std::string plain = tmpname("plain" + std::to_string(k));
        const std::string packed = tmpname("tiffcp" + std::to_string(k++));
        // Stored uncompressed, so that the packing is done by tiffcp alone.
        writepixels(plain, pg, COMPRESSION_NONE, uint32_t(pg.height));
        // Several strips per page: each strip's lines begin afresh.
        const std::string cmd = "tiffcp -c packbits -r 64 '" + plain + "' '" + packed + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        expectpdecreads(packed, pg);
        std::remove(plain.c_str());
        std::remove(packed.c_str());
    }
}
