// Format table, recognition and dispatch.
#include "formats.h"

#include "fax.h"
#include "le.h"
#include "paint.h"
#include "paintread.h"
#include "pbm.h"
#include "pcx.h"
#include "pdf.h"
#include "pngfile.h"
#include "tiff.h"

namespace tarvexfmt {

// Ties a format's id to its name, recognition, encoder and decoder. The table answers lookups by
// name or id; detection looks at the leading bytes and yields an id, which the dispatch switches
// turn into a call of that format's reader or writer. Decoding ends with a pass that counts
// damaged rows from the lost-line list. A new format needs an enum value, a table row and a case
// in the switches, plus a detection test if it is to be found without being forced.
const std::vector<formatinfo> &allformats() {
    static const std::vector<formatinfo> table = {
        {format::mh, "mh", "TIFF, CCITT RLE (Compression 2): MH lines, each on a byte", true, true},
        {format::g3, "g3", "TIFF, G3 (Compression 3): MH lines after EOLs, or mixed 1D/2D (-k)",
         true, true},
        {format::g4, "g4", "TIFF, G4 (Compression 4): two-dimensional lines", true, true},
        {format::packbits, "packbits", "TIFF, PackBits (Compression 32773)", true, true},
        {format::pcx, "pcx", "PCX, 1 bit, 1 plane", true, false},
        {format::gem, "gem", "GEM IMG, 1 plane", true, false},
        {format::msp, "msp", "Microsoft Paint, version 2 (reads 1 and 2)", true, false},
        {format::sun, "sun",
         "Sun raster, byte-encoded (reads standard too; 8-bit or colour with --threshold)", true,
         false},
        {format::fax, "fax", "raw G3 fax, no header (as pbmtog3 and g3topbm), or mixed (-k)", true,
         false},
        {format::pbm, "pbm", "netpbm PBM, binary (P4) or plain (P1)", true, true},
        {format::png, "png", "PNG, 1 bit (grey or colour with --threshold)", true, false},
        {format::pdf, "pdf", "PDF, a CCITT-coded image per page (read: every CCITT image)", true,
         true},
    };
    return table;
}

const formatinfo *findformat(const std::string &name) {
    for (const formatinfo &f : allformats())
        if (name == f.name) return &f;
    return nullptr;
}

// An id that has no row yields a static "unknown" entry, so the reference is valid for any f and
// callers need no null test, unlike with findformat.
const formatinfo &info(format f) {
    for (const formatinfo &i : allformats())
        if (i.id == f) return i;
    static const formatinfo unknown{format::unknown, "unknown", "unknown", false, false};
    return unknown;
}

bool istiff(format f) {
    return f == format::mh || f == format::g3 || f == format::g4 || f == format::packbits;
}

std::string compressionname(uint32_t compression) {
    switch (compression) {
    case 1:
        return "none";
    case 2:
        return "mh";
    case 3:
        return "g3";
    case 4:
        return "g4";
    case 5:
        return "lzw";
    case 7:
        return "jpeg";
    case 8:
    case 32946:
        return "deflate";
    case 32771:
        return "mhw";
    case 32773:
        return "packbits";
    case 34661:
        return "jbig";
    default:
        return "compression " + std::to_string(compression);
    }
}

// The first match wins, so the order matters, and the loose fax test comes last. The byte
// comparisons check n before they read, so input shorter than a signature fails that test instead
// of being read past its end.
format detect(const uint8_t *d, size_t n) {
    if (n >= 2 && d[0] == 'P' && (d[1] == '4' || d[1] == '1')) return format::pbm;
    if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return format::png;
    if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
                   (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43)))) {
        // The compression tag is read again by the TIFF reader; any value
        // goes to it, and it names what it cannot decode.
        return format::mh;
    }
    if (ispdf(d, n)) return format::pdf;
    if (n >= 4 && get32be(d) == 0x59A66A95) return format::sun;
    if (n >= 4 && get16le(d) == 0x694C && get16le(d + 2) == 0x536E) return format::msp;
    if (n >= 4 && get16le(d) == 0x6144 && get16le(d + 2) == 0x4D6E) // "DanM", version 1
        return format::msp;
    // Four header words must be plausible together: version 1, a header of 8 or 9 words, one
    // plane, a pattern length of 1 to 8. This has to precede the fax test, which a leading 00 01
    // also passes. readgem accepts longer headers, so forcing the format can open files this test
    // passes over.
    if (n >= 8 && get16be(d) == 1 && (get16be(d + 2) == 8 || get16be(d + 2) == 9) &&
        get16be(d + 4) == 1 && get16be(d + 6) >= 1 && get16be(d + 6) <= 8)
        return format::gem;
    if (n >= 3 && d[0] == 0x0A && d[2] == 1) return format::pcx;
    // Eight zero bits come from the first byte and three from the second: 00 1F passes, 00 20 does
    // not.
    if (n >= 2 && d[0] == 0 && (d[1] & 0xE0) == 0) // eleven 0 bits: a leading EOL
        return format::fax;
    return format::unknown;
}

