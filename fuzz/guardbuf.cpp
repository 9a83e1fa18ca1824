// Guarded buffers, read-only integers and guarded allocation callbacks for
// the fuzz targets (see guardbuf.h).
#include "guardbuf.h"

#include "check.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzing {

namespace {

size_t pagesize() {
    static const size_t ps = size_t(sysconf(_SC_PAGESIZE));
    return ps;
}

uint8_t *mappages(size_t len, int prot) {
    void *m = mmap(nullptr, len, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FUZZ_CHECK(m != MAP_FAILED);
    return static_cast<uint8_t *>(m);
}

} // namespace

// ---------------------------------------------------------------------------
// guardbuf. Invariant: map_ holds usable_ read-write bytes (a whole number of
// pages) followed by one PROT_NONE page; p_ + n_ == map_ + usable_.
// ---------------------------------------------------------------------------

guardbuf::~guardbuf() {
    if (map_) munmap(map_, usable_ + pagesize());
}

uint8_t *guardbuf::place(size_t n) {
    const size_t ps = pagesize();
    const size_t need = (n + ps - 1) / ps * ps;
    if (!map_ || need > usable_) {
        if (map_) munmap(map_, usable_ + ps);
        usable_ = need > ps ? need : ps;
        map_ = mappages(usable_ + ps, PROT_READ | PROT_WRITE);
        FUZZ_CHECK(mprotect(map_ + usable_, ps, PROT_NONE) == 0);
    } else {
        FUZZ_CHECK(mprotect(map_, usable_, PROT_READ | PROT_WRITE) == 0);
    }
    n_ = n;
    p_ = map_ + usable_ - n;
    return p_;
}

uint8_t *guardbuf::place(size_t n, uint8_t fill) {
    uint8_t *p = place(n);
    std::memset(p, fill, n);
    return p;
}

uint8_t *guardbuf::placecopy(const uint8_t *from, size_t n) {
    uint8_t *p = place(n);
    if (n) std::memcpy(p, from, n);
    return p;
}

void guardbuf::lock() {
    if (map_) FUZZ_CHECK(mprotect(map_, usable_, PROT_NONE) == 0);
}

// ---------------------------------------------------------------------------
// readonlyint: one page, read-only except inside set().
// ---------------------------------------------------------------------------

readonlyint::readonlyint() {
    page_ = mappages(pagesize(), PROT_READ);
    p_ = reinterpret_cast<int32_t *>(page_ + pagesize() - sizeof(int32_t));
}

readonlyint::~readonlyint() {
    munmap(page_, pagesize());
}

void readonlyint::set(int32_t v) {
    FUZZ_CHECK(mprotect(page_, pagesize(), PROT_READ | PROT_WRITE) == 0);
    *p_ = v;
    FUZZ_CHECK(mprotect(page_, pagesize(), PROT_READ) == 0);
}

// ---------------------------------------------------------------------------
// guardalloc. A slot is live between allocate and release; a released slot's
// buffer is locked, so any later access to it faults.
// ---------------------------------------------------------------------------

namespace {

struct slot {
    guardbuf buf;
    bool live = false;
    int32_t size = 0;
};
slot pool[guardalloc::slots];
int failcountdown = -1;

} // namespace

void *guardalloc::allocate(int32_t size) {
    FUZZ_CHECK(size >= 0);
    if (failcountdown >= 0 && failcountdown-- == 0) return nullptr;
    for (slot &s : pool) {
        if (!s.live) {
            s.live = true;
            s.size = size;
            // Fill with a pattern: the coders must not rely on zeroed memory.
            return s.buf.place(size_t(size), 0xA5);
        }
    }
    FUZZ_CHECK(!"more than four work arrays held at once");
    return nullptr;
}

void guardalloc::release(void *block) {
    for (slot &s : pool) {
        if (s.live && s.buf.data() == block) {
            s.live = false;
            s.buf.lock();
            return;
        }
    }
    FUZZ_CHECK(!"release of a block that is not live");
}

void guardalloc::failat(int n) {
    failcountdown = n;
}

int guardalloc::live() {
    int k = 0;
    for (const slot &s : pool)
        k += s.live;
    return k;
}

int32_t guardalloc::sizeof_block(const void *block) {
    for (const slot &s : pool)
        if (s.live && s.buf.data() == block) return s.size;
    return -1;
}

} // namespace fuzzing
