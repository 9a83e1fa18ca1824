// libtiff over memory buffers through TIFFClientOpen.
#include "tiffmem.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace tiffmem {
namespace {

// A file being written grows `data`; a file being read is the caller's
// bytes at `in`, not copied.
struct memfile {
    std::vector<uint8_t> data;
    // Non-null selects reading: size() and readproc then use these bytes and leave `data` alone.
    const uint8_t *in = nullptr;
    size_t insize = 0;
    toff_t pos = 0;
    size_t size() const { return in ? insize : data.size(); }
};

tsize_t readproc(thandle_t h, tdata_t buf, tsize_t n) {
    auto *f = static_cast<memfile *>(h);
    // A position at or past the end reads nothing; the test also keeps the unsigned subtraction
    // below from wrapping.
    if (f->pos >= f->size()) return 0;
    // A read across the end is cut short: with 100 bytes, pos 90 and n 20, k is 10.
    tsize_t k = std::min<tsize_t>(n, tsize_t(f->size() - f->pos));
    std::memcpy(buf, (f->in ? f->in : f->data.data()) + f->pos, size_t(k));
    f->pos += toff_t(k);
    return k;
}

tsize_t writeproc(thandle_t h, tdata_t buf, tsize_t n) {
    auto *f = static_cast<memfile *>(h);
    // Grows only when the write ends past the current size, so seeking back to patch earlier bytes
    // keeps what follows them. With 100 bytes, 8 written at 96 make 104.
    if (f->pos + toff_t(n) > f->data.size()) f->data.resize(size_t(f->pos + toff_t(n)));
    std::memcpy(f->data.data() + f->pos, buf, size_t(n));
    f->pos += toff_t(n);
    return n;
}

toff_t seekproc(thandle_t h, toff_t off, int whence) {
    auto *f = static_cast<memfile *>(h);
    // SEEK_SET needs no case, as `off` is then already absolute. toff_t is unsigned, so a negative
    // offset arrives wrapped and the addition wraps it back.
    if (whence == SEEK_CUR)
        off += f->pos;
    else if (whence == SEEK_END)
        off += f->size();
    f->pos = off;
    return off;
}

int closeproc(thandle_t) {
    // There is nothing to release: the memfile belongs to the caller, and its `data` must outlast
    // TIFFClose.
    return 0;
}
toff_t sizeproc(thandle_t h) {
    return static_cast<memfile *>(h)->size();
}
int mapproc(thandle_t, tdata_t *, toff_t *) {
    // 0 means no mapping is available, so libtiff fetches its bytes through readproc.
    return 0;
}
void unmapproc(thandle_t, tdata_t, toff_t) {}

TIFF *open(memfile &f, const char *mode) {
    // The handler is global to libtiff, so this silences warnings for the whole process; the error
    // handler stays as it was.
    TIFFSetWarningHandler(nullptr);
    return TIFFClientOpen("memory", mode, &f, readproc, writeproc, seekproc, closeproc, sizeproc,
                          mapproc, unmapproc);
}

void settags(TIFF *t, int32_t width, int32_t height, int compression) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // As many rows per strip as the page has puts the whole page in strip 0, the only one the
    // functions below touch.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // This tag belongs to the fax codec, so it can be set only after the compression above has
    // selected that codec.
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
}

} // namespace

std::vector<uint8_t> encode(const uint8_t *pixels, int32_t width, int32_t height, int32_t stride,
                            int compression) {
    memfile f;
    // Only a starting guess, to save reallocations while timed; writeproc grows the buffer if the
    // file turns out larger.
    f.data.reserve(size_t(stride) * size_t(height) / 4 + 4096);
    TIFF *t = open(f, "w");
    settags(t, width, height, compression);
    TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t *>(pixels), tmsize_t(stride) * height);
    // Closing flushes the directory through writeproc, so the file is complete only after this and
    // `data` must not be moved out earlier.
    TIFFClose(t);
    return std::move(f.data);
}

bool decode(const std::vector<uint8_t> &file, uint8_t *pixels, size_t size) {
    memfile f;
    f.in = file.data();
    f.insize = file.size();
    TIFF *t = open(f, "rm");
    if (!t) return false;
    bool ok = TIFFReadEncodedStrip(t, 0, pixels, tmsize_t(size)) >= 0;
    TIFFClose(t);
    return ok;
}

std::vector<uint8_t> wrap(const std::vector<uint8_t> &strip, int32_t width, int32_t height,
                          int compression) {
    memfile f;
    f.data.reserve(strip.size() + 4096);
    TIFF *t = open(f, "w");
    settags(t, width, height, compression);
    // The raw call bypasses the encoder: the strip is stored as given, and the tags alone say how
    // it is coded.
    TIFFWriteRawStrip(t, 0, const_cast<uint8_t *>(strip.data()), tmsize_t(strip.size()));
    TIFFClose(t);
    return std::move(f.data);
}

std::vector<uint8_t> rawstrip(const std::vector<uint8_t> &file) {
    memfile f;
    f.in = file.data();
    f.insize = file.size();
    TIFF *t = open(f, "rm");
    if (!t) return {};
    toff_t *sizes = nullptr;
    std::vector<uint8_t> strip;
    // The array of sizes stays libtiff's own, so it is read before TIFFClose and not freed here.
    if (TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes) {
        strip.resize(size_t(sizes[0]));
        // A failed read gives an empty vector, the same result as a file that does not open.
        if (TIFFReadRawStrip(t, 0, strip.data(), tmsize_t(strip.size())) < 0) strip.clear();
    }
    TIFFClose(t);
    return strip;
}

} // namespace tiffmem
