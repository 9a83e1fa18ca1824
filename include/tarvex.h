/*
 * tarvex.h - line codecs for bilevel (1 bit per pixel) raster images.
 *
 * Every call works on one scan line over buffers that the caller owns and
 * returns how many bits it consumed or produced, so that the caller can lay
 * lines out in its own file format.  The library does no file handling, no
 * framing and no allocation of its own.
 *
 * Conventions shared by every function:
 *  - Bit k of a buffer is bit 7 - (k % 8) of byte k / 8: the most
 *    significant bit of a byte comes first, for pixels and codes alike.
 *  - A 0 bit is a white pixel, a 1 bit a black one.
 *  - Every integer argument and result is an int32_t.  A result of -1 is a
 *    failure (invalid or exhausted input, output beyond the capacity, ...);
 *    rdec also returns -32767 when its input runs out or stops at an EOL.
 *  - Encoders take (source, source bit offset, width, destination,
 *    destination bit offset, capacity in bits).  Decoders take (source,
 *    source bit offset, available bits, destination or NULL, destination bit
 *    offset, pointer to the width); with a NULL destination a decoder checks
 *    the input and returns the same result without writing anything.
 *  - The library is not reentrant: calls must not overlap.
 */
#ifndef TARVEX_H
#define TARVEX_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(TARVEX_BUILDING)
#    define TARVEX_API __declspec(dllexport)
#  else
#    define TARVEX_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define TARVEX_API __attribute__((visibility("default")))
#else
#  define TARVEX_API
#endif

#if defined(__cplusplus)
#  define TARVEX_NOEXCEPT noexcept
extern "C" {
#else
#  define TARVEX_NOEXCEPT
#endif

/* Allocation callbacks of the two-dimensional coders: allocate returns a
 * block of the given size in bytes or NULL; release takes such a block. */
typedef void *(*tarvex_alloc_fn)(int32_t size);
typedef void (*tarvex_free_fn)(void *block);

/* ---- Line utilities ---------------------------------------------------- */

/* Scans width pixels from bit offset srcoff into runs (white first, at most
 * width + 1 entries); returns the number of runs, 0 for width <= 0. */
TARVEX_API int32_t arunlen(const uint8_t *src, int32_t srcoff, int32_t width,
                           uint16_t *runs) TARVEX_NOEXCEPT;

/* Paints count runs (white first) from bit offset dstoff, leaving every other
 * bit unchanged; returns 0. */
TARVEX_API int32_t arl2bf(uint8_t *dst, int32_t dstoff, const uint16_t *runs,
                          int32_t count) TARVEX_NOEXCEPT;

/* Reverses the bit order inside each of the (*width + 7) / 8 bytes; offsets
 * must be multiples of 8 and avail >= *width; returns *width, or -1. */
TARVEX_API int32_t mirror(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                          int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;

/* ---- One-dimensional Modified Huffman coding --------------------------- */

/* ---- Two-dimensional coding -------------------------------------------- */

/* ---- Byte-oriented run-length codecs ----------------------------------- */

#if defined(__cplusplus)
}
#endif

#endif /* TARVEX_H */
