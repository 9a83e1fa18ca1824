/*
 * faxstrip: decodes the fax-coded strips of a TIFF (G4, G3 1D or 2D, CCITT
 * RLE) into a bitmap with one tarvex_fax_decode call per strip, reading the
 * coded bytes with libtiff's TIFFReadRawStrip, and writes the page as a PBM
 * (1 = black). libtiff is used for the TIFF structure only.
 *
 *   faxstrip IN.tif OUT.pbm
 */
#include <stdio.h>
#include <stdlib.h>

#include <tiffio.h>

#include "tarvex.h"

int main(int argc, char **argv) {
    TIFF *tif;
    FILE *out;
    uint32_t width = 0, height = 0, rps = 0, options = 0, s, y;
    uint16_t compression = 0, fillorder = FILLORDER_MSB2LSB, photometric = 0;
    tmsize_t rawsize = 0;
    size_t stride;
    uint8_t *bitmap, *raw = NULL;
    void *work;
    int64_t worksize;
    tarvex_fax_params p;
    int status = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: faxstrip IN.tif OUT.pbm\n");
        return 2;
    }
    tif = TIFFOpen(argv[1], "r");
    if (!tif) return 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillorder);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (compression == COMPRESSION_CCITTFAX3) TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
    if (compression == COMPRESSION_CCITTFAX4) TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &options);
    if (rps > height) rps = height;

    /* The parameters of a whole-height strip give the largest work memory. */
    if (tarvex_fax_params_tiff(&p, compression, options, fillorder, photometric, (int32_t)width,
                               (int32_t)height) != 0) {
        fprintf(stderr, "%s: not a fax compression tarvex decodes\n", argv[1]);
        TIFFClose(tif);
        return 1;
    }
    worksize = tarvex_fax_worksize(&p);
    stride = (width + 7) / 8;
    bitmap = calloc((size_t)height, stride);
    work = malloc(worksize > 0 ? (size_t)worksize : 1);
    if (worksize < 0 || !bitmap || !work) return 1;

    for (s = 0, y = 0; y < height; s++, y += rps) {
        const uint32_t rows = height - y < rps ? height - y : rps;
        const tmsize_t size = TIFFRawStripSize(tif, s);
        tarvex_fax_result res;
        int32_t r;

        if (size > rawsize) {
            free(raw);
            raw = malloc((size_t)size);
            rawsize = size;
        }
        if (size <= 0 || !raw || TIFFReadRawStrip(tif, s, raw, size) != size) {
            status = 1;
            break;
        }
        /* The strip's own row count. The buffer then holds 1 = black on the
           page whatever the photometric, as the PBM wants. */
        tarvex_fax_params_tiff(&p, compression, options, fillorder, photometric, (int32_t)width,
                               (int32_t)rows);
        r = tarvex_fax_decode(&p, raw, 0, (int64_t)size * 8, bitmap + (size_t)y * stride,
                              (int64_t)stride, (int32_t)rows, NULL, work, worksize, &res);
        if (r != 0) {
            fprintf(stderr, "strip %u: %s (%d of %u rows, %d repaired)\n", s,
                    r < 0 ? tarvex_strerror(r) : "damaged rows repaired", res.rows, rows,
                    res.damaged_rows);
            status = 1;
        }
    }
    TIFFClose(tif);

    out = fopen(argv[2], "wb");
    if (!out || fprintf(out, "P4\n%u %u\n", width, height) < 0 ||
        fwrite(bitmap, stride, height, out) != height || fclose(out) != 0)
        status = 1;
    free(raw);
    free(work);
    free(bitmap);
    return status;
}
