// Netpbm bitmaps: binary (P4) and plain (P1) PBM, with header comments and
// several images one after another in one file.
#pragma once

#include "failure.h"
#include "image.h"

namespace tarvexfmt {

// Every image in the file; throws formaterror for anything that is not PBM,
// or a raster that ends early (naming the line).
pages readpbm(const uint8_t *data, size_t size);

// The images as P4 (or P1 when plain), one after another.
std::vector<uint8_t> writepbm(const pages &images, bool plain = false);

} // namespace tarvexfmt
