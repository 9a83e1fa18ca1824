// Escape-byte runs: senc over sequences of lines with the pending run
// carried between calls, sencflush and sencreset, the capacity boundaries
// and the state left by a failure; then whole images coded as one stream,
// decoded by a reference decoder, give back the image's bytes.
#include "bytes/bytetest.h"
#include "bytes/escapebyte.h"
#include "support/pages.h"
#include "tarvex.h"

#include <gtest/gtest.h>

#include <memory>

using namespace bytetest;
using tarvex::sencpending;

namespace {

// Mirrors the two fields of the library's carried run, so that tables can state it as a literal.
// The value means something only while the count is above 0.
struct pending {
    int32_t count;
    uint8_t value;
};

// Overwrites the state that senc and sencflush share between calls, so a case can start in the
// middle of a stream.
void setpending(pending p) {
    sencpending = {p.count, p.value};
}

void expectpending(pending p) {
    // The casts below make a mismatch print as numbers, not as characters.
    EXPECT_EQ(sencpending.count, p.count) << "pending count";
    if (p.count > 0) {
        EXPECT_EQ(int(sencpending.value), int(p.value)) << "pending value";
    }
}

// One senc call of a sequence and the pending run it leaves.
struct step {
    enccase call;
    pending after;
};

// The start state is set once, before the first step. After that each call works on what the
// previous one left, so the order of the steps is part of the case.
void runsteps(const char *what, pending start, std::initializer_list<step> steps) {
    SCOPED_TRACE(what);
    setpending(start);
    int k = 0;
    for (const step &s : steps) {
        SCOPED_TRACE("call " + std::to_string(++k));
        checkenc(senc, s.call);
        expectpending(s.after);
    }
}

// Runs sencflush on run p in a buffer of exactly the needed size and returns the bytes it wrote,
// with its return value in result. It also checks that the flush leaves the pending run as it was,
// which is why a new stream needs sencreset as well.
bytes flush(pending p, int32_t capacity, int32_t dstoff, int32_t &result) {
    setpending(p);
    // Output starts at the next whole byte: offset 9 gives (9 + 7) >> 3 = 2. The sum is taken in
    // 64 bits so that it can't overflow.
    const size_t first = size_t((int64_t(dstoff) + 7) >> 3);
    // A started byte of capacity counts as a whole one here: 17 bits give 3 bytes, and a capacity
    // of 0 or less gives none.
    const size_t room = capacity > 0 ? (size_t(capacity) + 7) / 8 : 0;
    auto dst = std::make_unique<uint8_t[]>(first + room);
    std::fill(dst.get(), dst.get() + first + room, untouched);
    result = sencflush(dst.get(), capacity, dstoff);
    expectpending(p);
    EXPECT_EQ(bytes(dst.get(), dst.get() + first), bytes(first, untouched)) << "before output";
    bytes out(dst.get() + first, dst.get() + first + room);
    // Bytes still holding the fill value at the end count as not written. An output that really
    // ended in EE would be cut short, so the cases must not use that value last.
    while (!out.empty() && out.back() == untouched)
        out.pop_back();
    return out;
}

} // namespace

