// EOL finding works a byte at a time: a zero byte adds 8 to the current run
// of 0 bits, any other byte closes it at its first 1 bit and starts a new run
// with the zeros after its last 1 bit (no EOL fits inside one byte).
#include "bits.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace tarvexfmt {

int64_t findeol(const uint8_t *data, int64_t nbits, int64_t from) {
    if (from >= nbits) return nbits;
    int64_t nbytes = nbits >> 3; // callers pass whole bytes
    int64_t zeros = 0;
    for (int64_t i = from >> 3; i < nbytes; i++) {
        unsigned b = data[i];
        if (i == (from >> 3))
            b |= (0xFF00u >> (from & 7)) & 0xFF; // bits ahead of `from` do not count
        if (b == 0) {
            zeros += 8;
            continue;
        }
        int lead = std::countl_zero(uint8_t(b));
        if (zeros + lead >= 11) return i * 8 + lead;
        zeros = std::countr_zero(uint8_t(b));
    }
    return nbits;
}

bool anyone(const uint8_t *data, int64_t from, int64_t to) {
    while (from < to && (from & 7)) {
        if ((data[from >> 3] >> (7 - (from & 7))) & 1) return true;
        from++;
    }
    for (; from + 8 <= to; from += 8)
        if (data[from >> 3]) return true;
    for (; from < to; from++)
        if ((data[from >> 3] >> (7 - (from & 7))) & 1) return true;
    return false;
}

void bitstream::reserve(int64_t bits) {
    size_t need = size_t((pos + bits + 7) >> 3) + 8;
    if (need > bytes.size()) bytes.resize(std::max(need, bytes.size() * 2), 0);
}

int32_t bitstream::room() const {
    int64_t r = int64_t(bytes.size()) * 8 - pos;
    return int32_t(std::min<int64_t>(r, INT32_MAX));
}

void bitstream::puteol() {
    reserve(12);
    int64_t one = pos + 11;
    bytes[size_t(one >> 3)] |= uint8_t(0x80 >> (one & 7));
    pos += 12;
}

std::vector<uint8_t> bitstream::take() {
    bytes.resize(size_t((pos + 7) >> 3));
    return std::move(bytes);
}

} // namespace tarvexfmt
