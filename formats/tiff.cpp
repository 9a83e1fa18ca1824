// libtiff works on a seekable stream; both directions run over memory so that
// the caller decides where the bytes go (a file, standard output) and nothing
// is written until the whole file is ready. libtiff's messages are caught and
// put into our own errors instead of being printed.
#include "tiff.h"

#include "tarvex.h"
#include "tiffstream.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace tarvexfmt {

namespace {

using namespace tiffstream;

// Carries pages between in-memory images and TIFF files held in memory. Writing codes every page
// first, then stores each as one raw strip with its own directory; reading goes through the
// directories in file order, checks each page's layout and hands its blocks to the library's
// codecs or to libtiff. Lines that cannot be decoded are gathered in one damage log for the whole
// file. A page given as loose coded blocks is first laid out as a small TIFF and then read the
// same way, while inspection reports the tags without decoding. All of it depends on libtiff's
// current directory, so page data must be used before moving to the next.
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

// The resolution in the unit it came in, and the descriptive tags a page
// carries; Software names us.
void writetags(TIFF *tf, const image &img) {
    const pagetags &t = img.tags;
    // Just centimetres and "none" are kept as they came; every other value, known or not, is
    // written as inches, the unit xdpi and ydpi are held in.
    const uint16_t unit = t.resunit == RESUNIT_CENTIMETER || t.resunit == RESUNIT_NONE
                              ? uint16_t(t.resunit)
                              : uint16_t(RESUNIT_INCH);
    // For centimetres the value is scaled down: 300 per inch is written as about 118.11 per
    // centimetre. readtiff multiplies by 2.54 again, so the two factors must stay inverse.
    const double perunit = unit == RESUNIT_CENTIMETER ? 1 / 2.54 : 1.0;
    TIFFSetField(tf, TIFFTAG_XRESOLUTION, float(img.xdpi * perunit));
    TIFFSetField(tf, TIFFTAG_YRESOLUTION, float(img.ydpi * perunit));
    TIFFSetField(tf, TIFFTAG_RESOLUTIONUNIT, unit);
    const std::pair<ttag_t, const std::string *> texts[] = {
        {TIFFTAG_DOCUMENTNAME, &t.documentname},
        {TIFFTAG_PAGENAME, &t.pagename},
        {TIFFTAG_IMAGEDESCRIPTION, &t.description},
        {TIFFTAG_ARTIST, &t.artist},
        {TIFFTAG_DATETIME, &t.datetime},
        {TIFFTAG_MAKE, &t.make},
        {TIFFTAG_MODEL, &t.model}};
    // Empty texts are skipped, so a page read without one of these tags does not gain an empty one
    // when it is written.
    for (const auto &[tag, text] : texts)
        if (!text->empty()) TIFFSetField(tf, tag, text->c_str());
    TIFFSetField(tf, TIFFTAG_SOFTWARE, softwarename().c_str());
    if (t.orientation >= 1 && t.orientation <= 8)
        TIFFSetField(tf, TIFFTAG_ORIENTATION, uint16_t(t.orientation));
    // Zero is a real position and is written; a negative value leaves the tag out.
    if (t.xposition >= 0) TIFFSetField(tf, TIFFTAG_XPOSITION, float(t.xposition));
    if (t.yposition >= 0) TIFFSetField(tf, TIFFTAG_YPOSITION, float(t.yposition));
}

} // namespace

