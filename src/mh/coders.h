// Internal entry points of the one-dimensional coders that are not exported.
#pragma once

#include <cstdint>

namespace tarvex {

// The most runs a line may have on either side of the one-dimensional
// coders, and the widest line the encoder takes (runs are 16-bit). A line
// of w pixels has at most w + 1 runs, so lines up to mhmaxruns - 1 pixels
// always fit; wider ones fit when they have few enough changes.
inline constexpr int32_t mhmaxruns = 4098;
inline constexpr int32_t mhmaxwidth = 65535;

// henc followed by the EOL code: returns the bits written, the 12 of the
// EOL included, or -1.
int32_t henceol(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst, int32_t dstoff,
                int32_t capacity) noexcept;

} // namespace tarvex
