// The parameter calls (tarvex_fax_params_tiff's mapping of TIFF tags, work
// sizes, argument checks, strerror), the encoder bit for bit against
// libtiff's for each scheme on the real pages, and the reentrant reference
// line calls against the per-line exports.
#include "image/faxtest.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

using namespace faxtest;
using namespace testpages;

namespace {

// ---------------------------------------------------------------------------
// tarvex_fax_params_tiff
// ---------------------------------------------------------------------------
struct tiffcase {
    int32_t compression;
    uint32_t options;
    int32_t fillorder, photometric;
    int32_t status, k;
    uint32_t flags;
};

const tiffcase tiffcases[] = {
    {2, 0, 1, 0, 0, 0, TARVEX_FAX_BYTEALIGN},
    {32771, 0, 1, 0, 0, 0, TARVEX_FAX_WORDALIGN},
    {3, 0, 1, 0, 0, 0, TARVEX_FAX_EOL},
    {3, 4, 1, 0, 0, 0, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS},
    {3, 1, 1, 0, 0, 4, TARVEX_FAX_EOL},
    {3, 5, 2, 1, 0, 4,
     TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS | TARVEX_FAX_LSB2MSB | TARVEX_FAX_BLACKIS0},
    {4, 0, 1, 0, 0, -1, TARVEX_FAX_EOB},
    {4, 0, 0, 1, 0, -1, TARVEX_FAX_EOB | TARVEX_FAX_BLACKIS0}, // FillOrder absent: 1
    {2, 0, 2, 0, 0, 0, TARVEX_FAX_BYTEALIGN | TARVEX_FAX_LSB2MSB},
    // Uncompressed mode, other compressions, bad tags.
    {3, 2, 1, 0, TARVEX_E_PARAM, 0, 0},
    {4, 2, 1, 0, TARVEX_E_PARAM, 0, 0},
    {1, 0, 1, 0, TARVEX_E_PARAM, 0, 0},
    {5, 0, 1, 0, TARVEX_E_PARAM, 0, 0},
    {4, 0, 3, 0, TARVEX_E_PARAM, 0, 0},
    {4, 0, 1, 2, TARVEX_E_PARAM, 0, 0},
};

TEST(ParamsTiff, MapsTheTags) {
    for (const tiffcase &c : tiffcases) {
        SCOPED_TRACE("compression " + std::to_string(c.compression) + " options " +
                     std::to_string(c.options));
        tarvex_fax_params p;
        std::memset(&p, 0x3C, sizeof p);
        const tarvex_fax_params before = p;
        EXPECT_EQ(tarvex_fax_params_tiff(&p, c.compression, c.options, c.fillorder, c.photometric,
                                         1728, 77),
                  c.status);
        if (c.status < 0) {
            EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0); // left as it was
            continue;
        }
        EXPECT_EQ(p.size, int32_t(sizeof p));
        EXPECT_EQ(p.k, c.k);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.columns, 1728);
        EXPECT_EQ(p.rows, 77);
        EXPECT_EQ(p.on_damage, TARVEX_DAMAGE_WHITE);
        EXPECT_EQ(p.damaged_rows_before_error, 0);
    }
    tarvex_fax_params p;
    EXPECT_EQ(tarvex_fax_params_tiff(&p, 4, 0, 1, 0, 0, 1), TARVEX_E_PARAM);
    EXPECT_EQ(tarvex_fax_params_tiff(&p, 4, 0, 1, 0, 65536, 1), TARVEX_E_PARAM);
    EXPECT_EQ(tarvex_fax_params_tiff(&p, 4, 0, 1, 0, 65535, 1), 0);
    EXPECT_EQ(tarvex_fax_params_tiff(nullptr, 4, 0, 1, 0, 1, 1), TARVEX_E_PARAM);
}

