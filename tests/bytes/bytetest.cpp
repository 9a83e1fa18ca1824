// Helpers of the byte codec tests; see bytetest.h.
#include "bytes/bytetest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bytetest {

// Builds byte strings for the tests, runs one codec call per case on freshly allocated blocks, and
// offers slow reference coders to compare against. checkenc and checkdec fill the destination with
// `untouched` beforehand and compare the whole block afterwards, so a stray write shows as well as
// a wrong byte. The reference encoders take a line run by run from eachrun and gather literals in
// a local buffer, where they have one, that is flushed before a coded run and at the end. No state
// outlives a call.
bytes hx(const char *text) {
    bytes b;
    char *end = nullptr;
    for (const char *p = text; *p; p = end) {
        unsigned long v = std::strtoul(p, &end, 16);
        // strtoul leaves end at p when it finds no digits, as on trailing blanks; without this
        // exit the loop would never advance.
        if (end == p) break;
        b.push_back(uint8_t(v));
    }
    return b;
}

bytes rep(size_t n, uint8_t v) {
    return bytes(n, v);
}

bytes cat(std::initializer_list<bytes> parts) {
    bytes b;
    for (const bytes &p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// The range is half open and needs from <= to <= b.size(); nothing here checks it.
bytes part(const bytes &b, size_t from, size_t to) {
    return bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(to));
}

bytes distinct(size_t n, uint8_t seed) {
    bytes b(n);
    unsigned v = seed;
    for (size_t i = 0; i < n; i++) {
        // The step visits all 256 values before repeating, so the loop ends for every seed and 253
        // different bytes come out before one recurs. Seed 0 gives 0B, then A2.
        do
            v = (v * 37 + 11) & 0xFF;
        while (v == 0x00 || v == 0x80 || v == 0xFF || (i > 0 && v == b[i - 1]));
        b[i] = uint8_t(v);
    }
    return b;
}

std::string show(const bytes &b) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); i++) {
        if (i == 48) {
            s += "... (" + std::to_string(b.size()) + " bytes)";
            break;
        }
        std::snprintf(buf, sizeof buf, "%02X ", b[i]);
        s += buf;
    }
    return s;
}

namespace {

std::unique_ptr<uint8_t[]> block(size_t n, uint8_t fill) {
    auto p = std::make_unique<uint8_t[]>(n);
    std::fill(p.get(), p.get() + n, fill);
    return p;
}

} // namespace

void checkenc(encfn fn, const enccase &c) {
    SCOPED_TRACE(c.what);
    // Only whole bytes of the offset move the line: srcoff 11 places it at byte 1, while fn still
    // receives 11.
    const size_t skip = size_t(c.srcoff >> 3);
    auto src = block(skip + c.line.size(), 0x5A);
    std::copy(c.line.begin(), c.line.end(), src.get() + skip);
    const int32_t width = c.width == unset ? int32_t(8 * c.line.size()) : c.width;

    const size_t first = size_t(c.dstoff >> 3);
    // refbenc doubles a line of lone bytes from C0 up; the 16 covers short lines, such as the 3
    // bytes refgenc makes of a single literal.
    const size_t ample = 2 * c.line.size() + 16;
    const int32_t capacity = c.capacity == unset ? int32_t(8 * ample) : c.capacity;
    // Capacity is in bits, rounded up here: 9 bits give 2 bytes, and zero or less gives no room at
    // all.
    const size_t room = capacity > 0 ? (size_t(capacity) + 7) / 8 : 0;
    auto dst = block(first + room, untouched);

    EXPECT_EQ(fn(src.get(), c.srcoff, width, dst.get(), c.dstoff, capacity), c.result);
    bytes want(first + room, untouched);
    ASSERT_LE(c.out.size(), room) << "bad case";
    std::copy(c.out.begin(), c.out.end(), want.begin() + ptrdiff_t(first));
    const bytes got(dst.get(), dst.get() + first + room);
    EXPECT_EQ(show(got), show(want));
    // show stops after 48 bytes, so only this comparison catches a difference further in.
    EXPECT_EQ(got, want);
}

void checkdec(decfn fn, const deccase &c) {
    SCOPED_TRACE(c.what);
    auto in = block(c.in.size(), 0);
    std::copy(c.in.begin(), c.in.end(), in.get());
    const int32_t avail = c.avail == unset ? int32_t(8 * c.in.size()) : c.avail;
    const int32_t width = c.width;
    const size_t linelen = width > 0 ? (size_t(width) + 7) / 8 : 0;
    auto dst = block(linelen, untouched);
    // An empty input is passed as a null pointer: reading it would crash.
    const uint8_t *src = c.in.empty() ? nullptr : in.get();

    EXPECT_EQ(fn(src, 0, avail, dst.get(), 0, &width), c.result);
    EXPECT_EQ(width, c.width);
    bytes want(linelen, untouched);
    ASSERT_LE(c.out.size(), linelen) << "bad case";
    std::copy(c.out.begin(), c.out.end(), want.begin());
    EXPECT_EQ(bytes(dst.get(), dst.get() + linelen), want);

    EXPECT_EQ(fn(src, 0, avail, nullptr, 0, &width), c.result) << "null destination";
}

