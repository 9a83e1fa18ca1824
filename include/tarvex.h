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
#if defined(TARVEX_BUILDING)
#define TARVEX_API __declspec(dllexport)
#else
#define TARVEX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TARVEX_API __attribute__((visibility("default")))
#else
#define TARVEX_API
#endif

#if defined(__cplusplus)
#define TARVEX_NOEXCEPT noexcept
extern "C" {
#else
#define TARVEX_NOEXCEPT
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

/* Codes a line (width at most 4097) as Modified Huffman code words, no EOL;
 * returns the bits written from dstoff, or -1 (beyond the capacity). */
TARVEX_API int32_t henc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity) TARVEX_NOEXCEPT;

/* Decodes one line (srcoff 0 to 16), skipping EOLs and fill, stopping when
 * the width is filled; returns the bits consumed, or -1. */
TARVEX_API int32_t hdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                        int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;

/* Decodes exactly one line whose input ends, or reaches an EOL, after the
 * width is filled; returns avail, or -1. */
TARVEX_API int32_t hdeceol(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                           int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;

/* ---- Two-dimensional coding -------------------------------------------- */

/* Obtains the encoder's two work arrays (2 * width + 6 bytes each) unless
 * held; returns 0, or -1 when an allocation fails (nothing is then held). */
TARVEX_API int32_t rencinit(tarvex_alloc_fn alloc, tarvex_free_fn release,
                            int32_t width) TARVEX_NOEXCEPT;

/* Codes a line against the previous one (flag 0: the first line of an image,
 * against all white); returns the bits written, or -1. */
TARVEX_API int32_t renc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity, int32_t flag) TARVEX_NOEXCEPT;

/* Releases the encoder's work arrays and ends its image. */
TARVEX_API void rencexit(tarvex_free_fn release) TARVEX_NOEXCEPT;

/* Obtains the decoder's two work arrays (2 * width + 6 bytes each) unless
 * held; returns 0, or -1 when an allocation fails (nothing is then held). */
TARVEX_API int32_t rdecinit(tarvex_alloc_fn alloc, tarvex_free_fn release,
                            int32_t width) TARVEX_NOEXCEPT;

/* Decodes a line against the previous one (flag 0: the first line of an
 * image); returns the bits consumed, -32767 when the input runs out or an
 * EOL stands where a mode is expected, or -1 for invalid code. */
TARVEX_API int32_t rdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                        int32_t dstoff, const int32_t *width, int32_t flag) TARVEX_NOEXCEPT;

/* Releases the decoder's work arrays and ends its image. */
TARVEX_API void rdecexit(tarvex_free_fn release) TARVEX_NOEXCEPT;

/* ---- Byte-oriented run-length codecs ----------------------------------- */
/* These take whole bytes: a line is (width + 7) / 8 bytes (senc: whole 16-bit
 * units), the encoders start at byte srcoff / 8 and dstoff / 8, and every
 * result counts bits from the buffer pointer, skipped bytes included. */

/* Packs a line into PackBits records within (capacity + 7) / 8 bytes; returns
 * the bit position after the output, or -1 when it does not fit. */
TARVEX_API int32_t penc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity) TARVEX_NOEXCEPT;
/* Unpacks one line of PackBits records from src (offsets ignored); returns
 * the bits consumed, or -1 for short or invalid input. */
TARVEX_API int32_t pdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                        int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;
/* Codes a line in PCX count-byte runs within capacity / 8 whole bytes;
 * returns the bit position after the output, or -1 when it does not fit. */
TARVEX_API int32_t benc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity) TARVEX_NOEXCEPT;
/* Decodes one line of PCX count-byte runs from src (offsets ignored); returns
 * the bits consumed, or -1 for short or invalid input. */
TARVEX_API int32_t bdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                        int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;
/* Codes a line in GEM IMG solid runs and bit strings within (capacity + 7) / 8
 * bytes; returns the bit position after the output, or -1. */
TARVEX_API int32_t genc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity) TARVEX_NOEXCEPT;
/* Codes a line in MSP version 2 zero-escape runs within (capacity + 7) / 8
 * bytes; returns the bit position after the output, or -1. */
TARVEX_API int32_t menc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity) TARVEX_NOEXCEPT;
/* Codes a line of 16-bit units into the Sun raster escape-byte stream, the
 * last run staying pending; returns the bit position after the output, or -1. */
TARVEX_API int32_t senc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity) TARVEX_NOEXCEPT;
/* Writes senc's pending run from byte (dstoff + 7) / 8 and keeps it pending;
 * returns the bits written from there (0 if none), or -1. */
TARVEX_API int32_t sencflush(uint8_t *dst, int32_t capacity, int32_t dstoff) TARVEX_NOEXCEPT;
/* Empties senc's pending run so that the next line starts a new stream;
 * returns 0. */
TARVEX_API int32_t sencreset(void) TARVEX_NOEXCEPT;
/* Decodes nothing and touches no memory; returns 0. */
TARVEX_API int32_t sdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                        int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* TARVEX_H */
