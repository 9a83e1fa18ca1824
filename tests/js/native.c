/* The native library's side of the JavaScript tests: codes a
 * PBM page, or decodes a file, with the whole-image calls and given
 * parameters, so the WebAssembly build's results can be compared with it.
 *
 *   tarvex_js_native encode K FLAGS IN.pbm OUT          writes the code
 *   tarvex_js_native decode K COLUMNS ROWS FLAGS DBE ON_DAMAGE IN OUT
 *       writes the packed rows to OUT and prints
 *       "status rows damaged_rows damaged_run first_damaged end bits" and
 *       the repaired rows' indices on a second line
 */
#include <tarvex.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char *slurp(const char *path, long *size) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *b = malloc((size_t)*size + 1);
    if (b && fread(b, 1, (size_t)*size, f) != (size_t)*size) {
        free(b);
        b = NULL;
    }
    fclose(f);
    return b;
}

static int spew(const char *path, const void *data, size_t n) {
    FILE *f = fopen(path, "wb");
    if (!f) return 1;
    size_t w = fwrite(data, 1, n, f);
    return fclose(f) != 0 || w != n;
}

/* A raw PBM: its rows (packed) start at the returned pointer. */
static unsigned char *pbm(const char *path, int *width, int *height, unsigned char **file) {
    long size, at = 2;
    unsigned char *b = slurp(path, &size);
    if (!b || size < 2 || b[0] != 'P' || b[1] != '4') return NULL;
    int values[2];
    for (int i = 0; i < 2; ++i) {
        for (;;) {
            while (at < size && (b[at] == ' ' || b[at] == '\n' || b[at] == '\r' || b[at] == '\t'))
                ++at;
            if (at >= size || b[at] != '#') break;
            while (at < size && b[at] != '\n')
                ++at;
        }
        values[i] = 0;
        while (at < size && b[at] >= '0' && b[at] <= '9')
            values[i] = values[i] * 10 + (b[at++] - '0');
    }
    *width = values[0];
    *height = values[1];
    *file = b;
    if (*width <= 0 || *height <= 0 || at + 1 + (long)*height * ((*width + 7) / 8) > size)
        return NULL;
    return b + at + 1;
}

int main(int argc, char **argv) {
    if (argc >= 2 && !strcmp(argv[1], "version")) return 0;
    tarvex_fax_params p;
    if (argc == 6 && !strcmp(argv[1], "encode")) {
        int w, h;
        unsigned char *file, *rows = pbm(argv[4], &w, &h, &file);
        if (!rows) return 2;
        tarvex_fax_params_init(&p, atoi(argv[2]), w);
        p.flags = (uint32_t)atoi(argv[3]);
        p.rows = h;
        int64_t ws = tarvex_fax_worksize(&p), cap = tarvex_fax_encode_bound(&p, h);
        void *work = malloc((size_t)ws);
        unsigned char *out = malloc((size_t)cap);
        int64_t n = tarvex_fax_encode(&p, rows, (w + 7) / 8, h, out, cap, work, ws);
        if (n < 0) return 1;
        return spew(argv[5], out, (size_t)n);
    }
    if (argc == 10 && !strcmp(argv[1], "decode")) {
        tarvex_fax_params_init(&p, atoi(argv[2]), atoi(argv[3]));
        p.rows = atoi(argv[4]);
        p.flags = (uint32_t)atoi(argv[5]);
        p.damaged_rows_before_error = atoi(argv[6]);
        p.on_damage = atoi(argv[7]);
        long size;
        unsigned char *src = slurp(argv[8], &size);
        int64_t ws = tarvex_fax_worksize(&p);
        if (!src || ws < 0) return 2;
        void *work = malloc((size_t)ws);
        tarvex_fax_result res = {sizeof res};
        int32_t maxrows = p.rows;
        /* With the rows counted first, the painting pass stops at the last
         * row: how the image ended, and its bits, are the count's. */
        tarvex_fax_result counted = {0};
        if (maxrows == 0) {
            int32_t st =
                tarvex_fax_decode(&p, src, 0, size * 8, NULL, 0, INT32_MAX, NULL, work, ws, &res);
            if (st < 0) {
                printf("%d %d %d %d %d %d %lld\n\n", st, res.rows, res.damaged_rows,
                       res.damaged_run, res.first_damaged, res.end, (long long)res.bits);
                return spew(argv[9], "", 0);
            }
            maxrows = res.rows;
            counted = res;
        }
        int64_t stride = (p.columns + 7) / 8;
        unsigned char *dst = calloc((size_t)(maxrows * stride + 1), 1);
        unsigned char *flags = calloc((size_t)maxrows + 1, 1);
        int32_t st =
            tarvex_fax_decode(&p, src, 0, size * 8, dst, stride, maxrows, flags, work, ws, &res);
        if (counted.size && st >= 0 && res.rows == counted.rows) {
            res.end = counted.end;
            res.bits = counted.bits;
        }
        printf("%d %d %d %d %d %d %lld\n", st, res.rows, res.damaged_rows, res.damaged_run,
               res.first_damaged, res.end, (long long)res.bits);
        for (int32_t i = 0; i < maxrows; ++i)
            if (flags[i]) printf("%d ", i);
        printf("\n");
        return spew(argv[9], dst, (size_t)(res.rows * stride));
    }
    fprintf(stderr, "usage: see the comment at the top of tests/js/native.c\n");
    return 64;
}