// Twelve picks in sixteen give 1 to 6 bytes, three up to 140 and one up to 600, which crosses the
// encoders' splitting limits of 127, 128 and 255. Neighbouring pieces may draw the same value and
// merge into a longer run.
bytes randomrunline(std::mt19937 &rng, size_t n, bool anyvalue) {
    static const uint8_t values[] = {0x00, 0xFF, 0x80, 0xC0, 0xC5, 0x41, 0x42, 0x7F};
    bytes b;
    while (b.size() < n) {
        const unsigned pick = rng() % 16;
        size_t len = pick < 12 ? 1 + rng() % 6 : pick < 15 ? 1 + rng() % 140 : 1 + rng() % 600;
        const uint8_t v = anyvalue ? uint8_t(rng()) : values[rng() % 8];
        b.insert(b.end(), std::min(len, n - b.size()), v);
    }
    return b;
}

// ---- Reference coders ----------------------------------------------------
//
// Each takes the line's maximal runs in order and codes them exactly as the
// format's definition reads, appending literal bytes one at a time.

namespace {

template <class F> void eachrun(const bytes &line, F f) {
    for (size_t i = 0; i < line.size();) {
        size_t j = i;
        while (j < line.size() && line[j] == line[i])
            j++;
        f(line[i], j - i);
        i = j;
    }
}

} // namespace

bytes refpenc(const bytes &line) {
    bytes out, lit;
    // While this is true, lit is empty, so a pair can go straight to out without a flush. It
    // starts true, so a pair opening the line is coded as a run.
    bool afterrun = true;
    auto flush = [&] {
        if (lit.empty()) return;
        out.push_back(uint8_t(lit.size() - 1));
        out.insert(out.end(), lit.begin(), lit.end());
        lit.clear();
    };
    auto append = [&](uint8_t v) {
        lit.push_back(v);
        if (lit.size() == 128) flush();
    };
    eachrun(line, [&](uint8_t v, size_t r) {
        if (r >= 3) {
            flush();
            afterrun = true;
            // A run of 130 gives 81 v and then FF v; one of 129 leaves a single byte, written as a
            // literal of length one.
            for (; r >= 128; r -= 128)
                out.insert(out.end(), {0x81, v});
            if (r >= 2)
                out.insert(out.end(), {uint8_t(257 - r), v});
            else if (r == 1)
                out.insert(out.end(), {0x00, v});
        } else if (r == 2) {
            if (afterrun) {
                out.insert(out.end(), {0xFF, v});
            } else {
                append(v);
                append(v);
            }
        } else {
            append(v);
            afterrun = false;
        }
    });
    flush();
    return out;
}

bytes refbenc(const bytes &line) {
    bytes out;
    eachrun(line, [&](uint8_t v, size_t r) {
        if (r == 1 && v < 0xC0) {
            out.push_back(v);
            return;
        }
        // Stopping at 63 leaves 1 to 63 for the last count: 64 becomes FF v, C1 v.
        for (; r > 63; r -= 63)
            out.insert(out.end(), {0xFF, v});
        out.insert(out.end(), {uint8_t(0xC0 + r), v});
    });
    return out;
}

bytes refgenc(const bytes &line) {
    bytes out, lit;
    auto flush = [&] {
        if (lit.empty()) return;
        out.insert(out.end(), {0x80, uint8_t(lit.size())});
        out.insert(out.end(), lit.begin(), lit.end());
        lit.clear();
    };
    auto append = [&](uint8_t v) {
        lit.push_back(v);
        if (lit.size() == 127) flush();
    };
    eachrun(line, [&](uint8_t v, size_t r) {
        if ((v != 0x00 && v != 0xFF) || r == 1) {
            while (r-- > 0)
                append(v);
            return;
        }
        flush();
        const uint8_t colour = v & 0x80;
        // The remainder is 0 to 126. Zero must write nothing, since for FF it would give 80, the
        // byte that opens a literal block.
        for (; r > 126; r -= 127)
            out.push_back(colour | 127);
        if (r > 0) out.push_back(uint8_t(colour | r));
    });
    flush();
    return out;
}

bytes refmenc(const bytes &line) {
    bytes out, lit;
    auto flush = [&] {
        if (lit.empty()) return;
        out.push_back(uint8_t(lit.size()));
        out.insert(out.end(), lit.begin(), lit.end());
        lit.clear();
    };
    eachrun(line, [&](uint8_t v, size_t r) {
        if (r < 5) {
            while (r-- > 0) {
                lit.push_back(v);
                // A literal count has to fit one byte and stay nonzero, because 00 opens a run.
                if (lit.size() == 255) flush();
            }
            return;
        }
        flush();
        // A remainder below 5 is still coded as a run: 256 gives 00 FF v, 00 01 v.
        for (; r >= 255; r -= 255)
            out.insert(out.end(), {0x00, 0xFF, v});
        if (r > 0) out.insert(out.end(), {0x00, uint8_t(r), v});
    });
    flush();
    return out;
}

// Appends to image, and on a truncated escape returns false with the bytes decoded so far left in
// it. 80 00 stands for one 80, and 80 03 41 for four 41s.
bool refsdecode(const bytes &stream, bytes &image) {
    for (size_t i = 0; i < stream.size();) {
        const uint8_t b = stream[i++];
        if (b != 0x80) {
            image.push_back(b);
            continue;
        }
        if (i == stream.size()) return false;
        const uint8_t n = stream[i++];
        if (n == 0) {
            image.push_back(0x80);
            continue;
        }
        if (i == stream.size()) return false;
        image.insert(image.end(), size_t(n) + 1, stream[i++]);
    }
    return true;
}

} // namespace bytetest
