/*
 * runlines: scans every line of a binary PBM image into runs with arunlen,
 * paints the runs back into a fresh line with arl2bf, checks that the line
 * comes back unchanged, and prints a short summary.
 *
 *   runlines IMAGE.pbm
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarvex.h"

static int readnumber(FILE *f, long *v) {
    int c;
    for (;;) {
        c = getc(f);
        if (c == '#') {
            while (c != '\n' && c != EOF)
                c = getc(f);
        } else if (!isspace(c)) {
            break;
        }
    }
    if (!isdigit(c))
        return 0;
    *v = 0;
    while (isdigit(c)) {
        if (*v > 1000000)
            return 0;
        *v = *v * 10 + (c - '0');
        c = getc(f);
    }
    return 1; /* the single whitespace byte after the number is consumed */
}

int main(int argc, char **argv) {
    FILE *f;
    long width, height, y, runs = 0, maxruns = 0, bad = 0;
    size_t stride;
    unsigned char *line, *painted;
    uint16_t *run;

    if (argc != 2) {
        fprintf(stderr, "usage: runlines IMAGE.pbm\n");
        return 2;
    }
    f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    if (getc(f) != 'P' || getc(f) != '4' || !readnumber(f, &width) ||
        !readnumber(f, &height) || width < 1 || width > 65535 || height < 1) {
        fprintf(stderr, "%s: not a binary PBM image\n", argv[1]);
        return 1;
    }
    stride = (size_t)(width + 7) / 8;
    line = malloc(stride);
    painted = malloc(stride);
    run = malloc(sizeof(uint16_t) * (size_t)(width + 1));
    if (!line || !painted || !run) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    for (y = 0; y < height; y++) {
        int32_t n;
        if (fread(line, 1, stride, f) != stride) {
            fprintf(stderr, "%s: line %ld: raster truncated\n", argv[1], y + 1);
            return 1;
        }
        n = arunlen(line, 0, (int32_t)width, run);
        memset(painted, 0, stride);
        arl2bf(painted, 0, run, n);
        /* Only the line's pixels are compared: the padding bits of the last
         * byte are not part of the image. */
        if (width % 8)
            painted[stride - 1] |= line[stride - 1] & (0xFF >> (width % 8));
        if (memcmp(line, painted, stride) != 0)
            bad++;
        runs += n;
        if (n > maxruns)
            maxruns = n;
    }
    fclose(f);
    printf("%s: %ld x %ld pixels\n", argv[1], width, height);
    printf("lines:        %ld\n", height);
    printf("runs:         %ld (%.1f a line, at most %ld)\n", runs, (double)runs / height, maxruns);
    printf("raster bytes: %ld\n", (long)(stride * (size_t)height));
    printf("run bytes:    %ld\n", runs * 2);
    printf("round trip:   %s\n", bad ? "FAILED" : "identical");
    free(line);
    free(painted);
    free(run);
    return bad ? 1 : 0;
}
