// The file-format module in process: PBM parsing, format recognition, round
// trips of every decodable format on real pages, raw G3 framing found from
// the data, and what a damaged line costs with and without --partial and
// --damaged-rows.
#include "fax.h"
#include "filelayer.h"
#include "formats.h"
#include "pbm.h"
#include "strips.h"
#include "tiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

using namespace tarvexfmt;

namespace {

// Uses the module's own readpbm, so a parser failure also shows up in the tests that load pages.
// at(0) throws if the file gave no image.
image loadpage(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    return readpbm(data.data(), data.size()).at(0);
}
// Loaded on first use and then shared by the tests as a const reference; a test that needs to
// change the page takes a copy.
const image &letter() {
    static image p = loadpage(std::string(TARVEX_SAMPLES) + "/letter.pbm");
    return p;
}
const image &halftone() {
    static image p = loadpage(std::string(TARVEX_TEST_DATA) + "/halftone.pbm");
    return p;
}
// The fill also sets the bits past the width in each row's last byte. They are cleared afterwards
// because the tests compare whole bytes: a single black pixel must be 0x80, not 0xFF.
image filled(int32_t w, int32_t h, uint8_t v) {
    image img = blankimage(w, h);
    std::fill(img.bits.begin(), img.bits.end(), v);
    clearpadding(img);
    return img;
}
// Random runs of up to 40 pixels: many changing elements at odd positions.
image noisy(int32_t w, int32_t h, unsigned seed) {
    // Only black pixels are written; the blank image supplies the white ones. Each line starts
    // white with a run of at least 1, and a fixed seed gives the same page on each run.
    image img = blankimage(w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; y++) {
        int colour = 0;
        for (int32_t x = 0; x < w;) {
            int32_t run = int32_t(rng() % 40) + 1;
            for (int32_t k = 0; k < run && x < w; k++, x++)
                if (colour) img.row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
            colour ^= 1;
        }
    }
    return img;
}

} // namespace

// ---- PBM -------------------------------------------------------------------

TEST(Pbm, PlainAndBinaryWithCommentsAndSeveralImages) {
    // The plain image mixes separated and packed digits, both of which are legal. Its rows 10101
    // and 01010 pack from the top bit down to 0xA8 and 0x50.
    std::string p1 = "P1\n# a comment\n5 2 # another\n1 0 1 0 1\n01010\n";
    // Ten pixels take two bytes, and the last six bits are padding set to 1 on purpose, so the
    // second byte must come back as 0xC0.
    std::string p4 = std::string("P4 #c\n10\n1\n") + char(0xFF) + char(0xFF);
    std::string both = p1 + p4;
    pages imgs = readpbm(reinterpret_cast<const uint8_t *>(both.data()), both.size());
    ASSERT_EQ(imgs.size(), 2u);
    EXPECT_EQ(imgs[0].width, 5);
    EXPECT_EQ(imgs[0].height, 2);
    EXPECT_EQ(imgs[0].bits, (std::vector<uint8_t>{0xA8, 0x50}));
    EXPECT_EQ(imgs[1].width, 10);
    EXPECT_EQ(imgs[1].bits, (std::vector<uint8_t>{0xFF, 0xC0})) << "padding bits cleared";
    // Both images go through the binary form and then the plain one, so each writer is checked
    // against the same parsed bits.
    std::vector<uint8_t> again = writepbm(imgs);
    pages back = readpbm(again.data(), again.size());
    EXPECT_EQ(back[0].bits, imgs[0].bits);
    EXPECT_EQ(back[1].bits, imgs[1].bits);
    std::vector<uint8_t> plain = writepbm(imgs, true);
    EXPECT_EQ(readpbm(plain.data(), plain.size())[1].bits, imgs[1].bits);
}

