// Writers for the paint-program formats whose codecs have encoders only:
// GEM IMG (genc), MSP version 2 (menc) and byte-encoded Sun raster (senc).
#pragma once

#include "image.h"

namespace tarvexfmt {

std::vector<uint8_t> writegem(const image &img);
std::vector<uint8_t> writemsp(const image &img);
std::vector<uint8_t> writesun(const image &img);

} // namespace tarvexfmt
