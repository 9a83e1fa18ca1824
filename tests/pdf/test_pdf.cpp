// The PDF writer and reader in process: real pages through a PDF and back,
// G4 strips kept byte for byte both ways, every CCITTFaxDecode parameter the
// reader takes, and damaged or lying input.
#include "pbm.h"
#include "pdf.h"
#include "strips.h"
#include "tiff.h"

// The qpdf headers read this macro as they are included, so it has to stand ahead of them; 4
// leaves std::shared_ptr in place of the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace tarvexfmt;

namespace {

// A file that cannot be opened gives no bytes rather than an error here, so a wrong sample path
// shows up only in readpbm or in the at(0), which throws when there is no image.
image loadpage(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    return readpbm(data.data(), data.size()).at(0);
}
// Parsed on the first call and kept for the whole run. The tests share this one image, so a test
// that needs to hand a page over takes a copy.
const image &letter() {
    static image p = loadpage(std::string(TARVEX_SAMPLES) + "/letter.pbm");
    return p;
}

// Rows of alternating runs, 1 to 40 pixels long, each row starting white. The same seed gives the
// same page, so a failure can be repeated.
image randomimage(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    image img = blankimage(w, h);
    for (int32_t y = 0; y < h; y++) {
        int32_t x = 0;
        bool black = false;
        while (x < w) {
            int32_t run = int32_t(rng() % 40) + 1;
            // The last run is cut at the width: with w = 13, x = 10 and a run of 20, pixels 10 to
            // 12 are painted. Pixel 10 is bit 0x20 of byte 1, the leftmost pixel being the high
            // bit.
            for (int32_t i = x; i < std::min(w, x + run); i++)
                if (black) img.row(y)[i / 8] |= uint8_t(0x80 >> (i % 8));
            x += run;
            black = !black;
        }
    }
    return img;
}

// Compares the buffers whole, so padding bits after the last pixel of a row count too. Resolution
// and tags do not; tests that care about them check them separately.
bool samepixels(const image &a, const image &b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits;
}

// Built from the iterator pair, so zero bytes are kept and find() can look for a binary strip
// inside a file.
std::string str(const std::vector<uint8_t> &v) {
    return std::string(v.begin(), v.end());
}

// The PDF opened by qpdf, for looking into its objects.
std::unique_ptr<QPDF> open(const std::vector<uint8_t> &pdf) {
    auto q = std::make_unique<QPDF>();
    // qpdf reads from the caller's buffer and does not copy it, so `pdf` must outlive the returned
    // object.
    q->processMemoryFile("test", reinterpret_cast<const char *>(pdf.data()), pdf.size());
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_FALSE(q->anyWarnings());
    return q;
}

} // namespace

TEST(PdfWrite, PagesComeBackWithTheirResolution) {
    pages in;
    in.push_back(letter());
    image fax = randomimage(1728, 300, 1);
    // Different values across and down, so that a swap of the two would show.
    fax.xdpi = 204;
    fax.ydpi = 98;
    in.push_back(fax);
    // 13 pixels do not fill whole bytes, so this page also covers the padding at the end of a row.
    image odd = randomimage(13, 5, 2);
    odd.xdpi = odd.ydpi = 300;
    in.push_back(odd);
    // Copied before `in` is moved into the writer; after that only `expect` can be compared with.
    pages expect = in;
    const std::vector<uint8_t> pdf = writepdf(pdfpagesfrompixels(std::move(in)));
    const std::string s = str(pdf);
    // Both names can be found by a plain search because stream dictionaries are never compressed,
    // even where the stream data is.
    EXPECT_NE(s.find("/ObjStm"), std::string::npos); // object streams
    EXPECT_NE(s.find("/XRef"), std::string::npos);   // cross-reference stream
    pdfdecoded d = readpdf(pdf.data(), pdf.size(), {});
    ASSERT_EQ(d.pages.images.size(), expect.size());
    for (size_t i = 0; i < expect.size(); i++) {
        EXPECT_TRUE(samepixels(d.pages.images[i], expect[i])) << "page " << i;
        EXPECT_DOUBLE_EQ(d.pages.images[i].xdpi, expect[i].xdpi) << "page " << i;
        EXPECT_DOUBLE_EQ(d.pages.images[i].ydpi, expect[i].ydpi) << "page " << i;
        EXPECT_TRUE(d.g4[i].has_value()); // our G4 goes straight into a G4 TIFF
    }
    EXPECT_TRUE(d.pages.lost.empty());
}

