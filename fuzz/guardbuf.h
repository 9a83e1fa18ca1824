// Memory for the fuzz targets that faults on the first byte out of bounds.
//
// Every buffer a codec is handed is placed so that its last byte sits right
// before a PROT_NONE page: reading or writing even one byte past the end
// faults at once, with or without a sanitizer. Values the codecs must only
// read (the decoders' width) live on read-only pages, so a write faults too.
// Work arrays handed out through the allocation callbacks are guarded the
// same way and made inaccessible when released, so a codec that keeps using
// a released array faults as well.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// One buffer of n bytes ending at an unmapped page. The mapping is kept and
// reused by the next place() when it is large enough.
class guardbuf {
  public:
    guardbuf() = default;
    guardbuf(const guardbuf &) = delete;
    guardbuf &operator=(const guardbuf &) = delete;
    ~guardbuf();

    // n bytes whose last one is followed by the guard page; the contents are
    // unspecified. With n = 0 the pointer is the guard page itself.
    uint8_t *place(size_t n);
    // place(n) filled with `fill`, or with a copy of `from` (n bytes).
    uint8_t *place(size_t n, uint8_t fill);
    uint8_t *placecopy(const uint8_t *from, size_t n);

    uint8_t *data() const { return p_; }
    size_t size() const { return n_; }
    // Makes the whole buffer inaccessible until the next place().
    void lock();

  private:
    uint8_t *map_ = nullptr; // mapping: usable_ bytes, then the guard page
    size_t usable_ = 0;
    uint8_t *p_ = nullptr;
    size_t n_ = 0;
};

// An int32_t on a read-only page: writing it faults.
class readonlyint {
  public:
    readonlyint();
    readonlyint(const readonlyint &) = delete;
    readonlyint &operator=(const readonlyint &) = delete;
    ~readonlyint();
    void set(int32_t v);
    const int32_t *ptr() const { return p_; }
    int32_t value() const { return *p_; }

  private:
    uint8_t *page_ = nullptr;
    int32_t *p_ = nullptr;
};

// Allocation callbacks for the two-dimensional coders. Blocks come from a
// small pool of guarded buffers; failures can be scheduled; every release is
// checked to hand back a live block exactly once.
struct guardalloc {
    static constexpr int slots = 4;
    static void *allocate(int32_t size);
    static void release(void *block);
    // Makes the n-th allocation from now on fail (0 = the next one); -1: none.
    static void failat(int n);
    // Live blocks (allocated and not yet released).
    static int live();
    // Size of a live block, or -1 when `block` is not live.
    static int32_t sizeof_block(const void *block);
};

} // namespace fuzzing
