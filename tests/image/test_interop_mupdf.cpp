// A second, independent peer: MuPDF's CCITTFaxDecode filter (fz_open_faxd)
// reads what tarvex_fax_encode writes, pixel for pixel, for every parameter
// set a PDF can name (K < 0 with and without EncodedByteAlign, K = 0 with
// and without EndOfLine and EncodedByteAlign, K > 0, EndOfBlock, BlackIs1
// both ways); and tarvex_fax_decode reads what MuPDF's own G3 and G4
// encoders write (they take 0 = black, PDF's default polarity).
#include "support/pages.h"

#include "tarvex.h"

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <random>
#include <string>
#include <vector>

using namespace testpages;

namespace {

using bytes = std::vector<uint8_t>;

struct mupdf {
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    ~mupdf() { fz_drop_context(ctx); }
};

// fz_open_faxd over a memory stream; an empty result on an error.
bytes mupdfdecode(fz_context *ctx, const bytes &code, int k, bool eol, bool align, int columns,
                  int rows, bool eob, bool blackis1, std::string *error) {
    bytes out;
    fz_stream *volatile mem = nullptr;
    fz_stream *volatile fax = nullptr;
    fz_buffer *volatile buf = nullptr;
    fz_try(ctx) {
        mem = fz_open_memory(ctx, code.data(), code.size());
        fax = fz_open_faxd(ctx, mem, k, eol, align, columns, rows, eob, blackis1);
        buf = fz_read_all(ctx, fax, 0);
        unsigned char *p = nullptr;
        const size_t n = fz_buffer_storage(ctx, buf, &p);
        out.assign(p, p + n);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
        fz_drop_stream(ctx, fax);
        fz_drop_stream(ctx, mem);
    }
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        out.clear();
    }
    return out;
}

bytes mupdfencode(fz_context *ctx, const bytes &pixels, int columns, int rows, bool g4) {
    bytes out;
    fz_buffer *volatile buf = nullptr;
    fz_try(ctx) {
        buf = g4 ? fz_compress_ccitt_fax_g4(ctx, pixels.data(), columns, rows)
                 : fz_compress_ccitt_fax_g3(ctx, pixels.data(), columns, rows);
        unsigned char *p = nullptr;
        const size_t n = fz_buffer_storage(ctx, buf, &p);
        out.assign(p, p + n);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        out.clear();
    }
    return out;
}

bytes inverted(const bytes &b) {
    bytes v = b;
    for (uint8_t &x : v)
        x = uint8_t(~x);
    return v;
}

// The first row whose pixels differ (bits after the width ignored), or -1.
int64_t firstdiff(const bytes &a, const bytes &b, int32_t stride, int32_t width, int32_t rows) {
    if (a.size() < size_t(stride) * size_t(rows) || b.size() < size_t(stride) * size_t(rows))
        return -2;
    const uint8_t last = uint8_t(0xFF00 >> (width % 8 ? width % 8 : 8));
    for (int32_t y = 0; y < rows; y++)
        for (int32_t i = 0; i < stride; i++) {
            const size_t at = size_t(y) * size_t(stride) + size_t(i);
            if ((a[at] ^ b[at]) & (i + 1 == stride ? last : 0xFF)) return y;
        }
    return -1;
}