TEST(PdfWrite, PageSidesOutsideTheLimitsGetAUserUnit) {
    struct sidecase {
        int32_t w, h;
        bool userunit;
    } cases[] = {{1, 1, true}, {65535, 4, true}, {1728, 2200, false}, {8, 60000, true}};
    // At 204 by 196 dpi and 72 points to the inch, 1 pixel is about 0.35 points, under the lower
    // limit of 3, while 65535 across are about 23130 and 60000 down about 22041, over the upper
    // limit of 14400. The 1728 by 2200 page is about 610 by 808 points and needs no unit.
    for (const sidecase &c : cases) {
        image img = blankimage(c.w, c.h);
        img.xdpi = 204;
        img.ydpi = 196;
        pages one{img};
        const std::vector<uint8_t> pdf = writepdf(pdfpagesfrompixels(std::move(one)));
        auto q = open(pdf);
        QPDFObjectHandle pg = QPDFPageDocumentHelper(*q).getAllPages().at(0).getObjectHandle();
        EXPECT_EQ(pg.hasKey("/UserUnit"), c.userunit) << c.w;
        // The box is in user units, before /UserUnit scales it, which is where the limits apply.
        // Taking urx and ury as the sides relies on a lower left corner at 0 0.
        const QPDFObjectHandle::Rectangle box = pg.getKey("/MediaBox").getArrayAsRectangle();
        // The longer side always fits; the shorter where the ratio lets it.
        const double lo = std::min(box.urx, box.ury), hi = std::max(box.urx, box.ury);
        EXPECT_LE(hi, 14400 + 1e-3) << c.w;
        // 4800 is 14400 / 3: beyond that ratio no single unit brings both sides within the limits.
        // The 65535 by 4 page has a ratio of about 15700 and the 8 by 60000 page about 7800, so
        // both skip this check.
        if (hi / lo <= 4800) {
            EXPECT_GE(lo, 3 - 1e-3) << c.w;
        }
        pdfdecoded d = readpdf(pdf.data(), pdf.size(), {});
        ASSERT_EQ(d.pages.images.size(), 1u);
        EXPECT_TRUE(samepixels(d.pages.images[0], img)) << c.w;
        EXPECT_NEAR(d.pages.images[0].xdpi, 204, 0.01) << c.w;
        EXPECT_NEAR(d.pages.images[0].ydpi, 196, 0.01) << c.w;
    }
}

// One set of values in the three forms it takes: the TIFF date with colons becomes a D: string in
// /Info and an ISO date in the XMP, and the angle brackets in the title must be escaped in the XMP
// but left alone in /Info.
TEST(PdfWrite, MetadataGoesToInfoAndXmp) {
    pages one{letter()};
    pdfmeta m{"Invoice <42>", "J. Smith", "2024:03:05 14:07:09", "scanner 1.0"};
    const std::vector<uint8_t> pdf = writepdf(pdfpagesfrompixels(std::move(one)), m);
    auto q = open(pdf);
    QPDFObjectHandle info = q->getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Invoice <42>");
    EXPECT_EQ(info.getKey("/Author").getUTF8Value(), "J. Smith");
    EXPECT_EQ(info.getKey("/CreationDate").getUTF8Value(), "D:20240305140709");
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "scanner 1.0");
    // getStreamData undoes the stream's filters. `x` keeps the buffer alive while it is copied,
    // and the size is passed because the data has no terminating zero.
    auto x = q->getRoot().getKey("/Metadata").getStreamData();
    const std::string xmp(reinterpret_cast<const char *>(x->getBuffer()), x->getSize());
    EXPECT_NE(xmp.find("2024-03-05T14:07:09"), std::string::npos);
    EXPECT_NE(xmp.find("Invoice &lt;42&gt;"), std::string::npos);
    // And back, as a TIFF would hold them.
    const image back = readpdf(pdf.data(), pdf.size(), {}).pages.images.at(0);
    EXPECT_EQ(back.tags.documentname, "Invoice <42>");
    EXPECT_EQ(back.tags.artist, "J. Smith");
    EXPECT_EQ(back.tags.datetime, "2024:03:05 14:07:09");
}

