// poppler's fax filter as a peer. Its fax stream class is not exported from
// the shared library, so the strip goes the way of a PDF image: a memory
// stream whose dictionary names /CCITTFaxDecode with its parameters, wrapped
// in the filter by Stream::addFilters. poppler has no fax encoder.
#include "peers.h"

// Object.h ahead of Dict.h, whose inline code it holds.
#include <Object.h>

#include <Dict.h>
#include <Stream.h>
#include <poppler-config.h>

namespace peers {
namespace {

struct ppdecode final : decodejob {
    fax f;
    const std::vector<uint8_t> &strip;
    int32_t width, height, stride;
    std::vector<uint8_t> out;
    ppdecode(fax f_, const std::vector<uint8_t> &s, const page &pg)
        : f(f_), strip(s), width(pg.width), height(pg.height), stride(pg.stride),
          out(pg.bits.size()) {}
    bool run() override {
        Dict *parms = new Dict(static_cast<XRef *>(nullptr));
        parms->add("K", Object(f == fax::g4 ? -1 : 0));
        parms->add("Columns", Object(int(width)));
        parms->add("Rows", Object(int(height)));
        parms->add("EndOfLine", Object(f == fax::g3));
        parms->add("EncodedByteAlign", Object(f == fax::mh));
        parms->add("EndOfBlock", Object(f != fax::mh));
        parms->add("BlackIs1", Object(true));
        Dict *dict = new Dict(static_cast<XRef *>(nullptr));
        dict->add("Filter", Object(objName, "CCITTFaxDecode"));
        dict->add("DecodeParms", Object(parms));
        dict->add("Length", Object(int(strip.size())));
        auto *mem = new MemStream(reinterpret_cast<const char *>(strip.data()), 0,
                                  Goffset(strip.size()), Object(dict));
        Stream *s = mem->addFilters(mem->getDict());
        s->reset();
        size_t got = size_t(s->doGetChars(int(out.size()), out.data()));
        delete s; // the filter owns the memory stream
        return got == out.size();
    }
    const uint8_t *row(int32_t y) const override { return out.data() + size_t(y) * stride; }
};

} // namespace

peer poppler() {
    return {
        "poppler", POPPLER_VERSION,
        [](fax f, const std::vector<uint8_t> &strip, const page &pg) -> std::unique_ptr<decodejob> {
            return std::make_unique<ppdecode>(f, strip, pg);
        },
        nullptr};
}

} // namespace peers
