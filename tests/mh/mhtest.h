// Helpers for the one-dimensional coder tests: bit strings, code words of
// runs, and bit-range comparison.
#pragma once

#include "support/pages.h"
#include "mh/codetab.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mhtest {

// Bytes holding the bit string `bits` ('0'/'1', spaces ignored) from bit
// `off` on; every other bit is `pad`.
inline std::vector<uint8_t> bitbytes(const std::string &bits, int64_t off = 0, int pad = 0,
                                     size_t extra = 0) {
    std::string b;
    for (char c : bits)
        if (c == '0' || c == '1') b += c;
    std::vector<uint8_t> v((off + b.size() + 7) / 8 + extra, pad ? 0xFF : 0x00);
    for (size_t i = 0; i < b.size(); i++)
        testpages::setbit(v.data(), off + int64_t(i), b[i] == '1');
    return v;
}

// The code words of a run as a bit string, by the make-up/terminating rule.
inline std::string runbits(int colour, uint32_t run) {
    auto str = [](tarvex::codeent c) {
        std::string s;
        for (unsigned i = 0; i < c.len; i++)
            s += (c.code >> (15 - i)) & 1 ? '1' : '0';
        return s;
    };
    std::string s;
    while (run >= 64) {
        const uint32_t m = run <= 2560 ? run : 2560;
        s += str(tarvex::makeupcodes[m / 64 - 1][colour]);
        run -= m / 64 * 64;
    }
    return s + str(tarvex::termcodes[run][colour]);
}

inline std::string linebits(const std::vector<uint16_t> &runs) {
    std::string s;
    for (size_t i = 0; i < runs.size(); i++)
        s += runbits(int(i & 1), runs[i]);
    return s;
}

inline const std::string eolbits = "000000000001";

// True when bits [aoff, aoff + n) of a equal bits [boff, boff + n) of b.
inline bool samebits(const uint8_t *a, int64_t aoff, const uint8_t *b, int64_t boff, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if (testpages::getbit(a, aoff + i) != testpages::getbit(b, boff + i)) return false;
    return true;
}

} // namespace mhtest
