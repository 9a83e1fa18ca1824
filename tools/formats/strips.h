// The coded strips of the TIFF codecs: rows of an image coded one after
// another with henc (each line on a byte, or framed by EOLs for G3), renc
// (one continuous G4 bit stream) or penc, and decoded back with hdec, rdec
// and pdec.
#pragma once

#include "failure.h"
#include "image.h"

namespace tarvexfmt {

enum class stripcodec { none, mh, g3, g4, packbits };

// Longest line the one-dimensional coder takes, and the widest 2D line.
inline constexpr int32_t maxmhwidth = 4097;
inline constexpr int32_t maxg4width = 65535;

// Throws formaterror when the image is too wide for the codec.
void checkwidth(const image &img, stripcodec codec);

// Rows first..first+rows-1 coded as one strip. G3 lines are each preceded by
// an EOL padded with fill bits to end on a byte; G4 strips end with the
// end-of-block code (two EOLs).
std::vector<uint8_t> encodestrip(const image &img, int32_t first, int32_t rows, stripcodec codec);

// Decodes rows first..first+rows-1 of img from one strip of `size` bytes.
// Damaged lines go to `dmg` (page `page`); lines that cannot be saved stay
// white.
void decodestrip(const uint8_t *data, size_t size, image &img, int32_t first, int32_t rows,
                 stripcodec codec, damage &dmg, int32_t page);

// Finds the next G3 line from bit `p`: skips EOLs and the fill before them
// and returns the line's bits as [start, end), end being where the next EOL's
// zeros begin (or the end of the data). start == end when only EOLs and fill
// remain.
struct g3line {
    int64_t start;
    int64_t end;
    int32_t eols; // EOLs skipped ahead of the line
};
g3line nextg3line(const uint8_t *data, int64_t nbits, int64_t p);

} // namespace tarvexfmt