TEST(EscapeByteEncode, PendingRunAcrossLines) {
    // The last run of a line is held back because the next line may extend it. Here 22 stays
    // pending, grows to 3 with the second line, which writes nothing, and comes out as 80 02 22
    // once 33 ends it. The third byte of a run code is the value and the second is the length
    // minus 1.
    runsteps("from the load state", {0, 0},
             {{{"", hx("11 22"), hx("11"), 8}, {1, 0x22}},
              {{"", hx("22 22"), {}, 0}, {3, 0x22}},
              {{"", hx("33 44 55 55"), hx("80 02 22 33 44"), 40}, {2, 0x55}}});
    runsteps("run of escapes", {0, 0}, {{{"", hx("80 80 80 01"), hx("80 02 80"), 24}, {1, 0x01}}});
    // A lone 80 can't stand as itself, since it would start a code, so it becomes 80 00 with no
    // value byte.
    runsteps("single escape", {0, 0}, {{{"", hx("80 01"), hx("80 00"), 16}, {1, 0x01}}});
    runsteps("escape, then pair pending", {0, 0},
             {{{"", hx("01 80 02 02"), hx("01 80 00"), 24}, {2, 0x02}}});
    // Two equal plain bytes are cheaper as they are, but two escapes need the run form, 80 01 80.
    runsteps("pair of escapes", {0, 0},
             {{{"", hx("01 80 80 02"), hx("01 80 01 80"), 32}, {1, 0x02}}});
    runsteps("run of three", {0, 0},
             {{{"", hx("01 05 05 05 02 03"), hx("01 80 02 05 02"), 40}, {1, 0x03}}});
    runsteps("run across lines", {0, 0},
             {{{"", hx("10 AA AA AA"), hx("10"), 8}, {3, 0xAA}},
              {{"", hx("AA AA BB CC"), hx("80 04 AA BB"), 32}, {1, 0xCC}}});
    // The count adds up over calls: 4 + 4 = 8 gives 80 07 AA when BB arrives.
    runsteps("lines of one run", {0, 0},
             {{{"", hx("AA AA AA AA"), {}, 0}, {4, 0xAA}},
              {{"", hx("AA AA AA AA"), {}, 0}, {8, 0xAA}},
              {{"", hx("BB AA"), hx("80 07 AA BB"), 32}, {1, 0xAA}}});
    runsteps("pending run of another value", {5, 0x44},
             {{{"", hx("01 02"), hx("80 04 44 01"), 32}, {1, 0x02}}});
}

TEST(EscapeByteEncode, LongRuns) {
    // One code holds at most 256 copies, written as FF. Longer runs give off blocks of 256 and the
    // rest is coded after them: 299 leaves 43, hence 2A.
    runsteps("256", {0, 0},
             {{{"", cat({hx("01"), rep(256, 0xAA), hx("02 03 04")}), hx("01 80 FF AA 02 03"), 48},
               {1, 0x04}}});
    runsteps("257", {0, 0},
             {{{"", cat({hx("01"), rep(257, 0xAA), hx("02 03")}), hx("01 80 FF AA AA 02"), 48},
               {1, 0x03}}});
    // A rest of 2 after a full block takes the run form 80 01 AA, although a plain pair on its own
    // would be written as AA AA.
    runsteps("258", {0, 0},
             {{{"", cat({hx("01"), rep(258, 0xAA), hx("02 03 04")}),
                hx("01 80 FF AA 80 01 AA 02 03"), 72},
               {1, 0x04}}});
    runsteps(
        "299", {0, 0},
        {{{"", cat({hx("01"), rep(299, 0xAA), hx("02 03")}), hx("01 80 FF AA 80 2A AA 02"), 64},
          {1, 0x03}}});
    runsteps(
        "511", {0, 0},
        {{{"", cat({hx("01"), rep(511, 0xAA), hx("02 03")}), hx("01 80 FF AA 80 FE AA 02"), 64},
          {1, 0x03}}});
    runsteps("257 escapes", {0, 0},
             {{{"", cat({hx("01"), rep(257, 0x80), hx("02 03")}), hx("01 80 FF 80 80 00 02"), 56},
               {1, 0x03}}});
    // A full block is written as soon as it is complete, without waiting for the run to end. So
    // 512 equal bytes leave a count of 0, and the 09 09 of the next line starts as a new pair.
    runsteps("whole blocks leave nothing pending", {0, 0},
             {{{"", rep(512, 0x09), hx("80 FF 09 80 FF 09"), 48}, {0, 0}},
              {{"", hx("09 09 01 02"), hx("09 09 01"), 24}, {1, 0x02}}});
    // 200 pending and 100 new make 300: one block of 256 goes out and 44 stay pending.
    runsteps("pending run carried into a long line", {200, 0x22},
             {{{"", rep(100, 0x22), hx("80 FF 22"), 24}, {44, 0x22}}});
}

