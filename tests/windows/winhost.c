/*
 * winhost.c - a Windows host that loads tarvex.dll the way hosts on that
 * platform do: LoadLibrary, then GetProcAddress by export number.
 *
 * It checks that every number of the export table finds the function of the
 * same name, that the empty numbers find nothing, and that the functions
 * found by number work across the module boundary: a Modified Huffman line
 * and a short two-dimensional image round-trip pixel for pixel, the 2D
 * coders taking their work arrays from this host's callbacks.
 *
 * Usage: winhost.exe path\to\tarvex.dll.  Prints one line per failure and a
 * closing "N passed, N failed" line; exits non-zero on any failure.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* The header for its types only: every function is found by number. */
#include "tarvex.h"

typedef void *(*alloc_fn)(int32_t size);
typedef void (*free_fn)(void *block);
typedef int32_t (*enc_fn)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, int32_t);
typedef int32_t (*dec_fn)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, const int32_t *);
typedef int32_t (*enc2d_fn)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, int32_t,
                            int32_t);
typedef int32_t (*dec2d_fn)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, const int32_t *,
                            int32_t);
typedef int32_t (*init_fn)(alloc_fn, free_fn, int32_t);
typedef void (*exit_fn)(free_fn);

static const struct {
    int number;
    const char *name;
} exports[] = {
    {1, "rdec"},
    {2, "renc"},
    {3, "pdec"},
    {4, "penc"},
    {6, "genc"},
    {8, "menc"},
    {9, "sdec"},
    {10, "senc"},
    {11, "hdec"},
    {12, "henc"},
    {13, "hdeceol"},
    {15, "bdec"},
    {16, "benc"},
    {40, "mirror"},
    {41, "arunlen"},
    {42, "arl2bf"},
    {43, "rencinit"},
    {44, "rencexit"},
    {45, "rdecinit"},
    {46, "rdecexit"},
    {47, "sencflush"},
    {48, "sencreset"},
    {49, "tarvex_fax_params_init"},
    {50, "tarvex_fax_params_tiff"},
    {51, "tarvex_fax_worksize"},
    {52, "tarvex_fax_decode"},
    {53, "tarvex_fax_encode_bound"},
    {54, "tarvex_fax_encode"},
    {55, "tarvex_strerror"},
    {56, "tarvex_ref_size"},
    {57, "tarvex_ref_init"},
    {58, "tarvex_ref_set_pixels"},
    {59, "tarvex_ref_set_runs"},
    {60, "tarvex_2d_enc"},
    {61, "tarvex_2d_dec"},
    {62, "gdec"},
    {63, "mdec"},
    {64, "sdecstream"},
    {65, "tarvex_version"},
};

static int passed, failed;

static void check(int ok, const char *what) {
    if (ok) {
        passed++;
    } else {
        failed++;
        printf("FAILED: %s\n", what);
    }
}

static FARPROC bynumber(HMODULE dll, int number) {
    return GetProcAddress(dll, MAKEINTRESOURCEA(number));
}

/* A 1728-pixel test line: runs of every length class, both colours at the
 * edges, and lengths that need make-up codes. */
#define WIDTH 1728
#define LINEBYTES (WIDTH / 8)

static void paint(uint8_t *line, int from, int to) {
    for (int x = from; x < to; x++)
        line[x / 8] |= (uint8_t)(0x80u >> (x % 8));
}

static void testline(uint8_t *line, int variant) {
    memset(line, 0, LINEBYTES);
    paint(line, 0, 3 + variant);
    paint(line, 70, 71);
    paint(line, 200 + variant, 900);
    paint(line, 1000, 1064 + 2 * variant);
    for (int x = 1100 + variant; x < 1300; x += 3)
        paint(line, x, x + 1);
    paint(line, 1700, WIDTH);
}

static void testnumbers(HMODULE dll) {
    char what[96];
    for (size_t i = 0; i < sizeof exports / sizeof exports[0]; i++) {
        FARPROC f = bynumber(dll, exports[i].number);
        snprintf(what, sizeof what, "number %d finds %s", exports[i].number, exports[i].name);
        check(f != NULL && f == GetProcAddress(dll, exports[i].name), what);
    }
    static const int empty[] = {5, 7, 14, 66};
    for (size_t i = 0; i < sizeof empty / sizeof empty[0]; i++) {
        snprintf(what, sizeof what, "number %d finds nothing", empty[i]);
        check(bynumber(dll, empty[i]) == NULL, what);
    }
    for (int n = 17; n <= 39; n++) {
        snprintf(what, sizeof what, "number %d finds nothing", n);
        check(bynumber(dll, n) == NULL, what);
    }
}

static void testmh(HMODULE dll) {
    enc_fn henc = (enc_fn)(void (*)(void))bynumber(dll, 12);
    dec_fn hdec = (dec_fn)(void (*)(void))bynumber(dll, 11);
    if (!henc || !hdec) {
        check(0, "henc and hdec found by number");
        return;
    }
    uint8_t line[LINEBYTES], back[LINEBYTES], code[2 * LINEBYTES];
    int32_t width = WIDTH;
    testline(line, 0);
    memset(code, 0, sizeof code);
    /* An odd destination offset, and the decoder reading from the same
     * offset: both sides handle bits that do not start a byte. */
    int32_t bits = henc(line, 0, WIDTH, code, 5, (int32_t)(8 * sizeof code) - 5);
    check(bits > 0, "henc codes the line");
    if (bits <= 0) return;
    memset(back, 0, sizeof back);
    check(hdec(code, 5, bits, back, 0, &width) == bits, "hdec consumes what henc wrote");
    check(memcmp(line, back, LINEBYTES) == 0, "MH line round-trips pixel for pixel");
}

