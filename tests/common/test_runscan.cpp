// The run scanner against the bit-by-bit reference runs, on lines
// that end at the very end of their buffer, from every bit offset.
#include "support/pages.h"
#include "common/runscan.h"

#include <gtest/gtest.h>

#include <memory>

TEST(RunScan, MatchesReferenceRuns) {
    std::mt19937 rng(21);
    for (int iter = 0; iter < 3000; iter++) {
        const int32_t width = 1 + int32_t(rng() % (iter % 4 ? 700 : 4097));
        const int32_t off = int32_t(rng() % 24);
        // Long solid stretches of either colour cross the block skip.
        const int32_t maxrun = std::vector<int32_t>{0, 2, 40, 300, 5000}[iter % 5];
        const std::vector<uint8_t> line = testpages::randomline(rng, width, maxrun);
        const size_t nbytes = size_t(off + width + 7) / 8;
        std::unique_ptr<uint8_t[]> buf(new uint8_t[nbytes]); // no slack after the line
        for (size_t i = 0; i < nbytes; i++)
            buf[i] = uint8_t(rng() % 2 ? 0xFF : rng());
        for (int32_t i = 0; i < width; i++)
            testpages::setbit(buf.get(), off + i, testpages::getbit(line.data(), i));
        std::vector<uint16_t> runs(size_t(width) + 2, 0xEEEE);
        const int32_t n = tarvex::scanruns(buf.get(), off, width, runs.data());
        const std::vector<uint16_t> want = testpages::refruns(buf.get(), off, width);
        ASSERT_EQ(std::vector<uint16_t>(runs.begin(), runs.begin() + n), want)
            << "iteration " << iter << " width " << width << " offset " << off;
        ASSERT_EQ(runs[size_t(n)], 0xEEEE) << "written past the last run";
    }
}