TEST(PdfTiff, SingleStripG4IsKeptByteForByteBothWays) {
    const image &page = letter();
    // Coded apart from the TIFF as the reference. The comparisons hold only because the TIFF has
    // the whole page in a single strip, coded the same way.
    const std::vector<uint8_t> strip = encodestrip(page, 0, page.height, stripcodec::g4);
    const std::vector<uint8_t> tiff = writetiff({page}, stripcodec::g4);
    std::vector<pdfpage> pp = pdfpagesfromtiff(tiff.data(), tiff.size(), false, {});
    ASSERT_EQ(pp.size(), 1u);
    ASSERT_TRUE(pp[0].coded.has_value());
    // The view points into `tiff`, so that buffer has to stay alive until writepdf has used `pp`.
    const pdfcoded &c = *pp[0].coded;
    EXPECT_EQ(std::vector<uint8_t>(c.bytes(), c.bytes() + c.size()), strip);
    EXPECT_TRUE(c.view >= tiff.data() && c.view < tiff.data() + tiff.size()); // not copied
    EXPECT_TRUE(pp[0].pixels.bits.empty());                                   // never decoded
    const std::vector<uint8_t> pdf = writepdf(pp);
    // Finding the strip as it stands shows that it was neither coded again nor wrapped in a
    // further compression filter.
    EXPECT_NE(str(pdf).find(str(strip)), std::string::npos);
    pdfdecoded d = readpdf(pdf.data(), pdf.size(), {});
    ASSERT_TRUE(d.g4.at(0).has_value());
    EXPECT_EQ(*d.g4[0], strip);
    EXPECT_TRUE(samepixels(d.pages.images[0], page));
    // Out again as a G4 TIFF: the strip is the stream.
    const std::vector<uint8_t> back = writeg4tiff(d);
    EXPECT_NE(str(back).find(str(strip)), std::string::npos);
    decoded t = readtiff(back.data(), back.size(), {});
    EXPECT_TRUE(samepixels(t.images.at(0), page));
}

// A codec is kept only when `keep` is set and the codec is a fax one. MH and G3 then stay as they
// are; without `keep` they arrive already turned into G4, and PackBits pixels are coded as G4 by
// the writer in either case.
TEST(PdfTiff, OtherCodecsAreRecodedAsG4UnlessG3IsKept) {
    const image page = randomimage(1001, 77, 3);
    for (stripcodec codec : {stripcodec::mh, stripcodec::g3, stripcodec::packbits}) {
        const std::vector<uint8_t> tiff = writetiff({page}, codec);
        for (bool keep : {false, true}) {
            std::vector<pdfpage> pp = pdfpagesfromtiff(tiff.data(), tiff.size(), keep, {});
            const bool kept = keep && codec != stripcodec::packbits;
            // Fax pages come coded (as they were, or as G4); PackBits as pixels.
            ASSERT_EQ(pp.at(0).coded.has_value(), codec != stripcodec::packbits)
                << int(codec) << keep;
            if (pp[0].coded) {
                // A negative k means G4, as with /K in the PDF, so a page that was kept must have
                // 0 or more.
                EXPECT_EQ(pp[0].coded->k < 0, !kept) << int(codec) << keep;
            }
            const std::vector<uint8_t> pdf = writepdf(pp);
            pdfdecoded d = readpdf(pdf.data(), pdf.size(), {});
            EXPECT_TRUE(samepixels(d.pages.images.at(0), page)) << int(codec) << keep;
            // The reader hands out a strip only for G4 data, so a kept MH or G3 page comes back as
            // pixels alone.
            EXPECT_EQ(d.g4[0].has_value(), !kept);
        }
    }
}

