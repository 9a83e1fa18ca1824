// Reference decoders of one-dimensional lines for the fuzz targets: bit by
// bit over the code words as strings, slow and plain, with the line rules of
// hdec and hdeceol (fill ahead of an EOL where a line's code has not begun,
// and for hdeceol also after it is complete). A line whose stored runs do
// not fill the width is refused, whatever the code words said.
#pragma once

#include "rundec.h"
#include "t4words.h"

#include <cstdint>
#include <vector>

namespace fuzzing {

struct refline {
    int32_t result = -1;
    std::vector<uint32_t> runs; // white first
};

// The code word of `colour` at bit `pos`, with bits past `end` read as 0:
// its run (or 4093 for twelve 0 bits, 4094 for EOL, 4095 for none) and
// length, as the 13-bit lookup of the decoders gives them.
inline void refword(const uint8_t *src, int64_t pos, int64_t end, int colour, int *value,
                    int *len) {
    auto bit = [&](int64_t k) { return k < end ? bitat(src, k) : 0; };
    auto match = [&](const t4word &w) {
        int i = 0;
        while (w.bits[i] && bit(pos + i) == w.bits[i] - '0')
            i++;
        if (w.bits[i]) return false;
        *value = w.run;
        *len = i;
        return true;
    };
    for (const t4word &w : colour ? blackwords : whitewords)
        if (match(w)) return;
    for (const t4word &w : extendedwords)
        if (match(w)) return;
    int zeros = 0;
    while (zeros < 12 && bit(pos + zeros) == 0)
        zeros++;
    *len = 12;
    *value = zeros == 12 ? 4093 : (zeros == 11 && bit(pos + 11)) ? 4094 : 4095;
}

constexpr size_t maxruns = 4098;

inline refline refdecode(bool eol, const uint8_t *src, int32_t srcoff, int32_t avail,
                         int32_t width) {
    refline out;
    const int64_t end = int64_t(srcoff) + (avail > 0 ? avail : 0);
    int64_t pos = srcoff, remw = width, remin = avail;
    if (eol && width < 0) return out;
    // The 0 bits from `pos` on within the input, and whether a 1 follows.
    auto zerosahead = [&](int64_t *z) {
        int64_t k = 0;
        while (pos + k < end && bitat(src, pos + k) == 0)
            k++;
        *z = k;
        return pos + k < end;
    };
    // Ahead of the line's first code word, eleven or more 0 bits and a 1
    // are an EOL, fill included; hdec steps over it.
    int64_t z;
    if (!eol && remw > 0)
        while (zerosahead(&z) && z >= 11) {
            pos += z + 1;
            remin -= z + 1;
        }
    int colour = 0;
    bool stop = !eol && remw <= 0;
    while (!stop && remin > 0) {
        // For hdeceol the same EOL there, or once the line is complete,
        // ends the line.
        if (eol && (out.runs.empty() || remw == 0) && zerosahead(&z) && z >= 11) {
            remin = 0;
            break;
        }
        uint32_t run = 0;
        bool discard = false;
        for (;;) {
            int v, len;
            refword(src, pos, end, colour, &v, &len);
            remin -= len;
            if (remin < 0) return out;
            pos += len;
            if (v < 4093) {
                run += uint32_t(v);
                remw -= v;
                if (v <= 63) break;
            } else if (v == 4095) {
                return out;
            } else if (v == 4094 && eol) {
                remin = 0;
                discard = true;
                break;
            }
        }
        if (discard) break;
        if (out.runs.size() == maxruns) return out;
        out.runs.push_back(run);
        colour ^= 1;
        if (eol ? remw < 0 : remw <= 0) stop = true;
    }
    if (remin < 0 || remw != 0) return out;
    int64_t sum = 0;
    for (uint32_t r : out.runs)
        sum += r;
    if (sum != width) return out;
    out.result = int32_t(avail - remin);
    return out;
}

// The pixels of a reference line, one byte each.
inline std::vector<uint8_t> refpixels(const refline &l) {
    std::vector<uint8_t> px;
    for (size_t i = 0; i < l.runs.size(); i++)
        px.insert(px.end(), l.runs[i], uint8_t(i & 1));
    return px;
}

} // namespace fuzzing
