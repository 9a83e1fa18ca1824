// PBM reading and writing. The header is magic, width and height separated by
// whitespace, with '#' comments running to the end of a line; a binary raster
// follows after exactly one whitespace byte, a plain one as '0' and '1'
// characters with any whitespace between them.
#include "pbm.h"

#include <string>

namespace tarvexfmt {

namespace {

// Turns PBM bytes into images and back. One cursor moves forward through the whole input: readpbm
// takes each header through it, fills a blank image from the packed or character raster, then
// loops until nothing but whitespace and comments is left. writepbm emits the same layout, so its
// output can be read again.
struct cursor {
    const uint8_t *p;
    const uint8_t *end;

    static bool space(uint8_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    void skipspace() {
        while (p < end) {
            if (*p == '#') {
                // The line end itself stays unread; the outer loop then skips it as whitespace.
                while (p < end && *p != '\n' && *p != '\r')
                    p++;
            } else if (space(*p)) {
                p++;
            } else {
                break;
            }
        }
    }

    // Stops on the first non-digit without consuming it, which lets readpbm check the byte between
    // height and raster.
    int64_t number(const char *what) {
        skipspace();
        if (p == end || *p < '0' || *p > '9')
            throw formaterror(std::string("PBM header: no ") + what);
        int64_t v = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            // Tested after each digit, so v never gets near the int64_t limit however many digits
            // follow.
            if (v > INT32_MAX) throw formaterror(std::string("PBM header: ") + what + " too large");
        }
        return v;
    }
};

} // namespace

pages readpbm(const uint8_t *data, size_t size) {
    pages out;
    cursor c{data, data + size};
    for (;;) {
        if (c.end - c.p < 2 || c.p[0] != 'P' || (c.p[1] != '4' && c.p[1] != '1')) {
            if (out.empty()) throw formaterror("not a PBM file (no P4 or P1 magic)");
            throw formaterror("image " + std::to_string(out.size() + 1) + ": no PBM magic");
        }
        bool plain = c.p[1] == '1';
        c.p += 2;
        int64_t w = c.number("width");
        int64_t h = c.number("height");
        image img = blankimage(w, h);
        std::string prefix = out.empty() ? "" : "image " + std::to_string(out.size() + 1) + ", ";
        if (!plain) {
            if (c.p == c.end || !cursor::space(*c.p))
                throw formaterror(prefix + "PBM header: no whitespace before the raster");
            // Not skipspace: raster bytes such as 0x20 or 0x23 would be taken for whitespace or a
            // comment.
            c.p++;
            size_t need = img.bits.size();
            size_t have = size_t(c.end - c.p);
            if (have < need)
                throw formaterror(prefix + "line " + std::to_string(have / img.stride + 1) +
                                  ": raster truncated");
            std::copy(c.p, c.p + need, img.bits.begin());
            c.p += need;
            clearpadding(img);
        } else {
            for (int32_t y = 0; y < img.height; y++) {
                uint8_t *r = img.row(y);
                for (int32_t x = 0; x < img.width; x++) {
                    c.skipspace(); // comments may stand anywhere in a plain raster
                    if (c.p == c.end)
                        throw formaterror(prefix + "line " + std::to_string(y + 1) +
                                          ": raster truncated");
                    if (*c.p != '0' && *c.p != '1')
                        throw formaterror(prefix + "line " + std::to_string(y + 1) +
                                          ": not a plain PBM pixel");
                    // Leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Zeros are not
                    // stored, so the image must start out clear. Digits need no separator.
                    if (*c.p++ == '1') r[x >> 3] |= uint8_t(0x80 >> (x & 7));
                }
            }
        }
        out.push_back(std::move(img));
        // Trailing whitespace ends the file cleanly; anything else must start another image.
        c.skipspace();
        if (c.p == c.end) return out;
    }
}

std::vector<uint8_t> writepbm(const pages &images, bool plain) {
    std::vector<uint8_t> out;
    for (const image &img : images) {
        std::string head = std::string(plain ? "P1\n" : "P4\n") + std::to_string(img.width) + " " +
                           std::to_string(img.height) + "\n";
        out.insert(out.end(), head.begin(), head.end());
        if (!plain) {
            out.insert(out.end(), img.bits.begin(), img.bits.end());
            continue;
        }
        for (int32_t y = 0; y < img.height; y++) {
            const uint8_t *r = img.row(y);
            for (int32_t x = 0; x < img.width; x++) {
                out.push_back((r[x >> 3] >> (7 - (x & 7))) & 1 ? '1' : '0');
                // Breaks long rows after 70 characters: width 100 gives lines of 70 and 30, and
                // width 70 gets a single newline.
                if (x % 70 == 69 || x == img.width - 1) out.push_back('\n');
            }
        }
    }
    return out;
}

} // namespace tarvexfmt
