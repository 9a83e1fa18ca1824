// Strip coding for the TIFF codecs. The fax codecs are one library call per
// strip each way, in memory of the caller's: the encoder is handed the
// library's own bound as capacity, so a failing encoder call means a broken
// library, never a full buffer; the decoder is handed exactly the bytes of
// the strip and says which lines it repaired.
#include "strips.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace tarvexfmt {

namespace {

[[noreturn]] void codingfailed(int32_t y, const char *coder) {
    throw formaterror("line " + std::to_string(y + 1) + ": " + coder + " failed");
}

std::string libraryerror(const char *what, int64_t code) {
    return std::string(what) + ": " + tarvex_strerror(int32_t(code));
}

// Whether line y of a decoded strip was repaired with white rather than with
// a copy of the line above (a copy is made only of a line decoded cleanly).
bool paintedwhite(const std::vector<uint8_t> &flags, int32_t y) {
    return flags[size_t(y)] && (y == 0 || flags[size_t(y - 1)]);
}

} // namespace

void checkwidth(const image &img, stripcodec codec) {
    int32_t limit = codec == stripcodec::mh || codec == stripcodec::g3 || codec == stripcodec::g4
                        ? maxfaxwidth
                        : INT32_MAX;
    if (img.width > limit)
        throw formaterror("image is " + std::to_string(img.width) +
                          " pixels wide; this codec takes at most " + std::to_string(limit));
}

faxtags writtentags(stripcodec codec, int32_t k) {
    switch (codec) {
    case stripcodec::mh:
        return {2, 0, 1};
    case stripcodec::g3:
        return {3, k >= 2 ? 5u : 4u, 1};
    case stripcodec::g4:
        return {4, 0, 1};
    default:
        throw formaterror("not a fax codec");
    }
}

tarvex_fax_params faxparams(const faxtags &tags, int32_t width, int32_t rows, int32_t k) {
    if (width > maxfaxwidth)
        throw formaterror("image is " + std::to_string(width) +
                          " pixels wide; the fax codecs take at most " +
                          std::to_string(maxfaxwidth));
    tarvex_fax_params p;
    if (tarvex_fax_params_tiff(&p, tags.compression, tags.options, tags.fillorder, 0, width,
                               rows) != 0) {
        if (tags.compression == 3 && (tags.options & 2))
            throw formaterror("G3 uncompressed mode is not supported");
        if (tags.compression == 4 && (tags.options & 2))
            throw formaterror("G4 uncompressed mode is not supported");
        throw formaterror("TIFF compression " + std::to_string(tags.compression) +
                          " with options " + std::to_string(tags.options) + " is not supported");
    }
    if (p.k > 0 && k >= 2) p.k = k;
    return p;
}

std::vector<uint8_t> encodefax(const tarvex_fax_params &p, const image &img, int32_t first,
                               int32_t rows) {
    const int64_t bound = tarvex_fax_encode_bound(&p, rows);
    const int64_t worksize = tarvex_fax_worksize(&p);
    if (bound < 0) throw formaterror(libraryerror("fax encoder", bound));
    if (worksize < 0) throw formaterror(libraryerror("fax encoder", worksize));
    // The bound is for the worst image: left uninitialised, only the bytes
    // written are ever touched.
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(bound)]);
    std::vector<uint8_t> work(static_cast<size_t>(worksize));
    const int64_t n = tarvex_fax_encode(&p, img.row(first), img.stride, rows, out.get(), bound,
                                        work.data(), worksize);
    if (n < 0) throw formaterror(libraryerror("fax encoder", n));
    return std::vector<uint8_t>(out.get(), out.get() + n);
}

std::vector<uint8_t> encodestrip(const image &img, int32_t first, int32_t rows, stripcodec codec,
                                 int32_t k) {
    checkwidth(img, codec);
    if (codec == stripcodec::none) {
        const uint8_t *b = img.row(first);
        return std::vector<uint8_t>(b, b + size_t(rows) * size_t(img.stride));
    }
    if (codec != stripcodec::packbits)
        return encodefax(faxparams(writtentags(codec, k), img.width, rows, k), img, first, rows);
    // PackBits: every line starts on a byte; the line buffer is far more
    // than a line's worst code (one count byte per 128 bytes).
    const int32_t w = img.width;
    std::vector<uint8_t> out;
    std::vector<uint8_t> line(2 * size_t(img.stride) + 16);
    for (int32_t y = first; y < first + rows; y++) {
        int32_t r = penc(img.row(y), 0, w, line.data(), 0,
                         int32_t(std::min<size_t>(line.size() * 8, INT32_MAX)));
        if (r < 0) codingfailed(y, "penc");
        out.insert(out.end(), line.begin(), line.begin() + (r + 7) / 8);
    }
    return out;
}

