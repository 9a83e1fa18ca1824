// Little- and big-endian header fields.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvexfmt {

// Builds and splits header integers a byte at a time, so host byte order and pointer alignment
// don't matter. Lengths aren't checked: the caller must have 2 or 4 bytes at p.
inline uint32_t get16le(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
inline uint32_t get16be(const uint8_t *p) {
    return uint32_t(p[0]) << 8 | p[1];
}
inline uint32_t get32be(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Higher bits are dropped: 0x12345 is stored as 45 23.
inline void put16le(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put16be(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void put32be(uint8_t *p, uint32_t v) {
    put16be(p, v >> 16);
    put16be(p + 2, v);
}

} // namespace tarvexfmt
