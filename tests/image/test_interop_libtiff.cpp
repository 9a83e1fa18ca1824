// Interop of the whole-image fax calls with libtiff, pixel for pixel and
// both ways, on the real pages and on random pages from 1 to 65,535 pixels
// wide, every file in several strips:
//  - libtiff writes a page (tiffcp -c g4 / g3:1d / g3:1d:fill / g3:2d /
//    g3:2d:fill, -f lsb2msb, MinIsBlack sources; Compression 2 and 32771
//    in process, since tiffcp has no option for them); tarvex_fax_decode,
//    with its parameters from the file's tags by tarvex_fax_params_tiff,
//    reads every strip as the page written, with the row count given and
//    with rows = 0 (to the end of the strip);
//  - tarvex_fax_encode codes the same strips bit for bit as libtiff (G4
//    strips end with EOFB, G3 strips have no RTC; K = 4 at fine resolution,
//    2 otherwise, as libtiff chooses), and libtiff reads a TIFF made of our
//    strips as it reads its own;
//  - libtiff's fax2tiff reads our raw fax data as the page.
#include "support/pages.h"

#include "tarvex.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace testpages;

namespace {

using bytes = std::vector<uint8_t>;

// A TIFF's fax tags, raw strips and the samples libtiff decodes from them.
// libtiff's reader is not the reference: it fails on some of its own files
// (32771 rows whose word boundary falls inside its bit buffer; 1D rows with
// a run per pixel), so the pixels are checked against the page written.
struct tiffimage {
    uint32_t width = 0, height = 0, rps = 0;
    uint16_t compression = 1, fillorder = FILLORDER_MSB2LSB, photometric = 0;
    uint32_t options = 0; // T4Options or T6Options
    float yres = 0;
    std::vector<bytes> strips;
    bytes samples;         // libtiff's decode, rows of (width + 7) / 8 bytes
    bool libtiffok = true; // libtiff decoded every strip without an error
    bytes source;          // the page as written (set by the test)
    size_t stride() const { return (width + 7) / 8; }
    uint32_t striprows(size_t s) const {
        const uint32_t first = uint32_t(s) * rps;
        return height - first < rps ? height - first : rps;
    }
};

// How a scheme is written by libtiff: with tiffcp from an uncompressed
// file (tiffcp != nullptr), or in process with the compression set.
struct scheme {
    const char *name;
    const char *tiffcp; // tiffcp options
    uint16_t compression;
    uint16_t fillorder;
    uint16_t photometric; // of the source file, which tiffcp keeps
    float yres;
};

const scheme schemes[] = {
    {"g4", "-c g4", 0, 1, 0, 196},
    {"g3_1d", "-c g3:1d", 0, 1, 0, 196},
    {"g3_1d_fill", "-c g3:1d:fill", 0, 1, 0, 98},
    {"g3_2d_fine", "-c g3:2d", 0, 1, 0, 196},
    {"g3_2d_standard", "-c g3:2d", 0, 1, 0, 98},
    {"g3_2d_fill", "-c g3:2d:fill", 0, 1, 0, 196},
    {"g3_2d_fill_standard", "-c g3:2d:fill", 0, 1, 0, 98},
    {"g4_lsb2msb", "-c g4 -f lsb2msb", 0, 1, 0, 196},
    {"g3_1d_lsb2msb", "-c g3:1d -f lsb2msb", 0, 1, 0, 196},
    {"g3_2d_fill_lsb2msb", "-c g3:2d:fill -f lsb2msb", 0, 1, 0, 196},
    {"g4_minisblack", "-c g4", 0, 1, 1, 196},
    {"g3_2d_minisblack", "-c g3:2d", 0, 1, 1, 196},
    {"rle", nullptr, COMPRESSION_CCITTRLE, 1, 0, 196},
    {"rle_lsb2msb", nullptr, COMPRESSION_CCITTRLE, 2, 0, 196},
    {"rle_minisblack", nullptr, COMPRESSION_CCITTRLE, 1, 1, 196},
    {"rlew", nullptr, COMPRESSION_CCITTRLEW, 1, 0, 196},
    {"rlew_lsb2msb", nullptr, COMPRESSION_CCITTRLEW, 2, 0, 196},
    {"rlew_minisblack", nullptr, COMPRESSION_CCITTRLEW, 1, 1, 196},
};

std::string tempname(const std::string &what) {
    return testing::TempDir() + "tarvex_interop_" + what + "_" + std::to_string(::getpid()) +
           ".tif";
}

// The page's samples in the file's photometric: inverted for MinIsBlack.
bytes samplesof(const page &pg, uint16_t photometric) {
    bytes b = pg.bits;
    if (photometric == PHOTOMETRIC_MINISBLACK)
        for (uint8_t &v : b)
            v = uint8_t(~v);
    return b;
}

void settags(TIFF *t, uint32_t width, uint32_t height, uint32_t rps, uint16_t compression,
             uint16_t fillorder, uint16_t photometric, float yres) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, fillorder);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, yres);
}