TEST(EscapeByteEncode, LengthsOffsetsCapacity) {
    const bytes line = hx("01 02 05 05 05 05 06 07");
    // Widths round up to two-byte units: 1 takes two bytes, 17 takes four and 33 takes six. Each
    // line's last byte appears at the head of the next output.
    runsteps("widths take whole 16-bit units", {0, 0},
             {{{"width 1", hx("01 02"), hx("01"), 8, unset, 0, 0, 1}, {1, 0x02}},
              {{"width 16", hx("03 04"), hx("02 03"), 16, unset, 0, 0, 16}, {1, 0x04}},
              {{"width 17", hx("05 06 07 08"), hx("04 05 06 07"), 32, unset, 0, 0, 17}, {1, 0x08}},
              {{"width 33", hx("09 0A 0B 0C 0D 0E"), hx("08 09 0A 0B 0C 0D"), 48, unset, 0, 0, 33},
               {1, 0x0E}}});
    runsteps("source offset 13", {0, 0},
             {{{"", hx("11 22"), hx("11"), 8, unset, 0, 13, 16}, {1, 0x22}}});
    // Offset 20 skips two whole bytes, so the result is 16 + 16 = 32; the output itself starts at
    // byte 3.
    runsteps("destination offset 20", {0, 0},
             {{{"", hx("01 02 03 03"), hx("01 02"), 32, unset, 20}, {2, 0x03}}});
    runsteps("ample", {0, 0}, {{{"", line, hx("01 02 80 03 05 06"), 48}, {1, 0x07}}});
    // 41 bits are enough for six bytes because the started sixth byte counts as room; 40 bits hold
    // five and fail.
    runsteps("exact", {0, 0}, {{{"", line, hx("01 02 80 03 05 06"), 48, 41}, {1, 0x07}}});
    // A failed call leaves the count of the run it started last and the
    // value of the last successful call (here the load state's 0).
    runsteps("40 bits", {0, 0}, {{{"", line, hx("01 02 80 03 05"), -1, 40}, {1, 0x00}}});
    // The code 80 03 05 would end at bit 40, so none of it is written and the output stops after
    // 02.
    runsteps("32 bits", {0, 0}, {{{"", line, hx("01 02"), -1, 32}, {1, 0x00}}});
    runsteps("0 bits", {0, 0}, {{{"", line, {}, -1, 0}, {1, 0x00}}});
    runsteps("pair code is whole", {0, 0}, {{{"", hx("44 44 01 02"), {}, -1, 8}, {1, 0x00}}});
    // With no input the pending run is neither written nor changed, and the result is just the
    // skipped bytes. A width of -3 behaves like 0.
    runsteps("width 0 keeps the pending run", {5, 0x44},
             {{{"", {}, {}, 0, unset, 0, 0, 0}, {5, 0x44}},
              {{"", {}, {}, 16, unset, 16, 0, -3}, {5, 0x44}}});
    runsteps("width 0 with nothing pending", {0, 0}, {{{"", {}, {}, 0, unset, 0, 0, 0}, {0, 0}}});
}

TEST(EscapeByteEncode, FailureState) {
    // The value is the one stored by the last successful call; the count is
    // that of the run started last.
    setpending({3, 0x22});
    // Starting 33 sets the count to 1 before the old run's three bytes are found not to fit in 16
    // bits. The state then pairs the new count with the old value and describes no run of the
    // input, so a stream can't go on from it.
    checkenc(senc, {"", hx("33 44 55 55"), {}, -1, 16});
    expectpending({1, 0x22});
    setpending({200, 0x22});
    // The line only extends the carried run, so no new run starts and the count stays at the 200
    // it had on entry, although 256 was reached when the write failed.
    checkenc(senc, {"", rep(100, 0x22), {}, -1, 0});
    expectpending({200, 0x22});
    setpending({0, 0x77});
    checkenc(senc, {"", rep(600, 0x22), {}, -1, 0});
    expectpending({1, 0x77});
}

