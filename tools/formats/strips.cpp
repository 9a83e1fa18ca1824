// Strip coding for the TIFF codecs. Every coder is handed a destination with
// room for the worst line, so a failing encoder call means a broken library,
// never a full buffer; every decoder is handed exactly the bytes of the strip.
#include "strips.h"

#include "bits.h"
#include "tarvex.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace tarvexfmt {

namespace {

// Generous bound on one coded line in bits, for any of the codecs: no code
// takes more than 32 bits per pixel plus a few framing words.
int64_t worstline(int32_t width) {
    return 32 * (int64_t(width) + 2) + 64;
}

int32_t clampbits(int64_t bits) {
    return int32_t(std::min<int64_t>(bits, INT32_MAX));
}

void *allocblock(int32_t size) {
    return size > 0 ? std::malloc(size_t(size)) : nullptr;
}
void freeblock(void *p) {
    std::free(p);
}

[[noreturn]] void codingfailed(int32_t y, const char *coder) {
    throw formaterror("line " + std::to_string(y + 1) + ": " + coder + " failed");
}

// The 2D coders' state lives in the library until exit is called, one per
// direction for the whole process: a strip holds its direction's lock while
// it codes, and these guards give the state back whatever way it ends.
std::mutex encoderlock, decoderlock;
struct encoderstate {
    std::lock_guard<std::mutex> lock{encoderlock};
    explicit encoderstate(int32_t width) {
        if (rencinit(allocblock, freeblock, width) != 0)
            throw formaterror("out of memory for the G4 encoder");
    }
    ~encoderstate() { rencexit(freeblock); }
};
struct decoderstate {
    std::lock_guard<std::mutex> lock{decoderlock};
    explicit decoderstate(int32_t width) {
        if (rdecinit(allocblock, freeblock, width) != 0)
            throw formaterror("out of memory for the G4 decoder");
    }
    ~decoderstate() { rdecexit(freeblock); }
};

} // namespace

void checkwidth(const image &img, stripcodec codec) {
    int32_t limit = codec == stripcodec::mh || codec == stripcodec::g3 ? maxmhwidth
                    : codec == stripcodec::g4                          ? maxg4width
                                                                       : INT32_MAX;
    if (img.width > limit)
        throw formaterror("image is " + std::to_string(img.width) +
                          " pixels wide; this codec takes at most " + std::to_string(limit));
}

std::vector<uint8_t> encodestrip(const image &img, int32_t first, int32_t rows, stripcodec codec) {
    checkwidth(img, codec);
    bitstream out;
    int32_t w = img.width;
    if (codec == stripcodec::none) {
        const uint8_t *b = img.row(first);
        return std::vector<uint8_t>(b, b + size_t(rows) * size_t(img.stride));
    }
    if (codec == stripcodec::g4) {
        encoderstate state(w);
        for (int32_t y = first; y < first + rows; y++) {
            out.reserve(worstline(w));
            int32_t r = renc(img.row(y), 0, w, out.here(), int32_t(out.pos & 7), out.room(),
                             y == first ? 0 : 1);
            if (r < 0) codingfailed(y, "renc");
            out.pos += r;
        }
        out.puteol(); // end of block: two EOLs, as libtiff ends its strips
        out.puteol();
        return out.take();
    }
    for (int32_t y = first; y < first + rows; y++) {
        out.reserve(worstline(w));
        int32_t r;
        switch (codec) {
        case stripcodec::mh:
            r = henc(img.row(y), 0, w, out.here(), 0, out.room());
            if (r < 0) codingfailed(y, "henc");
            out.pos += r;
            out.align(); // each CCITT RLE line starts on a byte
            break;
        case stripcodec::g3:
            out.filltoeol(); // fill bits so that the EOL ends on a byte
            out.puteol();
            r = henc(img.row(y), 0, w, out.here(), 0, out.room());
            if (r < 0) codingfailed(y, "henc");
            out.pos += r;
            break;
        default: // packbits
            r = penc(img.row(y), 0, w, out.here(), 0, out.room());
            if (r < 0) codingfailed(y, "penc");
            out.pos += r;
            break;
        }
    }
    return out.take();
}

