// PNG reading goes through libpng's simplified API (it keeps its own error
// handling); the header fields that decide what kind of image it is (bit
// depth, colour type, palette, resolution) are read from the chunks first.
// Writing needs 1-bit output, which only the classic API has: its error
// exits use setjmp, so that part stays in one function holding nothing that
// needs destroying.
#include "pngfile.h"

#include "le.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <string>

namespace tarvexfmt {

namespace {

const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct pnginfo {
    int32_t width = 0, height = 0;
    int depth = 0, colour = 0;
    bool bilevelpalette = false; // a palette of at most two colours, no transparency
    double xdpi = 0, ydpi = 0;
    pagetags tags;
};

// PNG text keywords for the tags a page carries.
struct textkey {
    const char *keyword;
    std::string pagetags::*field;
};
constexpr textkey textkeys[] = {{"Title", &pagetags::documentname},
                                {"Description", &pagetags::description},
                                {"Author", &pagetags::artist},
                                {"Creation Time", &pagetags::datetime}};

// Pixels per metre as dots per inch. PNG stores whole pixels per metre, so
// 204 dpi comes back as 204.0128: a value that close to a whole number of
// dots per inch was that number when written.
double dpi(uint32_t perm) {
    double d = perm * 0.0254;
    return std::fabs(d - std::round(d)) < 0.05 ? std::round(d) : d;
}

// Walks the chunks up to the image data; throws for what is not PNG.
pnginfo scan(const uint8_t *d, size_t n) {
    if (n < 8 + 25 || std::memcmp(d, signature, 8) != 0) throw formaterror("not a PNG file");
    pnginfo in;
    for (size_t at = 8; at + 12 <= n;) {
        uint32_t len = get32be(d + at);
        if (len > n - at - 12) break; // truncated: libpng names the fault
        const uint8_t *type = d + at + 4, *body = d + at + 8;
        if (!std::memcmp(type, "IHDR", 4) && len >= 13) {
            in.width = int32_t(std::min<uint32_t>(get32be(body), INT32_MAX));
            in.height = int32_t(std::min<uint32_t>(get32be(body + 4), INT32_MAX));
            in.depth = body[8];
            in.colour = body[9];
        } else if (!std::memcmp(type, "PLTE", 4)) {
            in.bilevelpalette = len >= 3 && len <= 6 && len % 3 == 0;
        } else if (!std::memcmp(type, "pHYs", 4) && len >= 9 && body[8] == 1) {
            in.xdpi = dpi(get32be(body)); // pixels per metre
            in.ydpi = dpi(get32be(body + 4));
        } else if (!std::memcmp(type, "tEXt", 4)) {
            const char *b = reinterpret_cast<const char *>(body);
            const size_t keylen = strnlen(b, len);
            for (const textkey &k : textkeys)
                if (keylen < len && std::string(b, keylen) == k.keyword)
                    in.tags.*k.field = std::string(b + keylen + 1, len - keylen - 1);
        } else if (!std::memcmp(type, "IDAT", 4) || !std::memcmp(type, "tRNS", 4)) {
            if (!std::memcmp(type, "tRNS", 4)) in.bilevelpalette = false;
            if (!std::memcmp(type, "IDAT", 4)) break;
        }
        at += size_t(len) + 12;
    }
    if (in.depth == 0) throw formaterror("PNG file without a header chunk");
    return in;
}

std::string kind(const pnginfo &in) {
    std::string bits = std::to_string(in.depth) + "-bit";
    switch (in.colour) {
    case PNG_COLOR_TYPE_GRAY:
        return bits + " grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return bits + " grey with alpha";
    case PNG_COLOR_TYPE_PALETTE:
        return bits + " palette";
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return bits + " colour with alpha";
    default:
        return bits + " colour";
    }
}

struct writesink {
    std::vector<uint8_t> *out;
    bool failed = false;
};

void sinkwrite(png_structp p, png_bytep data, size_t n) {
    auto *s = static_cast<writesink *>(png_get_io_ptr(p));
    try {
        s->out->insert(s->out->end(), data, data + n);
    } catch (...) {
        s->failed = true;
        png_error(p, "out of memory");
    }
}
void sinkflush(png_structp) {}

// libpng prints nothing with these handlers.
void quieterror(png_structp p, png_const_charp) {
    png_longjmp(p, 1);
}
void quietwarning(png_structp, png_const_charp) {}

// Returns false when libpng failed; only plain data lives in this frame.
bool writerows(writesink *sink, const image *img, const uint8_t *const *rows, png_text *texts,
               int ntexts) {
    png_structp p =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quieterror, quietwarning);
    if (!p) return false;
    png_infop info = png_create_info_struct(p);
    if (!info || setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(p, sink, sinkwrite, sinkflush);
    png_set_IHDR(p, info, png_uint_32(img->width), png_uint_32(img->height), 1, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(p, info, png_uint_32(std::lround(img->xdpi / 0.0254)),
                 png_uint_32(std::lround(img->ydpi / 0.0254)), PNG_RESOLUTION_METER);
    png_set_text(p, info, texts, ntexts);
    png_write_info(p, info);
    png_set_invert_mono(p); // our 1 = black is PNG's 0
    png_write_rows(p, const_cast<png_bytepp>(rows), png_uint_32(img->height));
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return true;
}

} // namespace

pages readpng(const uint8_t *data, size_t size, int32_t threshold) {
    pnginfo in = scan(data, size);
    const bool bilevel =
        (in.colour == PNG_COLOR_TYPE_GRAY && in.depth == 1) ||
        (in.colour == PNG_COLOR_TYPE_PALETTE && in.depth == 1 && in.bilevelpalette);
    if (!bilevel && threshold < 0)
        throw formaterror("PNG image is " + kind(in) +
                          ", not bilevel (give --threshold 0-255 to convert it)");
    image img = blankimage(in.width, in.height);
    if (in.xdpi > 0 && in.xdpi < 1e6) img.xdpi = in.xdpi;
    if (in.ydpi > 0 && in.ydpi < 1e6) img.ydpi = in.ydpi;
    img.tags = in.tags;

    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&pi, data, size))
        throw formaterror(std::string("PNG: ") + pi.message);
    // 1-bit grey comes as 0 or 255 exactly; a two-colour palette as indices,
    // the darker colour black; anything else as colour composited over
    // white, so that the luminance is ours and not libpng's linear one.
    const bool indexed = bilevel && in.colour == PNG_COLOR_TYPE_PALETTE;
    pi.format = indexed ? PNG_FORMAT_RGB_COLORMAP : bilevel ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    const int channels = bilevel ? 1 : 3;
    std::vector<uint8_t> px(size_t(in.width) * channels * size_t(in.height));
    uint8_t colormap[256 * 3] = {};
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&pi, &white, px.data(), 0, colormap)) {
        std::string m = pi.message;
        png_image_free(&pi);
        throw formaterror("PNG: " + m);
    }
    auto luminance = [](const uint8_t *c) { return (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000; };
    uint8_t grey[256];
    int32_t limit = bilevel ? 128 : threshold;
    if (indexed) {
        const uint32_t n = std::min<uint32_t>(pi.colormap_entries, 256);
        int lo = 255, hi = 0;
        for (uint32_t i = 0; i < 256; i++) {
            grey[i] = uint8_t(i < n ? luminance(colormap + 3 * i) : 255);
            if (i < n) lo = std::min<int>(lo, grey[i]), hi = std::max<int>(hi, grey[i]);
        }
        // Two different colours: the darker is black; one: black if dark.
        if (lo < hi) limit = hi;
    } else {
        for (int i = 0; i < 256; i++)
            grey[i] = uint8_t(i);
    }
    for (int32_t y = 0; y < img.height; y++) {
        const uint8_t *src = px.data() + size_t(y) * size_t(in.width) * channels;
        uint8_t *row = img.row(y);
        for (int32_t x = 0; x < img.width; x++, src += channels) {
            int lum = channels == 1 ? grey[src[0]] : luminance(src);
            if (lum < limit) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return pages{std::move(img)};
}

std::vector<uint8_t> writepng(const image &img) {
    std::vector<uint8_t> out;
    writesink sink{&out};
    std::vector<const uint8_t *> rows(size_t(img.height));
    for (int32_t y = 0; y < img.height; y++)
        rows[size_t(y)] = img.row(y);
    // The texts live here, outside the frame that libpng may leave by longjmp.
    std::vector<std::string> keys, values;
    for (const textkey &k : textkeys)
        if (!(img.tags.*k.field).empty()) keys.push_back(k.keyword), values.push_back(img.tags.*k.field);
    keys.push_back("Software");
    values.push_back(softwarename());
    std::vector<png_text> texts(keys.size());
    for (size_t i = 0; i < keys.size(); i++) {
        texts[i] = png_text{};
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = keys[i].data();
        texts[i].text = values[i].data();
        texts[i].text_length = values[i].size();
    }
    if (!writerows(&sink, &img, rows.data(), texts.data(), int(texts.size())) || sink.failed)
        throw formaterror("libpng cannot write the image");
    return out;
}

} // namespace tarvexfmt