// Each parameter set codes the page; the reader is given the dictionary a
// writer would give it and must return the page.
TEST(PdfRead, EveryParameterSet) {
    // 203 is 25 bytes and 3 bits, so rows end inside a byte and the byte-aligned case really has
    // bits to skip.
    const image page = randomimage(203, 41, 4);
    struct paramcase {
        const char *name;
        int32_t k;
        // What the encoder does, which must match what `dict` says. /BlackIs1 true and /Decode [1
        // 0] each turn the colours round, so either alone goes with BLACKIS0; together they cancel
        // out and the flags are 0.
        uint32_t flags;
        const char *dict; // %d: the height
    } cases[] = {
        {
            "g4",
            -1,
            TARVEX_FAX_EOB,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 /Rows %d >> /Width 203 "
            "/Height %d /BitsPerComponent 1 /ColorSpace /DeviceGray >>",
        },
        {
            "g4 no eofb, no rows",
            -1,
            0,
            "<< /Filter [/CCITTFaxDecode] /DecodeParms [<< /K -1 /Columns 203 >>] /Width 203 "
            "/Height %d /BitsPerComponent 1 >>",
        },
        {
            "mh byte aligned",
            0,
            TARVEX_FAX_BYTEALIGN,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /Columns 203 /EncodedByteAlign true >> "
            "/Width 203 /Height %d /BitsPerComponent 1 >>",
        },
        {
            "g3 1d eol",
            0,
            TARVEX_FAX_EOL | TARVEX_FAX_EOB,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 203 /EndOfLine true >> "
            "/Width 203 /Height %d /BitsPerComponent 1 >>",
        },
        {
            "g3 1d, eols not announced",
            0,
            TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 203 >> "
            "/Width 203 /Height %d /BitsPerComponent 1 >>",
        },
        {
            "g3 2d",
            4,
            TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K 4 /Columns 203 /EndOfLine true >> "
            "/Width 203 /Height %d /BitsPerComponent 1 >>",
        },
        {
            "blackis1",
            -1,
            TARVEX_FAX_BLACKIS0,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 /BlackIs1 true >> "
            "/Width 203 /Height %d /BitsPerComponent 1 >>",
        },
        {
            "decode 1 0",
            -1,
            TARVEX_FAX_BLACKIS0,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 >> /Decode [1 0] "
            "/Width 203 /Height %d /BitsPerComponent 1 >>",
        },
        {
            "blackis1 and decode 1 0",
            -1,
            0,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 /BlackIs1 true >> "
            "/Decode [1 0] /Width 203 /Height %d /BitsPerComponent 1 >>",
        },
        {
            "image mask",
            -1,
            0,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 >> /ImageMask true "
            "/Width 203 /Height %d >>",
        },
        {"inline, short keys", -1, 0,
         "<< /F /CCF /DP << /K -1 /Columns 203 >> /W 203 /H %d /BPC 1 /CS /G >>"},
        {
            "rows larger than height",
            -1,
            0,
            "<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 /Rows 90000 >> "
            "/Width 203 /Height %d /BitsPerComponent 1 >>",
        },
    };
    for (const paramcase &c : cases) {
        tarvex_fax_params p;
        tarvex_fax_params_init(&p, c.k, page.width);
        p.flags = c.flags;
        const std::vector<uint8_t> coded = encodefax(p, page, 0, page.height);
        char dict[512];
        // The height is passed twice for the dictionary that has both /Rows and /Height. Formats
        // with a single %d ignore the extra argument.
        std::snprintf(dict, sizeof dict, c.dict, page.height, page.height);
        // New for each case, so that losses recorded in one do not count against the next.
        damage dmg;
        image got = decodepdfimage(dict, coded.data(), coded.size(), dmg);
        EXPECT_TRUE(dmg.lost.empty()) << c.name;
        // Where the dictionary turns the colours round, the page was coded
        // from 0 = black (BLACKIS0), so the reader must give it back as it is.
        EXPECT_TRUE(samepixels(got, page)) << c.name;
    }
}