// Invalid parameters and short work memory are refused before anything is
// touched.
TEST(ParamsCheck, RefusedUpFront) {
    tarvex_fax_params good;
    tarvex_fax_params_init(&good, -1, 100);
    ASSERT_GT(tarvex_fax_worksize(&good), 0);
    auto with = [&](auto change) {
        tarvex_fax_params p = good;
        change(p);
        return p;
    };
    const tarvex_fax_params bad[] = {
        with([](tarvex_fax_params &p) { p.size = 8; }),
        with([](tarvex_fax_params &p) { p.columns = 0; }),
        with([](tarvex_fax_params &p) { p.columns = 65536; }),
        with([](tarvex_fax_params &p) { p.rows = -1; }),
        with([](tarvex_fax_params &p) { p.flags = 0x80; }),
        with([](tarvex_fax_params &p) { p.flags = TARVEX_FAX_BYTEALIGN | TARVEX_FAX_WORDALIGN; }),
        with([](tarvex_fax_params &p) { p.on_damage = 3; }),
        with([](tarvex_fax_params &p) { p.damaged_rows_before_error = -2; }),
    };
    uint8_t src[16] = {}, dst[16 * 16];
    bytes work(4096);
    for (const tarvex_fax_params &p : bad) {
        EXPECT_EQ(tarvex_fax_worksize(&p), TARVEX_E_PARAM);
        EXPECT_EQ(tarvex_fax_encode_bound(&p, 1), TARVEX_E_PARAM);
        EXPECT_EQ(
            tarvex_fax_decode(&p, src, 0, 128, dst, 16, 16, nullptr, work.data(), 4096, nullptr),
            TARVEX_E_PARAM);
        EXPECT_EQ(tarvex_fax_encode(&p, src, 16, 1, dst, sizeof dst, work.data(), 4096),
                  TARVEX_E_PARAM);
    }
    const int64_t ws = tarvex_fax_worksize(&good);
    std::memset(dst, 0x77, sizeof dst);
    EXPECT_EQ(
        tarvex_fax_decode(&good, src, 0, 128, dst, 16, 16, nullptr, work.data(), ws - 1, nullptr),
        TARVEX_E_WORK);
    EXPECT_EQ(tarvex_fax_encode(&good, src, 16, 1, dst, sizeof dst, work.data(), ws - 1),
              TARVEX_E_WORK);
    EXPECT_EQ(dst[0], 0x77);
    // A capacity one byte short of what the image needs.
    const uint8_t row[13] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA,
                             0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    const int64_t n = tarvex_fax_encode(&good, row, 13, 1, dst, sizeof dst, work.data(), ws);
    ASSERT_GT(n, 0);
    EXPECT_EQ(tarvex_fax_encode(&good, row, 13, 1, dst, n - 1, work.data(), ws), TARVEX_E_ROOM);
    for (int32_t code :
         {0, 1, -1, TARVEX_E_PARAM, TARVEX_E_WORK, TARVEX_E_ROOM, TARVEX_E_DATA, -32767, 12345}) {
        ASSERT_NE(tarvex_strerror(code), nullptr);
        EXPECT_GT(std::strlen(tarvex_strerror(code)), 0u);
    }
    EXPECT_STRNE(tarvex_strerror(TARVEX_E_ROOM), tarvex_strerror(TARVEX_E_DATA));
}

// ---------------------------------------------------------------------------
// The encoder against libtiff's: each scheme's strip bit for bit, and our
// decoder reads our strip back as the page.
// ---------------------------------------------------------------------------
struct libtiffscheme {
    const char *name;
    uint16_t compression;
    uint32_t options; // T4Options
    uint16_t fillorder, photometric;
    float yres; // libtiff takes K = 4 above 150 dpi, else 2
    // libtiff's word alignment (Compression 32771) goes by its write
    // buffer, not the strip start: the buffer is written out every 1.1
    // times the strip's uncompressed size (rounded down) of code, and when
    // that is odd every row after it starts one byte off, and the strip
    // ends one byte longer or shorter (3 rows of noise at 65,535 columns:
    // a 27,033-byte buffer, inside the third row). Its own decoder then
    // loses the rows, as with the letter page read back. Ours counts from
    // the strip start, as the format does, so only the first page, whose
    // strip fits the buffer, is compared there.
    bool firstpageonly = false;
};

const libtiffscheme libtiffschemes[] = {
    {"g4", COMPRESSION_CCITTFAX4, 0, 1, 0, 196},
    {"g3_1d", COMPRESSION_CCITTFAX3, 0, 1, 0, 196},
    {"g3_1d_fill", COMPRESSION_CCITTFAX3, 4, 1, 0, 196},
    {"g3_2d_fine", COMPRESSION_CCITTFAX3, 1, 1, 0, 196},
    {"g3_2d_standard", COMPRESSION_CCITTFAX3, 1, 1, 0, 98},
    {"g3_2d_fill", COMPRESSION_CCITTFAX3, 5, 1, 0, 196},
    {"rle", COMPRESSION_CCITTRLE, 0, 1, 0, 196},
    {"rlew", COMPRESSION_CCITTRLEW, 0, 1, 0, 196, true},
    {"g4_lsb2msb", COMPRESSION_CCITTFAX4, 0, 2, 0, 196},
    {"g4_minisblack", COMPRESSION_CCITTFAX4, 0, 1, 1, 196},
    {"g3_2d_lsb2msb", COMPRESSION_CCITTFAX3, 1, 2, 0, 98},
};

