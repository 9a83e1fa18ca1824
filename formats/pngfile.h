// PNG through libpng: one image per file. Bilevel PNGs (1-bit grey, or a
// 1-bit palette of black and white) are read as they are; anything else
// holds grey levels or colours and is refused unless a luminance threshold
// is given.
#pragma once

#include "failure.h"
#include "image.h"

namespace tarvexfmt {

// threshold < 0: refuse grey and colour; 0..255: a pixel whose luminance
// (0.299 R + 0.587 G + 0.114 B, after compositing any alpha over white) is
// below it is black.
pages readpng(const uint8_t *data, size_t size, int32_t threshold);

// A 1-bit grey PNG (0 = black, as PNG has it) with the resolution in pHYs.
std::vector<uint8_t> writepng(const image &img);

} // namespace tarvexfmt
