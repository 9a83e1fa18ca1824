// The coded strips (and tiles) of the TIFF codecs. The fax codecs (CCITT
// RLE, G3 one-dimensional or mixed, G4) go through the library's whole-image
// calls, one call per strip, with the TIFF's own parameters; PackBits is
// coded line by line with penc and pdec.
#pragma once

#include "failure.h"
#include "image.h"

#include "tarvex.h"

namespace tarvexfmt {

enum class stripcodec { none, mh, g3, g4, packbits };

// Widest line the fax codecs take.
inline constexpr int32_t maxfaxwidth = 65535;

// Throws formaterror when the image is too wide for the codec.
void checkwidth(const image &img, stripcodec codec);

// How a strip of a fax codec is coded, as the TIFF tags say: Compression
// (2, 3, 4 or 32771), T4Options or T6Options, FillOrder.
struct faxtags {
    int32_t compression = 0;
    uint32_t options = 0;
    int32_t fillorder = 1;
};

// The tags tarvex writes for a codec: G3 with EOLs ending on a byte
// (T4Options bit 2), and with k >= 2 mixed one- and two-dimensional lines
// (bit 0) with at most k - 1 two-dimensional lines after each
// one-dimensional one.
faxtags writtentags(stripcodec codec, int32_t k = 0);

// The whole-image parameters for coding a strip of `rows` lines of `width`
// pixels with these tags (k: see writtentags; decoders go by the tag bits).
// Throws formaterror for what the library cannot code.
tarvex_fax_params faxparams(const faxtags &tags, int32_t width, int32_t rows, int32_t k = 0);

// Codes rows first..first+rows-1 of img with p (p.columns == img.width).
std::vector<uint8_t> encodefax(const tarvex_fax_params &p, const image &img, int32_t first,
                               int32_t rows);

// Rows first..first+rows-1 coded as one strip. G4 strips end with the
// end-of-block code, as libtiff ends them.
std::vector<uint8_t> encodestrip(const image &img, int32_t first, int32_t rows, stripcodec codec,
                                 int32_t k = 0);

// Decodes rows first..first+rows-1 of img from `size` bytes coded with p
// (p.rows is set to rows here). Damaged lines are repaired as the damage log
// tolerates and go to it (page `page`); lines past what the data holds are
// lost. invert: the TIFF is min-is-black, so decoded lines are inverted
// (lines painted white stay white).
void decodefax(const tarvex_fax_params &p, const uint8_t *data, size_t size, image &img,
               int32_t first, int32_t rows, damage &dmg, int32_t page, bool invert = false);

// Decodes rows first..first+rows-1 of img from one strip of `size` bytes
// coded with `codec` (fax codecs: tarvex's own tags, or `tags` if given).
void decodestrip(const uint8_t *data, size_t size, image &img, int32_t first, int32_t rows,
                 stripcodec codec, damage &dmg, int32_t page, const faxtags *tags = nullptr);

} // namespace tarvexfmt
