// The file layer for Python: formats/filelayer.h (read, write, convert one
// file, list a batch, its report) and the tool's commands, with the GIL
// released while they work. The Python half (tarvex/__init__.py, tiff.py,
// batch.py) checks arguments and shapes what users see; this file turns
// pages into numpy arrays and back, and the layer's exceptions into
// FormatError (the file's content) and SystemError's kin OSFailure (the
// system's refusal), which the Python half raises as TarvexError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "filelayer.h"
#include "pixels.h"
#include "tiff.h"
#include "tool.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace py = pybind11;
using namespace tarvexfmt;

namespace {

// A contiguous byte view of any object with the buffer protocol.
class ByteView {
  public:
    // PyBUF_SIMPLE makes PyObject_GetBuffer fail on objects that cannot give plain contiguous
    // bytes, and its Python error is passed on. When the constructor throws, the destructor does
    // not run, so PyBuffer_Release is only called on a view that was really acquired.
    explicit ByteView(py::handle obj) {
        if (PyObject_GetBuffer(obj.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    // Must run with the GIL held, which decides the order of locals wherever a view and a GIL
    // release share a scope (see readany).
    ~ByteView() { PyBuffer_Release(&view_); }
    // A copy would hold the same Py_buffer and release it a second time.
    ByteView(const ByteView &) = delete;
    ByteView &operator=(const ByteView &) = delete;
    const uint8_t *data() const { return static_cast<const uint8_t *>(view_.buf); }
    size_t size() const { return static_cast<size_t>(view_.len); }

  private:
    // While held, it keeps a reference to the exporting object, so the pointer from data() stays
    // valid for the life of the ByteView and no longer.
    Py_buffer view_{};
};

// Maps an empty name to format::unknown instead of refusing it. readany hands that value on to the
// reader, while convertoptions turns it down, as a conversion needs a target.
format formatnamed(const std::string &name) {
    if (name.empty()) return format::unknown;
    const formatinfo *f = findformat(name);
    if (!f) throw py::value_error("unknown format '" + name + "'");
    return f->id;
}

decodeopts decodeoptions(bool partial, int32_t damagedrows, int32_t threshold,
                         int32_t faxwidth = 0) {
    decodeopts o;
    o.partial = partial;
    o.damagedrows = damagedrows;
    o.threshold = threshold;
    o.faxwidth = faxwidth;
    return o;
}

// Must run with the GIL held, as it builds Python objects. l.page is an index within the whole
// result, so npages is the count of all pages, not of the damaged ones. A loss with the text "bad
// code" that was not repaired ends its message in ": bad code (painted white)".
py::dict lostdict(const lostlines &l, int32_t npages) {
    py::dict d;
    d["first"] = l.first;
    d["last"] = l.last;
    d["what"] = l.what;
    d["repaired"] = l.repaired;
    d["message"] = wherelines(l.page, npages, l.first, l.last) + ": " + l.what +
                   (l.repaired ? " (repaired)" : " (painted white)");
    return d;
}

// (format name, [(array, info dict)]): each page as a (height, width) uint8
// array, 1 = black.
py::tuple pagesout(readresult &r) {
    const int32_t npages = int32_t(r.images.size());
    py::list out;
    for (size_t p = 0; p < r.images.size(); p++) {
        const image &img = r.images[p];
        // The array starts uninitialised. The loop below writes width bytes for each of the height
        // rows, which covers it completely.
        py::array_t<uint8_t> arr({int64_t(img.height), int64_t(img.width)});
        // Fetched while the GIL is still held; the loop then works on the raw pointer alone and
        // touches no Python object.
        uint8_t *dst = arr.mutable_data();
        {
            py::gil_scoped_release nogil;
            // Rows follow each other without padding: at width 10, unpack_row writes 8 pixels and
            // then 2, and row 1 starts at byte 10. The offset is computed in size_t because a page
            // of 50000 x 50000 pixels has 2.5e9 of them, more than an int32_t holds.
            for (int32_t y = 0; y < img.height; y++)
                tarvexpy::unpack_row(img.row(y), dst + size_t(y) * size_t(img.width), img.width);
        }
        const pageinfo pi = describe(r, p);
        // Hides the function info() for the rest of the loop body; the info(r.fmt) in the return
        // statement is outside that scope and still calls the function.
        py::dict info;
        info["format"] = pi.format;
        info["compression"] = pi.compression;
        info["resolution"] = py::make_tuple(pi.xdpi, pi.ydpi);
        info["damaged_rows"] = pi.damagedrows;
        info["damaged_run"] = pi.damagedrun;
        // r.lost covers the whole file, so it is filtered by page index here, counting from 0, and
        // keeps its order within each page.
        py::list lost;
        for (const lostlines &l : r.lost)
            if (l.page == int32_t(p)) lost.append(lostdict(l, npages));
        info["damaged"] = lost;
        out.append(py::make_tuple(arr, info));
    }
    return py::make_tuple(std::string(info(r.fmt).name), out);
}

// A str is taken as a path, and anything else must offer the buffer protocol. A pathlib.Path is
// neither, so callers have to convert it to str first.
readresult readany(py::object src, bool partial, int32_t damagedrows, int32_t threshold,
                   const std::string &as, int32_t faxwidth = 0) {
    const decodeopts opts = decodeoptions(partial, damagedrows, threshold, faxwidth);
    const format f = formatnamed(as);
    if (py::isinstance<py::str>(src)) {
        // Converted to a C++ string (UTF-8) before the GIL is released, since the cast reads a
        // Python object.
        const std::string path = src.cast<std::string>();
        py::gil_scoped_release nogil;
        return readpath(path, opts, f);
    }
    // Declared before nogil on purpose: locals are destroyed in reverse order, so the GIL is taken
    // back before the view is released. Swapping the two lines would call PyBuffer_Release without
    // the GIL.
    ByteView data(src);
    py::gil_scoped_release nogil;
    return readbytes(data.data(), data.size(), opts, f);
}

py::tuple readpages(py::object src, bool partial, int32_t damagedrows, int32_t threshold,
                    const std::string &as, int32_t faxwidth) {
    readresult r = readany(src, partial, damagedrows, threshold, as, faxwidth);
    return pagesout(r);
}

// Every page of a file as one (pages, height, width) array, or None when the
// pages differ in size: one allocation, which the system backs with large
// pages, where a page each costs a page fault every 4 KiB.
py::tuple readstack(py::object src, const std::string &as) {
    readresult r = readany(src, false, -1, -1, as);
    // at() rather than [0]: a result without pages throws std::out_of_range, which reaches Python
    // as IndexError, instead of reading past an empty vector.
    const image &first = r.images.at(0);
    // The sizes are compared before the array is allocated. On the first mismatch the decoded
    // pages are dropped and only the format name is returned with None, so a caller that still
    // wants them has to read again.
    for (const image &img : r.images)
        if (img.width != first.width || img.height != first.height)
            return py::make_tuple(std::string(info(r.fmt).name), py::none());
    // Bytes per page in the stack. With pages 10 wide and 4 high it is 40, so row 1 of page 2
    // starts at 2 * 40 + 1 * 10 = 90.
    const size_t plane = size_t(first.width) * size_t(first.height);
    py::array_t<uint8_t> arr(
        {int64_t(r.images.size()), int64_t(first.height), int64_t(first.width)});
    uint8_t *dst = arr.mutable_data();
    {
        py::gil_scoped_release nogil;
        for (size_t p = 0; p < r.images.size(); p++) {
            const image &img = r.images[p];
            for (int32_t y = 0; y < img.height; y++)
                tarvexpy::unpack_row(img.row(y), dst + p * plane + size_t(y) * size_t(img.width),
                                     img.width);
        }
    }
    return py::make_tuple(std::string(info(r.fmt).name), arr);
}

// One TIFF page from its tags (a dict of the tiffpage fields) and raw blocks.
py::tuple readtiffblocks(const py::dict &tags, const py::list &blocks, bool partial,
                         int32_t damagedrows) {
    tiffpage pg;
    // Casts the tag to the type of the field it fills; decltype(field) is a reference, hence
    // remove_reference_t. A key that is absent leaves the default of tiffpage in place, and a key
    // not asked for below is ignored, so a misspelt tag goes unnoticed.
    auto get = [&](const char *k, auto &field) {
        if (tags.contains(k)) field = tags[k].cast<std::remove_reference_t<decltype(field)>>();
    };
    get("width", pg.width);
    get("height", pg.height);
    get("bitspersample", pg.bitspersample);
    get("samplesperpixel", pg.samplesperpixel);
    get("compression", pg.compression);
    get("photometric", pg.photometric);
    get("fillorder", pg.fillorder);
    get("t4options", pg.t4options);
    get("t6options", pg.t6options);
    get("tiled", pg.tiled);
    get("rowsperstrip", pg.rowsperstrip);
    get("tilewidth", pg.tilewidth);
    get("tilelength", pg.tilelength);
    get("xdpi", pg.xdpi);
    get("ydpi", pg.ydpi);
    // Each block is copied into pg while the GIL is held, and its view is released at the end of
    // the iteration. The decoding below therefore depends on no Python memory.
    for (py::handle b : blocks) {
        ByteView v(b);
        pg.blocks.emplace_back(v.data(), v.data() + v.size());
    }
    readresult r;
    {
        py::gil_scoped_release nogil;
        // Assigns only the decoded part of r; the other members of readresult keep their initial
        // values. countbadrows takes r afterwards, so it must stay behind this line.
        static_cast<decoded &>(r) = readtiffpage(pg, decodeoptions(partial, damagedrows, -1));
        countbadrows(r);
    }
    r.fmt = format::mh;
    return pagesout(r);
}

// Pages from 2D uint8 arrays (nonzero = black) with their resolutions and
// damaged-row counts, packed into the layer's images.
pages pagesin(const std::vector<py::array> &arrays,
              const std::vector<std::pair<double, double>> &res,
              const std::vector<std::pair<int32_t, int32_t>> &bad) {
    pages images;
    for (size_t i = 0; i < arrays.size(); i++) {
        const py::array &a = arrays[i];
        // Only the item size is checked, not the dtype, so bool and int8 arrays pass too. That
        // works because pack_row looks only at whether a byte is nonzero.
        if (a.ndim() != 2 || a.itemsize() != 1) throw py::value_error("pages must be 2D uint8");
        // pack_row reads a row as consecutive bytes, so a transposed or column-sliced array is
        // refused. With a single column there is no step from pixel to pixel, and its stride is
        // ignored.
        if (a.shape(1) > 1 && a.strides(1) != 1)
            throw py::value_error("page rows must be contiguous");
        image img = blankimage(a.shape(1), a.shape(0));
        // res and bad may be shorter than arrays: pages beyond their end keep the values
        // blankimage gave them.
        if (i < res.size()) {
            img.xdpi = res[i].first;
            img.ydpi = res[i].second;
        }
        if (i < bad.size()) {
            img.badrows = bad[i].first;
            img.badrun = bad[i].second;
        }
        const uint8_t *src = static_cast<const uint8_t *>(a.data());
        // The step between rows need not equal the width: taking alternate rows of a 100 pixel
        // wide array gives 200, and a vertically flipped view gives a negative step from its first
        // row. For an array of one row or none the stride is not consulted, since no second row is
        // ever reached.
        const int64_t stride = a.shape(0) > 1 ? a.strides(0) : a.shape(1);
        {
            py::gil_scoped_release nogil;
            // When the width is no multiple of 8, pack_row fills the last byte with zero bits,
            // which are white. At width 10 the second byte carries 2 pixels in its top bits and 6
            // zeros.
            for (int32_t y = 0; y < img.height; y++)
                tarvexpy::pack_row(src + y * stride, img.row(y), img.width);
        }
        images.push_back(std::move(img));
    }
    return images;
}

encodeopts encodeoptions(int32_t k, bool bigtiff) {
    encodeopts o;
    o.k = k;
    o.bigtiff = bigtiff;
    return o;
}

// Writes the pages in a format: to the path given (atomically), else
// returned as bytes.
py::object writepages(const std::vector<py::array> &arrays,
                      const std::vector<std::pair<double, double>> &res,
                      const std::vector<std::pair<int32_t, int32_t>> &bad, const std::string &fmt,
                      int32_t k, bool bigtiff, py::object path) {
    // Looked up before pagesin, so an unknown name is refused before any page is packed.
    const format f = formatnamed(fmt);
    const pages images = pagesin(arrays, res, bad);
    const encodeopts opts = encodeoptions(k, bigtiff);
    if (!path.is_none()) {
        const std::string p = path.cast<std::string>();
        py::gil_scoped_release nogil;
        writepath(p, f, images, opts);
        return py::none();
    }
    // Lives outside the block below because py::bytes, which copies it, can only be built once the
    // GIL is held again.
    std::vector<uint8_t> bytes;
    {
        py::gil_scoped_release nogil;
        bytes = writebytes(f, images, opts);
    }
    return py::bytes(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// These words are read back by rowof, so a new outcome needs a case here and a branch there;
// without them it would travel as "failed".
const char *resultname(outcome o) {
    switch (o) {
    case outcome::ok:
        return "ok";
    case outcome::repaired:
        return "repaired";
    case outcome::skipped:
        return "skipped";
    default:
        return "failed";
    }
}

// Turns a row into a dict that rowof can turn back. For a failed row with output "b.tif" and 512
// bytes, "output" is empty and "bytes_out" is 0, while "target" and "bytes_written" keep "b.tif"
// and 512.
py::dict rowdict(const reportrow &r) {
    py::dict d;
    d["input"] = r.input;
    d["output"] = r.result == outcome::failed ? std::string() : r.output;
    d["pages"] = r.pages;
    d["width"] = r.width;
    d["height"] = r.height;
    d["bytes_in"] = r.bytesin;
    d["bytes_out"] = r.result == outcome::failed ? 0 : r.bytesout;
    d["damaged_rows"] = r.damaged;
    // Derived from the row and not read back by rowof, so changing it in Python has no effect on
    // report_line or summary_line.
    d["status"] = r.status();
    d["milliseconds"] = r.ms;
    d["result"] = resultname(r.result);
    d["why"] = r.why;
    d["repairs"] = r.repairs;
    // The output named even for a failure, as the batch's own bookkeeping
    // needs it (the report leaves it empty).
    d["target"] = r.output;
    d["bytes_written"] = r.bytesout;
    return d;
}

// Reads the unblanked keys "target" and "bytes_written", so a failed row survives the trip through
// Python. Each key used here must be present; a missing one raises KeyError.
reportrow rowof(const py::dict &d) {
    reportrow r;
    r.input = d["input"].cast<std::string>();
    r.output = d["target"].cast<std::string>();
    const std::string res = d["result"].cast<std::string>();
    // Any word other than the three tested counts as failed, so an unexpected value cannot pass
    // for a success.
    r.result = res == "ok"         ? outcome::ok
               : res == "repaired" ? outcome::repaired
               : res == "skipped"  ? outcome::skipped
                                   : outcome::failed;
    r.why = d["why"].cast<std::string>();
    r.pages = d["pages"].cast<int32_t>();
    r.width = d["width"].cast<int32_t>();
    r.height = d["height"].cast<int32_t>();
    r.bytesin = d["bytes_in"].cast<int64_t>();
    r.bytesout = d["bytes_written"].cast<int64_t>();
    r.damaged = d["damaged_rows"].cast<int64_t>();
    r.ms = d["milliseconds"].cast<double>();
    r.repairs = d["repairs"].cast<std::vector<std::string>>();
    return r;
}

// Needs the GIL for the whole loop. An empty list gives an empty vector, which summary_line and
// exit_status then pass on as it is.
std::vector<reportrow> rowsof(const py::list &rows) {
    std::vector<reportrow> out;
    for (py::handle h : rows)
        out.push_back(rowof(h.cast<py::dict>()));
    return out;
}

convertopts convertoptions(const std::string &fmt, int32_t k, bool bigtiff, bool partial,
                           int32_t damagedrows, int32_t threshold, bool force, int32_t page,
                           bool single, int32_t faxwidth) {
    convertopts o;
    o.fmt = formatnamed(fmt);
    // formatnamed lets an empty name through as unknown, so it has to be caught here.
    if (o.fmt == format::unknown) throw py::value_error("a format is needed");
    o.encode = encodeoptions(k, bigtiff);
    o.decode = decodeoptions(partial, damagedrows, threshold, faxwidth);
    o.force = force;
    o.page = page;
    o.single = single;
    return o;
}

// Converts files one after another; jobs are (input, output, src, dst,
// clash) tuples as list_jobs gives them (src and dst: the paths opened).
py::list convertfiles(
    const std::vector<std::tuple<std::string, std::string, std::string, std::string, std::string>>
        &jobs,
    const std::string &fmt, int32_t k, bool bigtiff, bool partial, int32_t damagedrows,
    int32_t threshold, bool force, int32_t page, bool single, int32_t faxwidth) {
    // Built once for the whole batch and before the first job, so a bad format name stops the call
    // with no file converted.
    const convertopts opts = convertoptions(fmt, k, bigtiff, partial, damagedrows, threshold, force,
                                            page, single, faxwidth);
    // Rows are gathered as C++ values because the GIL is released for the entire batch; the dicts
    // are made only after it is held again.
    std::vector<reportrow> rows;
    {
        py::gil_scoped_release nogil;
        for (const auto &[input, output, src, dst, clash] : jobs)
            rows.push_back(convertfile({input, output, src, dst, clash}, opts));
    }
    py::list out;
    for (const reportrow &r : rows)
        out.append(rowdict(r));
    return out;
}

// Gives three strings a job, whereas convertfiles takes five: the caller has to put src and dst in
// between output and clash, or the tuple does not convert.
py::list jobsof(const std::vector<std::string> &inputs, const std::string &outdir,
                const std::string &fmt) {
    py::list out;
    for (const convertjob &j : listjobs(inputs, outdir, formatnamed(fmt)))
        out.append(py::make_tuple(j.input, j.output, j.clash));
    return out;
}

// list_jobs after the tool's checks of a batch (planbatch): the tuples of
// list_jobs, or OSFailure naming what is refused.
py::list planof(const std::vector<std::string> &inputs, const std::string &outdir,
                const std::string &fmt, const std::string &report) {
    py::list out;
    for (const convertjob &j : planbatch(inputs, outdir, formatnamed(fmt), report))
        out.append(py::make_tuple(j.input, j.output, j.clash));
    return out;
}

int runtool(const std::vector<std::string> &args) {
    py::module_ sys = py::module_::import("sys");
    // Python buffers its streams separately from C's stdio, so text already printed from Python is
    // flushed first to come out ahead of the tool's. Either stream can be None, for instance in a
    // process without a console.
    for (const char *s : {"stdout", "stderr"}) {
        py::object f = sys.attr(s);
        if (!f.is_none()) f.attr("flush")();
    }
    py::gil_scoped_release nogil;
    const int st = tarvexcli::tool(args);
    // Flushed before returning so that the tool's output does not appear after what Python prints
    // next.
    std::fflush(stdout);
    std::fflush(stderr);
    return st;
}

// The tuples carry no field names, so the order of the five items is the interface: a change of
// order here has to be matched by the code that unpacks them.
py::list formatlist() {
    py::list out;
    for (const formatinfo &f : allformats())
        out.append(py::make_tuple(f.name, f.description, f.decodable, f.multipage,
                                  std::string(extension(f.id))));
    return out;
}

} // namespace

PYBIND11_MODULE(_files, m) {
    m.doc() = "tarvex file layer (use the tarvex package instead)";
    // Both exception objects are static so that the translator below can use them without
    // capturing: pybind11 takes it as a plain function pointer, which a lambda with captures does
    // not convert to.
    static py::exception<formaterror> formatfailure(m, "FormatError", PyExc_ValueError);
    static py::exception<std::runtime_error> osfailure(m, "OSFailure", PyExc_OSError);
    // formaterror is tried before the general runtime_error, so errors in a file's content become
    // FormatError even if that class derives from runtime_error. The three rethrown types go on to
    // pybind11's own translators, which make them MemoryError, ValueError and IndexError.
    // OSFailure gets only a message, so its errno is None in Python.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const formaterror &e) {
            PyErr_SetString(formatfailure.ptr(), e.what());
        } catch (const std::bad_alloc &) {
            throw;
        } catch (const std::invalid_argument &) {
            throw;
        } catch (const std::out_of_range &) {
            throw;
        } catch (const std::runtime_error &e) {
            PyErr_SetString(osfailure.ptr(), e.what());
        }
    });
    // The arguments named here and below have no defaults, so callers must pass each of them;
    // defaults belong to the Python half.
    m.def("read", &readpages, py::arg("src"), py::arg("partial"), py::arg("damaged_rows"),
          py::arg("threshold"), py::arg("format"), py::arg("fax_width"));
    m.def("read_stack", &readstack, py::arg("src"), py::arg("format"));
    m.def("read_tiff_page", &readtiffblocks, py::arg("tags"), py::arg("blocks"), py::arg("partial"),
          py::arg("damaged_rows"));
    m.def("write", &writepages, py::arg("pages"), py::arg("resolutions"), py::arg("damaged"),
          py::arg("format"), py::arg("k"), py::arg("bigtiff"), py::arg("path"));
    m.def("convert", &convertfiles, py::arg("jobs"), py::arg("format"), py::arg("k"),
          py::arg("bigtiff"), py::arg("partial"), py::arg("damaged_rows"), py::arg("threshold"),
          py::arg("force"), py::arg("page"), py::arg("single"), py::arg("fax_width"));
    // Registered without argument names, so it can only be called with positional arguments,
    // unlike plan_batch.
    m.def("list_jobs", &jobsof);
    m.def("plan_batch", &planof, py::arg("inputs"), py::arg("outdir"), py::arg("format"),
          py::arg("report"));
    m.def("report_header", &reportheader);
    // The dict goes back through rowof, so it needs the keys that rowdict writes, including
    // "target" and "bytes_written".
    m.def("report_line", [](const py::dict &row) { return reportline(rowof(row)); });
    m.def("summary_line",
          [](const py::list &rows, double seconds) { return summaryline(rowsof(rows), seconds); });
    m.def("exit_status", [](const py::list &rows) { return exitstatus(rowsof(rows)); });
    m.def("tool", &runtool);
    m.def("cleanup_on_interrupt", &cleanuponinterrupt);
    m.def("formats", &formatlist);
    // Takes bytes only, not other buffer types. They are copied with their length, so zero bytes
    // within the head do not cut it short.
    m.def("detect", [](py::bytes head) {
        const std::string s = head;
        return std::string(
            info(detect(reinterpret_cast<const uint8_t *>(s.data()), s.size())).name);
    });
#ifdef TARVEX_VERSION
    // Set only in builds that define TARVEX_VERSION; otherwise the module has no such attribute.
    m.attr("VERSION") = TARVEX_VERSION;
#endif
}
