// The Modified Huffman code words of ITU-T T.4, in writing and reading form.
//
// Writing form: a code entry per run length and colour, the code word
// left-aligned in 16 bits. Reading form: a run decode table per colour,
// indexed by the next 13 input bits (the longest code word is 13 bits, so a
// window always decides the code); each entry is (length << 12) | value,
// the value a run length, or 4093 (twelve 0 bits), 4094 (EOL) or 4095 (no
// code word of this colour). Everything is built at compile time from the
// code words below, so no call builds anything. The two decode tables are
// 16 KB each and the writing tables 624 bytes.
#pragma once

#include <array>
#include <cstdint>

namespace tarvex {

struct codeent {
    uint8_t len;   // bits in the code word, 1 to 13
    uint16_t code; // the code word left-aligned: its first bit is bit 15
};

namespace codewords {

// ITU-T T.4 run-length code words as bit strings, most significant bit
// first: the terminating codes, then the make-up and extended make-up codes.

inline constexpr const char *termstrings[64][2] = {
    {"00110101", "0000110111"}, // 0
    {"000111", "010"}, // 1
    {"0111", "11"}, // 2
    {"1000", "10"}, // 3
    {"1011", "011"}, // 4
    {"1100", "0011"}, // 5
    {"1110", "0010"}, // 6
    {"1111", "00011"}, // 7
    {"10011", "000101"}, // 8
    {"10100", "000100"}, // 9
    {"00111", "0000100"}, // 10
    {"01000", "0000101"}, // 11
    {"001000", "0000111"}, // 12
    {"000011", "00000100"}, // 13
    {"110100", "00000111"}, // 14
    {"110101", "000011000"}, // 15
    {"101010", "0000010111"}, // 16
    {"101011", "0000011000"}, // 17
    {"0100111", "0000001000"}, // 18
    {"0001100", "00001100111"}, // 19
    {"0001000", "00001101000"}, // 20
    {"0010111", "00001101100"}, // 21
    {"0000011", "00000110111"}, // 22
    {"0000100", "00000101000"}, // 23
    {"0101000", "00000010111"}, // 24
    {"0101011", "00000011000"}, // 25
    {"0010011", "000011001010"}, // 26
    {"0100100", "000011001011"}, // 27
    {"0011000", "000011001100"}, // 28
    {"00000010", "000011001101"}, // 29
    {"00000011", "000001101000"}, // 30
    {"00011010", "000001101001"}, // 31
    {"00011011", "000001101010"}, // 32
    {"00010010", "000001101011"}, // 33
    {"00010011", "000011010010"}, // 34
    {"00010100", "000011010011"}, // 35
    {"00010101", "000011010100"}, // 36
    {"00010110", "000011010101"}, // 37
    {"00010111", "000011010110"}, // 38
    {"00101000", "000011010111"}, // 39
    {"00101001", "000001101100"}, // 40
    {"00101010", "000001101101"}, // 41
    {"00101011", "000011011010"}, // 42
    {"00101100", "000011011011"}, // 43
    {"00101101", "000001010100"}, // 44
    {"00000100", "000001010101"}, // 45
    {"00000101", "000001010110"}, // 46
    {"00001010", "000001010111"}, // 47
    {"00001011", "000001100100"}, // 48
    {"01010010", "000001100101"}, // 49
    {"01010011", "000001010010"}, // 50
    {"01010100", "000001010011"}, // 51
    {"01010101", "000000100100"}, // 52
    {"00100100", "000000110111"}, // 53
    {"00100101", "000000111000"}, // 54
    {"01011000", "000000100111"}, // 55
    {"01011001", "000000101000"}, // 56
    {"01011010", "000001011000"}, // 57
    {"01011011", "000001011001"}, // 58
    {"01001010", "000000101011"}, // 59
    {"01001011", "000000101100"}, // 60
    {"00110010", "000001011010"}, // 61
    {"00110011", "000001100110"}, // 62
    {"00110100", "000001100111"}, // 63
};
inline constexpr const char *makeupstrings[40][2] = {
    {"11011", "0000001111"}, // 64
    {"10010", "000011001000"}, // 128
    {"010111", "000011001001"}, // 192
    {"0110111", "000001011011"}, // 256
    {"00110110", "000000110011"}, // 320
    {"00110111", "000000110100"}, // 384
    {"01100100", "000000110101"}, // 448
    {"01100101", "0000001101100"}, // 512
    {"01101000", "0000001101101"}, // 576
    {"01100111", "0000001001010"}, // 640
    {"011001100", "0000001001011"}, // 704
    {"011001101", "0000001001100"}, // 768
    {"011010010", "0000001001101"}, // 832
    {"011010011", "0000001110010"}, // 896
    {"011010100", "0000001110011"}, // 960
    {"011010101", "0000001110100"}, // 1024
    {"011010110", "0000001110101"}, // 1088
    {"011010111", "0000001110110"}, // 1152
    {"011011000", "0000001110111"}, // 1216
    {"011011001", "0000001010010"}, // 1280
    {"011011010", "0000001010011"}, // 1344
    {"011011011", "0000001010100"}, // 1408
    {"010011000", "0000001010101"}, // 1472
    {"010011001", "0000001011010"}, // 1536
    {"010011010", "0000001011011"}, // 1600
    {"011000", "0000001100100"}, // 1664
    {"010011011", "0000001100101"}, // 1728
    {"00000001000", "00000001000"}, // 1792
    {"00000001100", "00000001100"}, // 1856
    {"00000001101", "00000001101"}, // 1920
    {"000000010010", "000000010010"}, // 1984
    {"000000010011", "000000010011"}, // 2048
    {"000000010100", "000000010100"}, // 2112
    {"000000010101", "000000010101"}, // 2176
    {"000000010110", "000000010110"}, // 2240
    {"000000010111", "000000010111"}, // 2304
    {"000000011100", "000000011100"}, // 2368
    {"000000011101", "000000011101"}, // 2432
    {"000000011110", "000000011110"}, // 2496
    {"000000011111", "000000011111"}, // 2560
};

constexpr codeent parse(const char *s) {
    codeent e{0, 0};
    for (; s[e.len]; e.len++)
        if (s[e.len] == '1')
            e.code = uint16_t(e.code | (0x8000u >> e.len));
    return e;
}

} // namespace codewords

// Row r: run length r (0 to 63); column 0 white, 1 black.
inline constexpr std::array<std::array<codeent, 2>, 64> termcodes = [] {
    std::array<std::array<codeent, 2>, 64> t{};
    for (unsigned r = 0; r < 64; r++)
        for (unsigned c = 0; c < 2; c++)
            t[r][c] = codewords::parse(codewords::termstrings[r][c]);
    return t;
}();

// Row r: run length 64 * (r + 1), 64 to 2560; rows 27 to 39 are the
// extended make-up codes, the same in both columns.
inline constexpr std::array<std::array<codeent, 2>, 40> makeupcodes = [] {
    std::array<std::array<codeent, 2>, 40> t{};
    for (unsigned r = 0; r < 40; r++)
        for (unsigned c = 0; c < 2; c++)
            t[r][c] = codewords::parse(codewords::makeupstrings[r][c]);
    return t;
}();

// 000000000001
inline constexpr codeent eolcode{12, 0x0010};

// Values of a run decode entry beyond the run lengths.
inline constexpr unsigned rundeczeros = 4093; // twelve 0 bits: fill or nothing
inline constexpr unsigned rundeceol = 4094;   // the EOL code
inline constexpr unsigned rundecbad = 4095;   // no code word of this colour

namespace codewords {

using rundectable = std::array<uint16_t, 8192>;

// Every window that a code word of the colour prefixes gets that code's
// entry; the rest are EOL (000000000001...), twelve zeros, or invalid.
constexpr rundectable buildrundec(unsigned colour) {
    rundectable t{};
    for (unsigned w = 0; w < 8192; w++)
        t[w] = uint16_t((12u << 12) | (w >> 1 == 1 ? rundeceol
                                         : w >> 1 == 0 ? rundeczeros
                                                       : rundecbad));
    auto add = [&](codeent c, unsigned value) {
        unsigned first = unsigned(c.code) >> 3; // the code word as a 13-bit prefix
        unsigned span = 1u << (13 - c.len);
        for (unsigned w = first; w < first + span; w++)
            t[w] = uint16_t((unsigned(c.len) << 12) | value);
    };
    for (unsigned r = 0; r < 64; r++)
        add(termcodes[r][colour], r);
    for (unsigned r = 0; r < 40; r++)
        add(makeupcodes[r][colour], 64 * (r + 1));
    return t;
}

} // namespace codewords

inline constexpr codewords::rundectable whiterundec = codewords::buildrundec(0);
inline constexpr codewords::rundectable blackrundec = codewords::buildrundec(1);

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
static_assert(whiterundec[0b0011010100000] == ((8 << 12) | 0));   // white 0
static_assert(blackrundec[0b0000001101100] == ((13 << 12) | 512)); // black make-up 512
static_assert(blackrundec[0b0100000000000] == ((3 << 12) | 1));    // black 1

} // namespace tarvex
