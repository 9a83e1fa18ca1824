// Reading and writing whole files through the format table: the entry points
// of formats/filelayer.h over detect, decodeformat and encodeformat.
#include "filelayer.h"

#include <istream>
#include <iterator>
#include <ostream>

namespace tarvexfmt {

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

namespace {

bool istiff(format f) {
    return f == format::mh || f == format::g3 || f == format::g4 || f == format::packbits;
}

std::string compressionname(int32_t c) {
    switch (c) {
    case 1:
        return "none";
    case 2:
        return "mh";
    case 3:
        return "g3";
    case 4:
        return "g4";
    case 32771:
        return "mhw";
    case 32773:
        return "packbits";
    default:
        return "compression " + std::to_string(c);
    }
}

} // namespace

pageinfo describe(const readresult &r, size_t page) {
    const image &img = r.images.at(page);
    pageinfo p;
    p.format = istiff(r.fmt) ? "tiff" : info(r.fmt).name;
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
    std::vector<uint8_t> bytes = encodeformat(f, images, opts);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the stream");
}

} // namespace tarvexfmt
