// The formats the tool knows by name: how each is written from pages, how it
// is recognised from its first bytes, and how it is read back where the
// library has a decoder for its codec.
#pragma once

#include "failure.h"
#include "image.h"

#include <string>

namespace tarvexfmt {

enum class format { pbm, png, mh, g3, g4, packbits, pcx, gem, msp, sun, fax, pdf, unknown };

struct formatinfo {
    format id;
    const char *name;
    const char *description;
    bool decodable; // the library has a decoder for its codec
    bool multipage;
};

// Every format with a name, in the order `tarvex formats` lists them.
const std::vector<formatinfo> &allformats();
const formatinfo *findformat(const std::string &name);
const formatinfo &info(format f);

// Whether f is one of the TIFF formats (its pages' compression named by it).
bool istiff(format f);

// A TIFF Compression value as tarvex names it: "g4", "g3", "mh", "packbits",
// "lzw", "deflate", ..., else "compression N".
std::string compressionname(uint32_t compression);

// Recognises a file by its header: TIFF of any compression comes back as the
// TIFF format of its compression tag (mh when it cannot be told; BigTIFF
// too), a headerless
// stream that begins with an EOL as fax.
format detect(const uint8_t *data, size_t size);

struct encodeopts {
    bool bigtiff = false; // TIFF formats: BigTIFF even when classic TIFF would do
    int32_t k = 0;        // g3 and fax: >= 2 mixed lines, a 1D one then at most k - 1 2D ones
    progressfn progress;
};

// Writes the pages in format f (pbm: P4). Throws formaterror.
std::vector<uint8_t> encodeformat(format f, const pages &images, const encodeopts &opts = {});

// The file name extension of format f, with its dot.
const char *extension(format f);

// Reads a file of format f (use detect first). Throws formaterror for files
// that are not what they claim, and, unless opts.partial, for damaged lines
// beyond opts.damagedrows in a row. Each image's badrows and badrun count
// its repaired and lost lines.
decoded decodeformat(format f, const uint8_t *data, size_t size, const decodeopts &opts);

} // namespace tarvexfmt
