// libtiff works on a seekable stream; both directions run over memory so that
// the caller decides where the bytes go (a file, standard output) and nothing
// is written until the whole file is ready. libtiff's messages are caught and
// put into our own errors instead of being printed.
#include "tiff.h"

#include "tarvex.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

namespace tarvexfmt {

namespace {

// ---- memory stream ---------------------------------------------------------
// Invariant: pos may lie past data.size() after a seek; a write there first
// fills the gap with zeros, a read there returns nothing.
struct memstream {
    std::vector<uint8_t> data;
    uint64_t pos = 0;
};

tmsize_t memread(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<memstream *>(h);
    if (n <= 0 || m->pos >= m->data.size()) return 0;
    size_t k = size_t(std::min<uint64_t>(uint64_t(n), m->data.size() - m->pos));
    std::memcpy(buf, m->data.data() + m->pos, k);
    m->pos += k;
    return tmsize_t(k);
}

tmsize_t memwrite(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<memstream *>(h);
    if (n < 0) return -1;
    if (m->pos + uint64_t(n) > m->data.size()) m->data.resize(size_t(m->pos + uint64_t(n)), 0);
    std::memcpy(m->data.data() + m->pos, buf, size_t(n));
    m->pos += uint64_t(n);
    return n;
}

toff_t memseek(thandle_t h, toff_t off, int whence) {
    auto *m = static_cast<memstream *>(h);
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
    m->pos = base + off;
    return m->pos;
}

int memclose(thandle_t) {
    return 0;
}
toff_t memsize(thandle_t h) {
    return static_cast<memstream *>(h)->data.size();
}
int nomap(thandle_t, void **, toff_t *) {
    return 0;
}
void nounmap(thandle_t, void *, toff_t) {}

// ---- libtiff messages ------------------------------------------------------
// Each open file gets its own handlers (libtiff's open options), so files
// opened on several threads at once never share a message or a handler, and
// nothing process-wide is changed.
int keeperror(TIFF *, void *user, const char *module, const char *fmt, va_list ap) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    auto *last = static_cast<std::string *>(user);
    if (last->empty()) *last = module ? std::string(module) + ": " + buf : buf;
    return 1; // handled: libtiff's process-wide handler is not called
}
int dropwarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

struct tiffcloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using tiffptr = std::unique_ptr<TIFF, tiffcloser>;

// An open TIFF over a memory stream with its first error message.
struct tiffsession {
    memstream m;
    std::string error;
    tiffptr t;

    bool open(const char *mode) {
        TIFFOpenOptions *o = TIFFOpenOptionsAlloc();
        if (!o) return false;
        TIFFOpenOptionsSetErrorHandlerExtR(o, keeperror, &error);
        TIFFOpenOptionsSetWarningHandlerExtR(o, dropwarning, nullptr);
        t.reset(TIFFClientOpenExt("tiff", mode, &m, memread, memwrite, memseek, memclose, memsize,
                                  nomap, nounmap, o));
        TIFFOpenOptionsFree(o);
        return bool(t);
    }
    std::string because() const { return error.empty() ? std::string() : ": " + error; }
};

uint16_t compressiontag(stripcodec c) {
    switch (c) {
    case stripcodec::mh:
        return COMPRESSION_CCITTRLE;
    case stripcodec::g3:
        return COMPRESSION_CCITTFAX3;
    case stripcodec::g4:
        return COMPRESSION_CCITTFAX4;
    case stripcodec::packbits:
        return COMPRESSION_PACKBITS;
    default:
        return COMPRESSION_NONE;
    }
}

} // namespace

