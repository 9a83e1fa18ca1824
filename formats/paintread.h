// Readers of the paint-program formats, on the library's byte decoders:
// GEM IMG (gdec), MSP versions 1 and 2 (mdec) and Sun raster, standard and
// byte-encoded (sdecstream). Each throws formaterror for a file that is not
// what it claims and hands damaged lines to the damage log of opts.
#pragma once

#include "failure.h"
#include "image.h"

namespace tarvexfmt {

decoded readgem(const uint8_t *data, size_t size, const decodeopts &opts);
decoded readmsp(const uint8_t *data, size_t size, const decodeopts &opts);
// 1-bit pages as they are; 8-bit grey or mapped, 24- and 32-bit colour only
// with opts.threshold (a luminance below it is black).
decoded readsun(const uint8_t *data, size_t size, const decodeopts &opts);

} // namespace tarvexfmt