// libtiff encodes the samples (rows of (width + 7) / 8 bytes) strip by strip.
bool writeencoded(const std::string &path, const bytes &samples, uint32_t width, uint32_t height,
                  uint32_t rps, uint16_t compression, uint16_t fillorder, uint16_t photometric,
                  float yres) {
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    settags(t, width, height, rps, compression, fillorder, photometric, yres);
    const size_t stride = (width + 7) / 8;
    bool ok = true;
    for (uint32_t s = 0, y = 0; y < height; s++, y += rps) {
        const uint32_t n = height - y < rps ? height - y : rps;
        bytes rows(samples.begin() + long(y * stride), samples.begin() + long((y + n) * stride));
        ok = ok && TIFFWriteEncodedStrip(t, s, rows.data(), tmsize_t(rows.size())) >= 0;
    }
    TIFFClose(t);
    return ok;
}

// Writes raw strips under the tags of `like`.
bool writeraw(const std::string &path, const tiffimage &like, const std::vector<bytes> &strips) {
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    settags(t, like.width, like.height, like.rps, like.compression, like.fillorder,
            like.photometric, like.yres);
    if (like.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, like.options);
    if (like.compression == COMPRESSION_CCITTFAX4)
        TIFFSetField(t, TIFFTAG_GROUP4OPTIONS, like.options);
    bool ok = true;
    for (size_t s = 0; s < strips.size(); s++) {
        bytes b = strips[s];
        ok = ok &&
             TIFFWriteRawStrip(t, uint32_t(s), b.data(), tmsize_t(b.size())) == tmsize_t(b.size());
    }
    TIFFClose(t);
    return ok;
}

tiffimage readtiff(const std::string &path) {
    tiffimage im;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr) << path;
    if (!t) return im;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &im.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &im.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &im.rps);
    if (im.rps > im.height) im.rps = im.height;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &im.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &im.fillorder);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &im.photometric);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &im.yres);
    if (im.compression == COMPRESSION_CCITTFAX3)
        TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &im.options);
    if (im.compression == COMPRESSION_CCITTFAX4)
        TIFFGetField(t, TIFFTAG_GROUP4OPTIONS, &im.options);
    const uint32_t nstrips = TIFFNumberOfStrips(t);
    const uint64_t *sizes = nullptr;
    EXPECT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes);
    im.samples.assign(im.stride() * im.height, 0);
    for (uint32_t s = 0; s < nstrips && sizes; s++) {
        bytes raw(static_cast<size_t>(sizes[s]));
        EXPECT_EQ(TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
        im.strips.push_back(raw);
        const tmsize_t want = tmsize_t(im.striprows(s) * im.stride());
        if (TIFFReadEncodedStrip(t, s, im.samples.data() + s * im.rps * im.stride(), want) != want)
            im.libtiffok = false;
    }
    TIFFClose(t);
    return im;
}

// The first row whose pixels (width bits, the bits after them in the last
// byte ignored) differ, with b inverted if asked; -1 if none.
int64_t firstdiff(const uint8_t *a, const uint8_t *b, size_t stride, uint32_t width, uint32_t rows,
                  bool invert = false) {
    const uint8_t last = uint8_t(0xFF00 >> (width % 8 ? width % 8 : 8));
    for (uint32_t y = 0; y < rows; y++) {
        const uint8_t *p = a + y * stride, *q = b + y * stride;
        for (size_t i = 0; i < stride; i++) {
            const uint8_t m = i + 1 == stride ? last : 0xFF;
            if ((p[i] ^ (invert ? uint8_t(~q[i]) : q[i])) & m) return y;
        }
    }
    return -1;
}