TEST(EscapeByteFlush, CodesOffsetsCapacity) {
    // Unlike senc, sencflush leaves the skipped bytes out of its result: 24 at offset 0 and still
    // 24 at offset 16. A code that doesn't fit leaves the destination untouched.
    struct Case {
        pending p;
        int32_t capacity, dstoff, result;
        bytes out;
    } cases[] = {
        {{0, 0x44}, 800, 0, 0, {}},
        {{1, 0x44}, 800, 0, 8, hx("44")},
        {{1, 0x80}, 800, 0, 16, hx("80 00")},
        {{2, 0x44}, 800, 0, 16, hx("44 44")},
        {{2, 0x80}, 800, 0, 24, hx("80 01 80")},
        {{3, 0x44}, 800, 0, 24, hx("80 02 44")},
        {{255, 0x44}, 800, 0, 24, hx("80 FE 44")},
        {{3, 0x44}, 800, 1, 24, hx("80 02 44")},
        {{3, 0x44}, 800, 8, 24, hx("80 02 44")},
        {{3, 0x44}, 800, 9, 24, hx("80 02 44")},
        {{3, 0x44}, 800, 16, 24, hx("80 02 44")},
        {{2, 0x80}, 16, 0, -1, {}},
        {{2, 0x80}, 17, 0, 24, hx("80 01 80")},
        {{2, 0x44}, 9, 0, 16, hx("44 44")},
        {{2, 0x44}, 8, 0, -1, {}},
        {{1, 0x44}, 0, 0, -1, {}},
        {{1, 0x44}, -5, 0, -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("pending " + std::to_string(c.p.count) + ", capacity " +
                     std::to_string(c.capacity) + ", offset " + std::to_string(c.dstoff));
        int32_t result = 0;
        EXPECT_EQ(flush(c.p, c.capacity, c.dstoff, result), c.out);
        EXPECT_EQ(result, c.result);
    }
}

TEST(EscapeByteEncode, FlushThenResetStartsANewStream) {
    sencreset();
    checkenc(senc, {"", hx("01 55 55 55"), hx("01"), 8});
    int32_t result = 0;
    // The helper sets the same run that the senc call above has left, so this continues that
    // stream.
    EXPECT_EQ(flush({3, 0x55}, 24, 0, result), hx("80 02 55"));
    EXPECT_EQ(result, 24);
    // Without a reset the flushed run is counted again by the next line.
    checkenc(senc, {"", hx("55 66"), hx("80 03 55"), 24});
    // The call above has moved on to 66, so the flushed run is put back; this time the reset drops
    // it and the same line starts with a single 55.
    setpending({3, 0x55});
    EXPECT_EQ(sencreset(), 0);
    checkenc(senc, {"", hx("55 66"), hx("55"), 8});
    expectpending({1, 0x66});
}

namespace {

// Codes an image of rows of `linelen` bytes as one stream, each call given
// exactly the room of a spare buffer, and decodes it with the reference
// decoder.
void streamroundtrip(const bytes &image, size_t linelen, int32_t width) {
    // A rest would be dropped by the loop's division and then show up as a size mismatch.
    ASSERT_EQ(image.size() % linelen, 0u);
    sencreset();
    bytes stream;
    for (size_t y = 0; y < image.size() / linelen; y++) {
        // The copy has exactly the line's size, so a read beyond the line leaves the heap block
        // instead of reaching the next row.
        auto src = std::make_unique<uint8_t[]>(linelen);
        std::copy_n(image.begin() + ptrdiff_t(y * linelen), linelen, src.get());
        // Worst case is a line of lone escapes, two bytes each, plus the code of the run carried
        // in, such as 80 02 22. The 6 covers the latter.
        const size_t room = 2 * linelen + 6;
        auto dst = std::make_unique<uint8_t[]>(room);
        const int32_t r = senc(src.get(), 0, width, dst.get(), 0, int32_t(8 * room));
        ASSERT_GE(r, 0) << "line " << y;
        stream.insert(stream.end(), dst.get(), dst.get() + r / 8);
    }
    // Full blocks of 256 are written at once, so at most 255 copies are pending and their code
    // takes at most three bytes.
    uint8_t tail[3];
    const int32_t r = sencflush(tail, 24, 0);
    ASSERT_GE(r, 0);
    stream.insert(stream.end(), tail, tail + r / 8);
    // The flush keeps its run pending; without this reset it would leak into the next stream.
    sencreset();
    bytes decoded;
    ASSERT_TRUE(refsdecode(stream, decoded));
    // Sizes are compared first, and the contents as a plain truth value, so a mismatch doesn't
    // print whole images.
    ASSERT_EQ(decoded.size(), image.size());
    EXPECT_TRUE(decoded == image);
    // The library's decoder, given every line at once.
    checkdec(sdecstream, {"stream", stream, int32_t(8 * image.size()),
                          int32_t(8 * stream.size()), image});
}

} // namespace

TEST(EscapeByteEncode, WholeImageStreamDecodesToTheImage) {
    for (const auto &pg : {testpages::letter(), testpages::halftone()}) {
        SCOPED_TRACE(pg.width);
        // Lines are 16-bit units: pad each row with zero bytes.
        const size_t linelen = 2 * ((size_t(pg.width) + 15) / 16);
        bytes image(linelen * size_t(pg.height), 0);
        for (int32_t y = 0; y < pg.height; y++)
            std::copy_n(pg.row(y), pg.stride, image.begin() + ptrdiff_t(y * linelen));
        streamroundtrip(image, linelen, pg.width);
    }
    std::mt19937 rng(9);
    for (int t = 0; t < 200; t++) {
        const size_t linelen = 2 * (1 + rng() % 20);
        const size_t height = 1 + rng() % 40;
        // The image is drawn as one long line, so runs can cross the row borders and exercise the
        // carried count.
        const bytes image = randomrunline(rng, linelen * height, t % 2 == 0);
        // Taking off up to 15 bits still rounds up to the same units: a two-byte line with width 1
        // is coded whole.
        streamroundtrip(image, linelen, int32_t(8 * linelen - rng() % 16));
    }
}

TEST(EscapeByteDecode, Codes) {
    // The result is the input used, so 80 FF 00 gives 24 for 256 bytes of output. Width 9 fills
    // two bytes, as in the encoder. A run longer than the space left is refused, not clipped, and
    // a code cut off by the end of the input writes nothing, while earlier bytes remain.
    const deccase cases[] = {
        {"plain", hx("41 42"), 16, 16, hx("41 42")},
        {"escaped 80", hx("80 00 41"), 16, 24, hx("80 41")},
        {"run", hx("80 03 AA"), 32, 24, rep(4, 0xAA)},
        {"run of 80", hx("80 01 80"), 16, 24, hx("80 80")},
        {"256 copies", hx("80 FF 00"), 2048, 24, rep(256, 0x00)},
        {"whole 16-bit units", hx("41 42"), 9, 16, hx("41 42")},
        {"stops after the output", hx("41 42 43"), 16, 16, hx("41 42")},
        {"run past the output", hx("80 03 AA"), 16, -1, {}},
        {"escape at the end", hx("41 80"), 32, -1, hx("41")},
        {"run value missing", hx("80 02"), 32, -1, {}},
        {"partial byte not available", hx("41 42"), 16, -1, hx("41"), 15},
        {"no input", {}, 16, -1, {}},
        {"width 0", {}, 0, 0, {}},
        {"width -17", hx("41 42"), -17, -1, {}},
    };
    for (const auto &c : cases)
        checkdec(sdecstream, c);
}
