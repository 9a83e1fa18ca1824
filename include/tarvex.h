/*
 * tarvex.h - line codecs for bilevel (1 bit per pixel) raster images.
 *
 * The line calls work on one scan line over buffers that the caller owns and
 * return how many bits they consumed or produced, so that the caller can lay
 * lines out in its own file format; they do no framing.  The whole-image fax
 * calls (tarvex_fax_*) code a whole image or strip, framing included.  The
 * library does no file handling and no allocation of its own.
 *
 * Conventions shared by every function:
 *  - Bit k of a buffer is bit 7 - (k % 8) of byte k / 8: the most
 *    significant bit of a byte comes first, for pixels and codes alike.
 *  - A 0 bit is a white pixel, a 1 bit a black one.
 *  - Every integer argument and result of the line calls is an int32_t (the
 *    whole-image calls count sizes and bit positions in int64_t).  A result
 *    of -1 (TARVEX_LINE_BAD) is a failure (invalid or exhausted input,
 *    output beyond the capacity, arguments out of range, ...); rdec also
 *    returns -32767 (TARVEX_LINE_SHORT) when its input runs out or stops
 *    at an EOL.  The whole-image calls return TARVEX_E_* errors.
 *  - Encoders take (source, source bit offset, width, destination,
 *    destination bit offset, capacity in bits).  Decoders take (source,
 *    source bit offset, available bits, destination or NULL, destination bit
 *    offset, pointer to the width); with a NULL destination a decoder checks
 *    the input and returns the same result without writing anything.
 *  - The per-line two-dimensional coders (rencinit ... rdecexit) and the
 *    escape-byte encoder (senc, sencflush, sencreset) keep state for one
 *    image each: their calls must not overlap.  Every other call, the
 *    whole-image and tarvex_ref calls included, is reentrant.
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

/* Results of the line calls other than a bit count.  TARVEX_LINE_BAD is
 * every failure, among them arguments out of range, which are refused
 * before any memory is touched: a negative bit offset, or bits from an
 * offset (the width, the available bits) that would end past bit
 * INT32_MAX.  rdec returns TARVEX_LINE_SHORT when its input runs out or an
 * EOL or fill bits stand where a mode code is expected. */
#define TARVEX_LINE_BAD (-1)
#define TARVEX_LINE_SHORT (-32767)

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

/* Reverses the bit order inside each of the (*width + 7) / 8 bytes into dst
 * (which may be src); returns *width, or -1, writing nothing, when dst is
 * NULL, an offset is negative or not a multiple of 8, *width is negative or
 * avail < *width. */
TARVEX_API int32_t mirror(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                          int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;

/* ---- One-dimensional Modified Huffman coding --------------------------- */

/* Codes a line as Modified Huffman code words, no EOL; returns the bits
 * written from dstoff, or -1 (beyond the capacity; a width over 65535 or a
 * line of more than 4098 runs, which no line of up to 4097 pixels has: then
 * nothing is written). */
TARVEX_API int32_t henc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity) TARVEX_NOEXCEPT;

/* Decodes one line (srcoff 0 to 16), skipping EOLs ahead of it (eleven or
 * more 0 bits and a 1, so fill included) and EOLs or 12-bit groups of 0 bits
 * between its code words, stopping when the width is filled; returns the bits
 * consumed, or -1 (also for a negative srcoff or avail). */
TARVEX_API int32_t hdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                        int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;

/* Decodes exactly one line whose input ends, or reaches an EOL (fill
 * included), after the width is filled; returns avail, or -1 (also for a
 * negative srcoff or avail). */
TARVEX_API int32_t hdeceol(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                           int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;

/* ---- Two-dimensional coding -------------------------------------------- */

/* Obtains the encoder's two work arrays (2 * width + 6 bytes each); returns
 * 0, or -1 when an allocation fails (nothing is then held) or the width is
 * outside 0 to 65535 (nothing is requested).  While the arrays are held it
 * does nothing and returns 0: the image under way goes on. */
TARVEX_API int32_t rencinit(tarvex_alloc_fn alloc, tarvex_free_fn release,
                            int32_t width) TARVEX_NOEXCEPT;

/* Codes a line against the previous one (flag 0: the first line of an image,
 * against all white; so is the first line after an init that obtained the
 * arrays, whatever its flag); returns the bits written, or -1. */
TARVEX_API int32_t renc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity, int32_t flag) TARVEX_NOEXCEPT;

