// Bit-level helpers over byte buffers in the library's order (bit 0 is the
// most significant bit of byte 0), and a growable coded stream.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvexfmt {

// Position of the 1 bit that closes the first EOL found at or after bit
// `from`: the first 1 bit with at least 11 zero bits before it, all at or
// after `from`. Returns nbits when there is none.
int64_t findeol(const uint8_t *data, int64_t nbits, int64_t from);

// Whether any bit in [from, to) is 1.
bool anyone(const uint8_t *data, int64_t from, int64_t to);

// A coded stream written at a bit position, kept zero-filled ahead of it so
// that codes can be merged in and EOLs placed by setting their last bit.
struct bitstream {
    std::vector<uint8_t> bytes;
    int64_t pos = 0; // bits written

    // Makes room for at least `bits` more bits.
    void reserve(int64_t bits);
    // Room left in bits, as the int32 capacity the encoders take.
    int32_t room() const;
    uint8_t *here() { return bytes.data() + (pos >> 3); }
    // Puts the 12-bit EOL code 000000000001 at the current position.
    void puteol();
    // Adds zero bits up to the next multiple of 8.
    void align() { pos = (pos + 7) & ~int64_t(7); }
    // Zero fill so that an EOL placed next ends on a byte boundary.
    void filltoeol() { pos += (4 - pos) & 7; }
    // The stream cut to its whole bytes.
    std::vector<uint8_t> take();
};

} // namespace tarvexfmt
