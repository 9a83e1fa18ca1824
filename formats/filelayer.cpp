// Reading and writing whole files through the format table: the entry points
// of formats/filelayer.h over detect, decodeformat and encodeformat.
#include "filelayer.h"

#include <cstdio>
#include <istream>
#include <iterator>
#include <ostream>

namespace tarvexfmt {

// Moves whole files between hosts and the format table. The path and stream readers gather the
// input in memory, then hand it to the one routine that settles the format (a forced one wins over
// detection), decodes the pages and stamps the format on the result. The writers go the other way
// and encode in full before output starts. The other functions describe or narrow a read result
// and work out names for pages written separately.
readresult readbytes(const uint8_t *data, size_t size, const decodeopts &opts, format as) {
    format f = as != format::unknown ? as : detect(data, size);
    if (f == format::unknown) throw formaterror("not a file format tarvex knows");
    readresult r;
    static_cast<decoded &>(r) = decodeformat(f, data, size, opts);
    r.fmt = f;
    return r;
}

readresult readpath(const std::string &path, const decodeopts &opts, format as) {
    std::vector<uint8_t> data = readall(path);
    return readbytes(data.data(), data.size(), opts, as);
}

readresult readstream(std::istream &in, const decodeopts &opts, format as) {
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) throw std::runtime_error("cannot read the stream");
    return readbytes(data.data(), data.size(), opts, as);
}

pageinfo describe(const readresult &r, size_t page) {
    const image &img = r.images.at(page);
    pageinfo p;
    p.format = istiff(r.fmt) ? "tiff" : info(r.fmt).name;
    // A TIFF page whose compression is 0 has no coding to name and falls back to "tiff".
    p.compression = istiff(r.fmt) && img.compression ? compressionname(img.compression) : p.format;
    p.xdpi = img.xdpi;
    p.ydpi = img.ydpi;
    p.damagedrows = img.badrows;
    p.damagedrun = img.badrun;
    return p;
}

std::vector<uint8_t> writebytes(format f, const pages &images, const encodeopts &opts) {
    return encodeformat(f, images, opts);
}

void writepath(const std::string &path, format f, const pages &images, const encodeopts &opts) {
    writeall(path, encodeformat(f, images, opts));
}

void writestream(std::ostream &out, format f, const pages &images, const encodeopts &opts) {
    // Encoding comes first, so a formaterror leaves out without a byte written.
    std::vector<uint8_t> bytes = encodeformat(f, images, opts);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the stream");
}

void keeppage(readresult &r, int32_t page) {
    const int32_t n = int32_t(r.images.size());
    if (page < 1 || page > n)
        throw formaterror("no page " + std::to_string(page) + " (the file has " +
                          std::to_string(n) + (n == 1 ? " page)" : " pages)"));
    // Moved out first, because clear() destroys the images still in the vector.
    image kept = std::move(r.images[size_t(page - 1)]);
    r.images.clear();
    r.images.push_back(std::move(kept));
    std::vector<lostlines> lost;
    for (lostlines &l : r.lost)
        if (l.page == page - 1) {
            // The kept page is now index 0: for page 3, entries marked 2 become 0 and the rest are
            // dropped.
            l.page = 0;
            lost.push_back(std::move(l));
        }
    r.lost = std::move(lost);
}

bool onepagefiles(format f, bool single) {
    return f == format::pbm ? !single : !info(f).multipage;
}

std::vector<std::string> pagepaths(const std::string &path, size_t n) {
    if (n == 1) return {path};
    // The number goes before the extension of the file's name, not of a folder.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot right after the slash starts a hidden name and is no extension. In out/scan.tif the
    // slash is at 3 and the dot at 8, giving out/scan-001.tif; a.b/scan gets its number at the
    // end.
    const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
                           ? dot
                           : path.size();
    std::vector<std::string> out;
    for (size_t i = 1; i <= n; i++) {
        char num[24];
        std::snprintf(num, sizeof num, "-%03zu", i);
        out.push_back(path.substr(0, cut) + num + path.substr(cut));
    }
    return out;
}

} // namespace tarvexfmt