g3line nextg3line(const uint8_t *data, int64_t nbits, int64_t p) {
    int32_t eols = 0;
    for (;;) {
        int64_t j = findeol(data, nbits, p);
        if (j == nbits) return {p, anyone(data, p, nbits) ? nbits : p, eols};
        // The EOL's 11 zeros lie at or after p; nothing but zeros ahead of
        // them means this is fill and an EOL before the line.
        if (!anyone(data, p, j - 11)) {
            p = j + 1;
            eols++;
            continue;
        }
        return {p, j - 11, eols};
    }
}

void decodestrip(const uint8_t *data, size_t size, image &img, int32_t first, int32_t rows,
                 stripcodec codec, damage &dmg, int32_t page) {
    const int32_t w = img.width;
    const int32_t last = first + rows - 1;
    const int64_t nbits = int64_t(size) * 8;
    auto clearrow = [&](int32_t y) { std::memset(img.row(y), 0, size_t(img.stride)); };
    // Lines after y of a codec that cannot resynchronise are lost with it.
    auto lostafter = [&](int32_t y) {
        if (y < last) dmg.bad(page, y + 1, last, "lost after a damaged line");
    };

    if (codec == stripcodec::none) {
        for (int32_t y = first; y <= last; y++) {
            size_t at = size_t(y - first) * size_t(img.stride);
            if (at + size_t(img.stride) > size) {
                dmg.bad(page, y, last, "strip ends early");
                return;
            }
            std::memcpy(img.row(y), data + at, size_t(img.stride));
        }
        return;
    }
    if (codec == stripcodec::g4) {
        if (w > maxg4width)
            throw formaterror("image is " + std::to_string(w) + " pixels wide; G4 takes at most " +
                              std::to_string(maxg4width));
        decoderstate state(w);
        int64_t p = 0;
        for (int32_t y = first; y <= last; y++) {
            int32_t r = rdec(data + (p >> 3), int32_t(p & 7), clampbits(nbits - p), img.row(y), 0,
                             &w, y == first ? 0 : 1);
            if (r < 0) {
                clearrow(y);
                dmg.bad(page, y, y,
                        r == -32767 ? "coded data ends early (or an EOL stands mid-image)"
                                    : "corrupt coded line");
                lostafter(y);
                return;
            }
            p += r;
        }
        return;
    }
    if (codec == stripcodec::g3) {
        int64_t p = 0;
        for (int32_t y = first; y <= last; y++) {
            g3line l = nextg3line(data, nbits, p);
            if (l.start == l.end) {
                dmg.bad(page, y, last, "coded data ends early");
                return;
            }
            // hdec takes a bit offset of 0 to 16 from its pointer: hand it the
            // byte that holds the line's first bit.
            int32_t r = hdec(data + (l.start >> 3), int32_t(l.start & 7),
                             clampbits(l.end - l.start), img.row(y), 0, &w);
            if (r < 0) {
                clearrow(y);
                dmg.bad(page, y, y, "corrupt coded line");
            } else if (anyone(data, l.start + r, l.end)) {
                clearrow(y);
                dmg.bad(page, y, y, "coded line longer than the image width");
            }
            p = l.end; // resynchronise at the next EOL whatever happened
        }
        return;
    }
    size_t at = 0; // mh and packbits: every line starts on a byte
    for (int32_t y = first; y <= last; y++) {
        if (at >= size) {
            dmg.bad(page, y, last, "coded data ends early");
            return;
        }
        int32_t avail = clampbits(int64_t(size - at) * 8);
        int32_t r = codec == stripcodec::mh ? hdec(data + at, 0, avail, img.row(y), 0, &w)
                                            : pdec(data + at, 0, avail, img.row(y), 0, &w);
        if (r < 0) {
            clearrow(y);
            dmg.bad(page, y, y, "corrupt coded line");
            lostafter(y);
            return;
        }
        at += size_t((int64_t(r) + 7) >> 3);
    }
}

} // namespace tarvexfmt