/* Releases the encoder's work arrays and ends its image. */
TARVEX_API void rencexit(tarvex_free_fn release) TARVEX_NOEXCEPT;

/* Obtains the decoder's two work arrays (2 * width + 6 bytes each); returns
 * 0, or -1 when an allocation fails (nothing is then held) or the width is
 * outside 0 to 65535 (nothing is requested).  While the arrays are held it
 * does nothing and returns 0: the image under way goes on. */
TARVEX_API int32_t rdecinit(tarvex_alloc_fn alloc, tarvex_free_fn release,
                            int32_t width) TARVEX_NOEXCEPT;

/* Decodes a line against the previous one (flag 0: the first line of an
 * image; so is the first line after an init that obtained the arrays,
 * whatever its flag); returns the bits consumed, -32767 when the input runs
 * out or an EOL stands where a mode is expected, or -1 for invalid code. */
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
/* Decodes one line of GEM IMG codes from src (offsets ignored): solid runs,
 * bit strings and pattern runs of patlen bytes (the file header's pattern
 * length, 1 or more).  A vertical replication record 00 00 FF n ahead of the
 * line is consumed with it and n, the number of times the line stands, is
 * stored in *repeat (1 without a record; repeat may be NULL).  Returns the
 * bits consumed, record included, or -1 for short or invalid input or a
 * patlen below 1. */
TARVEX_API int32_t gdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                        int32_t dstoff, const int32_t *width, int32_t patlen,
                        int32_t *repeat) TARVEX_NOEXCEPT;
/* Codes a line in MSP version 2 zero-escape runs within (capacity + 7) / 8
 * bytes; returns the bit position after the output, or -1. */
TARVEX_API int32_t menc(const uint8_t *src, int32_t srcoff, int32_t width, uint8_t *dst,
                        int32_t dstoff, int32_t capacity) TARVEX_NOEXCEPT;
/* Decodes one line of MSP version 2 zero-escape runs from src (offsets
 * ignored); returns the bits consumed, or -1 for short or invalid input. */
