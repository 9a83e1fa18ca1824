// Raw G3 fax files, as pbmtog3 writes and g3topbm reads: lines each after an
// EOL, one-dimensional or (with a tag bit after each EOL) mixed one- and
// two-dimensional, the page closed by six EOLs, no header at all.
#pragma once

#include "failure.h"
#include "image.h"

namespace tarvexfmt {

// k >= 2: mixed lines, a one-dimensional one then at most k - 1
// two-dimensional ones; else one-dimensional lines.
std::vector<uint8_t> writefax(const image &img, int32_t k = 0);

// The width is opts.faxwidth (0: 1728); whether lines carry tag bits is found
// from the lines; the height is the lines before the end-of-page code (or the
// end of the data). Throws formaterror, naming the width the first lines fit
// if another does, when not even two lines decode at the width.
decoded readfax(const uint8_t *data, size_t size, const decodeopts &opts);

} // namespace tarvexfmt