bytes ourencode(const tarvex_fax_params &p, const bytes &src, int32_t stride, int32_t rows) {
    const int64_t bound = tarvex_fax_encode_bound(&p, rows), ws = tarvex_fax_worksize(&p);
    EXPECT_GT(bound, 0);
    EXPECT_GE(ws, 0);
    if (bound <= 0 || ws < 0) return {};
    bytes out(static_cast<size_t>(bound)), work(size_t(ws > 0 ? ws : 1));
    const int64_t n =
        tarvex_fax_encode(&p, src.data(), stride, rows, out.data(), bound, work.data(), ws);
    EXPECT_GE(n, 0) << tarvex_strerror(int32_t(n));
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

// The real pages and random ones from 1 to 65,535 pixels wide.
std::vector<page> pages() {
    std::vector<page> v = {letter(), halftone()};
    for (int32_t w : {1, 13, 4100, 65535}) {
        std::mt19937 rng(uint32_t(w) * 7u);
        v.push_back(randompage(rng, w, w > 9000 ? 6 : 20, {w, 30, 2, 0}));
    }
    return v;
}

struct pdfparams {
    const char *name;
    int32_t k;
    uint32_t flags; // TARVEX_FAX_EOL, _BYTEALIGN, _FILLBITS, _EOB
};

const pdfparams pdfsets[] = {
    {"g4", -1, 0},
    {"g4_eofb", -1, TARVEX_FAX_EOB},
    {"g4_align", -1, TARVEX_FAX_BYTEALIGN},
    {"g4_align_eofb", -1, TARVEX_FAX_BYTEALIGN | TARVEX_FAX_EOB},
    {"mh", 0, 0},
    {"mh_rtc", 0, TARVEX_FAX_EOB},
    {"mh_eol", 0, TARVEX_FAX_EOL},
    {"mh_align", 0, TARVEX_FAX_BYTEALIGN},
    {"mh_eol_align", 0, TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN},
    {"mh_eol_align_rtc", 0, TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN | TARVEX_FAX_EOB},
    {"mh_eol_fill", 0, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS},
    {"mixed_k2", 2, TARVEX_FAX_EOL},
    {"mixed_k2_no_eol", 2, 0}, // EOLs written all the same, EndOfLine false
    {"mixed_k4_rtc", 4, TARVEX_FAX_EOL | TARVEX_FAX_EOB},
    {"mixed_k4_align", 4, TARVEX_FAX_EOL | TARVEX_FAX_BYTEALIGN},
    {"mixed_k4_fill", 4, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS},
    {"mixed_k4_fill_rtc", 4, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS | TARVEX_FAX_EOB},
    {"mh_eol_fill_rtc", 0, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS | TARVEX_FAX_EOB},
    {"mixed_k1000", 1000, TARVEX_FAX_EOL | TARVEX_FAX_EOB},
};

class Mupdf : public testing::TestWithParam<pdfparams> {};

TEST_P(Mupdf, ReadsOurOutput) {
    mupdf m;
    ASSERT_NE(m.ctx, nullptr);
    const pdfparams &pp = GetParam();
    for (const page &pg : pages()) {
        for (const bool blackis1 : {true, false}) {
            SCOPED_TRACE("width " + std::to_string(pg.width) + (blackis1 ? " BlackIs1" : ""));
            tarvex_fax_params p;
            tarvex_fax_params_init(&p, pp.k, pg.width);
            p.rows = pg.height;
            p.flags = pp.flags | (blackis1 ? 0 : TARVEX_FAX_BLACKIS0);
            // BlackIs1 false: 0 bits are black, in our input and in the
            // filter's output.
            const bytes src = blackis1 ? pg.bits : inverted(pg.bits);
            const bytes code = ourencode(p, src, pg.stride, pg.height);
            ASSERT_FALSE(code.empty());
            // With the rows given; and, where the code ends with EOFB or
            // RTC, without them (PDF Rows 0), where that code alone must
            // end the image.
            for (const int rows : {pg.height, 0}) {
                if (rows == 0 && !(pp.flags & TARVEX_FAX_EOB)) continue;
                SCOPED_TRACE("Rows " + std::to_string(rows));
                std::string error;
                const bytes out = mupdfdecode(m.ctx, code, pp.k, pp.flags & TARVEX_FAX_EOL,
                                              pp.flags & TARVEX_FAX_BYTEALIGN, pg.width, rows,
                                              pp.flags & TARVEX_FAX_EOB, blackis1, &error);
                EXPECT_EQ(error, "");
                EXPECT_EQ(out.size(), src.size());
                EXPECT_EQ(firstdiff(out, src, pg.stride, pg.width, pg.height), -1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PdfParameters, Mupdf, testing::ValuesIn(pdfsets),
                         [](const testing::TestParamInfo<pdfparams> &i) { return i.param.name; });

// MuPDF's encoders write G3 (K = 0, no EOLs, RTC) and G4 (EOFB) with PDF's
// default parameters, 0 = black.
TEST(MupdfEncoders, OurDecoderReadsThem) {
    mupdf m;
    ASSERT_NE(m.ctx, nullptr);
    for (const page &pg : pages()) {
        for (const bool g4 : {false, true}) {
            SCOPED_TRACE("width " + std::to_string(pg.width) + (g4 ? " G4" : " G3"));
            const bytes src = inverted(pg.bits);
            const bytes code = mupdfencode(m.ctx, src, pg.width, pg.height, g4);
            ASSERT_FALSE(code.empty());
            for (const int32_t rows : {pg.height, 0}) {
                for (const uint32_t flags : {uint32_t(TARVEX_FAX_BLACKIS0), 0u}) {
                    SCOPED_TRACE("rows " + std::to_string(rows) + " flags " +
                                 std::to_string(flags));
                    tarvex_fax_params p;
                    tarvex_fax_params_init(&p, g4 ? -1 : 0, pg.width);
                    p.rows = rows;
                    p.flags = flags;
                    const int64_t ws = tarvex_fax_worksize(&p);
                    ASSERT_GE(ws, 0);
                    // Room for a row more than the page when the rows are
                    // not given, so that decoding ends at the EOFB or RTC.
                    const int32_t maxrows = rows ? pg.height : pg.height + 1;
                    bytes work(size_t(ws > 0 ? ws : 1)),
                        dst(size_t(pg.stride) * size_t(maxrows), 0x5A);
                    tarvex_fax_result res;
                    res.size = sizeof res;
                    const int32_t r =
                        tarvex_fax_decode(&p, code.data(), 0, int64_t(code.size()) * 8, dst.data(),
                                          pg.stride, maxrows, nullptr, work.data(), ws, &res);
                    ASSERT_EQ(r, 0) << tarvex_strerror(r);
                    EXPECT_EQ(res.rows, pg.height);
                    EXPECT_EQ(res.damaged_rows, 0);
                    if (rows == 0) {
                        // Both encoders end the data with EOFB or RTC.
                        EXPECT_EQ(res.end, TARVEX_END_EOB);
                        EXPECT_GT(res.bits, int64_t(code.size()) * 8 - 8);
                        EXPECT_EQ(bytes(dst.begin() + long(pg.bits.size()), dst.end()),
                                  bytes(size_t(pg.stride), 0x5A))
                            << "the row after the page is left alone";
                    }
                    EXPECT_EQ(firstdiff(dst, flags ? src : pg.bits, pg.stride, pg.width, pg.height),
                              -1);
                }
            }
        }
    }
}

} // namespace
