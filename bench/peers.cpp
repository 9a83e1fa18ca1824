// The list of peers built in, and the small helpers they share.
#include "peers.h"

namespace peers {

const char *faxname(fax f) {
    return f == fax::g4 ? "g4" : f == fax::mh ? "mh" : "g3";
}

std::vector<uint8_t> reversed(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> r(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++) {
        // Bit k moves to bit 7 - k, so 0xD0 (11010000) becomes 0x0B (00001011).
        uint8_t b = bytes[i], v = 0;
        for (int k = 0; k < 8; k++)
            v = uint8_t(v | (((b >> k) & 1) << (7 - k)));
        r[i] = v;
    }
    return r;
}

std::vector<uint8_t> inverted(const page &pg) {
    // Flips a copy, so the page itself keeps 1 = black; padding bits in a row's last byte flip
    // along with the pixels.
    std::vector<uint8_t> r(pg.bits);
    for (uint8_t &b : r)
        b = uint8_t(~b);
    return r;
}

std::vector<peer> all() {
    // libtiff is in every build and comes first; the others join only when their macro is defined.
    std::vector<peer> v{libtiff()};
#ifdef TARVEX_PEER_MUPDF
    v.push_back(mupdf());
#endif
#ifdef TARVEX_PEER_POPPLER
    v.push_back(poppler());
#endif
#ifdef TARVEX_PEER_SPANDSP
    v.push_back(spandsp());
#endif
    return v;
}

} // namespace peers
