// The native half of the Python package: whole images in and out of the
// library's reentrant calls, with the GIL released while they work.
//
// Argument checking that gives users their error messages lives in the
// Python half (tarvex/__init__.py); this file checks again only what memory
// safety needs (shapes against sizes) and reports library failures as their
// negative result codes, which the Python half turns into TarvexError.
//
// Why it is fast: a fax image is decoded by one library call into a packed
// scratch image, then spread to one byte per pixel through a 256-entry table
// of 8-byte words; encoders pack 8 pixels at a time with one multiply.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <tarvex.h>

#include "pixels.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace py = pybind11;
using tarvexpy::pack_row;
using tarvexpy::unpack_row;

namespace {

// A contiguous byte view of any object with the buffer protocol, released
// when it goes out of scope.
class ByteView {
  public:
    explicit ByteView(py::handle obj) {
        if (PyObject_GetBuffer(obj.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    ~ByteView() { PyBuffer_Release(&view_); }
    ByteView(const ByteView &) = delete;
    ByteView &operator=(const ByteView &) = delete;
    const uint8_t *data() const { return static_cast<const uint8_t *>(view_.buf); }
    int64_t size() const { return static_cast<int64_t>(view_.len); }

  private:
    Py_buffer view_{};
};

// Work memory for one library call, 64-byte aligned.
struct Work {
    explicit Work(int64_t n) : size(std::max<int64_t>(n, 64)) {
        ptr = std::aligned_alloc(64, static_cast<size_t>((size + 63) / 64 * 64));
        if (!ptr) throw std::bad_alloc();
    }
    ~Work() { std::free(ptr); }
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
    void *ptr;
    int64_t size;
};

// A 2D uint8 array whose rows are contiguous (inner stride 1), as the
// library's row stride wants; raises ValueError otherwise.
struct Rows {
    uint8_t *data;
    int64_t rows, cols, stride;
};

Rows rows_of(py::array &a, bool writable) {
    if (a.ndim() != 2) throw py::value_error("expected a 2D array");
    if (a.itemsize() != 1) throw py::type_error("expected a uint8 or bool array");
    if (a.shape(1) > 1 && a.strides(1) != 1) throw py::value_error("array rows must be contiguous");
    if (a.shape(0) > 1 && a.strides(0) < a.shape(1))
        throw py::value_error("array rows must not overlap");
    if (writable && !a.writeable()) throw py::value_error("output array is read-only");
    uint8_t *p = writable ? static_cast<uint8_t *>(a.mutable_data())
                          : const_cast<uint8_t *>(static_cast<const uint8_t *>(a.data()));
    return Rows{p, a.shape(0), a.shape(1), a.shape(0) > 1 ? a.strides(0) : a.shape(1)};
}

py::tuple failure(int64_t code) {
    return py::make_tuple(code, py::none());
}

// ---- Fax images -----------------------------------------------------------

tarvex_fax_params fax_params(int32_t k, int32_t columns, int32_t rows, uint32_t flags, int32_t dbe,
                             int32_t on_damage) {
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, k, columns);
    p.rows = rows;
    p.flags = flags;
    p.damaged_rows_before_error = dbe;
    p.on_damage = on_damage;
    return p;
}

py::tuple result_tuple(const tarvex_fax_result &r, const std::vector<uint8_t> &rowflags) {
    py::list damaged;
    for (size_t i = 0; i < rowflags.size(); ++i)
        if (rowflags[i]) damaged.append(static_cast<int64_t>(i));
    return py::make_tuple(r.rows, r.damaged_rows, r.damaged_run, r.first_damaged, r.end, r.bits,
                          damaged);
}

// Decodes a fax image.  out: None (a new array of rows x columns pixels, or
// rows x packed bytes; rows counted first when 0) or an array to fill.
// Returns (status, array, result tuple) with status the library's result;
// on failure (status < 0) the array is None and the result says how far the
// decoder got.
py::tuple fax_decode(py::object data, int64_t srcoff, int32_t k, int32_t columns, int32_t rows,
                     uint32_t flags, int32_t dbe, int32_t on_damage, py::object out, bool packed) {
    ByteView src(data);
    const tarvex_fax_params p = fax_params(k, columns, rows, flags, dbe, on_damage);
    const int64_t ws = tarvex_fax_worksize(&p);
    tarvex_fax_result res{};
    res.size = sizeof res;
    res.first_damaged = -1;
    std::vector<uint8_t> none;
    if (ws < 0) return py::make_tuple(ws, py::none(), result_tuple(res, none));
    if (srcoff < 0 || srcoff > src.size() * 8) throw py::value_error("bit offset beyond the data");
    const int64_t avail = src.size() * 8 - srcoff;
    Work work(ws);
    const int64_t pstride = (int64_t(columns) + 7) / 8;

    py::array arr;
    int64_t maxrows;
    // With the rows counted first, the painting pass stops at the last row
    // and does not see what ended the image: how it ended and the bits it
    // took are the counting pass's.
    tarvex_fax_result counted{};
    counted.size = 0;
    if (out.is_none()) {
        maxrows = rows;
        if (maxrows == 0) {
            int32_t st;
            {
                py::gil_scoped_release nogil;
                st = tarvex_fax_decode(&p, src.data(), srcoff, avail, nullptr, 0, INT32_MAX,
                                       nullptr, work.ptr, work.size, &res);
            }
            if (st < 0) return py::make_tuple(st, py::none(), result_tuple(res, none));
            maxrows = res.rows;
            counted = res;
        }
        arr = py::array_t<uint8_t>({maxrows, packed ? pstride : int64_t(columns)});
    } else {
        arr = py::reinterpret_borrow<py::array>(out);
    }
    Rows o = rows_of(arr, true);
    if (o.cols != (packed ? pstride : int64_t(columns)))
        throw py::value_error("output array has the wrong number of columns");
    maxrows = o.rows;
    if (maxrows > INT32_MAX) throw py::value_error("too many rows");

    std::vector<uint8_t> rowflags(static_cast<size_t>(maxrows));
    const uint8_t white = (flags & TARVEX_FAX_BLACKIS0) ? 0xFF : 0x00;
    int32_t st;
    if (packed) {
        py::gil_scoped_release nogil;
        st = tarvex_fax_decode(&p, src.data(), srcoff, avail, o.data, o.stride, int32_t(maxrows),
                               rowflags.data(), work.ptr, work.size, &res);
        if (st >= 0)
            for (int64_t r = res.rows; r < maxrows; ++r)
                std::memset(o.data + r * o.stride, white, o.cols);
    } else {
        std::vector<uint8_t> img;
        {
            py::gil_scoped_release nogil;
            img.assign(static_cast<size_t>(maxrows * pstride) + 8, white);
            st = tarvex_fax_decode(&p, src.data(), srcoff, avail, img.data(), pstride,
                                   int32_t(maxrows), rowflags.data(), work.ptr, work.size, &res);
            if (st >= 0)
                for (int64_t r = 0; r < maxrows; ++r)
                    unpack_row(img.data() + r * pstride, o.data + r * o.stride, columns);
        }
    }
    if (st < 0) return py::make_tuple(st, py::none(), result_tuple(res, rowflags));
    if (counted.size && res.rows == counted.rows) {
        res.end = counted.end;
        res.bits = counted.bits;
    }
    return py::make_tuple(st, arr, result_tuple(res, rowflags));
}

// Decodes a fax image without painting it: (status, result tuple).
py::tuple fax_count(py::object data, int64_t srcoff, int32_t k, int32_t columns, int32_t rows,
                    uint32_t flags, int32_t dbe, int32_t on_damage) {
    ByteView src(data);
    const tarvex_fax_params p = fax_params(k, columns, rows, flags, dbe, on_damage);
    tarvex_fax_result res{};
    res.size = sizeof res;
    res.first_damaged = -1;
    const int64_t ws = tarvex_fax_worksize(&p);
    if (ws < 0) return py::make_tuple(ws, result_tuple(res, {}));
    if (srcoff < 0 || srcoff > src.size() * 8) throw py::value_error("bit offset beyond the data");
    Work work(ws);
    int32_t st;
    {
        py::gil_scoped_release nogil;
        st = tarvex_fax_decode(&p, src.data(), srcoff, src.size() * 8 - srcoff, nullptr, 0,
                               rows > 0 ? rows : INT32_MAX, nullptr, work.ptr, work.size, &res);
    }
    return py::make_tuple(st, result_tuple(res, {}));
}

// Encodes a fax image from rows of pixels (nonzero: a 1 bit) or of packed
// bytes (columns given).  Returns (status or byte count, bytes or None).
py::tuple fax_encode(py::array a, int32_t k, int32_t columns, uint32_t flags, bool packed) {
    Rows s = rows_of(a, false);
    if (!packed)
        columns = static_cast<int32_t>(std::min<int64_t>(s.cols, INT32_MAX));
    else if (int64_t(columns) > s.cols * 8)
        throw py::value_error("columns beyond the packed rows");
    if (s.rows > INT32_MAX) throw py::value_error("too many rows");
    const int32_t rows = static_cast<int32_t>(s.rows);
    tarvex_fax_params p = fax_params(k, columns, rows, flags, 0, 0);
    const int64_t ws = tarvex_fax_worksize(&p);
    if (ws < 0) return failure(ws);
    const int64_t bound = tarvex_fax_encode_bound(&p, rows);
    if (bound < 0) return failure(bound);
    Work work(ws);
    std::vector<uint8_t> dst(static_cast<size_t>(bound) + 1);
    int64_t n;
    {
        py::gil_scoped_release nogil;
        const uint8_t *src = s.data;
        int64_t stride = s.stride;
        std::vector<uint8_t> img;
        if (!packed) {
            stride = (int64_t(columns) + 7) / 8;
            img.resize(static_cast<size_t>(stride * rows) + 1);
            for (int64_t r = 0; r < rows; ++r)
                pack_row(s.data + r * s.stride, img.data() + r * stride, columns);
            src = img.data();
        }
        n = tarvex_fax_encode(&p, src, stride, rows, dst.data(), bound, work.ptr, work.size);
    }
    if (n < 0) return failure(n);
    return py::make_tuple(n, py::bytes(reinterpret_cast<const char *>(dst.data()), n));
}

// ---- Byte codecs over rows ------------------------------------------------

using line_dec = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                             const int32_t *) noexcept;
using line_enc = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                             int32_t) noexcept;

struct ByteCodec {
    line_dec dec;
    line_enc enc;
    int64_t (*bound)(int64_t bytes);
};

ByteCodec byte_codec(const std::string &name) {
    if (name == "packbits") return {pdec, penc, [](int64_t n) { return n + (n + 127) / 128 + 2; }};
    if (name == "pcx") return {bdec, benc, [](int64_t n) { return 2 * n + 2; }};
    throw py::value_error("unknown byte codec");
}

// Decodes rows of width pixels, one line call per row; rows 0 (with out
// None): as many as the data holds, which must then end on a row.  Returns
// (status, array, rows decoded); status -5 when a row fails or the data
// runs out (rows decoded names the row).
py::tuple bytes_decode(const std::string &name, py::object data, int32_t width, int64_t rows,
                       py::object out, bool packed) {
    const ByteCodec c = byte_codec(name);
    ByteView src(data);
    const int64_t rowbytes = (int64_t(width) + 7) / 8;
    const int64_t len = src.size();
    auto line = [&](int64_t pos, uint8_t *dst) -> int64_t {
        const int64_t left = std::min<int64_t>(len - pos, INT32_MAX / 8);
        const int32_t r = c.dec(src.data() + pos, 0, int32_t(left * 8), dst, 0, &width);
        return r < 0 ? -1 : r / 8;
    };
    py::array arr;
    if (out.is_none()) {
        if (rows == 0) {
            int64_t pos = 0, n = 0;
            {
                py::gil_scoped_release nogil;
                while (pos < len) {
                    const int64_t used = line(pos, nullptr);
                    if (used <= 0) break;
                    pos += used;
                    ++n;
                }
            }
            if (pos < len || n == 0) return py::make_tuple(TARVEX_E_DATA, py::none(), n);
            rows = n;
        }
        arr = py::array_t<uint8_t>({rows, packed ? rowbytes : int64_t(width)});
    } else {
        arr = py::reinterpret_borrow<py::array>(out);
    }
    Rows o = rows_of(arr, true);
    if (o.cols != (packed ? rowbytes : int64_t(width)))
        throw py::value_error("output array has the wrong number of columns");
    int64_t r = 0;
    {
        py::gil_scoped_release nogil;
        std::vector<uint8_t> tmp(static_cast<size_t>(rowbytes) + 8);
        int64_t pos = 0;
        for (; r < o.rows; ++r) {
            uint8_t *row = o.data + r * o.stride;
            const int64_t used = line(pos, packed ? row : tmp.data());
            if (used <= 0) break;
            if (!packed) unpack_row(tmp.data(), row, width);
            pos += used;
        }
    }
    if (r < o.rows) return py::make_tuple(TARVEX_E_DATA, py::none(), r);
    return py::make_tuple(0, arr, r);
}

py::tuple bytes_encode(const std::string &name, py::array a, int32_t width, bool packed) {
    const ByteCodec c = byte_codec(name);
    Rows s = rows_of(a, false);
    if (!packed)
        width = static_cast<int32_t>(std::min<int64_t>(s.cols, INT32_MAX));
    else if (int64_t(width) > s.cols * 8)
        throw py::value_error("width beyond the packed rows");
    const int64_t rowbytes = (int64_t(width) + 7) / 8;
    const int64_t per = c.bound(rowbytes);
    if (per * 8 > INT32_MAX) throw py::value_error("rows too wide");
    std::vector<uint8_t> dst(static_cast<size_t>(per * s.rows) + 1);
    int64_t pos = 0;
    bool ok = true;
    {
        py::gil_scoped_release nogil;
        std::vector<uint8_t> tmp(static_cast<size_t>(rowbytes) + 8);
        for (int64_t r = 0; r < s.rows && ok; ++r) {
            const uint8_t *row = s.data + r * s.stride;
            if (!packed) {
                pack_row(row, tmp.data(), width);
                row = tmp.data();
            }
            const int32_t n = c.enc(row, 0, width, dst.data() + pos, 0, int32_t(per * 8));
            if (n < 0)
                ok = false;
            else
                pos += n / 8;
        }
    }
    if (!ok) return failure(TARVEX_E_ROOM);
    return py::make_tuple(pos, py::bytes(reinterpret_cast<const char *>(dst.data()), pos));
}

// ---- Pixels and packed rows -----------------------------------------------

py::array unpack(py::array a, int64_t width) {
    Rows s = rows_of(a, false);
    if ((width + 7) / 8 > s.cols || width < 0)
        throw py::value_error("width beyond the packed rows");
    py::array_t<uint8_t> out({s.rows, width});
    Rows o = rows_of(out, true);
    {
        py::gil_scoped_release nogil;
        for (int64_t r = 0; r < s.rows; ++r)
            unpack_row(s.data + r * s.stride, o.data + r * o.stride, width);
    }
    return out;
}

py::array pack(py::array a) {
    Rows s = rows_of(a, false);
    py::array_t<uint8_t> out({s.rows, (s.cols + 7) / 8});
    Rows o = rows_of(out, true);
    {
        py::gil_scoped_release nogil;
        for (int64_t r = 0; r < s.rows; ++r)
            pack_row(s.data + r * s.stride, o.data + r * o.stride, s.cols);
    }
    return out;
}

// The bytes of data with each byte's bit order reversed (TIFF FillOrder 2).
py::bytes reverse_bits(py::object data) {
    ByteView src(data);
    std::string out(static_cast<size_t>(src.size()), '\0');
    {
        py::gil_scoped_release nogil;
        const int64_t chunk = int64_t(1) << 27; // bytes, so that the bit width fits in int32
        for (int64_t at = 0; at < src.size(); at += chunk) {
            const int32_t width = int32_t(std::min(chunk, src.size() - at) * 8);
            mirror(src.data() + at, 0, width, reinterpret_cast<uint8_t *>(&out[size_t(at)]), 0,
                   &width);
        }
    }
    return py::bytes(out);
}

py::tuple params_tiff(int32_t compression, uint32_t options, int32_t fillorder, int32_t photometric,
                      int32_t width, int32_t rows) {
    tarvex_fax_params p;
    const int32_t st =
        tarvex_fax_params_tiff(&p, compression, options, fillorder, photometric, width, rows);
    if (st < 0) return py::make_tuple(st, 0, 0);
    return py::make_tuple(0, p.k, p.flags);
}

} // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "tarvex native calls (use the tarvex package instead)";
    m.def("fax_decode", &fax_decode);
    m.def("fax_count", &fax_count);
    m.def("fax_encode", &fax_encode);
    m.def("bytes_decode", &bytes_decode);
    m.def("bytes_encode", &bytes_encode);
    m.def("unpack", &unpack);
    m.def("pack", &pack);
    m.def("params_tiff", &params_tiff);
    m.def("reverse_bits", &reverse_bits);
    m.def("strerror", [](int32_t code) { return std::string(tarvex_strerror(code)); });
    m.attr("FAX_EOL") = TARVEX_FAX_EOL;
    m.attr("FAX_BYTEALIGN") = TARVEX_FAX_BYTEALIGN;
    m.attr("FAX_WORDALIGN") = TARVEX_FAX_WORDALIGN;
    m.attr("FAX_FILLBITS") = TARVEX_FAX_FILLBITS;
    m.attr("FAX_EOB") = TARVEX_FAX_EOB;
    m.attr("FAX_BLACKIS0") = TARVEX_FAX_BLACKIS0;
    m.attr("FAX_LSB2MSB") = TARVEX_FAX_LSB2MSB;
    m.attr("DAMAGE_WHITE") = TARVEX_DAMAGE_WHITE;
    m.attr("DAMAGE_COPY") = TARVEX_DAMAGE_COPY;
    m.attr("DAMAGE_STOP") = TARVEX_DAMAGE_STOP;
    m.attr("E_DATA") = TARVEX_E_DATA;
    m.attr("E_PARAM") = TARVEX_E_PARAM;
    m.attr("E_WORK") = TARVEX_E_WORK;
    m.attr("E_ROOM") = TARVEX_E_ROOM;
#ifdef TARVEX_VERSION
    m.attr("VERSION") = TARVEX_VERSION;
#endif
}
