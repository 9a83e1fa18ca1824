// Interop with real peers, pixel for pixel: henc lines in a CCITT RLE TIFF
// read by libtiff; libtiff's own CCITT RLE and one-dimensional G3 strips
// decoded with hdec and hdeceol; pbmtog3 output decoded with hdec; and
// EOL-framed henc lines read by g3topbm.
#include "mh/coders.h"
#include "mhtest.h"
#include "tarvex.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace mhtest;
using testpages::page;

namespace {

std::string tmpname(const std::string &what) {
    return testing::TempDir() + "tarvex_mh_" + what + "_" + std::to_string(::getpid());
}

// The widest line the coders take, with runs long enough for the extended
// make-up codes (1792 to 2560) that a fax-width page never needs.
page widepage() {
    std::mt19937 rng(17);
    return testpages::randompage(rng, 4097, 48, {90, 4000, 4000});
}

std::vector<page> pages() {
    return {testpages::letter(), testpages::halftone(), widepage()};
}

std::vector<uint8_t> readfile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void writepbm(const std::string &path, const page &pg) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << pg.width << " " << pg.height << "\n";
    out.write(reinterpret_cast<const char *>(pg.bits.data()), std::streamsize(pg.bits.size()));
}

void settags(TIFF *t, const page &pg, uint16_t compression) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(pg.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(pg.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE); // 0 = white, as here
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(pg.height));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// The strip libtiff writes for pg with `compression` (T4Options `g3options`
// for G3), read back raw.
void libtiffstrip(const page &pg, uint16_t compression, uint32_t g3options,
                  std::vector<uint8_t> &strip) {
    const std::string path = tmpname("libtiff") + ".tif";
    TIFF *t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    settags(t, pg, compression);
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, g3options);
    std::vector<uint8_t> row(size_t(pg.stride));
    for (int32_t y = 0; y < pg.height; y++) {
        std::copy_n(pg.row(y), pg.stride, row.begin());
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 1);
    }
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    strip.resize(size_t(TIFFRawStripSize(t, 0)));
    ASSERT_EQ(TIFFReadRawStrip(t, 0, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
    TIFFClose(t);
    std::remove(path.c_str());
}

// Every row of a PBM-order page and a decoded row agree on the width's bits.
#define EXPECT_ROW(pg, y, got, gotoff)                                                             \
    ASSERT_TRUE(samebits((got), (gotoff), (pg).row(y), 0, (pg).width)) << "row " << (y)

// The bits of the EOL code at bit `pos` of `p`.
bool eolat(const std::vector<uint8_t> &p, int64_t pos) {
    if (pos + 12 > int64_t(p.size()) * 8) return false;
    for (int i = 0; i < 12; i++)
        if (testpages::getbit(p.data(), pos + i) != (i == 11)) return false;
    return true;
}

// Decodes `rows` lines from bit `pos` on with hdec, each line from the
// pointer of the byte that holds its first bit; `bytealign` rounds the
// position up to a byte after each line. Returns the end position.
int64_t hdeclines(const std::vector<uint8_t> &data, int64_t pos, const page &pg, bool bytealign) {
    std::vector<uint8_t> row(size_t(pg.stride) + 1);
    for (int32_t y = 0; y < pg.height; y++) {
        const int64_t avail = int64_t(data.size()) * 8 - pos;
        const int32_t r = hdec(data.data() + (pos >> 3), int32_t(pos & 7), int32_t(avail),
                               row.data(), 3, &pg.width);
        EXPECT_GT(r, 0) << "row " << y;
        if (r <= 0) return -1;
        [&] { EXPECT_ROW(pg, y, row.data(), 3); }();
        if (::testing::Test::HasFailure()) return -1;
        pos += r;
        if (bytealign) pos = (pos + 7) & ~int64_t(7);
    }
    return pos;
}

} // namespace

TEST(Interop, HencRleStripReadByLibtiff) {
    for (const page &pg : pages()) {
        // Each line on a byte boundary, as CCITT RLE has it.
        std::vector<uint8_t> strip(size_t(pg.height) * (pg.width + 16), 0);
        size_t at = 0;
        for (int32_t y = 0; y < pg.height; y++) {
            const int32_t r =
                henc(pg.row(y), 0, pg.width, strip.data() + at, 0, int32_t(strip.size() - at) * 8);
            ASSERT_GT(r, 0);
            at += size_t(r + 7) / 8;
        }
        const std::string path = tmpname("rle") + ".tif";
        TIFF *t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        settags(t, pg, COMPRESSION_CCITTRLE);
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, strip.data(), tmsize_t(at)), tmsize_t(at));
        TIFFClose(t);

        t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
        for (int32_t y = 0; y < pg.height; y++) {
            ASSERT_EQ(TIFFReadScanline(t, row.data(), uint32_t(y), 0), 1) << "row " << y;
            EXPECT_ROW(pg, y, row.data(), 0);
        }
        TIFFClose(t);
        std::remove(path.c_str());
    }
}

