// libtiff over memory, for the file layer's TIFF code: a stream that reads a
// caller's bytes in place (no copy) or writes into a growing vector, and a
// session that opens libtiff on it with handlers of its own, so that files
// opened on several threads at once never share a message or a handler and
// nothing process-wide is changed. libtiff's messages become our errors
// instead of being printed.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarvexfmt {
namespace tiffstream {

// Invariant: pos may lie past the end after a seek; a write there first
// fills the gap with zeros, a read there returns nothing. Reading streams
// look at in/insize, writing ones at data.
struct memstream {
    std::vector<uint8_t> data;
    const uint8_t *in = nullptr;
    uint64_t insize = 0, pos = 0;
    bool writing = true;

    // Makes this a read-only stream over size bytes at bytes, which must
    // outlive it.
    void borrow(const uint8_t *bytes, size_t size) {
        in = bytes;
        insize = size;
        writing = false;
    }
    uint64_t size() const { return writing ? data.size() : insize; }
};

inline tmsize_t memread(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<memstream *>(h);
    const uint64_t size = m->size();
    if (n <= 0 || m->pos >= size) return 0;
    const size_t k = size_t(std::min<uint64_t>(uint64_t(n), size - m->pos));
    std::memcpy(buf, (m->writing ? m->data.data() : m->in) + m->pos, k);
    m->pos += k;
    return tmsize_t(k);
}

inline tmsize_t memwrite(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<memstream *>(h);
    if (!m->writing || n < 0) return -1;
    if (m->pos + uint64_t(n) > m->data.size()) m->data.resize(size_t(m->pos + uint64_t(n)), 0);
    std::memcpy(m->data.data() + m->pos, buf, size_t(n));
    m->pos += uint64_t(n);
    return n;
}

inline toff_t memseek(thandle_t h, toff_t off, int whence) {
    auto *m = static_cast<memstream *>(h);
    const uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size() : 0;
    m->pos = base + off;
    return m->pos;
}

inline int memclose(thandle_t) {
    return 0;
}
inline toff_t memsize(thandle_t h) {
    return static_cast<memstream *>(h)->size();
}
inline int nomap(thandle_t, void **, toff_t *) {
    return 0;
}
inline void nounmap(thandle_t, void *, toff_t) {}

// The name the memory streams are opened under.
inline constexpr const char *streamname = "tiff";
inline constexpr size_t streamlen = 4;

// Keeps libtiff's first error message, as "module: text".
inline int keeperror(TIFF *, void *user, const char *module, const char *fmt, va_list ap) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    auto *last = static_cast<std::string *>(user);
    // libtiff names the stream in its messages; the caller names the file.
    std::string text = buf;
    if (text.rfind(streamname, 0) == 0 && text.compare(streamlen, 2, ": ") == 0)
        text.erase(0, streamlen + 2);
    if (last->empty()) *last = module ? std::string(module) + ": " + text : text;
    return 1; // handled: libtiff's process-wide handler is not called
}
inline int dropwarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

struct tiffcloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using tiffptr = std::unique_ptr<TIFF, tiffcloser>;

// An open TIFF over a memory stream with its first error message.
struct tiffsession {
    memstream m;
    std::string error;
    tiffptr t;

    bool open(const char *mode) {
        TIFFOpenOptions *o = TIFFOpenOptionsAlloc();
        if (!o) return false;
        TIFFOpenOptionsSetErrorHandlerExtR(o, keeperror, &error);
        TIFFOpenOptionsSetWarningHandlerExtR(o, dropwarning, nullptr);
        t.reset(TIFFClientOpenExt(streamname, mode, &m, memread, memwrite, memseek, memclose,
                                  memsize, nomap, nounmap, o));
        TIFFOpenOptionsFree(o);
        return bool(t);
    }
    std::string because() const { return error.empty() ? std::string() : ": " + error; }
};

} // namespace tiffstream
} // namespace tarvexfmt