tarvex_fax_params tiffparams(const tiffimage &im, size_t s) {
    tarvex_fax_params p;
    EXPECT_EQ(tarvex_fax_params_tiff(&p, im.compression, im.options, im.fillorder, im.photometric,
                                     int32_t(im.width), int32_t(im.striprows(s))),
              0);
    return p;
}

struct decoded {
    int32_t status = 0;
    tarvex_fax_result res{};
    bytes rows;
};

// Strip s decoded by tarvex_fax_decode into rows of the image's stride,
// over a destination filled with `fill`.
decoded ourdecode(const tarvex_fax_params &p, const bytes &strip, size_t stride, int32_t maxrows,
                  uint8_t fill) {
    decoded d;
    const int64_t ws = tarvex_fax_worksize(&p);
    EXPECT_GE(ws, 0);
    bytes work(size_t(ws > 0 ? ws : 1));
    d.rows.assign(stride * size_t(maxrows), fill);
    d.res.size = sizeof d.res;
    d.status = tarvex_fax_decode(&p, strip.data(), 0, int64_t(strip.size()) * 8, d.rows.data(),
                                 int64_t(stride), maxrows, nullptr, work.data(), ws, &d.res);
    return d;
}

bytes ourencode(const tarvex_fax_params &p, const uint8_t *src, size_t stride, int32_t rows) {
    const int64_t bound = tarvex_fax_encode_bound(&p, rows);
    const int64_t ws = tarvex_fax_worksize(&p);
    EXPECT_GT(bound, 0);
    EXPECT_GE(ws, 0);
    if (bound <= 0 || ws < 0) return {};
    bytes out(static_cast<size_t>(bound)), work(size_t(ws > 0 ? ws : 1));
    const int64_t n =
        tarvex_fax_encode(&p, src, int64_t(stride), rows, out.data(), bound, work.data(), ws);
    EXPECT_GE(n, 0) << tarvex_strerror(int32_t(n));
    EXPECT_LE(n, bound);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

// The options libtiff writes with: G4 strips end with EOFB, G3 strips have
// no RTC; mixed G3 takes K from the vertical resolution.
tarvex_fax_params libtiffoptions(tarvex_fax_params p, const tiffimage &im) {
    p.flags &= ~uint32_t(TARVEX_FAX_EOB);
    if (p.k < 0) p.flags |= TARVEX_FAX_EOB;
    if (p.k > 0) p.k = im.yres > 150 ? 4 : 2;
    return p;
}

// Random pages: sparse, busy and pixel noise rows mixed, widths from 1 to
// the largest.
page randomwide(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    return randompage(rng, width, height, {width, 40, 3, 0, 9000, 1});
}

std::vector<std::pair<page, uint32_t>> testpages_with_strips() {
    std::vector<std::pair<page, uint32_t>> v;
    v.emplace_back(letter(), 700);  // 4 strips, the last one short
    v.emplace_back(halftone(), 64); // 5 strips
    const int32_t widths[] = {1, 13, 1728, 4097, 4100, 9001, 65535};
    for (int32_t w : widths)
        v.emplace_back(randomwide(w, w > 9001 ? 6 : 24, uint32_t(w)), w > 9001 ? 4 : 10);
    return v;
}

class Libtiff : public testing::TestWithParam<scheme> {
  protected:
    static void SetUpTestSuite() {
        if (pages_.empty()) pages_ = testpages_with_strips();
    }
    static std::vector<std::pair<page, uint32_t>> pages_;

    // libtiff's file of the page in this scheme.
    tiffimage theirs(const page &pg, uint32_t rps, const std::string &tag) {
        const scheme &sc = GetParam();
        const bytes samples = samplesof(pg, sc.photometric);
        const std::string out = tempname(std::string(sc.name) + "_" + tag);
        if (sc.tiffcp) {
            const std::string src = tempname(std::string(sc.name) + "_" + tag + "_plain");
            EXPECT_TRUE(writeencoded(src, samples, uint32_t(pg.width), uint32_t(pg.height),
                                     uint32_t(pg.height), COMPRESSION_NONE, FILLORDER_MSB2LSB,
                                     sc.photometric, sc.yres));
            const std::string cmd = std::string(TARVEX_TIFFCP) + " " + sc.tiffcp + " -r " +
                                    std::to_string(rps) + " " + src + " " + out;
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            std::remove(src.c_str());
        } else {
            EXPECT_TRUE(writeencoded(out, samples, uint32_t(pg.width), uint32_t(pg.height), rps,
                                     sc.compression, sc.fillorder, sc.photometric, sc.yres));
        }
        tiffimage im = readtiff(out);
        std::remove(out.c_str());
        EXPECT_EQ(im.fillorder,
                  sc.tiffcp && std::string(sc.tiffcp).find("lsb2msb") != std::string::npos
                      ? FILLORDER_LSB2MSB
                      : sc.fillorder);
        EXPECT_EQ(im.photometric, sc.photometric);
        im.source = samples;
        if (!im.libtiffok ||
            firstdiff(im.samples.data(), samples.data(), im.stride(), im.width, im.height) != -1)
            std::printf("note: libtiff misreads its own %s file of a %d-pixel page\n", sc.name,
                        pg.width);
        return im;
    }
};
std::vector<std::pair<page, uint32_t>> Libtiff::pages_;

// Our decoder reads every strip of libtiff's file as libtiff does.
TEST_P(Libtiff, OurDecoderReadsLibtiffStrips) {
    for (const auto &[pg, rps] : pages_) {
        SCOPED_TRACE("width " + std::to_string(pg.width));
        const tiffimage im = theirs(pg, rps, std::to_string(pg.width));
        ASSERT_EQ(im.width, uint32_t(pg.width));
        ASSERT_GE(im.strips.size(), 2u);
        for (size_t s = 0; s < im.strips.size(); s++) {
            SCOPED_TRACE("strip " + std::to_string(s));
            const tarvex_fax_params p = tiffparams(im, s);
            const int32_t rows = int32_t(im.striprows(s));
            const uint8_t *want = im.source.data() + s * im.rps * im.stride();
            // MinIsBlack: BLACKIS0 gives the other polarity of libtiff's
            // samples (coded white runs are 0 bits there); without it the
            // samples themselves.
            const bool minisblack = im.photometric == PHOTOMETRIC_MINISBLACK;
            EXPECT_EQ(minisblack, (p.flags & TARVEX_FAX_BLACKIS0) != 0);
            for (int variant = 0; variant < (minisblack ? 2 : 1); variant++) {
                tarvex_fax_params q = p;
                if (variant) q.flags &= ~uint32_t(TARVEX_FAX_BLACKIS0);
                const bool invert = minisblack && !variant;
                // With the strip's rows given, and to the end of the strip.
                for (int32_t given : {rows, 0}) {
                    q.rows = given;
                    SCOPED_TRACE("rows " + std::to_string(given) + " flags " +
                                 std::to_string(q.flags));
                    const decoded d = ourdecode(q, im.strips[s], im.stride(), rows, 0xA5);
                    ASSERT_EQ(d.status, 0) << tarvex_strerror(d.status);
                    EXPECT_EQ(d.res.rows, rows);
                    EXPECT_EQ(d.res.damaged_rows, 0);
                    EXPECT_EQ(d.res.first_damaged, -1);
                    EXPECT_LE(d.res.bits, int64_t(im.strips[s].size()) * 8);
                    if (given == 0) {
                        EXPECT_TRUE(d.res.end == TARVEX_END_ROWS || d.res.end == TARVEX_END_EOB ||
                                    d.res.end == TARVEX_END_INPUT)
                            << d.res.end;
                    }
                    ASSERT_EQ(firstdiff(d.rows.data(), want, im.stride(), im.width, uint32_t(rows),
                                        invert),
                              -1);
                }
            }
        }
    }
}

// Our encoder writes libtiff's strips bit for bit, and libtiff reads a file
// of our strips as the page.
TEST_P(Libtiff, OurEncoderWritesLibtiffStrips) {
    for (const auto &[pg, rps] : pages_) {
        SCOPED_TRACE("width " + std::to_string(pg.width));
        const tiffimage im = theirs(pg, rps, std::to_string(pg.width) + "_enc");
        ASSERT_GE(im.strips.size(), 2u);
        std::vector<bytes> ours;
        for (size_t s = 0; s < im.strips.size(); s++) {
            SCOPED_TRACE("strip " + std::to_string(s));
            const tarvex_fax_params p = libtiffoptions(tiffparams(im, s), im);
            const int32_t rows = int32_t(im.striprows(s));
            const uint8_t *samples = im.source.data() + s * im.rps * im.stride();
            if (p.flags & TARVEX_FAX_BLACKIS0) {
                // The other polarity: the inverted samples code the same.
                bytes inv(samples, samples + size_t(rows) * im.stride());
                for (uint8_t &v : inv)
                    v = uint8_t(~v);
                tarvex_fax_params q = p;
                q.flags &= ~uint32_t(TARVEX_FAX_BLACKIS0);
                EXPECT_EQ(ourencode(p, inv.data(), im.stride(), rows),
                          ourencode(q, samples, im.stride(), rows));
                ours.push_back(ourencode(q, samples, im.stride(), rows));
            } else {
                ours.push_back(ourencode(p, samples, im.stride(), rows));
            }
            const bytes &mine = ours.back();
            const bytes &their = im.strips[s];
            size_t at = 0;
            while (at < mine.size() && at < their.size() && mine[at] == their[at])
                at++;
            EXPECT_TRUE(mine == their) << "first different byte " << at << " of " << mine.size()
                                       << " (ours) and " << their.size() << " (libtiff)";
        }
        const std::string path = tempname(std::string(GetParam().name) + "_ours");
        ASSERT_TRUE(writeraw(path, im, ours));
        // libtiff reads our file as it reads its own: the page, where it
        // reads its own file right.
        const tiffimage back = readtiff(path);
        std::remove(path.c_str());
        EXPECT_EQ(back.libtiffok, im.libtiffok);
        EXPECT_EQ(
            firstdiff(back.samples.data(), im.samples.data(), im.stride(), im.width, im.height),
            -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Libtiff, testing::ValuesIn(schemes),
                         [](const testing::TestParamInfo<scheme> &i) { return i.param.name; });

// The polarity contract, both ways: with tarvex_fax_params_tiff's
// parameters the buffer is the page (1 = black on it) for a MinIsBlack
// file too. tiffcp's MinIsBlack G4 and G3 strips decode to the page, and
// the page encodes to tiffcp's strips byte for byte.
TEST(Polarity, MinIsBlackStripsAreThePageBothWays) {
    const page pg = letter();
    const uint32_t rps = 1000;
    for (const char *options : {"-c g4", "-c g3:1d", "-c g3:2d:fill"}) {
        SCOPED_TRACE(options);
        const std::string src = tempname("polarity_plain"), out = tempname("polarity");
        // MinIsBlack samples: 0 is black, so the page's inverse.
        ASSERT_TRUE(writeencoded(src, samplesof(pg, PHOTOMETRIC_MINISBLACK), uint32_t(pg.width),
                                 uint32_t(pg.height), uint32_t(pg.height), COMPRESSION_NONE,
                                 FILLORDER_MSB2LSB, PHOTOMETRIC_MINISBLACK, 196));
        const std::string cmd = std::string(TARVEX_TIFFCP) + " " + options + " -r " +
                                std::to_string(rps) + " " + src + " " + out;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const tiffimage im = readtiff(out);
        std::remove(src.c_str());
        std::remove(out.c_str());
        ASSERT_EQ(im.photometric, PHOTOMETRIC_MINISBLACK);
        ASSERT_GE(im.strips.size(), 2u);
        for (size_t s = 0; s < im.strips.size(); s++) {
            SCOPED_TRACE("strip " + std::to_string(s));
            const tarvex_fax_params p = libtiffoptions(tiffparams(im, s), im);
            const int32_t rows = int32_t(im.striprows(s));
            const uint8_t *page = pg.bits.data() + s * rps * im.stride();
            const decoded d = ourdecode(p, im.strips[s], im.stride(), rows, 0xA5);
            ASSERT_EQ(d.status, 0) << tarvex_strerror(d.status);
            EXPECT_EQ(firstdiff(d.rows.data(), page, im.stride(), im.width, uint32_t(rows)), -1);
            EXPECT_TRUE(ourencode(p, page, im.stride(), rows) == im.strips[s]);
        }
    }
}

// Raw fax data, as fax machines and modems send it: libtiff's fax2tiff reads
// what tarvex_fax_encode writes (MH and mixed G3 with EOLs, with and without
// fill bits, either bit order, with and without RTC; G4) and writes a TIFF
// that libtiff reads as the page. fax2tiff reads the EOLs of an RTC as
// empty rows, so up to six white rows may follow the page; and it drops the
// last rows of G4 data without EOFB (it has no row count), so G4 is sent
// with EOFB.
struct rawcase {
    const char *name;
    int32_t k;
    uint32_t flags;
    const char *options; // fax2tiff's for the input
};

const rawcase rawcases[] = {
    {"mh", 0, TARVEX_FAX_EOL, "-1 -P -M"},
    {"mh_fill", 0, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS, "-1 -A -M"},
    {"mh_lsb2msb_rtc", 0, TARVEX_FAX_EOL | TARVEX_FAX_LSB2MSB | TARVEX_FAX_EOB, "-1 -P -L"},
    {"mixed_k2", 2, TARVEX_FAX_EOL, "-2 -P -M"},
    {"mixed_k4_fill", 4, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS, "-2 -A -M"},
    {"mixed_k4_fill_lsb2msb_rtc", 4,
     TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS | TARVEX_FAX_LSB2MSB | TARVEX_FAX_EOB, "-2 -A -L"},
    {"g4_eofb", -1, TARVEX_FAX_EOB, "-4 -M"},
};

class Fax2tiff : public testing::TestWithParam<rawcase> {};

TEST_P(Fax2tiff, ReadsOurRawFaxData) {
    const rawcase &rc = GetParam();
    std::mt19937 rng(7);
    for (const page &pg : {letter(), halftone(), randompage(rng, 4100, 30, {4100, 40, 3, 0})}) {
        SCOPED_TRACE("width " + std::to_string(pg.width));
        tarvex_fax_params p;
        tarvex_fax_params_init(&p, rc.k, pg.width);
        p.rows = pg.height;
        p.flags = rc.flags;
        const bytes code = ourencode(p, pg.bits.data(), size_t(pg.stride), pg.height);
        ASSERT_FALSE(code.empty());
        const std::string raw = tempname(std::string(rc.name) + "_raw");
        const std::string out = tempname(std::string(rc.name) + "_fax2tiff");
        FILE *f = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(code.data(), 1, code.size(), f), code.size());
        std::fclose(f);
        const std::string cmd = std::string(TARVEX_FAX2TIFF) + " " + rc.options + " -X " +
                                std::to_string(pg.width) + " -o " + out + " " + raw;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const tiffimage im = readtiff(out);
        // fax2tiff counts the rows it could not read.
        uint32_t badlines = 0;
        if (TIFF *t = TIFFOpen(out.c_str(), "r")) {
            TIFFGetField(t, TIFFTAG_BADFAXLINES, &badlines);
            TIFFClose(t);
        }
        std::remove(raw.c_str());
        std::remove(out.c_str());
        EXPECT_EQ(badlines, 0u);
        ASSERT_TRUE(im.libtiffok);
        ASSERT_EQ(im.width, uint32_t(pg.width));
        ASSERT_GE(im.height, uint32_t(pg.height));
        EXPECT_LE(im.height, uint32_t(pg.height) + ((rc.flags & TARVEX_FAX_EOB) ? 6 : 0));
        EXPECT_EQ(firstdiff(im.samples.data(), pg.bits.data(), im.stride(), im.width,
                            uint32_t(pg.height)),
                  -1);
        const bytes white(im.stride() * (im.height - uint32_t(pg.height)), 0);
        EXPECT_EQ(firstdiff(im.samples.data() + pg.bits.size(), white.data(), im.stride(), im.width,
                            im.height - uint32_t(pg.height)),
                  -1);
    }
}

INSTANTIATE_TEST_SUITE_P(RawFax, Fax2tiff, testing::ValuesIn(rawcases),
                         [](const testing::TestParamInfo<rawcase> &i) { return i.param.name; });

} // namespace