const char *extension(format f) {
    switch (f) {
    case format::pbm:
        return ".pbm";
    case format::png:
        return ".png";
    case format::pcx:
        return ".pcx";
    case format::gem:
        return ".img";
    case format::msp:
        return ".msp";
    case format::sun:
        return ".ras";
    case format::fax:
        return ".g3";
    case format::pdf:
        return ".pdf";
    // The four TIFF formats share this extension; unknown gets it too and is not refused here.
    default:
        return ".tif";
    }
}

std::vector<uint8_t> encodeformat(format f, const pages &images, const encodeopts &opts) {
    tiffwriteopts tiff;
    tiff.bigtiff = opts.bigtiff;
    tiff.k = opts.k;
    // Called just in the single-image cases, so multipage formats skip the count check. Zero pages
    // are refused as well as two. The result refers into images, so nothing is copied.
    auto one = [&]() -> const image & {
        if (images.size() != 1)
            throw formaterror(std::string(info(f).name) + " holds one image; the input has " +
                              std::to_string(images.size()));
        return images[0];
    };
    switch (f) {
    case format::pbm:
        return writepbm(images);
    case format::mh:
        return writetiff(images, stripcodec::mh, tiff, opts.progress);
    case format::g3:
        return writetiff(images, stripcodec::g3, tiff, opts.progress);
    case format::g4:
        return writetiff(images, stripcodec::g4, tiff, opts.progress);
    case format::packbits:
        return writetiff(images, stripcodec::packbits, tiff, opts.progress);
    case format::png:
        return writepng(one());
    case format::pcx:
        return writepcx(one());
    case format::gem:
        return writegem(one());
    case format::msp:
        return writemsp(one());
    case format::sun:
        return writesun(one());
    case format::fax:
        return writefax(one(), opts.k);
    case format::pdf:
        // images is const, so a copy of the pages, pixels included, is what gets passed on.
        return writepdf(pdfpagesfrompixels(pages(images)));
    default:
        throw formaterror("unknown format");
    }
}

namespace {

decoded decodeany(format f, const uint8_t *data, size_t size, const decodeopts &opts) {
    switch (f) {
    case format::pbm:
        return decoded{readpbm(data, size), {}};
    case format::png:
        return decoded{readpng(data, size, opts.threshold), {}};
    // f goes no further than this switch: the reader is not told which of the four was asked for,
    // so a G4 file that detect reports as mh takes the same path.
    case format::mh:
    case format::g3:
    case format::g4:
    case format::packbits:
        return readtiff(data, size, opts);
    case format::pcx:
        return readpcx(data, size, opts);
    case format::fax:
        return readfax(data, size, opts);
    case format::pdf:
        // The PDF reader's result is wider than a decoded; its pages member is the part kept.
        return readpdf(data, size, opts).pages;
    case format::gem:
        return readgem(data, size, opts);
    case format::msp:
        return readmsp(data, size, opts);
    case format::sun:
        return readsun(data, size, opts);
    default:
        throw formaterror("not a file format tarvex knows");
    }
}

} // namespace

decoded decodeformat(format f, const uint8_t *data, size_t size, const decodeopts &opts) {
    decoded d = decodeany(f, data, size, opts);
    // Must follow the decoder, since it works out each image's badrows and badrun from the
    // finished lost list, replacing what was there.
    countbadrows(d);
    return d;
}

} // namespace tarvexfmt
