// libtiff over memory buffers, so that the benchmark times libtiff's codecs
// and no file I/O: a whole bilevel page written as one strip with a given
// compression, and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tiffmem {

// A TIFF file with one strip holding the page (rows of `stride` bytes,
// MSB first, 0 = white) coded with `compression`.
std::vector<uint8_t> encode(const uint8_t *pixels, int32_t width, int32_t height, int32_t stride,
                            int compression);

// Decodes the single strip of a TIFF file into `pixels` (height rows of
// `stride` bytes); false when libtiff reports an error.
bool decode(const std::vector<uint8_t> &file, uint8_t *pixels, size_t size);

// A one-strip TIFF file holding `strip` as it is, coded with `compression`
// (for CCITT Fax 3: one-dimensional, no fill bits).
std::vector<uint8_t> wrap(const std::vector<uint8_t> &strip, int32_t width, int32_t height,
                          int compression);

// The raw bytes of the single strip of a TIFF file.
std::vector<uint8_t> rawstrip(const std::vector<uint8_t> &file);

} // namespace tiffmem