bytes libtiffstrip(const libtiffscheme &s, const page &pg, const bytes &samples) {
    const std::string path = testing::TempDir() + "tarvex_image_" + s.name + "_" +
                             std::to_string(pg.width) + "_" + std::to_string(::getpid()) + ".tif";
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(pg.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(pg.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(pg.height));
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, s.fillorder);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, s.yres);
    if (s.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, s.options);
    bytes copy = samples;
    TIFFWriteEncodedStrip(t, 0, copy.data(), tmsize_t(copy.size()));
    TIFFClose(t);
    bytes raw;
    t = TIFFOpen(path.c_str(), "r");
    if (t) {
        const uint64_t *sizes = nullptr;
        if (TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes) {
            raw.resize(size_t(sizes[0]));
            TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size()));
        }
        TIFFClose(t);
    }
    std::remove(path.c_str());
    return raw;
}

class Libtiff : public testing::TestWithParam<libtiffscheme> {};

TEST_P(Libtiff, SameStripAndBack) {
    const libtiffscheme &s = GetParam();
    std::mt19937 rng(7);
    const page pages[] = {letter(), halftone(), randompage(rng, 5000, 30, {5000, 40, 3, 1})};
    for (const page &pg : pages) {
        SCOPED_TRACE("width " + std::to_string(pg.width));
        // libtiff codes sample 0 bits as white runs whatever the
        // photometric; with MinIsBlack our buffers (BLACKIS0) are the other
        // polarity of its samples.
        bytes samples = pg.bits;
        if (s.photometric == 1)
            for (uint8_t &v : samples)
                v = uint8_t(~v);
        const bytes theirs = libtiffstrip(s, pg, pg.bits);
        ASSERT_FALSE(theirs.empty());
        tarvex_fax_params p;
        ASSERT_EQ(tarvex_fax_params_tiff(&p, s.compression, s.options, s.fillorder, s.photometric,
                                         pg.width, pg.height),
                  0);
        if (p.k > 0) p.k = s.yres > 150 ? 4 : 2;
        const bytes ours = encode(p, samples.data(), pg.stride, pg.height);
        size_t at = 0;
        while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
            at++;
        if (!s.firstpageonly || &pg == &pages[0]) {
            EXPECT_TRUE(ours == theirs) << "first different byte " << at << " of " << ours.size()
                                        << " and " << theirs.size();
        }
        bitstream b;
        b.b = ours;
        b.n = int64_t(ours.size()) * 8;
        const decoded d = decode(p, b, pg.height, pg.stride);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.res.rows, pg.height);
        EXPECT_TRUE(std::equal(d.rows.begin(), d.rows.end(), samples.begin()) || [&] {
            for (int32_t y = 0; y < pg.height; y++)
                if (!samerow(d.rows.data() + size_t(y) * size_t(pg.stride),
                             samples.data() + size_t(y) * size_t(pg.stride), pg.width))
                    return false;
            return true;
        }());
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Libtiff, testing::ValuesIn(libtiffschemes),
                         [](const testing::TestParamInfo<libtiffscheme> &i) {
                             return i.param.name;
                         });

// ---------------------------------------------------------------------------
// tarvex_ref and the reentrant 2D line calls
// ---------------------------------------------------------------------------
void *malloc_alloc(int32_t n) {
    return std::malloc(size_t(n));
}

struct refmem {
    std::vector<uint8_t> mem;
    tarvex_ref *r;
    explicit refmem(int32_t width, size_t misalign = 0)
        : mem(size_t(tarvex_ref_size(width)) + misalign),
          r(tarvex_ref_init(mem.data() + misalign, tarvex_ref_size(width), width)) {}
};

TEST(Reference, SizesAndChecks) {
    EXPECT_EQ(tarvex_ref_size(0), -1);
    EXPECT_EQ(tarvex_ref_size(65536), -1);
    EXPECT_GT(tarvex_ref_size(65535), 4 * 65535);
    std::vector<uint8_t> mem(size_t(tarvex_ref_size(100)));
    EXPECT_EQ(tarvex_ref_init(mem.data(), int32_t(mem.size()) - 1, 100), nullptr);
    EXPECT_EQ(tarvex_ref_init(nullptr, int32_t(mem.size()), 100), nullptr);
    EXPECT_EQ(tarvex_ref_init(mem.data(), int32_t(mem.size()), 0), nullptr);
    refmem odd(100, 3); // any alignment of the caller's block
    ASSERT_NE(odd.r, nullptr);
    const uint16_t sum99[] = {50, 49}, sum101[] = {50, 51}, ok[] = {0, 0, 30, 0, 70};
    EXPECT_EQ(tarvex_ref_set_runs(odd.r, sum99, 2), -1);
    EXPECT_EQ(tarvex_ref_set_runs(odd.r, sum101, 2), -1);
    EXPECT_EQ(tarvex_ref_set_runs(odd.r, ok, 5), 0);
    EXPECT_EQ(tarvex_ref_set_runs(nullptr, ok, 5), -1);
    EXPECT_EQ(tarvex_ref_set_pixels(nullptr, nullptr, 0), -1);
}