std::vector<uint8_t> writetiff(const pages &images, stripcodec codec, const tiffwriteopts &opts,
                               const progressfn &progress) {
    // The strips first: their sizes decide whether the file needs 64-bit
    // offsets.
    std::vector<std::vector<uint8_t>> strips;
    uint64_t total = 16;
    for (const image &img : images) {
        strips.push_back(encodestrip(img, 0, img.height, codec, opts.k));
        total += strips.back().size() + 512; // the strip and its directory
    }
    const bool big = opts.bigtiff || total > opts.classiclimit;
    tiffsession s;
    if (!s.open(big ? "w8" : "w")) throw formaterror("libtiff cannot start a file" + s.because());
    const uint16_t npages = uint16_t(std::min<size_t>(images.size(), 65535));
    for (size_t i = 0; i < images.size(); i++) {
        const image &img = images[i];
        std::vector<uint8_t> strip = std::move(strips[i]);
        TIFF *tf = s.t.get();
        TIFFSetField(tf, TIFFTAG_IMAGEWIDTH, uint32_t(img.width));
        TIFFSetField(tf, TIFFTAG_IMAGELENGTH, uint32_t(img.height));
        TIFFSetField(tf, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tf, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tf, TIFFTAG_COMPRESSION, compressiontag(codec));
        TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(tf, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
        TIFFSetField(tf, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tf, TIFFTAG_ROWSPERSTRIP, uint32_t(img.height));
        TIFFSetField(tf, TIFFTAG_XRESOLUTION, float(img.xdpi));
        TIFFSetField(tf, TIFFTAG_YRESOLUTION, float(img.ydpi));
        TIFFSetField(tf, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        if (codec == stripcodec::g3)
            TIFFSetField(tf, TIFFTAG_GROUP3OPTIONS, writtentags(codec, opts.k).options);
        if (codec == stripcodec::g4) TIFFSetField(tf, TIFFTAG_GROUP4OPTIONS, uint32_t(0));
        // The fax tags exist only for the fax compressions (libtiff knows
        // them through its fax codec).
        if (img.badrows > 0 && codec != stripcodec::packbits && codec != stripcodec::none) {
            TIFFSetField(tf, TIFFTAG_BADFAXLINES, uint32_t(img.badrows));
            TIFFSetField(tf, TIFFTAG_CLEANFAXDATA, uint16_t(CLEANFAXDATA_REGENERATED));
            TIFFSetField(tf, TIFFTAG_CONSECUTIVEBADFAXLINES, uint32_t(img.badrun));
        }
        if (images.size() > 1) {
            TIFFSetField(tf, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
            TIFFSetField(tf, TIFFTAG_PAGENUMBER, uint16_t(i), npages);
        }
        if (TIFFWriteRawStrip(tf, 0, strip.data(), tmsize_t(strip.size())) < 0)
            throw formaterror("libtiff cannot write the strip" + s.because());
        if (!TIFFWriteDirectory(tf))
            throw formaterror("libtiff cannot write the directory" + s.because());
        if (progress && images.size() > 1) progress(int32_t(i + 1), int32_t(images.size()));
    }
    s.t.reset();
    return std::move(s.m.data);
}

namespace {

// The coded blocks of a page: strips (rows of the full width) or tiles.
struct layout {
    bool tiled = false;
    uint32_t bw = 0, bh = 0; // block size in pixels
    uint32_t across = 1, down = 0;
    uint32_t count() const { return across * down; }
};

// Reads raw block b of what the directory claims. A block may claim more
// bytes than the file holds: read what is there and let the decoder find
// where the lines stop. Returns the bytes read (0: missing).
size_t readblock(TIFF *tf, const layout &lay, uint32_t b, const uint64_t *counts,
                 const uint64_t *offsets, size_t filesize, bool lsb2msb,
                 std::vector<uint8_t> &buf) {
    uint64_t have = offsets[b] < filesize ? filesize - offsets[b] : 0;
    uint64_t n = std::min<uint64_t>(counts[b], have);
    if (n == 0) return 0;
    buf.assign(size_t(n), 0);
    tmsize_t got = lay.tiled ? TIFFReadRawTile(tf, b, buf.data(), tmsize_t(n))
                             : TIFFReadRawStrip(tf, b, buf.data(), tmsize_t(n));
    if (got <= 0) return 0;
    if (lsb2msb) {
        // Bits stored least significant first: turn each byte round.
        int32_t bits = int32_t(std::min<int64_t>(int64_t(got) * 8, INT32_MAX & ~7));
        std::vector<uint8_t> turned(buf.size());
        mirror(buf.data(), 0, bits, turned.data(), 0, &bits);
        buf.swap(turned);
    }
    return size_t(got);
}

} // namespace

decoded readtiff(const uint8_t *data, size_t size, const decodeopts &opts) {
    tiffsession s;
    s.m.data.assign(data, data + size);
    if (!s.open("rm")) throw formaterror("not a readable TIFF file" + s.because());
    TIFF *tf = s.t.get();
    decoded out;
    damage dmg = newdamage(opts);
    dmg.npages = int32_t(TIFFNumberOfDirectories(tf));
    int32_t page = 0;
    do {
        std::string pg = dmg.npages > 1 ? "page " + std::to_string(page + 1) + ": " : "";
        uint32_t w = 0, h = 0;
        uint16_t bps = 1, spp = 1, comp = COMPRESSION_NONE, photo = PHOTOMETRIC_MINISWHITE,
                 fill = FILLORDER_MSB2LSB;
        if (!TIFFGetField(tf, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tf, TIFFTAG_IMAGELENGTH, &h))
            throw formaterror(pg + "TIFF directory without image size");
        TIFFGetFieldDefaulted(tf, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetFieldDefaulted(tf, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tf, TIFFTAG_COMPRESSION, &comp);
        TIFFGetFieldDefaulted(tf, TIFFTAG_FILLORDER, &fill);
        TIFFGetField(tf, TIFFTAG_PHOTOMETRIC, &photo);
        if (bps != 1 || spp != 1)
            throw formaterror(pg + "TIFF image is not bilevel (" + std::to_string(spp) + " x " +
                              std::to_string(bps) + " bits per pixel)");
        if (photo != PHOTOMETRIC_MINISWHITE && photo != PHOTOMETRIC_MINISBLACK)
            throw formaterror(pg + "TIFF photometric interpretation " + std::to_string(photo) +
                              " is not bilevel");
        stripcodec codec;
        switch (comp) {
        case COMPRESSION_NONE:
            codec = stripcodec::none;
            break;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
            codec = stripcodec::mh;
            break;
        case COMPRESSION_CCITTFAX3:
            codec = stripcodec::g3;
            break;
        case COMPRESSION_CCITTFAX4:
            codec = stripcodec::g4;
            break;
        case COMPRESSION_PACKBITS:
            codec = stripcodec::packbits;
            break;
        default:
            throw formaterror(pg + "TIFF compression " + std::to_string(comp) +
                              " is not supported");
        }
        // The fax codecs' parameters, checked before anything is decoded.
        faxtags tags{comp, 0, fill == FILLORDER_LSB2MSB ? 2 : 1};
        const bool fax =
            codec == stripcodec::mh || codec == stripcodec::g3 || codec == stripcodec::g4;
        if (codec == stripcodec::g3) TIFFGetField(tf, TIFFTAG_GROUP3OPTIONS, &tags.options);
        if (codec == stripcodec::g4) TIFFGetField(tf, TIFFTAG_GROUP4OPTIONS, &tags.options);
        if (fax) {
            try {
                faxparams(tags, int32_t(std::min<uint32_t>(w, maxfaxwidth)), 0);
            } catch (const formaterror &e) {
                throw formaterror(pg + e.what());
            }
        }
        image img;
        try {
            img = blankimage(w, h);
        } catch (const formaterror &e) {
            throw formaterror(pg + e.what());
        }
        img.compression = comp;
        float xres = 0, yres = 0;
        if (TIFFGetField(tf, TIFFTAG_XRESOLUTION, &xres) && xres > 0 && xres < 1e6f)
            img.xdpi = xres;
        if (TIFFGetField(tf, TIFFTAG_YRESOLUTION, &yres) && yres > 0 && yres < 1e6f)
            img.ydpi = yres;

        const bool minisblack = photo == PHOTOMETRIC_MINISBLACK;
        layout lay;
        lay.tiled = TIFFIsTiled(tf);
        if (lay.tiled) {
            if (!TIFFGetField(tf, TIFFTAG_TILEWIDTH, &lay.bw) ||
                !TIFFGetField(tf, TIFFTAG_TILELENGTH, &lay.bh) || lay.bw == 0 || lay.bh == 0 ||
                lay.bw % 8 != 0)
                throw formaterror(pg + "TIFF tile size missing or not a multiple of 8 pixels");
            lay.across = (w + lay.bw - 1) / lay.bw;
            lay.down = (h + lay.bh - 1) / lay.bh;
        } else {
            lay.bw = w;
            if (!TIFFGetFieldDefaulted(tf, TIFFTAG_ROWSPERSTRIP, &lay.bh) || lay.bh == 0 ||
                lay.bh > h)
                lay.bh = h;
            lay.down = (h + lay.bh - 1) / lay.bh;
        }
        uint64_t *counts = nullptr, *offsets = nullptr;
        const uint32_t nblocks = lay.tiled ? TIFFNumberOfTiles(tf) : TIFFNumberOfStrips(tf);
        const char *what = lay.tiled ? "tile" : "strip";
        if (!TIFFGetField(tf, lay.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS,
                          &counts) ||
            !TIFFGetField(tf, lay.tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
            !counts || !offsets)
            throw formaterror(pg + "TIFF image without " + what + "s");
        if (nblocks < lay.count())
            throw formaterror(pg + "TIFF image has too few " + what + "s for its size");
        // A tile is a small image of its own, coded whole even where it
        // hangs over the page's edge; it is decoded apart and its part inside
        // the page copied in, its damaged lines named as lines of the page.
        image tile;
        if (lay.tiled) tile = blankimage(lay.bw, lay.bh);
        std::vector<uint8_t> block;
        for (uint32_t b = 0; b < lay.count(); b++) {
            const uint32_t x0 = (b % lay.across) * lay.bw, y0 = (b / lay.across) * lay.bh;
            const int32_t first = int32_t(y0);
            const int32_t rows = int32_t(std::min<uint64_t>(lay.bh, h - uint64_t(y0)));
            // The fax decoder reads either bit order itself.
            size_t got = readblock(tf, lay, b, counts, offsets, size,
                                   !fax && fill == FILLORDER_LSB2MSB, block);
            if (got == 0) {
                dmg.bad(page, first, first + rows - 1,
                        std::string(what) + " " + std::to_string(b + 1) +
                            " is missing or cannot be read");
                continue;
            }
            auto decodeblock = [&](image &into, int32_t top, int32_t n, damage &d, int32_t at) {
                if (fax)
                    decodefax(faxparams(tags, into.width, n), block.data(), got, into, top, n, d,
                              at, minisblack);
                else
                    decodestrip(block.data(), got, into, top, n, codec, d, at);
            };
            if (!lay.tiled) {
                decodeblock(img, first, rows, dmg, page);
                continue;
            }
            std::fill(tile.bits.begin(), tile.bits.end(), uint8_t(0));
            damage tdmg = dmg;
            tdmg.partial = true; // the page's log decides, below
            tdmg.lost.clear();
            decodeblock(tile, 0, tile.height, tdmg, 0);
            const size_t bytes = std::min<size_t>(tile.stride, size_t(img.stride) - x0 / 8);
            for (int32_t y = 0; y < rows; y++)
                std::memcpy(img.row(first + y) + x0 / 8, tile.row(y), bytes);
            for (const lostlines &l : tdmg.lost) {
                if (l.first >= rows) continue;
                const int32_t a = first + l.first, z = first + std::min(l.last, rows - 1);
                const std::string why =
                    std::string("tile ") + std::to_string(b + 1) + ": " + l.what;
                if (l.repaired)
                    dmg.repaired(page, a, z, why);
                else
                    dmg.bad(page, a, z, why);
            }
        }
        if (minisblack && !fax) {
            for (uint8_t &v : img.bits)
                v = uint8_t(~v);
            // Lost lines were left at 0, black here: make them white again.
            for (const lostlines &l : dmg.lost)
                if (l.page == page)
                    std::memset(img.row(l.first), 0,
                                size_t(l.last - l.first + 1) * size_t(img.stride));
        }
        clearpadding(img);
        out.images.push_back(std::move(img));
        page++;
        if (opts.progress && dmg.npages > 1) opts.progress(page, dmg.npages);
    } while (TIFFReadDirectory(tf));
    out.lost = std::move(dmg.lost);
    return out;
}

} // namespace tarvexfmt