// The coded data is good throughout and only the dictionary is wrong, so the error has to come
// from checking the dictionary. The height of 2000000000, for one, would ask for 16 GB at 8 bytes
// a row.
TEST(PdfRead, LyingOrBrokenParametersAreCaughtBeforeDecoding) {
    const image page = randomimage(64, 20, 5);
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, -1, 64);
    const std::vector<uint8_t> coded = encodefax(p, page, 0, page.height);
    struct badcase {
        const char *dict;
        const char *message;
    } cases[] = {
        {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 0 >> /Width 0 /Height 20 >>",
         "/Columns 0"},
        {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 70000 >> /Width 70000 "
         "/Height 20 >>",
         "/Columns 70000"},
        {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >> /Width 64 "
         "/Height 2000000000 >>",
         "too large"},
        {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >> /Width 64 >>",
         "without /Height"},
        {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >> /Width 65 /Height 20 "
         ">>",
         "differs"},
        {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >> /Width 64 /Height 20 "
         "/BitsPerComponent 8 >>",
         "bits per component"},
        {"<< /Filter /DCTDecode /Width 64 /Height 20 >>", "not a CCITT image"},
    };
    for (const badcase &c : cases) {
        damage dmg;
        try {
            decodepdfimage(c.dict, coded.data(), coded.size(), dmg);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << c.dict;
        } catch (const formaterror &e) {
            // The text is checked too, so that a case cannot pass by being refused for some other
            // reason.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Rows lost or damaged: an error naming them, or with partial the page with
// the rows named; DamagedRowsBeforeError tolerates repaired G3 rows.
TEST(PdfRead, DamagedRows) {
    const image page = randomimage(300, 60, 6);
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, 0, 300);
    p.flags = TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS;
    std::vector<uint8_t> coded = encodefax(p, page, 0, page.height);
    // Garble a row in the middle: its EOL stays, its code becomes all 1s.
    const size_t mid = coded.size() / 2;
    // 24 one bits. An EOL needs eleven zeros ahead of its 1, so none can be found within these
    // bytes, and decoding can pick up again at the next whole EOL.
    for (size_t i = mid; i < mid + 3; i++)
        coded[i] = 0xFF;
    // Both dictionaries are left open here: each call below adds its own keys, if any, and then
    // the closing brackets.
    const std::string base = "<< /Filter /CCITTFaxDecode /Width 300 /Height 60 /DecodeParms "
                             "<< /K 0 /Columns 300 /EndOfLine true";
    {
        damage strict;
        EXPECT_THROW(decodepdfimage(base + " >> >>", coded.data(), coded.size(), strict),
                     formaterror);
    }
    {
        damage strict; // the file tolerates them itself
        image got = decodepdfimage(base + " /DamagedRowsBeforeError 5 >> >>", coded.data(),
                                   coded.size(), strict);
        // Stops the test here if the list is empty, since lost[0] and back() below need an entry.
        ASSERT_FALSE(strict.lost.empty());
        EXPECT_TRUE(strict.lost[0].repaired);
        // `last` is the last damaged row itself, so checking starts one after it. These rows must
        // match exactly, which shows that the damage did not spread past the next good EOL.
        for (int32_t y = strict.lost.back().last + 1; y < 60; y++)
            EXPECT_EQ(0, std::memcmp(got.row(y), page.row(y), size_t(page.stride))) << y;
    }
    {
        damage partial;
        partial.partial = true;
        partial.tolerate = -1;
        // Ends just ahead of the first garbled byte, so this input is short but otherwise
        // undamaged.
        const std::vector<uint8_t> cut(coded.begin(), coded.begin() + long(mid));
        decodepdfimage(base + " >> >>", cut.data(), cut.size(), partial);
        ASSERT_FALSE(partial.lost.empty());
        // The rows are numbered from 0, so 59 is the last of 60: the loss has to be reported right
        // down to the foot of the page.
        EXPECT_EQ(partial.lost.back().last, 59);
    }
}

TEST(PdfRead, FilesThatAreNotGoodPdfs) {
    pages one{letter()};
    const std::vector<uint8_t> good = writepdf(pdfpagesfrompixels(std::move(one)));
    // With partial: refused, the page whole, or (truncated) rows named as lost.
    enum { refused, whole, someorrefused };
    struct filecase {
        const char *name;
        std::vector<uint8_t> bytes;
        int partial;
    };
    std::vector<filecase> cases;
    cases.push_back({"not a pdf", {'P', '4', '\n'}, refused});
    cases.push_back(
        {"truncated", {good.begin(), good.begin() + long(good.size() / 2)}, someorrefused});
    // qpdf rebuilds a broken classic cross-reference table (a stream one
    // cannot be rebuilt: no trailer to find), so the file is written again
    // without object streams first.
    std::vector<uint8_t> xref;
    {
        auto q = open(good);
        // The output and the stream mode have to be set before write(), and the buffer can be
        // fetched only after it. `q` still reads from `good` while writing.
        QPDFWriter w(*q);
        w.setOutputMemory();
        w.setObjectStreamMode(qpdf_o_disable);
        w.write();
        // getBuffer hands ownership to the caller, hence the unique_ptr; the bytes are copied out
        // before it goes.
        std::unique_ptr<Buffer> b(w.getBuffer());
        xref.assign(b->getBuffer(), b->getBuffer() + b->getSize());
    }
    const std::string s = str(xref);
    const size_t sx = s.rfind("startxref");
    ASSERT_NE(sx, std::string::npos);
    // "startxref" is 9 letters and a newline follows, so the offset starts at sx + 10. Digits are
    // replaced one for one, 51234 becoming 11111, so the file keeps its length and nothing else
    // moves.
    for (size_t i = sx + 10; i < xref.size() && xref[i] >= '0' && xref[i] <= '9'; i++)
        xref[i] = '1'; // startxref points elsewhere: qpdf rebuilds the table
    cases.push_back({"broken xref", xref, whole});
    for (filecase &c : cases) {
        // Without partial every case is refused, even the one that qpdf can rebuild in full.
        EXPECT_THROW(readpdf(c.bytes.data(), c.bytes.size(), {}), formaterror) << c.name;
        decodeopts partial;
        partial.partial = true;
        try {
            pdfdecoded d = readpdf(c.bytes.data(), c.bytes.size(), partial);
            EXPECT_NE(c.partial, refused) << c.name;
            // Whatever is recovered must come with a note, so that the caller can tell it from a
            // good file.
            EXPECT_FALSE(d.notes.empty()) << c.name;
            // A `refused` case that gets this far has already failed above, so the else branch is
            // meant for the truncated file, which must name the rows it lost.
            if (c.partial == whole)
                EXPECT_TRUE(samepixels(d.pages.images.at(0), letter())) << c.name;
            else
                EXPECT_FALSE(d.pages.lost.empty()) << c.name;
        } catch (const formaterror &e) {
            // An error is right for `refused` and allowed for `someorrefused`; only the file that
            // can be rebuilt must not end here.
            EXPECT_NE(c.partial, whole) << c.name << ": " << e.what();
        }
    }
}