/* The host's callbacks for the 2D coders, counting what passes through. */
static int allocations, releases;

static void *hostalloc(int32_t size) {
    allocations++;
    return size > 0 ? malloc((size_t)size) : NULL;
}

static void hostfree(void *block) {
    releases++;
    free(block);
}

static void test2d(HMODULE dll) {
    init_fn rencinit = (init_fn)(void (*)(void))bynumber(dll, 43);
    exit_fn rencexit = (exit_fn)(void (*)(void))bynumber(dll, 44);
    init_fn rdecinit = (init_fn)(void (*)(void))bynumber(dll, 45);
    exit_fn rdecexit = (exit_fn)(void (*)(void))bynumber(dll, 46);
    enc2d_fn renc = (enc2d_fn)(void (*)(void))bynumber(dll, 2);
    dec2d_fn rdec = (dec2d_fn)(void (*)(void))bynumber(dll, 1);
    if (!rencinit || !rencexit || !rdecinit || !rdecexit || !renc || !rdec) {
        check(0, "2D coders found by number");
        return;
    }
    enum { LINES = 4 };
    static uint8_t image[LINES][LINEBYTES], back[LINES][LINEBYTES], code[LINES * 2 * LINEBYTES];
    int32_t width = WIDTH, at = 0, ends[LINES];
    for (int y = 0; y < LINES; y++)
        testline(image[y], y);

    check(rencinit(hostalloc, hostfree, WIDTH) == 0 && allocations == 2,
          "rencinit takes two arrays from the host");
    for (int y = 0; y < LINES; y++) {
        int32_t bits = renc(image[y], 0, WIDTH, code, at, (int32_t)(8 * sizeof code) - at, y);
        check(bits > 0, "renc codes the line");
        if (bits <= 0) return;
        at += bits;
        ends[y] = at;
    }
    rencexit(hostfree);
    check(releases == 2, "rencexit hands both arrays back");

    check(rdecinit(hostalloc, hostfree, WIDTH) == 0 && allocations == 4,
          "rdecinit takes two arrays from the host");
    at = 0;
    for (int y = 0; y < LINES; y++) {
        int32_t bits = rdec(code, at, ends[LINES - 1] - at, back[y], 0, &width, y);
        check(bits == ends[y] - at, "rdec consumes what renc wrote for the line");
        if (bits <= 0) break;
        at += bits;
    }
    rdecexit(hostfree);
    check(releases == 4, "rdecexit hands both arrays back");
    check(memcmp(image, back, sizeof image) == 0, "2D image round-trips pixel for pixel");
}

typedef void (*paramsinit_fn)(tarvex_fax_params *, int32_t, int32_t);
typedef int64_t (*worksize_fn)(const tarvex_fax_params *);
typedef int64_t (*bound_fn)(const tarvex_fax_params *, int32_t);
typedef int64_t (*faxenc_fn)(const tarvex_fax_params *, const uint8_t *, int64_t, int32_t,
                             uint8_t *, int64_t, void *, int64_t);
typedef int32_t (*faxdec_fn)(const tarvex_fax_params *, const uint8_t *, int64_t, int64_t,
                             uint8_t *, int64_t, int32_t, uint8_t *, void *, int64_t,
                             tarvex_fax_result *);

/* A mixed G3 image (k = 2, EOLs, RTC) through the whole-image calls found
 * by number, in host memory, and back pixel for pixel. */
static void testimage(HMODULE dll) {
    paramsinit_fn init = (paramsinit_fn)(void (*)(void))bynumber(dll, 49);
    worksize_fn worksize = (worksize_fn)(void (*)(void))bynumber(dll, 51);
    faxdec_fn decode = (faxdec_fn)(void (*)(void))bynumber(dll, 52);
    bound_fn bound = (bound_fn)(void (*)(void))bynumber(dll, 53);
    faxenc_fn encode = (faxenc_fn)(void (*)(void))bynumber(dll, 54);
    if (!init || !worksize || !decode || !bound || !encode) {
        check(0, "whole-image calls found by number");
        return;
    }
    enum { ROWS = 5 };
    static uint8_t image[ROWS][LINEBYTES], back[ROWS][LINEBYTES], code[ROWS * 1200];
    for (int y = 0; y < ROWS; y++)
        testline(image[y], y);
    tarvex_fax_params p;
    init(&p, 2, WIDTH);
    p.flags = TARVEX_FAX_EOL | TARVEX_FAX_EOB;
    const int64_t ws = worksize(&p), cap = bound(&p, ROWS);
    check(ws > 0 && cap > 0 && cap <= (int64_t)sizeof code, "work size and bound");
    if (ws <= 0 || cap <= 0 || cap > (int64_t)sizeof code) return;
    void *work = malloc((size_t)ws);
    const int64_t n = encode(&p, image[0], LINEBYTES, ROWS, code, cap, work, ws);
    check(n > 0, "tarvex_fax_encode codes the image");
    tarvex_fax_result res;
    res.size = sizeof res;
    check(n > 0 &&
              decode(&p, code, 0, n * 8, back[0], LINEBYTES, ROWS, NULL, work, ws, &res) == 0 &&
              res.rows == ROWS,
          "tarvex_fax_decode reads it back");
    check(memcmp(image, back, sizeof image) == 0, "mixed G3 image round-trips pixel for pixel");
    free(work);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s tarvex.dll\n", argv[0]);
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!dll) {
        printf("FAILED: LoadLibrary(%s), error %lu\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    testnumbers(dll);
    testmh(dll);
    test2d(dll);
    testimage(dll);
    check(FreeLibrary(dll) != 0, "FreeLibrary");
    printf("winhost: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