TARVEX_API int32_t mdec(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                        int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;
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
/* Decodes a Sun raster escape-byte stream from src (offsets ignored) into
 * 2 * ((width + 15) / 16) bytes, keeping no state: runs cross lines, so a
 * host passes every line it wants at once (an image of h lines of u 16-bit
 * units is the width 16 * u * h).  Returns the bits consumed, or -1 for short
 * or invalid input or a run past the end of the output. */
TARVEX_API int32_t sdecstream(const uint8_t *src, int32_t srcoff, int32_t avail, uint8_t *dst,
                              int32_t dstoff, const int32_t *width) TARVEX_NOEXCEPT;

/* ---- Library --------------------------------------------------------- */

/* The library's version, "MAJOR.MINOR.PATCH"; a static string. */
TARVEX_API const char *tarvex_version(void) TARVEX_NOEXCEPT;

/* ---- Whole images, reentrant ------------------------------------------- */
/* One call codes a whole fax image (T.4 one-dimensional, T.4 mixed one- and
 * two-dimensional, T.6) with the PDF CCITTFaxDecode / TIFF parameter set.
 * These calls keep no state between calls and allocate nothing: everything
 * lives in the caller's work memory, so any number of images can be coded
 * at once from any number of threads.  Whole-image sizes and bit positions
 * are int64_t. */

#define TARVEX_FAX_EOL 0x01       /* an EOL code precedes each row (decoder: required, PDF EndOfLine true: a row is clean only when an EOL, EOFB/RTC or the end of the input follows its code; without the flag rows with and without EOLs are read; encoder: written) */
#define TARVEX_FAX_BYTEALIGN 0x02 /* each row's code starts on a byte boundary counted from the data start (PDF EncodedByteAlign, TIFF Compression 2); with EOL: the encoder ends each EOL on a byte boundary, the decoder takes that and EOLs that start on one */
#define TARVEX_FAX_WORDALIGN 0x04 /* the same on 16-bit boundaries (TIFF Compression 32771) */
#define TARVEX_FAX_FILLBITS 0x08  /* encoder: 0 bits before each EOL so that it ends on a byte boundary (TIFF T4Options bit 2); decoders accept fill whatever this flag */
#define TARVEX_FAX_EOB 0x10       /* encoder: end with EOFB (k < 0) or RTC (k >= 0); decoder: stop at EOFB/RTC whatever this flag (it is never an error when absent) */
#define TARVEX_FAX_BLACKIS0 0x20  /* the code's black runs are 0 bits in the pixel buffers and its white runs 1 bits (PDF BlackIs1 false, TIFF Photometric 1); default: black runs are 1 bits */
#define TARVEX_FAX_LSB2MSB 0x40   /* code bytes in reversed bit order (TIFF FillOrder 2, most raw modem fax files) */

#define TARVEX_DAMAGE_WHITE 0 /* a damaged row is painted white, decoding goes on (at the next EOL where rows have EOLs) */
#define TARVEX_DAMAGE_COPY 1  /* the PDF rule: the previous row if it was good, else white */
#define TARVEX_DAMAGE_STOP 2  /* keep the rows before it and stop */

/* How decoding ended (tarvex_fax_result.end). */
#define TARVEX_END_ROWS 0   /* the row count, rows or maxrows, was reached */
#define TARVEX_END_EOB 1    /* EOFB or RTC */
#define TARVEX_END_INPUT 2  /* the input ended at a row boundary */
#define TARVEX_END_DAMAGE 3 /* stopped at a damaged row */

/* Errors of the whole-image and reentrant line calls. */
#define TARVEX_E_PARAM (-2) /* invalid parameters */
#define TARVEX_E_WORK (-3)  /* work memory too small */
#define TARVEX_E_ROOM (-4)  /* output capacity too small */
#define TARVEX_E_DATA (-5)  /* damage beyond the limit, or not one row decoded */

typedef struct tarvex_fax_params {
    int32_t size;    /* sizeof(tarvex_fax_params), so the struct can grow */
    int32_t k;       /* < 0: T.6 (G4); 0: MH rows; > 0: mixed, a 1D row then at most k - 1 2D rows (decoder: tag bits decide) */
    int32_t columns; /* 1 .. 65535 */
    int32_t rows;    /* 0: until EOFB/RTC or the end of the input; else the rows expected (decoder) or given (encoder) */
    uint32_t flags;  /* TARVEX_FAX_* */
    int32_t damaged_rows_before_error; /* consecutive damaged rows tolerated; 0: the first one is an error; -1: no limit */
    int32_t on_damage;                 /* TARVEX_DAMAGE_* */
} tarvex_fax_params;

typedef struct tarvex_fax_result {
    int32_t size;          /* sizeof(tarvex_fax_result) */
    int32_t rows;          /* rows produced (painted, or counted when dst is NULL) */
    int32_t damaged_rows;  /* rows repaired (TIFF BadFaxLines); with TARVEX_DAMAGE_STOP the row it stopped at, which is not produced */
    int32_t damaged_run;   /* longest run of consecutive repaired rows (TIFF ConsecutiveBadFaxLines) */
    int32_t first_damaged; /* -1 if none */
    int32_t end;           /* TARVEX_END_* */
    int64_t bits;          /* bits consumed from srcoff, EOFB/RTC included */
} tarvex_fax_result;

/* Sets size, k and columns; everything else 0 (TARVEX_DAMAGE_WHITE). */
TARVEX_API void tarvex_fax_params_init(tarvex_fax_params *p, int32_t k,
                                       int32_t columns) TARVEX_NOEXCEPT;

/* Fills p from TIFF tags (Compression 2, 3, 4 or 32771; T4Options or
 * T6Options; FillOrder; PhotometricInterpretation; ImageWidth; the strip's
 * rows); returns 0, or TARVEX_E_PARAM for what cannot be decoded
 * (uncompressed mode, an unknown compression).  With these parameters the
 * pixel buffers hold 1 = black on the page for both photometric values:
 * libtiff's samples for MinIsWhite, their inverse for MinIsBlack (whose
 * coded white runs are its black; TARVEX_FAX_BLACKIS0 is set), for decoding
 * and encoding alike.  A row repaired white gets the code's white, black on
 * a MinIsBlack page. */
TARVEX_API int32_t tarvex_fax_params_tiff(tarvex_fax_params *p, int32_t compression,
                                          uint32_t t4t6options, int32_t fillorder,
                                          int32_t photometric, int32_t width,
                                          int32_t rows) TARVEX_NOEXCEPT;

/* Bytes of caller memory that one decode or encode with p needs, or
 * TARVEX_E_PARAM for invalid parameters. */
TARVEX_API int64_t tarvex_fax_worksize(const tarvex_fax_params *p) TARVEX_NOEXCEPT;

/* Decodes an image from bit srcoff of src (avail bits) into rows of stride
 * bytes (columns bits each, from bit 0 of each row; the other bits of a
 * row's last byte are kept), at most maxrows of them.  dst NULL: count rows
 * only.  rowflags NULL or maxrows bytes, set to 1 for each repaired row and
 * 0 otherwise (bytes past res.rows are kept).  res may be NULL.  Returns 0
 * (clean), 1 (decoded with repaired rows within the limit) or a negative
 * TARVEX_E_*; with TARVEX_E_DATA the rows before the one beyond the limit
 * stay painted and are counted in res.  A row is damaged when its code
 * fails, holds eleven or more 0 bits, has a vertical code that puts a1 at
 * or left of a0 (but a1 = 0 first), or, with TARVEX_FAX_EOL, is not
 * followed by an EOL (the code up to the next EOL is then that one damaged
 * row); with rows non-zero, rows that the input or an EOFB/RTC leaves
 * missing are damaged rows too.  Rows with EOLs resume at the first EOL
 * found from a damaged row's start; T.6 rows, and rows without EOLs, end
 * decoding at a damaged row (TARVEX_END_DAMAGE) once it is repaired.  Rows
 * at and past res.rows are left as they were when decoding stops at
 * damage (TARVEX_DAMAGE_STOP, TARVEX_E_DATA). */
TARVEX_API int32_t tarvex_fax_decode(const tarvex_fax_params *p, const uint8_t *src,
                                     int64_t srcoff, int64_t avail, uint8_t *dst,
                                     int64_t stride, int32_t maxrows, uint8_t *rowflags,
                                     void *work, int64_t worksize,
                                     tarvex_fax_result *res) TARVEX_NOEXCEPT;

/* Bytes that no image of this size coded with p can exceed, or
 * TARVEX_E_PARAM. */
TARVEX_API int64_t tarvex_fax_encode_bound(const tarvex_fax_params *p,
                                           int32_t rows) TARVEX_NOEXCEPT;

/* Codes rows rows of stride bytes each (columns bits from bit 0 of each;
 * at most p->rows when that is non-zero) into dst, capacity bytes; returns
 * the bytes written (the last byte padded with 0 bits), or a negative
 * TARVEX_E_* (TARVEX_E_ROOM never with capacity >= the bound).  The code is
 * bit for bit libtiff's for the same scheme and options. */
TARVEX_API int64_t tarvex_fax_encode(const tarvex_fax_params *p, const uint8_t *src,
                                     int64_t stride, int32_t rows, uint8_t *dst,
                                     int64_t capacity, void *work,
                                     int64_t worksize) TARVEX_NOEXCEPT;

/* A short English text for a result code; never NULL. */
TARVEX_API const char *tarvex_strerror(int32_t code) TARVEX_NOEXCEPT;

/* ---- Two-dimensional lines, reentrant ---------------------------------- */
/* A reference line in caller memory, for hosts that frame rows themselves.
 * Results are those of renc and rdec: bits, -1, and for tarvex_2d_dec
 * -32767; on success the line coded becomes the reference line. */
typedef struct tarvex_ref tarvex_ref;

/* Bytes of memory a reference line of width pixels needs, or -1. */
TARVEX_API int32_t tarvex_ref_size(int32_t width) TARVEX_NOEXCEPT;
/* Makes a white reference line of width pixels in mem; NULL if size is too
 * small or the width is invalid. */
TARVEX_API tarvex_ref *tarvex_ref_init(void *mem, int32_t size, int32_t width) TARVEX_NOEXCEPT;
/* Makes a line of pixels from bit srcoff the reference (NULL src: white);
 * returns 0, or -1. */
TARVEX_API int32_t tarvex_ref_set_pixels(tarvex_ref *r, const uint8_t *src,
                                         int32_t srcoff) TARVEX_NOEXCEPT;
/* Makes count runs (white first, summing to the width) the reference;
 * returns 0, or -1. */
TARVEX_API int32_t tarvex_ref_set_runs(tarvex_ref *r, const uint16_t *runs,
                                       int32_t count) TARVEX_NOEXCEPT;
/* Codes a line against the reference line. */
TARVEX_API int32_t tarvex_2d_enc(tarvex_ref *r, const uint8_t *src, int32_t srcoff,
                                 uint8_t *dst, int32_t dstoff,
                                 int32_t capacity) TARVEX_NOEXCEPT;
/* Decodes a line against the reference line (dst NULL: check only). */
TARVEX_API int32_t tarvex_2d_dec(tarvex_ref *r, const uint8_t *src, int32_t srcoff,
                                 int32_t avail, uint8_t *dst, int32_t dstoff) TARVEX_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* TARVEX_H */
