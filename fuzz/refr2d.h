// Reference decoder of two-dimensional lines for the rdec target: the mode
// and run rules read bit by bit (run code words through refmh.h), the
// reference line kept as a plain run list with its two closing zeros. Lines
// that no encoder writes and that rdec must refuse (a negative run, a pass to
// the end of the line, more runs than width + 1, runs short of the width) are
// refused here too and marked, since which failure code rdec gives for them
// is its own choice. Empty runs from horizontal mode are merged away, as rdec
// stores them.
#pragma once

#include "refmh.h"

#include <cstdint>
#include <vector>

namespace fuzzing {

struct ref2d {
    std::vector<uint32_t> ref; // runs of the previous line, then 0, 0
    bool started = false;

    struct line {
        int32_t result = -1;
        bool refused = false; // failed by one of the extra refusals
        std::vector<uint32_t> runs;
    };

    line decode(const uint8_t *src, int32_t srcoff, int32_t avail, int32_t width, int32_t flag) {
        if (flag == 0 || !started) {
            ref = {uint32_t(width), 0, 0};
            started = true;
        }
        line out;
        const int64_t end = int64_t(srcoff) + (avail > 0 ? avail : 0);
        int64_t pos = srcoff, consumed = 0;
        auto bit = [&](int64_t k) { return k < end ? bitat(src, k) : 0; };
        auto take = [&](int len) {
            consumed += len;
            pos += len;
            return consumed <= avail;
        };
        // -32767 for bits that ran out, -1 for an invalid code, else the run.
        auto readrun = [&](int colour) -> int64_t {
            int64_t sum = 0;
            for (;;) {
                int v, len;
                refword(src, pos, end, colour, &v, &len);
                if (!take(len)) return -32767;
                if (v < 4000) sum += v;
                if (v == 4095) return -1;
                if (v <= 63) return sum;
            }
        };
        auto refuse = [&] {
            out.result = -1;
            out.refused = true;
            return out;
        };

        const std::vector<uint32_t> &R = ref;
        int64_t a0 = 0, pending = 0, t = 0;
        size_t j = 0;
        int colour = 0, c = 0;
        int64_t b1 = R[0], b2 = b1 + R[1];
        for (;;) {
            // The mode: 1, 011, 010, 001, 0001, 000011, 000010, 0000011,
            // 0000010; six 0 bits stand for no mode.
            int zeros = 0;
            while (zeros < 7 && bit(pos + zeros) == 0)
                zeros++;
            int mode, len;
            if (zeros >= 6) {
                out.result = -32767;
                return out;
            }
            const int next = bit(pos + zeros + 1);
            switch (zeros) {
            case 0:
                mode = 6, len = 1;
                break;
            case 1:
                mode = next ? 7 : 5, len = 3;
                break;
            case 2:
                mode = 2, len = 3;
                break;
            case 3:
                mode = 1, len = 4;
                break;
            case 4:
                mode = next ? 8 : 4, len = 6;
                break;
            default:
                mode = next ? 9 : 3, len = 7;
                break;
            }
            if (!take(len)) {
                out.result = -32767;
                return out;
            }
            if (mode == 1) {
                pending += b2 - a0;
                a0 = b2;
                if (a0 >= width) return refuse();
            } else if (mode == 2) {
                const int64_t r1 = readrun(colour);
                if (r1 < 0) {
                    out.result = int32_t(r1);
                    return out;
                }
                const int64_t r2 = readrun(colour ^ 1);
                if (r2 < 0) {
                    out.result = int32_t(r2);
                    return out;
                }
                // Each run's end is stored unless it is where the run before
                // ended: that empty run goes, and the run before it joins the
                // run after it; an empty run at the end of the line is not
                // stored.
                const int64_t mid = a0 + r1, e2 = mid + r2;
                if (e2 > width) {
                    out.result = -1;
                    return out;
                }
                for (const int64_t e : {mid, e2}) {
                    int64_t sum = 0;
                    for (uint32_t r : out.runs)
                        sum += r;
                    if (out.runs.empty() || e != sum)
                        out.runs.push_back(uint32_t(e - sum));
                    else if (e < width)
                        out.runs.pop_back();
                }
                a0 = e2;
                pending = a0;
                for (uint32_t r : out.runs)
                    pending -= r;
            } else {
                const int64_t a1 = b1 + mode - 6;
                if (a1 < a0) return refuse();
                out.runs.push_back(uint32_t(a1 - a0 + pending));
                pending = 0;
                a0 = a1;
                colour ^= 1;
            }
            if (a0 > width) {
                out.result = -1;
                return out;
            }
            if (out.runs.size() > size_t(width) + 1) return refuse();
            if (a0 == width) break;
            while (t + R[j] <= a0) {
                t += R[j++];
                c ^= 1;
            }
            if (c == colour) {
                b1 = t + R[j];
                b2 = b1 + R[j + 1];
            } else {
                b1 = t + R[j] + R[j + 1];
                b2 = b1 + R[j + 2];
            }
        }
        out.result = int32_t(consumed);
        ref = out.runs;
        ref.push_back(0);
        ref.push_back(0);
        return out;
    }
};

} // namespace fuzzing