TEST(Pbm, BadInputNamesWhatIsWrong) {
    // Each message is matched as a substring, so the parser may add words around it. Lines in the
    // messages count image rows from 1: 16 pixels take two bytes, so four bytes fill two rows and
    // row 3 is short. In the plain case five of six pixels are present, so row 2 is short.
    struct {
        std::string text;
        const char *message;
    } cases[] = {
        {"P5\n1 1\n255\n\x01", "not a PBM file"},
        {"P4\n16 3\n\x01\x02\x03\x04", "line 3: raster truncated"},
        {"P1\n3 2\n1 0 1\n0 1", "line 2: raster truncated"},
        {"P1\n2 1\n1 2\n", "line 1: not a plain PBM pixel"},
        {"P4\n0 5\n", "empty"},
        {"P4\n99999 99999\n", "too large"},
        {"P4\n8", "no height"},
    };
    for (const auto &c : cases) {
        try {
            readpbm(reinterpret_cast<const uint8_t *>(c.text.data()), c.text.size());
            // Reached only when readpbm did not throw, which is itself the failure.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const formaterror &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// ---- recognition -----------------------------------------------------------

TEST(Detect, EveryWrittenFormatIsRecognisedByItsHeader) {
    // The TIFF compressions share one container, and detect answers mh for all of them; the
    // compression is not part of its answer. The other formats must be told apart from each other.
    const pages one{halftone()};
    struct {
        format written, seen;
    } cases[] = {
        {format::mh, format::mh},       {format::g3, format::mh},   {format::g4, format::mh},
        {format::packbits, format::mh}, {format::pcx, format::pcx}, {format::gem, format::gem},
        {format::msp, format::msp},     {format::sun, format::sun}, {format::fax, format::fax},
        {format::pbm, format::pbm},     {format::png, format::png},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> f = encodeformat(c.written, one);
        EXPECT_EQ(detect(f.data(), f.size()), c.seen) << info(c.written).name;
    }
    // Unrecognised bytes give a value, not an exception.
    const uint8_t junk[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(detect(junk, sizeof junk), format::unknown);
}

// ---- round trips -------------------------------------------------------------

TEST(RoundTrip, EveryDecodableFormatGivesThePageBack) {
    // The widths cover rows that fill their last byte (1728) and rows that leave padding (603,
    // 1001, 1). The 4097-pixel black lines need a run longer than 2560, the longest that one fax
    // make-up code can express, so codes must be chained.
    const std::vector<std::pair<const char *, image>> samples = {
        {"letter", letter()},
        {"halftone 603", halftone()},
        {"noisy 1001", noisy(1001, 60, 1)},
        {"white 1728", filled(1728, 20, 0x00)},
        {"black 1728", filled(1728, 20, 0xFF)},
        {"black 4097", filled(4097, 3, 0xFF)},
        {"noisy 5000", noisy(5000, 4, 7)},
        {"one pixel", filled(1, 1, 0xFF)},
    };
    for (const formatinfo &f : allformats()) {
        // Formats that can be written but not read have no way back and are left out.
        if (!f.decodable) continue;
        for (const auto &[name, page] : samples) {
            std::vector<uint8_t> file = encodeformat(f.id, pages{page});
            decodeopts o;
            o.faxwidth = page.width; // raw fax has no header to say it
            // The format comes from detect, not from f.id, so each round trip also depends on
            // recognition working for the bytes just written.
            decoded back =
                decodeformat(detect(file.data(), file.size()), file.data(), file.size(), o);
            // Must stop the test on failure, since the next line indexes the first image.
            ASSERT_EQ(back.images.size(), 1u) << f.name << " " << name;
            const image &img = back.images[0];
            EXPECT_EQ(img.width, page.width) << f.name << " " << name;
            EXPECT_EQ(img.height, page.height) << f.name << " " << name;
            // The stored bytes are compared whole, so the padding bits have to agree as well as
            // the pixels.
            EXPECT_TRUE(img.bits == page.bits) << f.name << " " << name;
            EXPECT_TRUE(back.lost.empty());
        }
    }
}

TEST(RoundTrip, MultiImagePbmBecomesMultiPageTiffAndBack) {
    // The three pages differ in width and height, so a size or offset carried over from one page
    // to the next would spoil the comparison.
    const pages three{halftone(), noisy(77, 33, 2), filled(1728, 5, 0xFF)};
    // k matters for g3 only: 0 writes one-dimensional lines, while 2 and 4 mix in two-dimensional
    // ones.
    struct {
        format f;
        int32_t k;
    } cases[] = {{format::mh, 0}, {format::g3, 0}, {format::g3, 2},
                 {format::g3, 4}, {format::g4, 0}, {format::packbits, 0}};
    for (const auto &c : cases) {
        encodeopts eo;
        eo.k = c.k;
        std::vector<uint8_t> file = encodeformat(c.f, three, eo);
        // The format written is passed instead of detect's answer, so each of these ids must be
        // accepted for a TIFF.
        decoded back = decodeformat(c.f, file.data(), file.size(), {});
        ASSERT_EQ(back.images.size(), 3u) << info(c.f).name;
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(back.images[i].width, three[i].width);
            EXPECT_TRUE(back.images[i].bits == three[i].bits)
                << info(c.f).name << " k " << c.k << " page " << i;
        }
    }
}

TEST(RoundTrip, MixedG3WritesItsOptionsAndOneDimensionalLinesWhereKSaysSo) {
    // T4Options 5 (two-dimensional, fill bits) with k >= 2; k = 1 is the
    // one-dimensional file, byte for byte.
    const pages one{letter()};
    // libtiff opens by path here, so the bytes go through a temporary file. opt starts at 99, a
    // value no check expects, so a failed open or a missing tag cannot pass as a match.
    auto g3options = [](const std::vector<uint8_t> &file) {
        std::string path = ::testing::TempDir() + "/g3options.tif";
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        TIFF *t = TIFFOpen(path.c_str(), "r");
        uint32_t opt = 99;
        if (t) TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &opt);
        if (t) TIFFClose(t);
        return opt;
    };
    encodeopts k1, k4;
    k1.k = 1;
    k4.k = 4;
    const std::vector<uint8_t> plain = encodeformat(format::g3, one);
    // The files are compared whole, which also requires that the writer gives the same bytes for
    // the same input each time.
    EXPECT_EQ(encodeformat(format::g3, one, k1), plain);
    // 4 is the fill-bits flag alone; the mixed file adds the two-dimensional flag, 1, to make 5.
    EXPECT_EQ(g3options(plain), 4u);
    const std::vector<uint8_t> mixed = encodeformat(format::g3, one, k4);
    EXPECT_EQ(g3options(mixed), 5u);
    EXPECT_LT(mixed.size(), plain.size()) << "2D lines code a text page tighter";
}

TEST(BigTiff, WrittenWhenAskedOrWhenTheFileWouldPassTheClassicLimit) {
    const pages two{halftone(), noisy(300, 40, 4)};
    // Setting the limit to 2000 bytes sends a small file down the path meant for files too large
    // for 32-bit offsets, so no huge file is needed.
    struct {
        const char *name;
        tiffwriteopts opts;
        bool big;
    } cases[] = {
        {"default", {}, false},
        {"asked", {true, UINT32_MAX}, true},
        {"under the limit", {false, 1 << 20}, false},
        {"over the limit", {false, 2000}, true},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> f = writetiff(two, stripcodec::g4, c.opts);
        // Byte 2 is the low byte of the version number in a little-endian header: 42 for classic
        // TIFF, 43 for BigTIFF.
        EXPECT_EQ(f[2], c.big ? 43 : 42) << c.name;
        decoded back = decodeformat(detect(f.data(), f.size()), f.data(), f.size(), {});
        ASSERT_EQ(back.images.size(), 2u) << c.name;
        EXPECT_TRUE(back.images[0].bits == two[0].bits && back.images[1].bits == two[1].bits)
            << c.name;
    }
}

TEST(TooWide, FaxCodersRefuseLinesOver65535Pixels) {
    // 65536 is the first width past the limit, and the first that does not fit in 16 bits. The
    // lines are plain white, so nothing but the width can be refused.
    const pages wide{filled(65536, 2, 0x00)};
    for (format f : {format::mh, format::g3, format::g4, format::fax}) {
        try {
            encodeformat(f, wide);
            ADD_FAILURE() << info(f).name;
        } catch (const formaterror &e) {
            EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
        }
    }
    // PackBits codes bytes, not pixel runs, so the same page must still be written.
    EXPECT_NO_THROW(encodeformat(format::packbits, wide));
}

TEST(SingleImageFormats, RefuseSeveralImages) {
    // Each page is valid on its own, so only the count can cause the refusal.
    const pages two{halftone(), halftone()};
    for (format f : {format::pcx, format::gem, format::msp, format::sun, format::fax})
        EXPECT_THROW(encodeformat(f, two), formaterror) << info(f).name;
}

// ---- damaged lines -----------------------------------------------------------

namespace {

// Start byte of each line of a G3 strip that tarvex wrote: each follows an
// EOL that ends on a byte, the only place where a 0x01 byte follows four 0
// bits (eleven 0s never occur inside a line).
std::vector<size_t> g3starts(const std::vector<uint8_t> &s) {
    // The scan starts at 1 because it looks at the byte before. In the bytes 00 01 35 the EOL ends
    // at the 01, so the line starts at the 35. A strip whose EOLs are not aligned to bytes would
    // give wrong starts.
    std::vector<size_t> starts;
    for (size_t i = 1; i < s.size(); i++)
        if (s[i] == 0x01 && (s[i - 1] & 0x0F) == 0) starts.push_back(i + 1);
    return starts;
}

// Puts the invalid white code 0000000010000 at the start of a line.
void breakline(std::vector<uint8_t> &s, size_t start) {
    // The first byte gives eight 0s and the top five bits of the second give 10000; its low three
    // bits keep their value. Eight 0s are too few for an EOL, and no byte is added or removed, so
    // the other starts stay valid. The line needs at least two bytes from start.
    s[start] = 0x00;
    s[start + 1] = 0x80 | (s[start + 1] & 0x07);
}

struct damagedrun {
    image img;
    std::vector<lostlines> lost;
};

// dmg is passed by value, so each call records its losses in its own copy, which is read only
// after decodestrip has filled it. The image starts blank, so rows the decoder never writes stay
// white.
damagedrun decodedamaged(const std::vector<uint8_t> &strip, const image &like, stripcodec c,
                         damage dmg) {
    damagedrun r{blankimage(like.width, like.height), {}};
    decodestrip(strip.data(), strip.size(), r.img, 0, like.height, c, dmg, 0);
    r.lost = dmg.lost;
    return r;
}

// damagedrows keeps its default here, so only the partial option is set.
damage partial() {
    decodeopts o;
    o.partial = true;
    return newdamage(o);
}

// Compares a's stride in bytes, padding included, so both images must have rows of the same width.
bool rowsequal(const image &a, int32_t ya, const image &b, int32_t yb) {
    return std::equal(a.row(ya), a.row(ya) + a.stride, b.row(yb));
}

// White is 0, so one set bit anywhere in the row, padding included, gives false.
bool rowwhite(const image &a, int32_t y) {
    return std::all_of(a.row(y), a.row(y) + a.stride, [](uint8_t v) { return v == 0; });
}

} // namespace

TEST(Partial, G3RepairsDamagedLinesAndResynchronisesAtTheNextEol) {
    const image &page = halftone();
    std::vector<uint8_t> strip = encodestrip(page, 0, page.height, stripcodec::g3);
    std::vector<size_t> starts = g3starts(strip);
    // The starts are used by line number below; with one missing or extra, the damage would land
    // on another line.
    ASSERT_EQ(starts.size(), size_t(page.height));
    // Two neighbours and one single line, so both a run of damage and an isolated case are
    // covered.
    for (int32_t y : {100, 101, 250})
        breakline(strip, starts[size_t(y)]);

    // The PDF rule: a copy of the line above when that one was good, else
    // white; every other line exactly the page's.
    damagedrun r = decodedamaged(strip, page, stripcodec::g3, partial());
    // Neighbouring lines with the same outcome form one entry, so three damaged lines give two.
    // These numbers count from 0.
    ASSERT_EQ(r.lost.size(), 2u);
    EXPECT_EQ(r.lost[0].first, 100);
    EXPECT_EQ(r.lost[0].last, 101);
    EXPECT_EQ(r.lost[1].first, 250);
    EXPECT_EQ(r.lost[1].last, 250);
    EXPECT_TRUE(r.lost[0].repaired && r.lost[1].repaired);
    for (int32_t y = 0; y < page.height; y++) {
        bool ok = y == 100 || y == 250 ? rowsequal(r.img, y, page, y - 1)
                  : y == 101           ? rowwhite(r.img, y)
                                       : rowsequal(r.img, y, page, y);
        EXPECT_TRUE(ok) << "line " << y;
    }

    // Without --partial: up to --damaged-rows lines in a row are repaired,
    // the first one past them fails the strip.
    struct {
        int32_t tolerate;
        const char *error; // nullptr: decoded
    } cases[] = {
        {0, "line 101: damaged coded line"},
        {1, "line 102: damaged coded line (more than 1 in a row)"},
        {2, nullptr},
    };
    for (const auto &c : cases) {
        decodeopts o;
        o.damagedrows = c.tolerate;
        try {
            damagedrun s = decodedamaged(strip, page, stripcodec::g3, newdamage(o));
            // Reached only if nothing was thrown, so an expected error fails here.
            EXPECT_EQ(c.error, nullptr) << c.tolerate;
            // Tolerated damage must be repaired exactly as with partial, bit for bit.
            EXPECT_TRUE(s.img.bits == r.img.bits) << c.tolerate;
        } catch (const formaterror &e) {
            ASSERT_NE(c.error, nullptr) << c.tolerate << ": " << e.what();
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(Partial, StreamsWithoutEolsLoseTheLinesAfterTheDamage) {
    const image &page = halftone();
    // None of these streams has a marker between lines, so the decoder cannot find its place again
    // after the damage.
    for (stripcodec c : {stripcodec::mh, stripcodec::g4, stripcodec::packbits}) {
        std::vector<uint8_t> strip = encodestrip(page, 0, page.height, c);
        // Cutting the strip in the middle leaves a last line that runs out:
        // the fax codecs repair it (a copy of the line above), PackBits
        // leaves it white; the lines after it are lost.
        strip.resize(strip.size() / 2);
        damagedrun r = decodedamaged(strip, page, c, partial());
        ASSERT_FALSE(r.lost.empty());
        const int32_t firstlost = r.lost.front().first;
        EXPECT_EQ(r.lost.front().repaired, c != stripcodec::packbits);
        // Half of the bytes need not be half of the lines, so the test only asks that the cut
        // falls at least some 50 lines from either end.
        EXPECT_GT(firstlost, 50);
        EXPECT_LT(firstlost, page.height - 50);
        // The losses must run to the end of the page. For the fax codecs the last entry must
        // differ from the first, as one is repaired and the other is not; for PackBits a single
        // entry may serve as both.
        EXPECT_EQ(r.lost.back().last, page.height - 1);
        EXPECT_FALSE(r.lost.back().repaired);
        for (int32_t y = 0; y < page.height; y++) {
            // Lines before the cut must match exactly, which shows that the damage never reaches
            // backwards.
            bool ok = y < firstlost ? rowsequal(r.img, y, page, y)
                      : y == firstlost && c != stripcodec::packbits
                          ? rowsequal(r.img, y, page, y - 1)
                          : rowwhite(r.img, y);
            EXPECT_TRUE(ok) << int(c) << " line " << y;
        }
    }
}

TEST(Fax, TagBitsAreFoundFromTheFirstLinesAtTheWidthGiven) {
    // Only the width is given to the reader, not k, so it must tell from the data whether a tag
    // bit follows each EOL. The cases include short pages, down to two lines, where there is
    // little to judge by.
    struct {
        const char *name;
        image page;
        int32_t k;
    } cases[] = {
        {"halftone 1D", halftone(), 0},           {"halftone k 4", halftone(), 4},
        {"noisy 1728 1D", noisy(1728, 10, 3), 0}, {"noisy 1001 k 2", noisy(1001, 12, 8), 2},
        {"2 x 2", filled(2, 2, 0xC0), 0},         {"letter k 4", letter(), 4},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> file = writefax(c.page, c.k);
        decodeopts o;
        o.faxwidth = c.page.width;
        decoded back = readfax(file.data(), file.size(), o);
        ASSERT_EQ(back.images.size(), 1u) << c.name;
        EXPECT_EQ(back.images[0].width, c.page.width) << c.name;
        EXPECT_EQ(back.images[0].height, c.page.height) << c.name;
        EXPECT_TRUE(back.images[0].bits == c.page.bits) << c.name;
    }
    // A damaged first line is repaired; the lines after it decode.
    std::vector<uint8_t> file = writefax(halftone());
    // at(0) throws if no line start was found, so the test cannot go on with an undamaged file.
    breakline(file, g3starts(file).at(0));
    decodeopts o;
    o.partial = true;
    o.faxwidth = halftone().width;
    decoded back = decodeformat(format::fax, file.data(), file.size(), o);
    ASSERT_EQ(back.images.size(), 1u);
    EXPECT_EQ(back.images[0].width, halftone().width);
    ASSERT_EQ(back.lost.size(), 1u);
    EXPECT_EQ(back.lost[0].first, 0);
    // The count is also kept on the image itself, not only in the list of losses.
    EXPECT_EQ(back.images[0].badrows, 1);
}

TEST(BadFaxLines, RepairedPagesCarryTheFaxTagsInTiff) {
    // A page decoded with lines 3 to 5 and 9 repaired: BadFaxLines 4,
    // CleanFaxData 1 (regenerated), ConsecutiveBadFaxLines 3; a clean page
    // has none of them.
    image bad = halftone();
    bad.badrows = 4;
    bad.badrun = 3;
    const pages two{bad, halftone()};
    for (format f : {format::mh, format::g3, format::g4}) {
        std::vector<uint8_t> file = encodeformat(f, two);
        std::string path = ::testing::TempDir() + "/badfax.tif";
        std::FILE *fp = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), fp);
        std::fclose(fp);
        TIFF *t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        // The starting values differ from the expected ones, so a tag that was not read cannot
        // look right.
        uint32_t lines = 0, run = 0;
        uint16_t clean = 99;
        EXPECT_TRUE(TIFFGetField(t, TIFFTAG_BADFAXLINES, &lines)) << info(f).name;
        EXPECT_TRUE(TIFFGetField(t, TIFFTAG_CLEANFAXDATA, &clean));
        EXPECT_TRUE(TIFFGetField(t, TIFFTAG_CONSECUTIVEBADFAXLINES, &run));
        EXPECT_EQ(lines, 4u);
        EXPECT_EQ(clean, 1);
        EXPECT_EQ(run, 3u);
        // Moves on to the second page, where the lookup itself must fail: the first page's counts
        // must not carry over.
        ASSERT_TRUE(TIFFReadDirectory(t));
        EXPECT_FALSE(TIFFGetField(t, TIFFTAG_BADFAXLINES, &lines)) << info(f).name;
        TIFFClose(t);
    }
    // And the counts come from the decoder: lines repaired or lost.
    decoded d;
    d.images = {blankimage(8, 12)};
    d.lost = {{0, 2, 4, "x", true}, {0, 8, 8, "y", false}, {0, 9, 9, "z", true}};
    countbadrows(d);
    EXPECT_EQ(d.images[0].badrows, 5);
    EXPECT_EQ(d.images[0].badrun, 3);
}

// ---- the file layer's interface ---------------------------------------------

TEST(FileLayer, BytesPathsAndStreamsReadAndWriteAlike) {
    const pages two{halftone(), noisy(77, 20, 4)};
    const std::string dir = ::testing::TempDir();
    // These bytes are the reference that the stream and the file must both match.
    const std::vector<uint8_t> bytes = writebytes(format::g4, two);
    std::ostringstream os;
    writestream(os, format::g4, two);
    EXPECT_EQ(os.str(), std::string(bytes.begin(), bytes.end()));
    writepath(dir + "/layer.tif", format::g4, two);
    EXPECT_EQ(readall(dir + "/layer.tif"), bytes);
    std::istringstream is(os.str());
    // The three results are made before the first check and live until the loop ends, so holding
    // them by reference is fine.
    for (const readresult &r :
         {readbytes(bytes.data(), bytes.size()), readstream(is), readpath(dir + "/layer.tif")}) {
        EXPECT_EQ(r.fmt, format::mh); // a TIFF, whatever its compression
        ASSERT_EQ(r.images.size(), 2u);
        EXPECT_EQ(r.images[1].bits, two[1].bits);
        EXPECT_EQ(describe(r, 0).format, "tiff");
        EXPECT_EQ(describe(r, 0).compression, "g4");
    }
    // Forced formats, refusals, and nothing left behind by a failed write.
    const std::vector<uint8_t> pbm = writebytes(format::pbm, two);
    // The last argument names the format, so it does not have to be recognised.
    EXPECT_EQ(describe(readbytes(pbm.data(), pbm.size(), {}, format::pbm), 1).compression, "pbm");
    const uint8_t junk[] = {1, 2, 3, 4};
    EXPECT_THROW(readbytes(junk, sizeof junk), formaterror);
    EXPECT_THROW(readpath(dir + "/no such file"), std::runtime_error);
    // PCX holds one image, so the write is refused, and the check below makes sure that no file
    // was left under the target name.
    EXPECT_THROW(writepath(dir + "/two.pcx", format::pcx, two), formaterror);
    EXPECT_FALSE(std::ifstream(dir + "/two.pcx").good());
}

TEST(FileLayer, ConvertGivesTheReportRowAndAClashKeepsTheOtherOutput) {
    const std::string dir = ::testing::TempDir() + "/layer-convert";
    // Clears what an earlier run left behind: an existing a.tif would make the first job skip
    // instead of convert.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/in");
    writepath(dir + "/in/a.pcx", format::pcx, {halftone()});
    writepath(dir + "/in/a.png", format::png, {halftone()}); // also writes a.tif
    const std::vector<uint8_t> text = {'h', 'i', '\n'};
    writeall(dir + "/in/b.txt", text);
    convertopts opts;
    // The jobs come in name order: a.pcx takes a.tif, a.png gets the clash with the name of the
    // input that took it, and b.txt is listed too, since its content is judged only on conversion.
    const std::vector<convertjob> jobs = listjobs({dir + "/in"}, dir + "/out", opts.fmt);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].output, dir + "/out/a.tif");
    EXPECT_EQ(jobs[1].clash, dir + "/in/a.pcx");
    std::vector<reportrow> rows;
    for (const convertjob &j : jobs)
        rows.push_back(convertfile(j, opts));
    EXPECT_EQ(rows[0].status(), "ok");
    EXPECT_EQ(rows[0].pages, 1);
    // The row's byte count is checked against the file on disk, which also shows that the clashing
    // second job did not replace it.
    EXPECT_EQ(rows[0].bytesout, int64_t(readall(dir + "/out/a.tif").size()));
    EXPECT_EQ(rows[1].status(),
              "failed: same output " + dir + "/out/a.tif as " + dir + "/in/a.pcx");
    EXPECT_EQ(rows[2].status(), "failed: not a file format tarvex knows");
    EXPECT_TRUE(std::filesystem::exists(dir + "/out/a.tif"));
    // One good conversion does not hide the failures of the others.
    EXPECT_EQ(exitstatus(rows), 1);
    const std::string line = reportline(rows[2]);
    // rfind with position 0 can match only at the start, so this is a prefix test and whatever
    // follows the status is left open. The 3 is the size of b.txt.
    EXPECT_EQ(line.rfind(dir + "/in/b.txt,,0,0,0,3,0,0,failed: not a file format tarvex knows,", 0),
              0u)
        << line;
    // The output exists by now, so the same job run again with the same options leaves it alone.
    EXPECT_EQ(convertfile(jobs[0], opts).status(), "skipped");
}
