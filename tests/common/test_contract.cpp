// The argument contract of the line calls: a negative bit offset, or a line
// whose bits from its offset would end past bit INT32_MAX, is refused with
// TARVEX_LINE_BAD before any memory is touched (the buffers are exactly
// sized heap blocks, so a sanitizer sees a read before or after them), and
// the results other than bit counts have their names.
#include "tarvex.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

static_assert(TARVEX_LINE_BAD == -1);
static_assert(TARVEX_LINE_SHORT == -32767);

namespace {

void *plainalloc(int32_t n) {
    return std::malloc(size_t(n));
}
void plainfree(void *p) {
    std::free(p);
}

constexpr int32_t width = 16;
const std::vector<uint8_t> pixels = {0x0F, 0xF0}; // runs 4, 8, 4

class Contract : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(rencinit(plainalloc, plainfree, width), 0);
        ASSERT_EQ(rdecinit(plainalloc, plainfree, width), 0);
        ref = tarvex_ref_init(refmem.data(), int32_t(refmem.size()), width);
        ASSERT_NE(ref, nullptr);
    }
    void TearDown() override {
        rencexit(plainfree);
        rdecexit(plainfree);
    }
    std::vector<uint8_t> refmem = std::vector<uint8_t>(size_t(tarvex_ref_size(width)));
    tarvex_ref *ref = nullptr;
};

// A call given (source bit offset, width or available bits, destination
// bit offset) over `src` and a destination of 8 bytes.
using linecall = std::function<int32_t(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t)>;

// The code of the 16-pixel line, as `enc` writes it from offset 0.
std::vector<uint8_t> coded(const linecall &enc, int32_t *bits) {
    std::vector<uint8_t> out(8, 0);
    *bits = enc(pixels.data(), 0, width, out.data(), 0);
    return out;
}

struct argcase {
    const char *what;
    int32_t srcoff, n, dstoff;
};

void expectrefused(const char *name, const linecall &call, const std::vector<uint8_t> &input,
                   const argcase *cases, size_t ncases) {
    for (size_t i = 0; i < ncases; i++) {
        const argcase &c = cases[i];
        SCOPED_TRACE(testing::Message() << name << ": " << c.what);
        // Exactly sized blocks: any byte before or after is out of bounds.
        std::unique_ptr<uint8_t[]> src(new uint8_t[input.size()]);
        std::copy(input.begin(), input.end(), src.get());
        std::unique_ptr<uint8_t[]> dst(new uint8_t[8]);
        std::fill(dst.get(), dst.get() + 8, 0xA5);
        EXPECT_EQ(call(src.get(), c.srcoff, c.n, dst.get(), c.dstoff), TARVEX_LINE_BAD);
        EXPECT_TRUE(std::all_of(dst.get(), dst.get() + 8, [](uint8_t b) { return b == 0xA5; }));
    }
}

} // namespace

