// spandsp's T.4/T.6 receive and transmit as a peer. It takes and gives code
// bytes least significant bit first, so it decodes a bit-reversed copy of
// each strip; it has no byte-aligned MH mode, and it codes only the fax
// widths. Its receiver wants a file to write at the end of the page and its
// transmitter one to take the page size from: a temporary file of its own
// (it deletes the file it wrote when no page was completed, so it must never
// be a shared one) and a small TIFF file; the timed work stays in memory (strip in, rows out of its buffer;
// rows in through its row callback, code bytes out).
#include "peers.h"

#include <tiffio.h>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>
#include <spandsp/version.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace peers {
namespace {

bool faxwidth(int32_t w) {
    return w == 1728 || w == 2048 || w == 2432;
}

int encoding(fax f) {
    return f == fax::g4 ? T4_COMPRESSION_ITU_T6 : T4_COMPRESSION_ITU_T4_1D;
}

struct spdecode final : decodejob {
    t4_state_t s;
    bool ready = false;
    fax f;
    std::vector<uint8_t> strip; // reversed
    int32_t width, height, stride;
    std::string file;
    spdecode(fax f_, const std::vector<uint8_t> &st, const page &pg)
        : f(f_), strip(reversed(st)), width(pg.width), height(pg.height), stride(pg.stride) {
        char name[] = "/tmp/tarvex-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        close(fd);
        file = name;
        std::memset(&s, 0, sizeof s);
        ready = t4_rx_init(&s, name, T4_COMPRESSION_ITU_T6) != nullptr;
        if (!ready) return;
        t4_rx_set_rx_encoding(&s, encoding(f));
        t4_rx_set_image_width(&s, width);
    }
    ~spdecode() override {
        if (ready) t4_rx_release(&s);
        if (!file.empty()) unlink(file.c_str());
    }
    bool run() override {
        if (!ready || t4_rx_start_page(&s) != 0) return false;
        t4_rx_put_chunk(&s, strip.data(), int(strip.size()));
        return s.image_length == height;
    }
    const uint8_t *row(int32_t y) const override {
        return s.image_buffer + size_t(y) * size_t(s.bytes_per_row);
    }
};

struct spencode final : encodejob {
    t4_state_t s;
    bool ready = false;
    fax f;
    const page &pg;
    int32_t next = 0;
    std::vector<uint8_t> buf, last;
    std::string file;
    static int rowin(void *u, uint8_t *row, size_t len) {
        auto *e = static_cast<spencode *>(u);
        if (e->next >= e->pg.height) return 0;
        std::memcpy(row, e->pg.row(e->next++), len);
        return int(len);
    }
    spencode(fax f_, const page &p) : f(f_), pg(p), buf(p.bits.size() * 3 + 4096) {
        char name[] = "/tmp/tarvex-bench-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return;
        close(fd);
        file = name;
        // A white page of the right size: the transmitter takes its width and
        // resolution from it, the rows from rowin.
        TIFF *t = TIFFOpen(name, "w");
        if (!t) return;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(pg.width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(pg.height));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(pg.height));
        std::vector<uint8_t> white(size_t(pg.stride), 0);
        for (int32_t y = 0; y < pg.height; y++)
            TIFFWriteScanline(t, white.data(), uint32_t(y), 0);
        TIFFClose(t);
        std::memset(&s, 0, sizeof s);
        ready = t4_tx_init(&s, name, -1, -1) != nullptr;
        if (!ready) return;
        t4_tx_set_tx_encoding(&s, encoding(f));
        t4_tx_set_min_bits_per_row(&s, 0);
        t4_tx_set_row_read_handler(&s, rowin, this);
    }
    ~spencode() override {
        if (ready) t4_tx_release(&s);
        if (!file.empty()) unlink(file.c_str());
    }
    bool run() override {
        if (!ready) return false;
        next = 0;
        if (t4_tx_start_page(&s) != 0) return false;
        size_t n = 0;
        int k;
        while ((k = t4_tx_get_chunk(&s, buf.data() + n, int(buf.size() - n))) > 0)
            n += size_t(k);
        if (last.empty()) last.assign(buf.begin(), buf.begin() + long(n));
        return n > 0 && next == pg.height;
    }
    coded output() const override { return {last, f == fax::g4 ? layout::g4 : layout::g3, true}; }
};

} // namespace

peer spandsp() {
    return {
        "spandsp", "0.0.6 (" SPANDSP_RELEASE_DATETIME_STRING ")",
        [](fax f, const std::vector<uint8_t> &strip, const page &pg) -> std::unique_ptr<decodejob> {
            if (f == fax::mh || !faxwidth(pg.width)) return nullptr;
            return std::make_unique<spdecode>(f, strip, pg);
        },
        [](fax f, const page &pg) -> std::unique_ptr<encodejob> {
            if (f == fax::mh || !faxwidth(pg.width)) return nullptr;
            return std::make_unique<spencode>(f, pg);
        }};
}

} // namespace peers
