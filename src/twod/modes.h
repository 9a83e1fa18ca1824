// The two-dimensional mode code words of ITU-T T.4 in writing form
// (`modecodes`) and reading form (`modetab`), and the decoder's working
// form of the latter (`modesteps`).
#pragma once

#include <array>
#include <cstdint>

namespace tarvex {

// Mode numbers. A vertical mode places a1 at b1 + mode - modev0.
enum : uint8_t {
    modenone = 0, // six 0 bits: an EOL code, fill, or no code at all
    modepass = 1,
    modehoriz = 2,
    modevl3 = 3,
    modev0 = 6,
    modevr3 = 9,
};

// ---------------------------------------------------------------------------
// Writing form: length and code word left-aligned in 16 bits, as the run
// code entries of the code writer.
// ---------------------------------------------------------------------------
struct modecode {
    uint8_t len;
    uint16_t code;
};

inline constexpr modecode passcode = {4, 0x1000};  // 0001
inline constexpr modecode horizcode = {3, 0x2000}; // 001
// Indexed by a1 - b1 + 3, for a1 - b1 = -3 to +3.
inline constexpr modecode vertcodes[7] = {
    {7, 0x0400}, // VL3 0000010
    {6, 0x0800}, // VL2 000010
    {3, 0x4000}, // VL1 010
    {1, 0x8000}, // V0  1
    {3, 0x6000}, // VR1 011
    {6, 0x0C00}, // VR2 000011
    {7, 0x0600}, // VR3 0000011
};

// ---------------------------------------------------------------------------
// Reading form: indexed by the next 7 input bits, most significant first.
// Every index that begins with a code word holds its mode and length; the
// two indices that begin with six 0 bits hold modenone with length 0.
// ---------------------------------------------------------------------------
struct modeent {
    uint8_t mode;
    uint8_t len;
};

inline constexpr std::array<modeent, 128> buildmodetab() {
    struct word {
        uint8_t bits, len, mode;
    };
    constexpr word words[] = {
        {0b1, 1, modev0},          {0b011, 3, modev0 + 1},  {0b010, 3, modev0 - 1},
        {0b001, 3, modehoriz},     {0b0001, 4, modepass},   {0b000011, 6, modev0 + 2},
        {0b000010, 6, modev0 - 2}, {0b0000011, 7, modevr3}, {0b0000010, 7, modevl3},
    };
    std::array<modeent, 128> t{};
    for (unsigned i = 0; i < 128; i++) {
        t[i] = {modenone, 0};
        for (const word &w : words)
            if ((i >> (7 - w.len)) == w.bits) t[i] = {w.mode, w.len};
    }
    return t;
}

inline constexpr std::array<modeent, 128> modetab = buildmodetab();

// ---------------------------------------------------------------------------
// Decoder's form of modetab, same index: what the decoder does with the
// mode rather than its number. Vertical and pass share one branch-free path
// in the decoder (both move a0 to a place on the reference line), so they
// sort first; `delta` is a1 - b1 for a vertical mode.
// ---------------------------------------------------------------------------
enum : uint8_t {
    stepvert = 0,
    steppass = 1,
    stephoriz = 2,
    stepnone = 3,
};

// Eight bytes, so that an entry is addressed straight from the code with no
// scaling step; each field is still one load with no unpacking.
struct modestep {
    uint8_t len;
    uint8_t kind;
    uint8_t vert; // 1 for a vertical mode, else 0
    int32_t delta;
};
static_assert(sizeof(modestep) == 8);

inline constexpr std::array<modestep, 128> buildmodesteps() {
    std::array<modestep, 128> t{};
    for (unsigned i = 0; i < 128; i++) {
        const modeent m = modetab[i];
        if (m.mode >= modevl3)
            t[i] = {uint8_t(m.len), stepvert, 1, int(m.mode) - modev0};
        else if (m.mode == modepass)
            t[i] = {uint8_t(m.len), steppass, 0, 0};
        else if (m.mode == modehoriz)
            t[i] = {uint8_t(m.len), stephoriz, 0, 0};
        else
            t[i] = {uint8_t(m.len), stepnone, 0, 0};
    }
    return t;
}

inline constexpr std::array<modestep, 128> modesteps = buildmodesteps();

} // namespace tarvex
