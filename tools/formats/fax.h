// Raw G3 fax files, as pbmtog3 writes and g3topbm reads: one-dimensional
// lines each after an EOL, the page closed by six EOLs, no header at all.
#pragma once

#include "failure.h"
#include "image.h"

namespace tarvexfmt {

std::vector<uint8_t> writefax(const image &img);

// The width comes from the first line that decodes, the height from the
// lines found before the end-of-page code (or the end of the data).
decoded readfax(const uint8_t *data, size_t size, const decodeopts &opts);

} // namespace tarvexfmt
