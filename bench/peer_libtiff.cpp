// libtiff's fax codecs as a peer, through tiffmem: a strip is decoded from a
// one-strip TIFF file in memory that holds it raw, and a page is encoded by
// writing such a file (the strip is taken back out of it for the check).
#include "peers.h"
#include "tiffmem.h"

#include <tiffio.h>

namespace peers {
namespace {

int compression(fax f) {
    return f == fax::g4   ? COMPRESSION_CCITTFAX4
           : f == fax::mh ? COMPRESSION_CCITTRLE
                          : COMPRESSION_CCITTFAX3;
}

struct tfdecode final : decodejob {
    std::vector<uint8_t> file, out;
    int32_t stride;
    tfdecode(fax f, const std::vector<uint8_t> &strip, const page &pg)
        : file(tiffmem::wrap(strip, pg.width, pg.height, compression(f))), out(pg.bits.size()),
          stride(pg.stride) {}
    bool run() override { return tiffmem::decode(file, out.data(), out.size()); }
    const uint8_t *row(int32_t y) const override { return out.data() + size_t(y) * stride; }
};

struct tfencode final : encodejob {
    fax f;
    const page &pg;
    std::vector<uint8_t> last;
    tfencode(fax f_, const page &p) : f(f_), pg(p) {}
    bool run() override {
        auto file = tiffmem::encode(pg.bits.data(), pg.width, pg.height, pg.stride, compression(f));
        if (last.empty()) last = file;
        return !file.empty();
    }
    coded output() const override {
        return {tiffmem::rawstrip(last),
                f == fax::g4   ? layout::g4
                : f == fax::mh ? layout::mh
                               : layout::g3,
                false};
    }
};

} // namespace

peer libtiff() {
    std::string v = TIFFGetVersion();
    v = v.substr(0, v.find('\n'));
    if (auto p = v.rfind(' '); p != std::string::npos) v = v.substr(p + 1);
    return {
        "libtiff", v,
        [](fax f, const std::vector<uint8_t> &strip, const page &pg) -> std::unique_ptr<decodejob> {
            return std::make_unique<tfdecode>(f, strip, pg);
        },
        [](fax f, const page &pg) -> std::unique_ptr<encodejob> {
            return std::make_unique<tfencode>(f, pg);
        }};
}

} // namespace peers
