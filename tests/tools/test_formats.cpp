// The file-format module in process: G3 line finding on hand-made streams,
// PBM parsing, format recognition, round trips of every decodable format on
// real pages, and what a damaged line costs with and without --partial.
#include "bits.h"
#include "fax.h"
#include "formats.h"
#include "pbm.h"
#include "strips.h"
#include "tiff.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace tarvexfmt;

namespace {

image loadpage(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    return readpbm(data.data(), data.size()).at(0);
}
const image &letter() {
    static image p = loadpage(std::string(TARVEX_SAMPLES) + "/letter.pbm");
    return p;
}
const image &halftone() {
    static image p = loadpage(std::string(TARVEX_TEST_DATA) + "/halftone.pbm");
    return p;
}
image filled(int32_t w, int32_t h, uint8_t v) {
    image img = blankimage(w, h);
    std::fill(img.bits.begin(), img.bits.end(), v);
    clearpadding(img);
    return img;
}
// Random runs of up to 40 pixels: many changing elements at odd positions.
image noisy(int32_t w, int32_t h, unsigned seed) {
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

// A stream written bit by bit from a string of '0' and '1' (spaces ignored).
std::vector<uint8_t> bitsof(const std::string &s) {
    std::vector<uint8_t> out;
    int64_t n = 0;
    for (char c : s) {
        if (c == ' ') continue;
        if ((n & 7) == 0) out.push_back(0);
        if (c == '1') out.back() |= uint8_t(0x80 >> (n & 7));
        n++;
    }
    return out;
}

} // namespace

// ---- G3 line finding ---------------------------------------------------------
// Lines are stand-ins here: any bits with a 1 and no eleven 0s in a row.

TEST(G3LineFinding, LineBoundsWithAndWithoutFillOrLeadingEol) {
    const std::string eol = "000000000001";
    struct {
        const char *name;
        std::string bits;
        std::vector<std::pair<int64_t, int64_t>> lines;
    } cases[] = {
        {"leading EOL, no fill", eol + "1011" + eol + "0111", {{12, 16}, {28, 32}}},
        {"no leading EOL", "1011" + eol + "0111", {{0, 4}, {16, 20}}},
        {"fill before each EOL",
         "0000" + eol + "10110000" + "0000" + eol + "0111",
         {{16, 28}, {40, 44}}},
        {"line ending in 0s keeps them", eol + "1000" + eol + "11", {{12, 16}, {28, 30}}},
        {"end-of-page code after the last line",
         eol + "1011" + eol + eol + eol + eol + eol + eol,
         {{12, 16}}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> d = bitsof(c.bits);
        const int64_t nbits = int64_t(d.size()) * 8;
        std::vector<std::pair<int64_t, int64_t>> got;
        for (int64_t p = 0;;) {
            g3line l = nextg3line(d.data(), nbits, p);
            if (l.start == l.end) break;
            // The stand-in lines end with the data; the zero padding of the
            // last byte stays inside the last line's range.
            got.push_back({l.start, std::min(l.end, int64_t(c.bits.size()))});
            p = l.end;
        }
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

TEST(G3LineFinding, EolSplitAcrossBytesIsFound) {
    // Ten zeros at the end of one byte's run and the rest in the next ones.
    std::vector<uint8_t> d = bitsof("11000000 00000000 01000000");
    EXPECT_EQ(findeol(d.data(), 24, 0), 17);
    EXPECT_EQ(findeol(d.data(), 24, 3), 17);
    // Zeros ahead of `from` do not count: from bit 8 on only 9 zeros remain.
    EXPECT_EQ(findeol(d.data(), 24, 8), 24);
}

// ---- PBM -------------------------------------------------------------------

TEST(Pbm, PlainAndBinaryWithCommentsAndSeveralImages) {
    std::string p1 = "P1\n# a comment\n5 2 # another\n1 0 1 0 1\n01010\n";
    std::string p4 = std::string("P4 #c\n10\n1\n") + char(0xFF) + char(0xFF);
    std::string both = p1 + p4;
    pages imgs = readpbm(reinterpret_cast<const uint8_t *>(both.data()), both.size());
    ASSERT_EQ(imgs.size(), 2u);
    EXPECT_EQ(imgs[0].width, 5);
    EXPECT_EQ(imgs[0].height, 2);
    EXPECT_EQ(imgs[0].bits, (std::vector<uint8_t>{0xA8, 0x50}));
    EXPECT_EQ(imgs[1].width, 10);
    EXPECT_EQ(imgs[1].bits, (std::vector<uint8_t>{0xFF, 0xC0})) << "padding bits cleared";
    std::vector<uint8_t> again = writepbm(imgs);
    pages back = readpbm(again.data(), again.size());
    EXPECT_EQ(back[0].bits, imgs[0].bits);
    EXPECT_EQ(back[1].bits, imgs[1].bits);
    std::vector<uint8_t> plain = writepbm(imgs, true);
    EXPECT_EQ(readpbm(plain.data(), plain.size())[1].bits, imgs[1].bits);
}

TEST(Pbm, BadInputNamesWhatIsWrong) {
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
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const formaterror &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// ---- recognition -----------------------------------------------------------

TEST(Detect, EveryWrittenFormatIsRecognisedByItsHeader) {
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
    const uint8_t junk[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(detect(junk, sizeof junk), format::unknown);
}

// ---- round trips -------------------------------------------------------------

TEST(RoundTrip, EveryDecodableFormatGivesThePageBack) {
    const std::vector<std::pair<const char *, image>> samples = {
        {"letter", letter()},
        {"halftone 603", halftone()},
        {"noisy 1001", noisy(1001, 60, 1)},
        {"white 1728", filled(1728, 20, 0x00)},
        {"black 1728", filled(1728, 20, 0xFF)},
        {"black 4097", filled(4097, 3, 0xFF)},
        {"one pixel", filled(1, 1, 0xFF)},
    };
    for (const formatinfo &f : allformats()) {
        if (!f.decodable) continue;
        for (const auto &[name, page] : samples) {
            std::vector<uint8_t> file = encodeformat(f.id, pages{page});
            decoded back =
                decodeformat(detect(file.data(), file.size()), file.data(), file.size(), {});
            ASSERT_EQ(back.images.size(), 1u) << f.name << " " << name;
            const image &img = back.images[0];
            EXPECT_EQ(img.width, page.width) << f.name << " " << name;
            EXPECT_EQ(img.height, page.height) << f.name << " " << name;
            EXPECT_TRUE(img.bits == page.bits) << f.name << " " << name;
            EXPECT_TRUE(back.lost.empty());
        }
    }
}

TEST(RoundTrip, MultiImagePbmBecomesMultiPageTiffAndBack) {
    const pages three{halftone(), noisy(77, 33, 2), filled(1728, 5, 0xFF)};
    for (format f : {format::mh, format::g3, format::g4, format::packbits}) {
        std::vector<uint8_t> file = encodeformat(f, three);
        decoded back = decodeformat(f, file.data(), file.size(), {});
        ASSERT_EQ(back.images.size(), 3u) << info(f).name;
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(back.images[i].width, three[i].width);
            EXPECT_TRUE(back.images[i].bits == three[i].bits) << info(f).name << " page " << i;
        }
    }
}

TEST(BigTiff, WrittenWhenAskedOrWhenTheFileWouldPassTheClassicLimit) {
    const pages two{halftone(), noisy(300, 40, 4)};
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
        EXPECT_EQ(f[2], c.big ? 43 : 42) << c.name;
        decoded back = decodeformat(detect(f.data(), f.size()), f.data(), f.size(), {});
        ASSERT_EQ(back.images.size(), 2u) << c.name;
        EXPECT_TRUE(back.images[0].bits == two[0].bits && back.images[1].bits == two[1].bits)
            << c.name;
    }
}

TEST(TooWide, OneDimensionalCodersRefuseLinesOver4097Pixels) {
    const pages wide{filled(4098, 2, 0x00)};
    for (format f : {format::mh, format::g3, format::fax}) {
        try {
            encodeformat(f, wide);
            ADD_FAILURE() << info(f).name;
        } catch (const formaterror &e) {
            EXPECT_NE(std::string(e.what()).find("4097"), std::string::npos) << e.what();
        }
    }
    EXPECT_NO_THROW(encodeformat(format::g4, wide));
    EXPECT_NO_THROW(encodeformat(format::packbits, wide));
}

TEST(SingleImageFormats, RefuseSeveralImages) {
    const pages two{halftone(), halftone()};
    for (format f : {format::pcx, format::gem, format::msp, format::sun, format::fax})
        EXPECT_THROW(encodeformat(f, two), formaterror) << info(f).name;
}

// ---- damaged lines -----------------------------------------------------------

namespace {

// Start bit of each line of a G3 strip that tarvex wrote (each line follows
// an EOL that ends on a byte).
std::vector<int64_t> g3starts(const std::vector<uint8_t> &s) {
    std::vector<int64_t> starts;
    for (int64_t p = 0;;) {
        g3line l = nextg3line(s.data(), int64_t(s.size()) * 8, p);
        if (l.start == l.end) return starts;
        starts.push_back(l.start);
        p = l.end;
    }
}

// Puts the invalid white code 0000000010000 at the start of a line.
void breakline(std::vector<uint8_t> &s, int64_t start) {
    ASSERT_EQ(start % 8, 0);
    s[size_t(start / 8)] = 0x00;
    s[size_t(start / 8) + 1] = 0x80 | (s[size_t(start / 8) + 1] & 0x07);
}

struct damagedrun {
    image img;
    std::vector<lostlines> lost;
};

damagedrun decodedamaged(const std::vector<uint8_t> &strip, const image &like, stripcodec c) {
    damagedrun r{blankimage(like.width, like.height), {}};
    damage dmg;
    dmg.partial = true;
    decodestrip(strip.data(), strip.size(), r.img, 0, like.height, c, dmg, 0);
    r.lost = dmg.lost;
    return r;
}

bool rowsequal(const image &a, const image &b, int32_t y) {
    return std::equal(a.row(y), a.row(y) + a.stride, b.row(y));
}

bool rowwhite(const image &a, int32_t y) {
    return std::all_of(a.row(y), a.row(y) + a.stride, [](uint8_t v) { return v == 0; });
}

} // namespace

TEST(Partial, G3ResynchronisesAtTheNextEol) {
    const image &page = halftone();
    std::vector<uint8_t> strip = encodestrip(page, 0, page.height, stripcodec::g3);
    std::vector<int64_t> starts = g3starts(strip);
    ASSERT_EQ(starts.size(), size_t(page.height));
    breakline(strip, starts[100]);
    breakline(strip, starts[101]);
    breakline(strip, starts[250]);

    damagedrun r = decodedamaged(strip, page, stripcodec::g3);
    ASSERT_EQ(r.lost.size(), 2u);
    EXPECT_EQ(r.lost[0].first, 100);
    EXPECT_EQ(r.lost[0].last, 101);
    EXPECT_EQ(r.lost[1].first, 250);
    EXPECT_EQ(r.lost[1].last, 250);
    for (int32_t y = 0; y < page.height; y++) {
        bool lost = y == 100 || y == 101 || y == 250;
        EXPECT_TRUE(lost ? rowwhite(r.img, y) : rowsequal(r.img, page, y)) << "line " << y;
    }

    damage strict;
    image img = blankimage(page.width, page.height);
    try {
        decodestrip(strip.data(), strip.size(), img, 0, page.height, stripcodec::g3, strict, 0);
        ADD_FAILURE() << "damaged strip accepted";
    } catch (const formaterror &e) {
        EXPECT_STREQ(e.what(), "line 101: corrupt coded line");
    }
}

TEST(Partial, StreamsWithoutEolsLoseTheLinesAfterTheDamage) {
    const image &page = halftone();
    for (stripcodec c : {stripcodec::mh, stripcodec::g4, stripcodec::packbits}) {
        std::vector<uint8_t> strip = encodestrip(page, 0, page.height, c);
        // Cutting the strip in the middle leaves a last line that runs out.
        strip.resize(strip.size() / 2);
        damagedrun r = decodedamaged(strip, page, c);
        ASSERT_FALSE(r.lost.empty());
        const int32_t firstlost = r.lost.front().first;
        EXPECT_GT(firstlost, 50);
        EXPECT_LT(firstlost, page.height - 50);
        EXPECT_EQ(r.lost.back().last, page.height - 1);
        for (int32_t y = 0; y < page.height; y++)
            EXPECT_TRUE(y < firstlost ? rowsequal(r.img, page, y) : rowwhite(r.img, y))
                << int(c) << " line " << y;
    }
}

TEST(Fax, WidthIsFoundFromTheFirstLine) {
    for (const image &page : {halftone(), noisy(1728, 10, 3), filled(2, 2, 0xC0)}) {
        std::vector<uint8_t> file = writefax(page);
        decoded back = readfax(file.data(), file.size(), {});
        ASSERT_EQ(back.images.size(), 1u);
        EXPECT_EQ(back.images[0].width, page.width);
        EXPECT_EQ(back.images[0].height, page.height);
        EXPECT_TRUE(back.images[0].bits == page.bits);
    }
}
