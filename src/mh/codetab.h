// The Modified Huffman code words of ITU-T T.4, in writing and reading form.
//
// Writing form: a code entry per run length and colour, the code word
// left-aligned in 16 bits. Reading form: a run decode table per colour,
// indexed by the next 13 input bits (the longest code word is 13 bits, so a
// window always decides the code); each entry is (length << 12) | value,
// the value a run length, or 4093 (twelve 0 bits), 4094 (EOL) or 4095 (no
// code word of this colour). Everything is built at compile time from the
// code words written out below as bit strings, so no call builds anything.
// The two decode tables are 16 KB each, the writing tables 624 bytes.
#pragma once

#include <cstdint>

namespace tarvex {

struct codeent {
    uint8_t len;   // bits in the code word, 1 to 13
    uint16_t code; // the code word left-aligned: its first bit is bit 15
};

namespace codewords {

// A code word given as a bit string, most significant bit first.
consteval codeent code(const char *s) {
    codeent e{0, 0};
    for (; s[e.len]; e.len++)
        if (s[e.len] == '1') e.code = uint16_t(e.code | (0x8000u >> e.len));
    return e;
}

} // namespace codewords

// ---- writing tables -------------------------------------------------------

// Row r: run length r (0 to 63); column 0 white, 1 black.
inline constexpr codeent termcodes[64][2] = {
    {codewords::code("00110101"), codewords::code("0000110111")},   // 0
    {codewords::code("000111"), codewords::code("010")},            // 1
    {codewords::code("0111"), codewords::code("11")},               // 2
    {codewords::code("1000"), codewords::code("10")},               // 3
    {codewords::code("1011"), codewords::code("011")},              // 4
    {codewords::code("1100"), codewords::code("0011")},             // 5
    {codewords::code("1110"), codewords::code("0010")},             // 6
    {codewords::code("1111"), codewords::code("00011")},            // 7
    {codewords::code("10011"), codewords::code("000101")},          // 8
    {codewords::code("10100"), codewords::code("000100")},          // 9
    {codewords::code("00111"), codewords::code("0000100")},         // 10
    {codewords::code("01000"), codewords::code("0000101")},         // 11
    {codewords::code("001000"), codewords::code("0000111")},        // 12
    {codewords::code("000011"), codewords::code("00000100")},       // 13
    {codewords::code("110100"), codewords::code("00000111")},       // 14
    {codewords::code("110101"), codewords::code("000011000")},      // 15
    {codewords::code("101010"), codewords::code("0000010111")},     // 16
    {codewords::code("101011"), codewords::code("0000011000")},     // 17
    {codewords::code("0100111"), codewords::code("0000001000")},    // 18
    {codewords::code("0001100"), codewords::code("00001100111")},   // 19
    {codewords::code("0001000"), codewords::code("00001101000")},   // 20
    {codewords::code("0010111"), codewords::code("00001101100")},   // 21
    {codewords::code("0000011"), codewords::code("00000110111")},   // 22
    {codewords::code("0000100"), codewords::code("00000101000")},   // 23
    {codewords::code("0101000"), codewords::code("00000010111")},   // 24
    {codewords::code("0101011"), codewords::code("00000011000")},   // 25
    {codewords::code("0010011"), codewords::code("000011001010")},  // 26
    {codewords::code("0100100"), codewords::code("000011001011")},  // 27
    {codewords::code("0011000"), codewords::code("000011001100")},  // 28
    {codewords::code("00000010"), codewords::code("000011001101")}, // 29
    {codewords::code("00000011"), codewords::code("000001101000")}, // 30
    {codewords::code("00011010"), codewords::code("000001101001")}, // 31
    {codewords::code("00011011"), codewords::code("000001101010")}, // 32
    {codewords::code("00010010"), codewords::code("000001101011")}, // 33
    {codewords::code("00010011"), codewords::code("000011010010")}, // 34
    {codewords::code("00010100"), codewords::code("000011010011")}, // 35
    {codewords::code("00010101"), codewords::code("000011010100")}, // 36
    {codewords::code("00010110"), codewords::code("000011010101")}, // 37
    {codewords::code("00010111"), codewords::code("000011010110")}, // 38
    {codewords::code("00101000"), codewords::code("000011010111")}, // 39
    {codewords::code("00101001"), codewords::code("000001101100")}, // 40
    {codewords::code("00101010"), codewords::code("000001101101")}, // 41
    {codewords::code("00101011"), codewords::code("000011011010")}, // 42
    {codewords::code("00101100"), codewords::code("000011011011")}, // 43
    {codewords::code("00101101"), codewords::code("000001010100")}, // 44
    {codewords::code("00000100"), codewords::code("000001010101")}, // 45
    {codewords::code("00000101"), codewords::code("000001010110")}, // 46
    {codewords::code("00001010"), codewords::code("000001010111")}, // 47
    {codewords::code("00001011"), codewords::code("000001100100")}, // 48
    {codewords::code("01010010"), codewords::code("000001100101")}, // 49
    {codewords::code("01010011"), codewords::code("000001010010")}, // 50
    {codewords::code("01010100"), codewords::code("000001010011")}, // 51
    {codewords::code("01010101"), codewords::code("000000100100")}, // 52
    {codewords::code("00100100"), codewords::code("000000110111")}, // 53
    {codewords::code("00100101"), codewords::code("000000111000")}, // 54
    {codewords::code("01011000"), codewords::code("000000100111")}, // 55
    {codewords::code("01011001"), codewords::code("000000101000")}, // 56
    {codewords::code("01011010"), codewords::code("000001011000")}, // 57
    {codewords::code("01011011"), codewords::code("000001011001")}, // 58
    {codewords::code("01001010"), codewords::code("000000101011")}, // 59
    {codewords::code("01001011"), codewords::code("000000101100")}, // 60
    {codewords::code("00110010"), codewords::code("000001011010")}, // 61
    {codewords::code("00110011"), codewords::code("000001100110")}, // 62
    {codewords::code("00110100"), codewords::code("000001100111")}, // 63
};

// Row r: run length 64 * (r + 1), 64 to 2560; rows 27 to 39 are the
// extended make-up codes, the same in both columns.
inline constexpr codeent makeupcodes[40][2] = {
    {codewords::code("11011"), codewords::code("0000001111")},          // 64
    {codewords::code("10010"), codewords::code("000011001000")},        // 128
    {codewords::code("010111"), codewords::code("000011001001")},       // 192
    {codewords::code("0110111"), codewords::code("000001011011")},      // 256
    {codewords::code("00110110"), codewords::code("000000110011")},     // 320
    {codewords::code("00110111"), codewords::code("000000110100")},     // 384
    {codewords::code("01100100"), codewords::code("000000110101")},     // 448
    {codewords::code("01100101"), codewords::code("0000001101100")},    // 512
    {codewords::code("01101000"), codewords::code("0000001101101")},    // 576
    {codewords::code("01100111"), codewords::code("0000001001010")},    // 640
    {codewords::code("011001100"), codewords::code("0000001001011")},   // 704
    {codewords::code("011001101"), codewords::code("0000001001100")},   // 768
    {codewords::code("011010010"), codewords::code("0000001001101")},   // 832
    {codewords::code("011010011"), codewords::code("0000001110010")},   // 896
    {codewords::code("011010100"), codewords::code("0000001110011")},   // 960
    {codewords::code("011010101"), codewords::code("0000001110100")},   // 1024
    {codewords::code("011010110"), codewords::code("0000001110101")},   // 1088
    {codewords::code("011010111"), codewords::code("0000001110110")},   // 1152
    {codewords::code("011011000"), codewords::code("0000001110111")},   // 1216
    {codewords::code("011011001"), codewords::code("0000001010010")},   // 1280
    {codewords::code("011011010"), codewords::code("0000001010011")},   // 1344
    {codewords::code("011011011"), codewords::code("0000001010100")},   // 1408
    {codewords::code("010011000"), codewords::code("0000001010101")},   // 1472
    {codewords::code("010011001"), codewords::code("0000001011010")},   // 1536
    {codewords::code("010011010"), codewords::code("0000001011011")},   // 1600
    {codewords::code("011000"), codewords::code("0000001100100")},      // 1664
    {codewords::code("010011011"), codewords::code("0000001100101")},   // 1728
    {codewords::code("00000001000"), codewords::code("00000001000")},   // 1792
    {codewords::code("00000001100"), codewords::code("00000001100")},   // 1856
    {codewords::code("00000001101"), codewords::code("00000001101")},   // 1920
    {codewords::code("000000010010"), codewords::code("000000010010")}, // 1984
    {codewords::code("000000010011"), codewords::code("000000010011")}, // 2048
    {codewords::code("000000010100"), codewords::code("000000010100")}, // 2112
    {codewords::code("000000010101"), codewords::code("000000010101")}, // 2176
    {codewords::code("000000010110"), codewords::code("000000010110")}, // 2240
    {codewords::code("000000010111"), codewords::code("000000010111")}, // 2304
    {codewords::code("000000011100"), codewords::code("000000011100")}, // 2368
    {codewords::code("000000011101"), codewords::code("000000011101")}, // 2432
    {codewords::code("000000011110"), codewords::code("000000011110")}, // 2496
    {codewords::code("000000011111"), codewords::code("000000011111")}, // 2560
};

// 000000000001
inline constexpr codeent eolcode{12, 0x0010};

// ---- run decode tables ----------------------------------------------------

// Values of a run decode entry beyond the run lengths.
inline constexpr unsigned rundeczeros = 4093; // twelve 0 bits: fill, or no code at all
inline constexpr unsigned rundeceol = 4094;   // the EOL code
inline constexpr unsigned rundecbad = 4095;   // no code word of this colour

namespace codewords {

struct rundectable {
    uint16_t e[8192];
};

// Every window that a code word of the colour prefixes gets that code's
// entry; of the rest, 000000000001... is EOL, 000000000000... twelve zeros,
// everything else invalid. The code is prefix-free, so no window gets two.
constexpr rundectable buildrundec(unsigned colour) {
    rundectable t{};
    for (unsigned w = 0; w < 8192; w++)
        t.e[w] = uint16_t((12u << 12) | (w >> 1 == 1   ? rundeceol
                                         : w >> 1 == 0 ? rundeczeros
                                                       : rundecbad));
    auto add = [&](codeent c, unsigned value) {
        const unsigned first = unsigned(c.code) >> 3; // the code word as a 13-bit prefix
        const unsigned span = 1u << (13 - c.len);
        for (unsigned w = first; w < first + span; w++)
            t.e[w] = uint16_t((unsigned(c.len) << 12) | value);
    };
    for (unsigned r = 0; r < 64; r++)
        add(termcodes[r][colour], r);
    for (unsigned r = 0; r < 40; r++)
        add(makeupcodes[r][colour], 64 * (r + 1));
    return t;
}

inline constexpr rundectable whitetable = buildrundec(0);
inline constexpr rundectable blacktable = buildrundec(1);

} // namespace codewords

// Indexed by the next 13 input bits, the first unread bit as bit 12.
inline constexpr const uint16_t (&whiterundec)[8192] = codewords::whitetable.e;
inline constexpr const uint16_t (&blackrundec)[8192] = codewords::blacktable.e;

// The code words as the tables hold them.
static_assert(termcodes[0][0].len == 8 && termcodes[0][0].code == 0x3500);
static_assert(termcodes[0][1].len == 10 && termcodes[0][1].code == 0x0DC0);
static_assert(makeupcodes[39][0].len == 12 && makeupcodes[39][1].code == 0x01F0);
// Corner entries of the decode rule.
static_assert(whiterundec[0] == ((12 << 12) | 4093) && blackrundec[0] == ((12 << 12) | 4093));
static_assert(whiterundec[2] == ((12 << 12) | 4094) && whiterundec[3] == ((12 << 12) | 4094));
static_assert(blackrundec[2] == ((12 << 12) | 4094) && blackrundec[3] == ((12 << 12) | 4094));
static_assert(whiterundec[0b0000000100000] == ((11 << 12) | 1792));
static_assert(blackrundec[0b0000000100000] == ((11 << 12) | 1792));
static_assert(whiterundec[0b0000000010000] == ((12 << 12) | 4095));
static_assert(whiterundec[0b0011010100000] == ((8 << 12) | 0));    // white 0
static_assert(blackrundec[0b0000001101100] == ((13 << 12) | 512)); // black make-up 512
static_assert(blackrundec[0b0100000000000] == ((3 << 12) | 1));    // black 1
static_assert(whiterundec[8191] == ((4 << 12) | 7));               // 1111: white 7

} // namespace tarvex