TEST(Interop, LibtiffStripsDecodedByHdec) {
    for (const page &pg : pages())
        for (uint16_t compression : {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3}) {
            std::vector<uint8_t> strip;
            // G3: 1D, EOLs, no fill.
            ASSERT_NO_FATAL_FAILURE(libtiffstrip(pg, compression, 0, strip));

            const bool g3 = compression == COMPRESSION_CCITTFAX3;
            // hdec straight through: it steps over the EOL ahead of each G3 line.
            ASSERT_GT(hdeclines(strip, 0, pg, !g3), 0) << (g3 ? "G3" : "RLE");

            // hdeceol over each line's exact input: the line's code, and for
            // G3 the EOL after it when there is one.
            int64_t pos = 0;
            std::vector<uint8_t> out(size_t(pg.stride) + 1);
            for (int32_t y = 0; y < pg.height; y++) {
                if (g3) {
                    ASSERT_TRUE(eolat(strip, pos)) << "row " << y;
                    pos += 12;
                }
                const int64_t avail = int64_t(strip.size()) * 8 - pos;
                const uint8_t *p = strip.data() + (pos >> 3);
                const int32_t len =
                    hdec(p, int32_t(pos & 7), int32_t(avail), nullptr, 0, &pg.width);
                ASSERT_GT(len, 0) << "row " << y;
                const int32_t take = g3 && eolat(strip, pos + len) ? len + 12 : len;
                ASSERT_EQ(hdeceol(p, int32_t(pos & 7), take, out.data(), 0, &pg.width), take)
                    << "row " << y;
                EXPECT_ROW(pg, y, out.data(), 0);
                pos += len;
                if (!g3) pos = (pos + 7) & ~int64_t(7);
            }
        }
}

TEST(Interop, LibtiffG3StripsWithFillDecodedByHdecAlone) {
    // One-dimensional G3 with and without fill bits ahead of each EOL (so
    // that it ends on a byte boundary), decoded by hdec alone, each line
    // from where the one before ended.
    std::mt19937 rng(29);
    std::vector<page> pgs = {testpages::letter()};
    for (int32_t width : {2048, 1001, 13, 8})
        pgs.push_back(testpages::randompage(rng, width, 64, {0, 6, 40, width}));
    for (const page &pg : pgs)
        for (uint32_t options : {0u, uint32_t(GROUP3OPT_FILLBITS)}) {
            std::vector<uint8_t> strip;
            ASSERT_NO_FATAL_FAILURE(libtiffstrip(pg, COMPRESSION_CCITTFAX3, options, strip));
            // With fill every EOL ends on a byte boundary, so most have 0
            // bits ahead of them; without, some end inside a byte.
            int64_t eols = 0, aligned = 0;
            for (int64_t pos = 0; pos + 12 <= int64_t(strip.size()) * 8; pos++)
                if (eolat(strip, pos)) {
                    eols++;
                    aligned += (pos + 12) % 8 == 0;
                }
            ASSERT_GE(eols, pg.height);
            if (options)
                ASSERT_EQ(aligned, eols);
            else
                ASSERT_LT(aligned, eols);
            ASSERT_GT(hdeclines(strip, 0, pg, false), 0)
                << pg.width << " wide, T4Options " << options;
        }
}

TEST(Interop, Pbmtog3DecodedByHdec) {
    ASSERT_EQ(std::system("command -v pbmtog3 >/dev/null"), 0) << "pbmtog3 is not on PATH";
    for (const page &pg : pages()) {
        const std::string in = tmpname("in") + ".pbm", out = tmpname("out") + ".g3";
        writepbm(in, pg);
        const std::string cmd = "pbmtog3 -nofixedwidth " + in + " > " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::vector<uint8_t> g3 = readfile(out);
        std::remove(in.c_str());
        std::remove(out.c_str());
        const int64_t end = hdeclines(g3, 0, pg, false);
        ASSERT_GT(end, 0);
        // What follows the last line is the return-to-control: EOLs.
        EXPECT_TRUE(eolat(g3, end));
    }
}

TEST(Interop, EolFramedHencReadByG3topbm) {
    ASSERT_EQ(std::system("command -v g3topbm >/dev/null"), 0) << "g3topbm is not on PATH";
    for (const page &pg : pages()) {
        std::vector<uint8_t> g3(size_t(pg.height) * (pg.width + 16) + 64, 0);
        const int32_t cap = int32_t(g3.size()) * 8;
        // An EOL, then each line followed by its EOL, then five more EOLs.
        int64_t pos = tarvex::henceol(nullptr, 0, 0, g3.data(), 0, cap);
        ASSERT_EQ(pos, 12);
        for (int32_t y = 0; y < pg.height; y++) {
            const int32_t r = tarvex::henceol(pg.row(y), 0, pg.width, g3.data() + pos / 8,
                                              int32_t(pos % 8), cap - int32_t(pos));
            ASSERT_GT(r, 12);
            pos += r;
        }
        for (int i = 0; i < 5; i++)
            pos += tarvex::henceol(nullptr, 0, 0, g3.data() + pos / 8, int32_t(pos % 8), 12);
        g3.resize(size_t(pos + 7) / 8);

        const std::string in = tmpname("framed") + ".g3", out = tmpname("back") + ".pbm";
        {
            std::ofstream f(in, std::ios::binary);
            f.write(reinterpret_cast<const char *>(g3.data()), std::streamsize(g3.size()));
        }
        const std::string cmd = "g3topbm -quiet -stop_error -width=" + std::to_string(pg.width) +
                                " " + in + " > " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const page back = testpages::loadpbm(out);
        std::remove(in.c_str());
        std::remove(out.c_str());
        ASSERT_EQ(back.width, pg.width);
        ASSERT_EQ(back.height, pg.height);
        for (int32_t y = 0; y < pg.height; y++)
            EXPECT_ROW(pg, y, back.row(y), 0);
    }
}