// Each page becomes one strip and one directory, in the order of the images. Errors from libtiff
// are thrown as formaterror with its own message added, and the bytes are returned only when the
// last directory is done.
std::vector<uint8_t> writetiff(const pages &images, stripcodec codec, const tiffwriteopts &opts,
                               const progressfn &progress) {
    // The strips first: their sizes decide whether the file needs 64-bit
    // offsets.
    std::vector<std::vector<uint8_t>> strips;
    // An estimate on the generous side of small pages, not an exact size: two strips of 1000 bytes
    // give 16 + 1512 + 1512 = 3040, which is then held against the classic limit.
    uint64_t total = 16;
    for (const image &img : images) {
        strips.push_back(encodestrip(img, 0, img.height, codec, opts.k));
        total += strips.back().size() + 512; // the strip and its directory
    }
    // This has to be settled before the file is opened, because the mode fixes the width of every
    // offset and cannot be changed once libtiff has started writing.
    const bool big = opts.bigtiff || total > opts.classiclimit;
    tiffsession s;
    if (!s.open(big ? "w8" : "w")) throw formaterror("libtiff cannot start a file" + s.because());
    // The page number tag holds 16-bit values, so the page total is capped at 65535.
    const uint16_t npages = uint16_t(std::min<size_t>(images.size(), 65535));
    for (size_t i = 0; i < images.size(); i++) {
        const image &img = images[i];
        // Moving the strip out lets its memory go at the end of this turn, so the coded pages
        // shrink as the output grows.
        std::vector<uint8_t> strip = std::move(strips[i]);
        TIFF *tf = s.t.get();
        TIFFSetField(tf, TIFFTAG_IMAGEWIDTH, uint32_t(img.width));
        TIFFSetField(tf, TIFFTAG_IMAGELENGTH, uint32_t(img.height));
        TIFFSetField(tf, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tf, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        // Comes before the fax options and bad-line tags below: libtiff accepts those only once a
        // fax compression is in place.
        TIFFSetField(tf, TIFFTAG_COMPRESSION, compressiontag(codec));
        // Min-is-white means a 1 bit is black, as in our rows, so the coded pixels need no
        // inversion.
        TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(tf, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
        TIFFSetField(tf, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        // One strip spans the whole page, matching the encodestrip call that coded rows 0 to
        // height and the single strip 0 written below.
        TIFFSetField(tf, TIFFTAG_ROWSPERSTRIP, uint32_t(img.height));
        writetags(tf, img);
        if (codec == stripcodec::g3)
            TIFFSetField(tf, TIFFTAG_GROUP3OPTIONS, writtentags(codec, opts.k).options);
        if (codec == stripcodec::g4) TIFFSetField(tf, TIFFTAG_GROUP4OPTIONS, uint32_t(0));
        // The fax tags exist only for the fax compressions (libtiff knows
        // them through its fax codec).
        if (img.badrows > 0 && codec != stripcodec::packbits && codec != stripcodec::none) {
            // These tags tell later readers how many lines were bad, that they have been replaced
            // in the data, and how long the longest run of them was.
            TIFFSetField(tf, TIFFTAG_BADFAXLINES, uint32_t(img.badrows));
            TIFFSetField(tf, TIFFTAG_CLEANFAXDATA, uint16_t(CLEANFAXDATA_REGENERATED));
            TIFFSetField(tf, TIFFTAG_CONSECUTIVEBADFAXLINES, uint32_t(img.badrun));
        }
        // In a file of several pages the numbering is made anew from the position here. A single
        // page keeps the number it came with, so page index 2 of 10 saved alone still says 2 of
        // 10.
        if (images.size() > 1) {
            TIFFSetField(tf, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
            TIFFSetField(tf, TIFFTAG_PAGENUMBER, uint16_t(i), npages);
        } else if (img.tags.pagenumber >= 0) {
            // A negative page count is written as 0, which in TIFF means that the total is not
            // known.
            TIFFSetField(tf, TIFFTAG_PAGENUMBER, uint16_t(img.tags.pagenumber),
                         uint16_t(std::max(img.tags.pagecount, 0)));
        }
        // The raw call stores the bytes as they are; the encoding call would run libtiff's own
        // compressor over data that is already coded.
        if (TIFFWriteRawStrip(tf, 0, strip.data(), tmsize_t(strip.size())) < 0)
            throw formaterror("libtiff cannot write the strip" + s.because());
        // Finishes this page and leaves libtiff with a fresh, empty directory, which is why every
        // tag is set again for each image.
        if (!TIFFWriteDirectory(tf))
            throw formaterror("libtiff cannot write the directory" + s.because());
        if (progress && images.size() > 1) progress(int32_t(i + 1), int32_t(images.size()));
    }
    // The handle is let go before the buffer is taken, since libtiff can still write through the
    // stream while closing. The explicit move is needed because a member of a local object is not
    // moved on return by itself.
    s.t.reset();
    return std::move(s.m.data);
}

namespace {

// The coded blocks of a page: strips (rows of the full width) or tiles.
struct layout {
    bool tiled = false;
    uint32_t bw = 0, bh = 0; // block size in pixels
    // Strips keep across at 1, so the same block arithmetic (b % across, b / across) serves strips
    // and tiles: every strip then starts at column 0.
    uint32_t across = 1, down = 0;
    uint32_t count() const { return across * down; }
};

// How a page's pixels come out: through the library's codecs (the fax
// schemes, PackBits, none at 1 bit) or through libtiff's own decoding (any
// other compression libtiff has, and grey or colour pages).
enum class route { ours, libtiff };

// What the directory of one page says, checked before anything is decoded.
struct pagespec {
    uint32_t width = 0, height = 0;
    uint16_t bps = 1, spp = 1, comp = COMPRESSION_NONE, photo = PHOTOMETRIC_MINISWHITE,
             fill = FILLORDER_MSB2LSB, planar = PLANARCONFIG_CONTIG;
    route how = route::ours;
    stripcodec codec = stripcodec::none;
    // True when one of the three fax codecs decodes the page. The fax decoder deals with bit order
    // and black/white sense itself, so later steps must not apply them a second time.
    bool fax = false;
    faxtags tags;
    layout lay;
    // Both arrays belong to libtiff and describe the current directory, so a pagespec must not be
    // used after the next TIFFReadDirectory.
    uint64_t *counts = nullptr, *offsets = nullptr;
    // Used in messages, which add an "s" for the plural or a block number counted from 1.
    const char *blockname = "strip";
};

// The largest block libtiff is asked to decode for one page's pixels.
constexpr uint64_t maxdecodedblock = uint64_t(1) << 30;

// Names the schemes that a libtiff build may lack. With a name the error blames the build; with
// null it gives just the number.
const char *compressionlabel(uint16_t comp) {
    switch (comp) {
    case COMPRESSION_LZW:
        return "LZW";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return "Deflate";
    case COMPRESSION_JBIG:
        return "JBIG";
    default:
        return nullptr;
    }
}

// The library's codec for a compression tag; false when it has none.
bool ourcodec(uint16_t comp, stripcodec &codec) {
    // On false the codec is left as it was, so a page that goes to libtiff keeps the preset "none"
    // and is not taken for a fax page later.
    switch (comp) {
    case COMPRESSION_NONE:
        codec = stripcodec::none;
        return true;
    // Both run-length tags share one codec. What sets them apart, whether rows start on a byte or
    // on a 16-bit word, still reaches the decoder because the tag itself is passed on in faxtags.
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        codec = stripcodec::mh;
        return true;
    case COMPRESSION_CCITTFAX3:
        codec = stripcodec::g3;
        return true;
    case COMPRESSION_CCITTFAX4:
        codec = stripcodec::g4;
        return true;
    case COMPRESSION_PACKBITS:
        codec = stripcodec::packbits;
        return true;
    default:
        return false;
    }
}

// Layout: the page's size, sample format, compression and blocks, and which
// route decodes it. Throws formaterror (prefixed with pg) for what cannot be.
pagespec readlayout(TIFF *tf, const std::string &pg, const decodeopts &opts) {
    pagespec sp;
    if (!TIFFGetField(tf, TIFFTAG_IMAGEWIDTH, &sp.width) ||
        !TIFFGetField(tf, TIFFTAG_IMAGELENGTH, &sp.height))
        throw formaterror(pg + "TIFF directory without image size");
    // The defaulted calls fill in the TIFF standard's value when a tag is absent, such as 1 bit, 1
    // sample and no compression, so a sparse bilevel file still reads.
    TIFFGetFieldDefaulted(tf, TIFFTAG_BITSPERSAMPLE, &sp.bps);
    TIFFGetFieldDefaulted(tf, TIFFTAG_SAMPLESPERPIXEL, &sp.spp);
    TIFFGetFieldDefaulted(tf, TIFFTAG_COMPRESSION, &sp.comp);
    TIFFGetFieldDefaulted(tf, TIFFTAG_FILLORDER, &sp.fill);
    TIFFGetFieldDefaulted(tf, TIFFTAG_PLANARCONFIG, &sp.planar);
    // Photometric has no default in TIFF, so a missing one is guessed from the sample count: three
    // samples mean RGB, anything else min-is-white.
    if (!TIFFGetField(tf, TIFFTAG_PHOTOMETRIC, &sp.photo))
        sp.photo = sp.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    const bool bilevel = sp.bps == 1 && sp.spp == 1 &&
                         (sp.photo == PHOTOMETRIC_MINISWHITE || sp.photo == PHOTOMETRIC_MINISBLACK);
    const bool grey = sp.bps == 8 && sp.spp == 1 &&
                      (sp.photo == PHOTOMETRIC_MINISWHITE || sp.photo == PHOTOMETRIC_MINISBLACK ||
                       sp.photo == PHOTOMETRIC_PALETTE);
    // Colour held in separate planes is refused because the pixel loop takes red, green and blue
    // from three neighbouring bytes.
    const bool rgb = sp.bps == 8 && sp.spp == 3 && sp.photo == PHOTOMETRIC_RGB &&
                     sp.planar == PLANARCONFIG_CONTIG;
    if (!bilevel && !grey && !rgb) {
        if (sp.bps == 1 && sp.spp == 1)
            throw formaterror(pg + "TIFF photometric interpretation " + std::to_string(sp.photo) +
                              " is not bilevel");
        throw formaterror(pg + "TIFF image is not bilevel (" + std::to_string(sp.spp) + " x " +
                          std::to_string(sp.bps) +
                          " bits per pixel; 8-bit grey and RGB are read with --threshold)");
    }
    // A negative threshold means none was given. Grey and colour pages are refused then, rather
    // than converted at a level the caller did not choose.
    if (!bilevel && opts.threshold < 0)
        throw formaterror(pg + "TIFF image is " + (rgb ? "RGB" : "8-bit grey") +
                          ", not bilevel (give --threshold 0-255 to convert it)");
    // Bilevel pages go to our codecs first, even where libtiff could decode them too; only what
    // ourcodec turns down, and all grey and RGB pages, reach the test for libtiff.
    if (bilevel && ourcodec(sp.comp, sp.codec)) {
        sp.how = route::ours;
    } else if (TIFFIsCODECConfigured(sp.comp) &&
               !(sp.comp >= COMPRESSION_CCITTRLE && sp.comp <= COMPRESSION_CCITTFAX4)) {
        // The fax schemes of grey pages do not exist; every other codec
        // libtiff has decodes through it.
        sp.how = route::libtiff;
    } else {
        const char *label = compressionlabel(sp.comp);
        throw formaterror(pg + "TIFF compression " + std::to_string(sp.comp) +
                          (label ? std::string(" (") + label + ")" : std::string()) +
                          " is not supported" +
                          (label ? " by this build of libtiff" : std::string()));
    }
    sp.fax = sp.how == route::ours && (sp.codec == stripcodec::mh || sp.codec == stripcodec::g3 ||
                                       sp.codec == stripcodec::g4);
    // Any fill order other than least-significant-first counts as 1, the usual order. The options
    // start at 0 and stay so when the file has no options tag.
    sp.tags = faxtags{sp.comp, 0, sp.fill == FILLORDER_LSB2MSB ? 2 : 1};
    if (sp.codec == stripcodec::g3) TIFFGetField(tf, TIFFTAG_GROUP3OPTIONS, &sp.tags.options);
    if (sp.codec == stripcodec::g4) TIFFGetField(tf, TIFFTAG_GROUP4OPTIONS, &sp.tags.options);
    // A trial call with no rows: parameters the fax code rejects are reported here, with the page
    // named, before any block is read. The width is capped only to fit this check.
    if (sp.fax) {
        try {
            faxparams(sp.tags, int32_t(std::min<uint32_t>(sp.width, maxfaxwidth)), 0);
        } catch (const formaterror &e) {
            throw formaterror(pg + e.what());
        }
    }

    layout &lay = sp.lay;
    lay.tiled = TIFFIsTiled(tf);
    sp.blockname = lay.tiled ? "tile" : "strip";
    // Tile widths must be multiples of 8 so that each tile starts on a whole byte of the page;
    // copying then needs no bit shifts.
    if (lay.tiled) {
        if (!TIFFGetField(tf, TIFFTAG_TILEWIDTH, &lay.bw) ||
            !TIFFGetField(tf, TIFFTAG_TILELENGTH, &lay.bh) || lay.bw == 0 || lay.bh == 0 ||
            lay.bw % 8 != 0)
            throw formaterror(pg + "TIFF tile size missing or not a multiple of 8 pixels");
        // Rounds up, so partly filled tiles at the right and bottom count: a width of 1000 with
        // tiles of 256 gives 1255 / 256 = 4 across, the last one holding 232 columns of the page.
        lay.across = (sp.width + lay.bw - 1) / lay.bw;
        lay.down = (sp.height + lay.bh - 1) / lay.bh;
    } else {
        lay.bw = sp.width;
        if (!TIFFGetFieldDefaulted(tf, TIFFTAG_ROWSPERSTRIP, &lay.bh) || lay.bh == 0 ||
            lay.bh > sp.height)
            lay.bh = sp.height;
        // Also rounds up: 1100 rows in strips of 500 give 3 strips, of 500, 500 and 100 rows. A
        // page of height 0 has a strip height of 0 as well, and the test keeps it from dividing by
        // zero.
        lay.down = sp.height ? (sp.height + lay.bh - 1) / lay.bh : 0;
    }
    const uint32_t nblocks = lay.tiled ? TIFFNumberOfTiles(tf) : TIFFNumberOfStrips(tf);
    if (!TIFFGetField(tf, lay.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS,
                      &sp.counts) ||
        !TIFFGetField(tf, lay.tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &sp.offsets) ||
        !sp.counts || !sp.offsets)
        throw formaterror(pg + "TIFF image without " + sp.blockname + "s");
    // The block loops index counts and offsets up to lay.count(), so a directory with fewer
    // entries has to be refused here. Surplus blocks are ignored.
    if (nblocks < lay.count())
        throw formaterror(pg + "TIFF image has too few " + sp.blockname + "s for its size");
    return sp;
}

// The descriptive tags of the current directory.
pagetags readtags(TIFF *tf) {
    // Tags that are missing or out of range leave the preset value of pagetags, so nothing here
    // fails a page.
    pagetags t;
    auto text = [&](ttag_t tag, std::string &into) {
        const char *v = nullptr;
        // The string belongs to libtiff, so it is copied at once and outlives the current
        // directory.
        if (TIFFGetField(tf, tag, &v) && v) into = v;
    };
    text(TIFFTAG_DOCUMENTNAME, t.documentname);
    text(TIFFTAG_PAGENAME, t.pagename);
    text(TIFFTAG_IMAGEDESCRIPTION, t.description);
    text(TIFFTAG_ARTIST, t.artist);
    text(TIFFTAG_DATETIME, t.datetime);
    text(TIFFTAG_MAKE, t.make);
    text(TIFFTAG_MODEL, t.model);
    uint16_t v16 = 0, count = 0;
    if (TIFFGetField(tf, TIFFTAG_ORIENTATION, &v16) && v16 >= 1 && v16 <= 8) t.orientation = v16;
    if (TIFFGetField(tf, TIFFTAG_PAGENUMBER, &v16, &count)) {
        t.pagenumber = v16;
        t.pagecount = count;
    }
    if (TIFFGetField(tf, TIFFTAG_RESOLUTIONUNIT, &v16) && v16 >= RESUNIT_NONE &&
        v16 <= RESUNIT_CENTIMETER)
        t.resunit = v16;
    float pos = 0;
    // The comparisons also turn away NaN and infinity, as neither satisfies both bounds.
    if (TIFFGetField(tf, TIFFTAG_XPOSITION, &pos) && pos >= 0 && pos < 1e9f) t.xposition = pos;
    if (TIFFGetField(tf, TIFFTAG_YPOSITION, &pos) && pos >= 0 && pos < 1e9f) t.yposition = pos;
    return t;
}

// Reads raw block b of what the directory claims. A block may claim more
// bytes than the file holds: read what is there and let the decoder find
// where the lines stop. Returns the bytes read (0: missing).
size_t readblock(TIFF *tf, const pagespec &sp, uint32_t b, size_t filesize, bool lsb2msb,
                 std::vector<uint8_t> &buf) {
    // An offset at or past the end leaves nothing to read. A block at 900 that claims 500 bytes in
    // a file of 1000 is cut to 100.
    uint64_t have = sp.offsets[b] < filesize ? filesize - sp.offsets[b] : 0;
    uint64_t n = std::min<uint64_t>(sp.counts[b], have);
    if (n == 0) return 0;
    buf.assign(size_t(n), 0);
    // Fewer bytes than asked may arrive; the rest of the buffer stays 0. Callers must go by the
    // returned length and not by buf.size().
    tmsize_t got = sp.lay.tiled ? TIFFReadRawTile(tf, b, buf.data(), tmsize_t(n))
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

// Tile copy: the part of a decoded tile (top-left at x0, y0) inside the page,
// and its lost or repaired lines named as lines of the page.
void copytile(const image &tile, const damage &tiledamage, uint32_t b, uint32_t x0, uint32_t y0,
              int32_t rows, image &img, damage &dmg, int32_t page) {
    // The last tile of a row may hang over the right edge, so the copy stops at the page's stride:
    // with strides of 32 and 125 bytes, a tile at x0 = 768 copies min(32, 125 - 96) = 29 bytes.
    const size_t bytes = std::min<size_t>(size_t(tile.stride), size_t(img.stride) - x0 / 8);
    const int32_t top = int32_t(y0);
    for (int32_t y = 0; y < rows; y++)
        std::memcpy(img.row(top + y) + x0 / 8, tile.row(y), bytes);
    for (const lostlines &l : tiledamage.lost) {
        if (l.first >= rows) continue;
        const int32_t first = top + l.first, last = top + std::min(l.last, rows - 1);
        const std::string why = "tile " + std::to_string(b + 1) + ": " + l.what;
        if (l.repaired)
            dmg.repaired(page, first, last, why);
        else
            dmg.bad(page, first, last, why);
    }
}

// Block loop, the library's codecs: each strip or tile read raw and decoded
// by the fax calls or the byte codecs; a tile is a small image of its own,
// coded whole even where it hangs over the page's edge.
void decodeourblocks(TIFF *tf, const pagespec &sp, size_t filesize, image &img, damage &dmg,
                     int32_t page) {
    const layout &lay = sp.lay;
    const bool minisblack = sp.photo == PHOTOMETRIC_MINISBLACK;
    image tile;
    if (lay.tiled) tile = blankimage(lay.bw, lay.bh);
    std::vector<uint8_t> block;
    for (uint32_t b = 0; b < lay.count(); b++) {
        // Blocks run left to right, then down: with 4 across and tiles of 256 by 256, block 6 lies
        // at x0 = 2 * 256 = 512 and y0 = 1 * 256 = 256.
        const uint32_t x0 = (b % lay.across) * lay.bw, y0 = (b / lay.across) * lay.bh;
        const int32_t top = int32_t(y0);
        // The last block may reach below the page: at y0 = 512 on a page of 600 rows, a block of
        // 256 has 88 rows that count.
        const int32_t rows = int32_t(std::min<uint64_t>(lay.bh, sp.height - uint64_t(y0)));
        // The fax decoder reads either bit order itself.
        const size_t got =
            readblock(tf, sp, b, filesize, !sp.fax && sp.fill == FILLORDER_LSB2MSB, block);
        if (got == 0) {
            dmg.bad(page, top, top + rows - 1,
                    std::string(sp.blockname) + " " + std::to_string(b + 1) +
                        " is missing or cannot be read");
            continue;
        }
        // Serves strips and tiles alike: the target image, its rows, the log and the page number
        // in that log are all given by the caller. Only the fax branch is told about min-is-black;
        // the byte codecs give the stored bits, which are inverted after the loop.
        auto decodeinto = [&](image &into, int32_t first, int32_t n, damage &d, int32_t at) {
            if (sp.fax)
                decodefax(faxparams(sp.tags, into.width, n), block.data(), got, into, first, n, d,
                          at, minisblack);
            else
                decodestrip(block.data(), got, into, first, n, sp.codec, d, at);
        };
        if (!lay.tiled) {
            decodeinto(img, top, rows, dmg, page);
            continue;
        }
        // One tile buffer is used for the whole page, so it is cleared each time; otherwise rows
        // that fail to decode would show the tile before.
        std::fill(tile.bits.begin(), tile.bits.end(), uint8_t(0));
        // Copying the page's log carries over its settings; the list is then emptied so that
        // copytile sees the lines of this tile alone.
        damage tiledamage = dmg;
        tiledamage.partial = true; // the page's log decides, in copytile
        tiledamage.lost.clear();
        decodeinto(tile, 0, tile.height, tiledamage, 0);
        copytile(tile, tiledamage, b, x0, y0, rows, img, dmg, page);
    }
    // Runs once, after all blocks, because it inverts the whole page. The log covers every page
    // read so far, hence the test on the page number before lines are cleared.
    if (minisblack && !sp.fax) {
        for (uint8_t &v : img.bits)
            v = uint8_t(~v);
        // Lost lines were left at 0, black here: make them white again.
        for (const lostlines &l : dmg.lost)
            if (l.page == page)
                std::memset(img.row(l.first), 0, size_t(l.last - l.first + 1) * size_t(img.stride));
    }
}

// Grey levels of the 8-bit values of a page: the photometric's ramp, or the
// palette's colours.
void greylevels(TIFF *tf, const pagespec &sp, int grey[256]) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // Palette entries are 16 bits wide and are cut to 8 before weighting: pure red (65535, 0, 0)
    // gives 299 * 255 / 1000 = 76. A palette page whose colour map cannot be had falls back to the
    // plain ramp, value = level.
    const bool palette = sp.photo == PHOTOMETRIC_PALETTE &&
                         TIFFGetField(tf, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b;
    for (int v = 0; v < 256; v++) {
        if (palette)
            grey[v] = (299 * (r[v] >> 8) + 587 * (g[v] >> 8) + 114 * (b[v] >> 8)) / 1000;
        else
            grey[v] = sp.photo == PHOTOMETRIC_MINISWHITE ? 255 - v : v;
    }
}

// Block loop, libtiff's decoding: each strip or tile decoded by libtiff
// (predictors and bit order included), its rows turned into black and white:
// 1-bit rows as the photometric says, 8-bit grey and RGB by the threshold.
void decodelibtiffblocks(TIFF *tf, const pagespec &sp, const decodeopts &opts, image &img,
                         damage &dmg, int32_t page) {
    const layout &lay = sp.lay;
    // Computed in 64 bits and rounded up to whole bytes: a block 100 pixels wide takes 13 bytes a
    // row at 1 bit and 300 in RGB. The size check below therefore sees the true product before any
    // memory is taken.
    const uint64_t rowbytes = (uint64_t(lay.bw) * sp.bps * sp.spp + 7) / 8;
    const uint64_t blockbytes = rowbytes * lay.bh;
    if (blockbytes > maxdecodedblock)
        throw formaterror(std::string(sp.blockname) + "s of " + std::to_string(blockbytes) +
                          " bytes are too large to decode");
    int grey[256];
    greylevels(tf, sp, grey);
    const bool minisblack = sp.photo == PHOTOMETRIC_MINISBLACK;
    std::vector<uint8_t> block(static_cast<size_t>(blockbytes));
    for (uint32_t b = 0; b < lay.count(); b++) {
        const uint32_t x0 = (b % lay.across) * lay.bw, y0 = (b / lay.across) * lay.bh;
        const int32_t top = int32_t(y0);
        const int32_t rows = int32_t(std::min<uint64_t>(lay.bh, sp.height - uint64_t(y0)));
        // Columns past the page's right edge are decoded with the tile but not used: at x0 = 768
        // on a page 1000 wide, 232 columns remain.
        const uint32_t cols = std::min<uint32_t>(lay.bw, sp.width - x0);
        const tmsize_t got = lay.tiled
                                 ? TIFFReadEncodedTile(tf, b, block.data(), tmsize_t(blockbytes))
                                 : TIFFReadEncodedStrip(tf, b, block.data(), tmsize_t(blockbytes));
        // libtiff decodes what it can of a damaged block and says so: a
        // block it could not decode whole is lost from its first short row.
        const int32_t whole =
            got < 0 ? 0 : int32_t(std::min<uint64_t>(uint64_t(got) / rowbytes, uint64_t(rows)));
        // Only complete rows are used: 1000 bytes at 300 a row give 3, and the 100 bytes left over
        // are dropped with the rows after them.
        for (int32_t y = 0; y < whole; y++) {
            const uint8_t *from = block.data() + size_t(y) * rowbytes;
            uint8_t *row = img.row(top + y);
            // Copies whole bytes, so bits past the last column may come along; clearpadding in
            // readtiff removes them.
            if (sp.bps == 1) {
                // Whole bytes land on a byte of the page: tiles are 8-pixel multiples.
                for (uint32_t i = 0; i < (cols + 7) / 8; i++)
                    row[x0 / 8 + i] = minisblack ? uint8_t(~from[i]) : from[i];
                continue;
            }
            for (uint32_t x = 0; x < cols; x++) {
                const uint8_t *px = from + size_t(x) * sp.spp;
                const int lum =
                    sp.spp == 1 ? grey[px[0]] : (299 * px[0] + 587 * px[1] + 114 * px[2]) / 1000;
                // Strictly below the threshold is black: at 128, level 127 is black and 128 white,
                // and at 0 nothing is. Pixel 10 sets bit 0x20 of byte 1. Bits are only ever set
                // here, so the page has to start out white (0).
                if (lum < opts.threshold) row[(x0 + x) >> 3] |= uint8_t(0x80 >> ((x0 + x) & 7));
            }
        }
        // The rows that did not come out are cleared over this block's own columns only, so
        // neighbouring tiles on the same lines keep their pixels.
        if (whole < rows) {
            for (int32_t y = whole; y < rows; y++)
                for (uint32_t x = 0; x < cols; x++)
                    img.row(top + y)[(x0 + x) >> 3] &= uint8_t(~(0x80 >> ((x0 + x) & 7)));
            dmg.bad(page, top + whole, top + rows - 1,
                    std::string(sp.blockname) + " " + std::to_string(b + 1) +
                        (got < 0 ? " cannot be decoded" : " ends early"));
        }
    }
}

} // namespace

decoded readtiff(const uint8_t *data, size_t size, const decodeopts &opts) {
    tiffsession s;
    s.m.borrow(data, size);
    // The "m" keeps libtiff from mapping the file, so it reads through the stream's own calls.
    if (!s.open("rm")) throw formaterror("not a readable TIFF file" + s.because());
    TIFF *tf = s.t.get();
    decoded out;
    damage dmg = newdamage(opts);
    dmg.npages = int32_t(TIFFNumberOfDirectories(tf));
    int32_t page = 0;
    // Opening for reading has already loaded the first directory, so the body runs before the
    // first TIFFReadDirectory. A layout error on any page throws and ends the whole read, while
    // damaged lines go to the log shared by all pages.
    do {
        const std::string pg = dmg.npages > 1 ? "page " + std::to_string(page + 1) + ": " : "";
        const pagespec sp = readlayout(tf, pg, opts);
        image img;
        // The size comes straight from the file; if blankimage refuses it, the error is thrown
        // again with the page named.
        try {
            img = blankimage(sp.width, sp.height);
        } catch (const formaterror &e) {
            throw formaterror(pg + e.what());
        }
        img.compression = sp.comp;
        img.tags = readtags(tf);
        // Resolutions per centimetre are kept per inch; the unit is written back.
        const double perinch = img.tags.resunit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        float xres = 0, yres = 0;
        // Zero, negative, NaN or absurdly large values are ignored and the image keeps its preset
        // resolution. Each axis is judged on its own.
        if (TIFFGetField(tf, TIFFTAG_XRESOLUTION, &xres) && xres > 0 && xres * perinch < 1e6)
            img.xdpi = xres * perinch;
        if (TIFFGetField(tf, TIFFTAG_YRESOLUTION, &yres) && yres > 0 && yres * perinch < 1e6)
            img.ydpi = yres * perinch;
        if (sp.how == route::ours)
            decodeourblocks(tf, sp, size, img, dmg, page);
        else
            decodelibtiffblocks(tf, sp, opts, img, dmg, page);
        // Needed on both routes, since whole-byte copies and the inversion of min-is-black pages
        // can leave bits set beyond the width.
        clearpadding(img);
        out.images.push_back(std::move(img));
        page++;
        if (opts.progress && dmg.npages > 1) opts.progress(page, dmg.npages);
    } while (TIFFReadDirectory(tf));
    out.lost = std::move(dmg.lost);
    return out;
}

} // namespace tarvexfmt

namespace tarvexfmt {

// Wraps coded blocks that come without a file in a one-page TIFF in memory and passes it to
// readtiff, so layout checks, choice of decoder and damage handling are the same as for a real
// file.
decoded readtiffpage(const tiffpage &pg, const decodeopts &opts) {
    if (pg.width == 0 || pg.height == 0) throw formaterror("TIFF page without image size");
    tiffsession s;
    if (!s.open("w")) throw formaterror("libtiff cannot start a file" + s.because());
    TIFF *tf = s.t.get();
    TIFFSetField(tf, TIFFTAG_IMAGEWIDTH, pg.width);
    TIFFSetField(tf, TIFFTAG_IMAGELENGTH, pg.height);
    TIFFSetField(tf, TIFFTAG_BITSPERSAMPLE, pg.bitspersample);
    TIFFSetField(tf, TIFFTAG_SAMPLESPERPIXEL, pg.samplesperpixel);
    TIFFSetField(tf, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    if (!TIFFSetField(tf, TIFFTAG_COMPRESSION, pg.compression))
        throw formaterror("TIFF compression " + std::to_string(pg.compression) +
                          " is not supported");
    // Photometric and fill order are recorded as given and the blocks are not altered; readtiff
    // acts on both tags when it decodes.
    TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, pg.photometric);
    TIFFSetField(tf, TIFFTAG_FILLORDER, pg.fillorder);
    if (pg.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tf, TIFFTAG_GROUP3OPTIONS, pg.t4options);
    if (pg.compression == COMPRESSION_CCITTFAX4)
        TIFFSetField(tf, TIFFTAG_GROUP4OPTIONS, pg.t6options);
    if (pg.xdpi > 0 && pg.ydpi > 0) {
        TIFFSetField(tf, TIFFTAG_XRESOLUTION, float(pg.xdpi));
        TIFFSetField(tf, TIFFTAG_YRESOLUTION, float(pg.ydpi));
        TIFFSetField(tf, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    }
    uint64_t want;
    if (pg.tiled) {
        // Stricter than the 8 pixels readlayout accepts, because libtiff refuses to write tile
        // sizes that are not multiples of 16.
        if (pg.tilewidth == 0 || pg.tilelength == 0 || pg.tilewidth % 16 || pg.tilelength % 16)
            throw formaterror("TIFF tile size missing or not a multiple of 16 pixels");
        TIFFSetField(tf, TIFFTAG_TILEWIDTH, pg.tilewidth);
        TIFFSetField(tf, TIFFTAG_TILELENGTH, pg.tilelength);
        want = uint64_t((pg.width + pg.tilewidth - 1) / pg.tilewidth) *
               ((pg.height + pg.tilelength - 1) / pg.tilelength);
    } else {
        // A strip height of 0, or one at least as tall as the page, means a single strip for the
        // whole page.
        const uint32_t rps =
            pg.rowsperstrip && pg.rowsperstrip < pg.height ? pg.rowsperstrip : pg.height;
        TIFFSetField(tf, TIFFTAG_ROWSPERSTRIP, rps);
        want = (pg.height + uint64_t(rps) - 1) / rps;
    }
    if (pg.blocks.size() < want)
        throw formaterror(std::string("TIFF image has too few ") + (pg.tiled ? "tile" : "strip") +
                          "s for its size");
    // Blocks beyond the number the page size calls for are left out.
    for (uint32_t b = 0; b < want; b++) {
        const std::vector<uint8_t> &blk = pg.blocks[b];
        // An empty block is written as one byte: the reader then finds it
        // damaged, as it finds a missing block of a file.
        uint8_t none = 0;
        void *d = blk.empty() ? &none : const_cast<uint8_t *>(blk.data());
        const tmsize_t n = blk.empty() ? 1 : tmsize_t(blk.size());
        if ((pg.tiled ? TIFFWriteRawTile(tf, b, d, n) : TIFFWriteRawStrip(tf, b, d, n)) < 0)
            throw formaterror("libtiff cannot lay out the page" + s.because());
    }
    if (!TIFFWriteDirectory(tf)) throw formaterror("libtiff cannot lay out the page" + s.because());
    // As in writetiff, the handle is closed before the bytes are taken, so that the file is
    // complete when it is read back.
    s.t.reset();
    const std::vector<uint8_t> file = std::move(s.m.data);
    return readtiff(file.data(), file.size(), opts);
}

} // namespace tarvexfmt

namespace tarvexfmt {

// Lists each directory as it stands, with no layout checks and no decoding, so pages that readtiff
// would refuse can still be described. Tags that are absent leave the presets of tiffdirinfo.
std::vector<tiffdirinfo> inspecttiff(const uint8_t *data, size_t size) {
    tiffsession s;
    s.m.borrow(data, size);
    if (!s.open("rm")) throw formaterror("not a readable TIFF file" + s.because());
    TIFF *tf = s.t.get();
    std::vector<tiffdirinfo> dirs;
    do {
        tiffdirinfo d;
        d.bigtiff = TIFFIsBigTIFF(tf);
        TIFFGetField(tf, TIFFTAG_IMAGEWIDTH, &d.width);
        TIFFGetField(tf, TIFFTAG_IMAGELENGTH, &d.height);
        TIFFGetFieldDefaulted(tf, TIFFTAG_BITSPERSAMPLE, &d.bitspersample);
        TIFFGetFieldDefaulted(tf, TIFFTAG_SAMPLESPERPIXEL, &d.samplesperpixel);
        TIFFGetFieldDefaulted(tf, TIFFTAG_COMPRESSION, &d.compression);
        TIFFGetField(tf, TIFFTAG_PHOTOMETRIC, &d.photometric);
        TIFFGetFieldDefaulted(tf, TIFFTAG_FILLORDER, &d.fillorder);
        // The flag separates a missing options tag from one that holds 0. It is asked for under
        // this compression only, as libtiff knows the tag through its fax codec.
        if (d.compression == COMPRESSION_CCITTFAX3)
            d.hast4 = TIFFGetField(tf, TIFFTAG_GROUP3OPTIONS, &d.t4options);
        if (d.compression == COMPRESSION_CCITTFAX4)
            d.hast6 = TIFFGetField(tf, TIFFTAG_GROUP4OPTIONS, &d.t6options);
        // The predictor tag belongs to the LZW and Deflate codecs, so it is asked for only when
        // one of them is in use and built in.
        if (TIFFIsCODECConfigured(d.compression) &&
            (d.compression == COMPRESSION_LZW || d.compression == COMPRESSION_ADOBE_DEFLATE ||
             d.compression == COMPRESSION_DEFLATE))
            TIFFGetFieldDefaulted(tf, TIFFTAG_PREDICTOR, &d.predictor);
        d.tiled = TIFFIsTiled(tf);
        if (d.tiled) {
            TIFFGetField(tf, TIFFTAG_TILEWIDTH, &d.tilewidth);
            TIFFGetField(tf, TIFFTAG_TILELENGTH, &d.tilelength);
        } else {
            TIFFGetFieldDefaulted(tf, TIFFTAG_ROWSPERSTRIP, &d.rowsperstrip);
            // Without the tag libtiff gives a huge default meaning one strip for everything, so it
            // is brought down to the page height.
            d.rowsperstrip = std::min(d.rowsperstrip, d.height);
        }
        d.blocks = d.tiled ? TIFFNumberOfTiles(tf) : TIFFNumberOfStrips(tf);
        // Adds up the sizes the directory claims; they are not held against the file's length, so
        // the sum can exceed it for a truncated file.
        uint64_t *counts = nullptr;
        if (TIFFGetField(tf, d.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) &&
            counts)
            for (uint32_t b = 0; b < d.blocks; b++)
                d.codedbytes += counts[b];
        float res = 0;
        // Resolutions are reported in the file's own unit, which is in d.tags, and not turned into
        // dots per inch as readtiff does.
        if (TIFFGetField(tf, TIFFTAG_XRESOLUTION, &res)) d.xres = res;
        if (TIFFGetField(tf, TIFFTAG_YRESOLUTION, &res)) d.yres = res;
        d.tags = readtags(tf);
        dirs.push_back(std::move(d));
    } while (TIFFReadDirectory(tf));
    return dirs;
}

} // namespace tarvexfmt
