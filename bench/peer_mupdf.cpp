// MuPDF's fax filter and fax encoders as a peer: fz_open_faxd over a memory
// stream, with the PDF parameters of each strip, and the G4 and (MH, PDF
// defaults) encoders of fitz.
#include "peers.h"

#include <mupdf/fitz.h>

namespace peers {
namespace {

struct context {
    // Each job has a context of its own. No lock functions are given, so a context must stay on
    // one thread at a time.
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    ~context() { fz_drop_context(ctx); }
};

struct mudecode final : decodejob {
    context c;
    fax f;
    // A reference, not a copy: the caller's strip has to outlive the job.
    const std::vector<uint8_t> &strip;
    int32_t width, height, stride;
    std::vector<uint8_t> out;
    mudecode(fax f_, const std::vector<uint8_t> &s, const page &pg)
        : f(f_), strip(s), width(pg.width), height(pg.height), stride(pg.stride),
          out(pg.bits.size()) {}
    bool run() override {
        bool ok = false;
        fz_stream *mem = nullptr, *fx = nullptr;
        // fz_try is built on setjmp, so locals changed inside it and read after an error need
        // fz_var; without it the cleanup could see stale pointers.
        fz_var(mem);
        fz_var(fx);
        fz_try(c.ctx) {
            mem = fz_open_memory(c.ctx, strip.data(), strip.size());
            int k = f == fax::g4 ? -1 : 0;
            // After k come end-of-line codes for G3 only, byte alignment for MH only, the row
            // size, an end marker for all but MH, and black as 1 to match the page.
            fx = fz_open_faxd(c.ctx, mem, k, f == fax::g3, f == fax::mh, width, height,
                              f != fax::mh, 1);
            // A short read counts as failure, so truncated code cannot pass as a decoded page.
            ok = fz_read(c.ctx, fx, out.data(), out.size()) == out.size();
        }
        // Runs after success and error alike. A stream that was never opened is still null, which
        // the drop accepts.
        fz_always(c.ctx) {
            fz_drop_stream(c.ctx, fx);
            fz_drop_stream(c.ctx, mem);
        }
        fz_catch(c.ctx) {
            ok = false;
        }
        return ok;
    }
    const uint8_t *row(int32_t y) const override { return out.data() + size_t(y) * stride; }
};

struct muencode final : encodejob {
    context c;
    fax f;
    int32_t width, height;
    std::vector<uint8_t> in; // 0 = black
    std::vector<uint8_t> last;
    muencode(fax f_, const page &pg)
        : f(f_), width(pg.width), height(pg.height), in(inverted(pg)) {}
    bool run() override {
        fz_buffer *b = nullptr;
        fz_try(c.ctx) {
            b = f == fax::g4 ? fz_compress_ccitt_fax_g4(c.ctx, in.data(), width, height)
                             : fz_compress_ccitt_fax_g3(c.ctx, in.data(), width, height);
        }
        fz_catch(c.ctx) {
            return false;
        }
        unsigned char *data = nullptr;
        size_t n = fz_buffer_storage(c.ctx, b, &data);
        // data points into the buffer, so it is copied before the drop. Only the first non-empty
        // result is kept, which spares later timed runs the copy.
        if (last.empty()) last.assign(data, data + n);
        fz_drop_buffer(c.ctx, b);
        return n > 0;
    }
    coded output() const override {
        // The layout tells the check that these MH lines follow one another without byte
        // alignment.
        return {last, f == fax::g4 ? layout::g4 : layout::mhpacked, false};
    }
};

} // namespace

peer mupdf() {
    return {
        "mupdf", FZ_VERSION,
        [](fax f, const std::vector<uint8_t> &strip, const page &pg) -> std::unique_ptr<decodejob> {
            return std::make_unique<mudecode>(f, strip, pg);
        },
        [](fax f, const page &pg) -> std::unique_ptr<encodejob> {
            // fitz writes G4 and PDF-default MH (no alignment, no EOLs);
            // the latter stands in for the MH row.
            if (f == fax::g3) return nullptr;
            return std::make_unique<muencode>(f, pg);
        }};
}

} // namespace peers