// A page coded line by line through a tarvex_ref is renc's code, and
// decodes back through another with rdec's results; several images share
// the calls at once, each with its own reference line.
TEST(Reference, SameAsThePerLineCoders) {
    const page pages[] = {letter(), halftone()};
    for (const page &pg : pages) {
        refmem enc(pg.width), dec(pg.width);
        ASSERT_NE(enc.r, nullptr);
        ASSERT_NE(dec.r, nullptr);
        ASSERT_EQ(rencinit(malloc_alloc, free, pg.width), 0);
        ASSERT_EQ(rdecinit(malloc_alloc, free, pg.width), 0);
        bytes a(size_t(pg.width) * 2), b(size_t(pg.width) * 2);
        bytes x(size_t(pg.stride)), z(size_t(pg.stride));
        for (int32_t y = 0; y < pg.height; y++) {
            const int32_t cap = int32_t(a.size()) * 8;
            const int32_t n = tarvex_2d_enc(enc.r, pg.row(y), 0, a.data(), 0, cap);
            const int32_t m = renc(pg.row(y), 0, pg.width, b.data(), 0, cap, y);
            ASSERT_EQ(n, m) << y;
            ASSERT_EQ(std::memcmp(a.data(), b.data(), size_t(n + 7) / 8), 0) << y;
            const int32_t d = tarvex_2d_dec(dec.r, a.data(), 0, n, x.data(), 0);
            ASSERT_EQ(d, rdec(a.data(), 0, n, z.data(), 0, &pg.width, y)) << y;
            ASSERT_TRUE(samerow(x.data(), pg.row(y), pg.width)) << y;
        }
        rencexit(free);
        rdecexit(free);
    }
}

// One reference line serves both directions: a decoded line (edges) is the
// reference of the next encoded one (runs) and back, and runs with empty
// runs inside stand for the line they add up to.
TEST(Reference, DirectionsAndRunsShareIt) {
    const page pg = halftone();
    refmem both(pg.width), enc(pg.width);
    bytes a(size_t(pg.width) * 2), b(size_t(pg.width) * 2), x(size_t(pg.stride));
    const int32_t cap = int32_t(a.size()) * 8;
    for (int32_t y = 0; y + 1 < pg.height; y += 2) {
        // Row y: decoded into `both`, after coding it with `enc`.
        const int32_t n = tarvex_2d_enc(enc.r, pg.row(y), 0, a.data(), 0, cap);
        ASSERT_EQ(tarvex_2d_dec(both.r, a.data(), 0, n, x.data(), 0), n);
        // Row y + 1: encoded against it by both.
        const int32_t m = tarvex_2d_enc(enc.r, pg.row(y + 1), 0, a.data(), 0, cap);
        ASSERT_EQ(tarvex_2d_enc(both.r, pg.row(y + 1), 0, b.data(), 0, cap), m) << y;
        ASSERT_EQ(std::memcmp(a.data(), b.data(), size_t(m + 7) / 8), 0) << y;
    }
    // Runs with empty runs inside, and pixels, give the same reference.
    const std::vector<uint16_t> runs = refruns(pg.row(10), 0, pg.width);
    std::vector<uint16_t> padded = {0, 0};
    for (uint16_t r : runs) {
        padded.push_back(r);
        padded.push_back(0);
        padded.push_back(0);
    }
    ASSERT_EQ(tarvex_ref_set_runs(both.r, padded.data(), int32_t(padded.size())), 0);
    ASSERT_EQ(tarvex_ref_set_pixels(enc.r, pg.row(10), 0), 0);
    const int32_t m = tarvex_2d_enc(enc.r, pg.row(11), 0, a.data(), 0, cap);
    ASSERT_EQ(tarvex_2d_enc(both.r, pg.row(11), 0, b.data(), 0, cap), m);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), size_t(m + 7) / 8), 0);
    // NULL pixels: white, as the first line of an image.
    ASSERT_EQ(tarvex_ref_set_pixels(both.r, nullptr, 0), 0);
    const int32_t w = tarvex_2d_enc(both.r, pg.row(11), 0, b.data(), 0, cap);
    ASSERT_EQ(renc(pg.row(11), 0, pg.width, a.data(), 0, cap, 0), -1); // no arrays held
    ASSERT_EQ(rencinit(malloc_alloc, free, pg.width), 0);
    ASSERT_EQ(renc(pg.row(11), 0, pg.width, a.data(), 0, cap, 0), w);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), size_t(w + 7) / 8), 0);
    rencexit(free);
}

} // namespace
