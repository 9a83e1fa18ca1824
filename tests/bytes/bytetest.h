// Helpers of the byte codec tests: hex literals, table runners that place
// every buffer in an exactly sized heap block (so the sanitizers report any
// access past it) and check every destination byte, random byte lines, and
// plain byte-at-a-time reference coders to hold the fast coders against.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace bytetest {

using bytes = std::vector<uint8_t>;
using encfn = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, int32_t);
using decfn = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, const int32_t *);

// "41 42 C0" as bytes.
bytes hx(const char *text);
bytes rep(size_t n, uint8_t v);
bytes cat(std::initializer_list<bytes> parts);
// b[from, to)
bytes part(const bytes &b, size_t from, size_t to);
// n bytes in which no two neighbours are equal and none is 00, 80 or FF.
bytes distinct(size_t n, uint8_t seed = 0x10);

// Marks "not given" in the tables: the width of the line's bytes, ample room,
// all the input available.
constexpr int32_t unset = INT32_MIN;
constexpr uint8_t untouched = 0xEE;

struct enccase {
    const char *what;
    bytes line;
    bytes out; // every byte written from the first output byte on, also on -1
    int32_t result;
    int32_t capacity = unset;
    int32_t dstoff = 0;
    int32_t srcoff = 0;
    int32_t width = unset;
};

// Codes c.line and checks the result and the whole destination.
void checkenc(encfn fn, const enccase &c);

struct deccase {
    const char *what;
    bytes in;
    int32_t width;
    int32_t result;
    bytes out; // the destination's first bytes afterwards; the rest untouched
    int32_t avail = unset;
};

// Decodes c.in into a destination of exactly the line's bytes and checks it,
// then decodes again with a null destination, which must give the same result.
void checkdec(decfn fn, const deccase &c);

// Random byte lines: runs of mostly short lengths (1 to 6) with some long
// ones, values from a few that matter to the codecs (00, FF, the escapes and
// count bytes) or, with anyvalue, from all 256.
bytes randomrunline(std::mt19937 &rng, size_t n, bool anyvalue);

// The coders done byte by byte, straight from their definitions.
bytes refpenc(const bytes &line);
bytes refbenc(const bytes &line);
bytes refgenc(const bytes &line);
bytes refmenc(const bytes &line);
// Decodes an escape-byte stream; false on a malformed one.
bool refsdecode(const bytes &stream, bytes &image);

std::string show(const bytes &b);

} // namespace bytetest
