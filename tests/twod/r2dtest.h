// Helpers for the two-dimensional coder tests: bit strings, lines built from
// runs, counting allocation callbacks, and whole-image coding through the
// exports.
#pragma once

#include "support/pages.h"
#include "tarvex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace r2dtest {

using runs_t = std::vector<uint16_t>;

// Bytes holding the '0'/'1' characters of `s` (others are ignored) from bit
// `off` on; the bits around them are `fill`. Exactly as many bytes as the
// last bit needs, so the sanitizers see any read past them.
std::vector<uint8_t> bits(const std::string &s, int32_t off = 0, uint8_t fill = 0x00);
// Number of '0'/'1' characters in s.
int32_t nbits(const std::string &s);
// The n bits of p from bit off as a '0'/'1' string.
std::string bitstr(const uint8_t *p, int64_t off, int64_t n);

// A line of pixels painted bit by bit from runs (white first) at bit off.
std::vector<uint8_t> line(const runs_t &runs, int32_t off = 0);

// Allocation callbacks that log every request and release and fail the
// request whose number (from 0) is `failat`.
struct alloclog {
    std::vector<int32_t> sizes;
    std::vector<void *> given;
    std::vector<void *> released;
    int failat = -1;
};
extern alloclog alog;
void resetlog(int failat = -1);
void *logalloc(int32_t size);
void logfree(void *block);

// Plain callbacks over malloc and free.
void *plainalloc(int32_t size);
void plainfree(void *block);

// An image coded with renc into one bit stream starting at bit `dstoff`,
// each row read from bit `srcoff` of a copy of it; lens[y] is the result for
// row y, total the bits of all rows. Line flags: 0, then `flag`.
struct stream {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> lens;
    int64_t total = 0;
};
stream encodepage(const testpages::page &pg, int32_t srcoff = 0, int32_t dstoff = 0,
                  int32_t flag = 1);

// Decodes `height` rows of `width` pixels with rdec from bit `srcoff` of
// data (each line given all the bits that are left), into rows painted at
// bit `dstoff`; results[y] is rdec's result. Stops at the first failure.
struct decoded {
    testpages::page pg;
    std::vector<int32_t> results;
    int64_t consumed = 0;
};
decoded decodepage(const uint8_t *data, int64_t nbits, int32_t width, int32_t height,
                   int64_t srcoff = 0, int32_t dstoff = 0, int32_t flag = 1);

} // namespace r2dtest
