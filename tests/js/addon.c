/* The native library inside Node, for bench/js/bench.mjs: a Node-API module
 * whose calls run tarvex_fax_decode and tarvex_fax_encode on typed arrays
 * that the benchmark allocates once, so that the native code and the
 * WebAssembly are timed in one process, alternately, as the C benchmark
 * runs the native calls (packed rows, work memory reused).
 *
 *   worksize(k, flags, columns, rows), bound(k, flags, columns, rows)
 *   decode(k, flags, columns, rows, code, out, work)   -> status
 *   encode(k, flags, columns, rows, pixels, out, work) -> bytes or status
 */
#include <node_api.h>
#include <tarvex.h>

#include <stddef.h>

static napi_value number(napi_env env, double v) {
    napi_value out;
    napi_create_double(env, v, &out);
    return out;
}

/* The call's 7 arguments: 4 integers, then 3 typed arrays (or fewer). */
static int args(napi_env env, napi_callback_info info, size_t want, tarvex_fax_params *p,
                void **bufs, size_t *lens) {
    napi_value argv[7];
    size_t argc = 7;
    if (napi_get_cb_info(env, info, &argc, argv, NULL, NULL) != napi_ok || argc < want) return 0;
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        if (napi_get_value_int32(env, argv[i], &v[i]) != napi_ok) return 0;
    tarvex_fax_params_init(p, v[0], v[2]);
    p->flags = (uint32_t)v[1];
    p->rows = v[3];
    for (size_t i = 4; i < want; ++i) {
        napi_typedarray_type type;
        napi_value ab;
        size_t offset;
        if (napi_get_typedarray_info(env, argv[i], &type, &lens[i - 4], &bufs[i - 4], &ab,
                                     &offset) != napi_ok)
            return 0;
    }
    return 1;
}

static napi_value worksize(napi_env env, napi_callback_info info) {
    tarvex_fax_params p;
    if (!args(env, info, 4, &p, NULL, NULL)) return NULL;
    return number(env, (double)tarvex_fax_worksize(&p));
}

static napi_value bound(napi_env env, napi_callback_info info) {
    tarvex_fax_params p;
    if (!args(env, info, 4, &p, NULL, NULL)) return NULL;
    return number(env, (double)tarvex_fax_encode_bound(&p, p.rows));
}

static napi_value decode(napi_env env, napi_callback_info info) {
    tarvex_fax_params p;
    void *b[3];
    size_t n[3];
    if (!args(env, info, 7, &p, b, n)) return NULL;
    const int32_t stride = (p.columns + 7) / 8;
    if ((int64_t)n[1] < (int64_t)stride * p.rows) return NULL;
    return number(env, tarvex_fax_decode(&p, b[0], 0, (int64_t)n[0] * 8, b[1], stride, p.rows, NULL,
                                         b[2], (int64_t)n[2], NULL));
}

static napi_value encode(napi_env env, napi_callback_info info) {
    tarvex_fax_params p;
    void *b[3];
    size_t n[3];
    if (!args(env, info, 7, &p, b, n)) return NULL;
    const int32_t stride = (p.columns + 7) / 8;
    if ((int64_t)n[0] < (int64_t)stride * p.rows) return NULL;
    return number(env, (double)tarvex_fax_encode(&p, b[0], stride, p.rows, b[1], (int64_t)n[1],
                                                 b[2], (int64_t)n[2]));
}

static napi_value init(napi_env env, napi_value exports) {
    const napi_property_descriptor fns[] = {
        {"worksize", NULL, worksize, NULL, NULL, NULL, napi_default, NULL},
        {"bound", NULL, bound, NULL, NULL, NULL, napi_default, NULL},
        {"decode", NULL, decode, NULL, NULL, NULL, napi_default, NULL},
        {"encode", NULL, encode, NULL, NULL, NULL, napi_default, NULL},
    };
    napi_define_properties(env, exports, sizeof fns / sizeof fns[0], fns);
    return exports;
}

NAPI_MODULE(NODE_GYP_MODULE_NAME, init)