TEST_F(Contract, OutOfRangeArgumentsRefused) {
    const argcase encoder[] = {
        {"source offset -1", -1, width, 0},
        {"source offset -64", -64, width, 0},
        {"line past INT32_MAX", INT32_MAX - 4, width, 0},
        {"destination offset -1", 0, width, -1},
        {"destination offset -64", 0, width, -64},
    };
    const argcase decoder[] = {
        {"source offset -1", -1, 64, 0},
        {"source offset -64", -64, 64, 0},
        {"input past INT32_MAX", INT32_MAX - 8, 64, 0},
        {"destination offset -1", 0, 64, -1},
        {"destination offset -64", 0, 64, -64},
        {"line past INT32_MAX", 0, 64, INT32_MAX - 8},
        {"available bits -1", 0, -1, 0},
    };
    // Encoders: (src, srcoff, width, dst, dstoff), capacity 64 bits.
    const struct {
        const char *name;
        linecall call;
    } encoders[] = {
        {"henc",
         [](auto s, auto so, auto w, auto d, auto dof) { return henc(s, so, w, d, dof, 64); }},
        {"renc",
         [](auto s, auto so, auto w, auto d, auto dof) { return renc(s, so, w, d, dof, 64, 0); }},
        {"tarvex_2d_enc", [&](auto s, auto so, auto, auto d,
                              auto dof) { return tarvex_2d_enc(ref, s, so, d, dof, 64); }},
        {"penc",
         [](auto s, auto so, auto w, auto d, auto dof) { return penc(s, so, w, d, dof, 64); }},
        {"benc",
         [](auto s, auto so, auto w, auto d, auto dof) { return benc(s, so, w, d, dof, 64); }},
        {"genc",
         [](auto s, auto so, auto w, auto d, auto dof) { return genc(s, so, w, d, dof, 64); }},
        {"menc",
         [](auto s, auto so, auto w, auto d, auto dof) { return menc(s, so, w, d, dof, 64); }},
        {"senc",
         [](auto s, auto so, auto w, auto d, auto dof) { return senc(s, so, w, d, dof, 64); }},
    };
    for (const auto &e : encoders)
        expectrefused(e.name, e.call, pixels, encoder, std::size(encoder));

    // Decoders get the line's code, so that only the arguments are wrong.
    const int32_t w = width;
    int32_t bits = 0;
    const struct {
        const char *name;
        linecall call;
        std::vector<uint8_t> input;
    } decoders[] = {
        {"hdec",
         [&](auto s, auto so, auto a, auto d, auto dof) { return hdec(s, so, a, d, dof, &w); },
         coded([](auto s, auto so, auto n, auto d, auto dof) { return henc(s, so, n, d, dof, 64); },
               &bits)},
        {"hdeceol",
         [&](auto s, auto so, auto a, auto d, auto dof) { return hdeceol(s, so, a, d, dof, &w); },
         coded([](auto s, auto so, auto n, auto d, auto dof) { return henc(s, so, n, d, dof, 64); },
               &bits)},
        {"rdec",
         [&](auto s, auto so, auto a, auto d, auto dof) { return rdec(s, so, a, d, dof, &w, 0); },
         coded([](auto s, auto so, auto n, auto d,
                  auto dof) { return renc(s, so, n, d, dof, 64, 0); },
               &bits)},
        {"tarvex_2d_dec",
         [&](auto s, auto so, auto a, auto d, auto dof) {
             tarvex_ref_set_pixels(ref, nullptr, 0);
             return tarvex_2d_dec(ref, s, so, a, d, dof);
         },
         coded([](auto s, auto so, auto n, auto d,
                  auto dof) { return renc(s, so, n, d, dof, 64, 0); },
               &bits)},
        {"mirror",
         [&](auto s, auto so, auto a, auto d, auto dof) { return mirror(s, so, a, d, dof, &w); },
         std::vector<uint8_t>(8, 0x3C)},
    };
    for (const auto &d : decoders)
        expectrefused(d.name, d.call, d.input, decoder, std::size(decoder));

    // The line utilities and the escape-byte flush.
    const argcase utility[] = {
        {"offset -1", -1, width, 0},
        {"offset -64", -64, width, 0},
        {"line past INT32_MAX", INT32_MAX - 4, width, 0},
        {"wider than a run", 0, 65536, 0},
    };
    std::vector<uint16_t> runs(70000, 0);
    expectrefused(
        "arunlen",
        [&](auto s, auto so, auto n, auto, auto) { return arunlen(s, so, n, runs.data()); },
        std::vector<uint8_t>(8192, 0), utility, std::size(utility));
    const uint16_t painted[] = {4, 8, 4};
    const argcase paint[] = {
        {"offset -1", 0, 3, -1}, {"offset -64", 0, 3, -64}, {"count past a line", 0, 65537, 0}};
    expectrefused(
        "arl2bf", [&](auto, auto, auto n, auto d, auto dof) { return arl2bf(d, dof, painted, n); },
        pixels, paint, std::size(paint));
    sencreset();
    std::vector<uint8_t> out(8);
    ASSERT_GE(senc(pixels.data(), 0, width, out.data(), 0, 64), 0); // its last run stays pending
    const argcase flush[] = {{"offset -8", 0, 0, -8}};
    expectrefused(
        "sencflush", [](auto, auto, auto, auto d, auto dof) { return sencflush(d, 64, dof); },
        pixels, flush, std::size(flush));
    sencreset();
}

// rdec's two failures by name: input that runs out, and code that is
// invalid; the refused calls above give the same TARVEX_LINE_BAD.
TEST_F(Contract, NamedLineResults) {
    const int32_t w = width;
    const uint8_t pass = 0x10;    // 0001: a pass code with nothing after it
    const uint8_t invalid = 0x00; // seven 0 bits then the end of the input
    std::vector<uint8_t> out(2, 0);
    EXPECT_EQ(rdec(&pass, 0, 3, out.data(), 0, &w, 0), TARVEX_LINE_SHORT);
    EXPECT_EQ(rdec(&pass, 0, 4, out.data(), 0, &w, 0), TARVEX_LINE_BAD); // a pass to the line's end
    EXPECT_EQ(tarvex_2d_dec(ref, &invalid, 0, 7, out.data(), 0), TARVEX_LINE_SHORT);
}