void decodefax(const tarvex_fax_params &params, const uint8_t *data, size_t size, image &img,
               int32_t first, int32_t rows, damage &dmg, int32_t page, bool invert) {
    tarvex_fax_params p = params;
    p.rows = rows;
    p.on_damage = TARVEX_DAMAGE_COPY;
    p.damaged_rows_before_error = dmg.tolerate;
    const int64_t worksize = tarvex_fax_worksize(&p);
    if (worksize < 0) throw formaterror(libraryerror("fax decoder", worksize));
    std::vector<uint8_t> work(static_cast<size_t>(worksize)), flags(static_cast<size_t>(rows), 0);
    tarvex_fax_result res;
    const int32_t r = tarvex_fax_decode(&p, data, 0, int64_t(size) * 8, img.row(first), img.stride,
                                        rows, flags.data(), work.data(), worksize, &res);
    if (r == TARVEX_E_PARAM || r == TARVEX_E_WORK)
        throw formaterror(libraryerror("fax decoder", r));
    const int32_t done = std::clamp(res.rows, 0, rows);
    for (int32_t y = 0; y < done;) {
        if (!flags[size_t(y)]) {
            y++;
            continue;
        }
        int32_t e = y;
        while (e + 1 < done && flags[size_t(e + 1)])
            e++;
        dmg.repaired(page, first + y, first + e, "damaged coded line");
        y = e + 1;
    }
    // A min-is-black page is decoded as code bits (1 = a black run) and
    // inverted here, rather than by the library's BLACKIS0: the library's
    // repair paints white in the code's colours, so under BLACKIS0 a row it
    // painted white would come out black on the page. Rows painted white are
    // left as they are, white on the page.
    if (invert)
        for (int32_t y = 0; y < done; y++) {
            if (paintedwhite(flags, y)) continue;
            uint8_t *row = img.row(first + y);
            for (int32_t i = 0; i < img.stride; i++)
                row[i] = uint8_t(~row[i]);
        }
    if (done == rows) return;
    const int32_t last = first + rows - 1;
    if (r == TARVEX_E_DATA && res.end == TARVEX_END_DAMAGE)
        // The damaged line that went past what was tolerated.
        dmg.bad(page, first + done, last,
                dmg.tolerate > 0
                    ? "damaged coded line (more than " + std::to_string(dmg.tolerate) + " in a row)"
                    : std::string("damaged coded line"));
    else
        dmg.bad(page, first + done, last,
                res.end == TARVEX_END_DAMAGE ? "lost after a damaged line"
                                             : "coded data ends early");
}

void decodestrip(const uint8_t *data, size_t size, image &img, int32_t first, int32_t rows,
                 stripcodec codec, damage &dmg, int32_t page, const faxtags *tags) {
    const int32_t w = img.width;
    const int32_t last = first + rows - 1;
    if (codec == stripcodec::mh || codec == stripcodec::g3 || codec == stripcodec::g4) {
        const faxtags t = tags ? *tags : writtentags(codec);
        decodefax(faxparams(t, w, rows), data, size, img, first, rows, dmg, page);
        return;
    }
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
    size_t at = 0; // packbits: every line starts on a byte
    for (int32_t y = first; y <= last; y++) {
        if (at >= size) {
            dmg.bad(page, y, last, "coded data ends early");
            return;
        }
        int32_t avail = int32_t(std::min<int64_t>(int64_t(size - at) * 8, INT32_MAX));
        int32_t r = pdec(data + at, 0, avail, img.row(y), 0, &w);
        if (r < 0) {
            std::memset(img.row(y), 0, size_t(img.stride));
            dmg.bad(page, y, y, "corrupt coded line");
            if (y < last) dmg.bad(page, y + 1, last, "lost after a damaged line");
            return;
        }
        at += size_t((int64_t(r) + 7) >> 3);
    }
}

} // namespace tarvexfmt
