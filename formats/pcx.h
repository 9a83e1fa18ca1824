// PCX, 1 bit per pixel, 1 plane: count-byte run coded lines (benc / bdec).
#pragma once

#include "failure.h"
#include "image.h"

namespace tarvexfmt {

std::vector<uint8_t> writepcx(const image &img);
decoded readpcx(const uint8_t *data, size_t size, const decodeopts &opts);

} // namespace tarvexfmt
