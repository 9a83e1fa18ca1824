// tarvex against libtiff and the other fax codecs, in one process on the
// same pages.
//
// Every codec and direction is measured on each page: tarvex through its C
// exports, one call per line as a host makes them, and libtiff's codec for
// the same compression working in memory. The fax codings are also measured
// for every peer built in (peers.h): each decodes the very strips tarvex
// wrote, and each result is checked line by line against the page before it
// is timed. Each benchmark reports megapixels per second; scripts/bench.sh
// runs repetitions in random interleaving and turns the medians into a table
// with the ratios tarvex/peer.
//
// Pages come from the folder named by TARVEX_BENCH_PAGES (scripts/bench.sh
// renders them), else the shipped sample and halftone.
#include "support/pages.h"
#include "peers.h"
#include "tarvex.h"
#include "tiffmem.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testpages::page;

namespace {

// Rows padded to a whole number of 16-bit units, so that the escape-byte
// encoder, which reads lines in such units, stays inside the page.
page padded(const page &pg) {
    // The stride rounds up to whole 16-bit units: a width of 1730 gives (1745 >> 4) * 2 = 218
    // bytes.
    page p = pg;
    p.stride = ((pg.width + 15) >> 4) * 2;
    // Zeroing first matters because the copy below fills only pg.stride bytes of each row, and the
    // padding byte after them must not carry stray pixels.
    p.bits.assign(size_t(p.stride) * size_t(pg.height), 0);
    for (int32_t y = 0; y < pg.height; y++)
        std::memcpy(p.row(y), pg.row(y), size_t(pg.stride));
    return p;
}

// Handed to rencinit and rdecinit as their allocator. Memory obtained through it must go back
// through release, so the two change together.
void *allocate(int32_t size) {
    return std::malloc(size_t(size));
}
void release(void *p) {
    std::free(p);
}

// ---- tarvex, one call per line --------------------------------------------

// MH lines, each starting on a byte boundary as in TIFF's CCITT RLE.
size_t mhencode(const page &pg, std::vector<uint8_t> &out) {
    size_t pos = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        // The destination offset is 0 for each line, and the room passed is counted in bits, from
        // pos to the end of the buffer.
        int32_t bits =
            henc(pg.row(y), 0, pg.width, out.data() + pos, 0, int32_t((out.size() - pos) * 8));
        // A size of 0 stands for failure in all the encoders here, and the callers test for it
        // instead of a separate flag.
        if (bits < 0) return 0;
        // Rounding up to the next byte is what aligns the lines: a line of 13 bits takes (13 + 7)
        // >> 3 = 2 bytes, and the next starts at the third.
        pos += size_t(bits + 7) >> 3;
    }
    return pos;
}

// Mirrors mhencode: the same rounding of each line's bit count finds the next line. size is the
// coded length, not in.size(), because the callers pass buffers with spare room at the end.
bool mhdecode(const std::vector<uint8_t> &in, size_t size, page &pg) {
    size_t pos = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        int32_t bits = hdec(in.data() + pos, 0, int32_t((size - pos) * 8), pg.row(y), 0, &pg.width);
        if (bits < 0) return false;
        pos += size_t(bits + 7) >> 3;
    }
    return true;
}

// G4: the lines' 2D codes in one continuous bit stream.
size_t g4encode(const page &pg, std::vector<uint8_t> &out) {
    // Each G4 line is coded against the line before it, so the lines go through one encoder state
    // in order from row 0, and the state lives from rencinit to rencexit. No EOFB is written here;
    // g4strip adds it.
    if (rencinit(allocate, release, pg.width) < 0) return 0;
    size_t bit = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        // The bit position splits into a byte address and an offset within that byte: bit 21 is
        // byte 2, offset 5. The room passed shrinks by the same offset, so it still ends at the
        // end of out.
        int32_t n = renc(pg.row(y), 0, pg.width, out.data() + (bit >> 3), int32_t(bit & 7),
                         int32_t((out.size() - (bit >> 3)) * 8 - (bit & 7)), y);
        if (n < 0) {
            // The state is released on the failure path too; each successful rencinit needs
            // exactly one rencexit.
            rencexit(release);
            return 0;
        }
        bit += size_t(n);
    }
    rencexit(release);
    return (bit + 7) >> 3;
}

// The rows must be decoded in order into pg, as each is described by its differences from the one
// above. The loop ends after pg.height rows, so an EOFB behind them is not needed and not read
// here.
bool g4decode(const std::vector<uint8_t> &in, size_t size, page &pg) {
    if (rdecinit(allocate, release, pg.width) < 0) return false;
    size_t bit = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        // size * 8 - bit is what remains of the coded data counted from the current bit, not from
        // the start of its byte, since the offset is passed separately.
        int32_t n = rdec(in.data() + (bit >> 3), int32_t(bit & 7), int32_t(size * 8 - bit),
                         pg.row(y), 0, &pg.width, y);
        if (n < 0) {
            rdecexit(release);
            return false;
        }
        bit += size_t(n);
    }
    rdecexit(release);
    return true;
}

// Writes the n (at most 24) low bits of code at bit `bit` of p, keeping the
// bits around them; p has room for 4 bytes from bit / 8.
void putbits(uint8_t *p, size_t bit, uint32_t code, int n) {
    // Four bytes are loaded most significant first, so that bit 0 of the stream is the top bit of
    // w. With an offset of up to 7 and 24 bits of code, at most 31 bits are touched, which is why
    // n is limited to 24.
    uint8_t *q = p + (bit >> 3);
    int s = int(bit & 7);
    uint32_t w = uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
    // For n = 12 and an offset of 4 the mask is 0xfff00000 >> 4 = 0x0fff0000, and an EOL becomes
    // 0x00100000 >> 4 = 0x00010000. n must be at least 1, as a shift by 32 is undefined.
    uint32_t mask = (~0u << (32 - n)) >> s;
    w = (w & ~mask) | ((code << (32 - n)) >> s);
    q[0] = uint8_t(w >> 24);
    q[1] = uint8_t(w >> 16);
    q[2] = uint8_t(w >> 8);
    q[3] = uint8_t(w);
}
// The value alone is just 1; the eleven zeros ahead of it come from writing it with a length of
// 12.
constexpr uint32_t eol = 1; // 000000000001

// G3 one-dimensional: an EOL ahead of every MH line, nothing aligned, then
// RTC (six EOLs).
size_t g3encode(const page &pg, std::vector<uint8_t> &out) {
    size_t bit = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        // putbits reads and writes four whole bytes and checks nothing itself, so the room is
        // tested before the EOL is written. henc gets the remaining room and checks the line.
        if ((bit >> 3) + 8 > out.size()) return 0;
        putbits(out.data(), bit, eol, 12);
        bit += 12;
        int32_t n = henc(pg.row(y), 0, pg.width, out.data() + (bit >> 3), int32_t(bit & 7),
                         int32_t((out.size() - (bit >> 3)) * 8 - (bit & 7)));
        if (n < 0) return 0;
        bit += size_t(n);
    }
    // The six EOLs take 72 bits, and the last putbits starts up to 8 bytes further on and touches
    // 4, so 12 bytes are the most it can reach.
    if ((bit >> 3) + 16 > out.size()) return 0;
    for (int i = 0; i < 6; i++, bit += 12)
        putbits(out.data(), bit, eol, 12);
    return (bit + 7) >> 3;
}

// The decoder skips the EOL ahead of each line.
bool g3decode(const std::vector<uint8_t> &in, size_t size, page &pg) {
    size_t bit = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        // The count returned has to cover the EOL as well as the line, because bit advances by
        // nothing else. The RTC stays unread once all rows are done.
        int32_t n = hdec(in.data() + (bit >> 3), int32_t(bit & 7), int32_t(size * 8 - bit),
                         pg.row(y), 0, &pg.width);
        if (n < 0) return false;
        bit += size_t(n);
    }
    return true;
}

// The G4 strip as files hold it: the lines, then EOFB.
std::vector<uint8_t> g4strip(const page &pg) {
    // Three times the raw size plus a fixed reserve leaves room for pages that grow when coded;
    // the same formula sizes the other per-line output buffers.
    std::vector<uint8_t> out(size_t(pg.stride) * pg.height * 3 + 4096);
    if (rencinit(allocate, release, pg.width) < 0) return {};
    size_t bit = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        int32_t n = renc(pg.row(y), 0, pg.width, out.data() + (bit >> 3), int32_t(bit & 7),
                         int32_t((out.size() - (bit >> 3)) * 8 - (bit & 7)), y);
        if (n < 0) {
            rencexit(release);
            return {};
        }
        bit += size_t(n);
    }
    rencexit(release);
    // EOFB is two EOLs in a row, 0x001001 in 24 bits, the longest code putbits accepts. It follows
    // the last line directly, without alignment.
    putbits(out.data(), bit, eol << 12 | eol, 24);
    // Cuts the buffer to the coded bytes, a partial last byte included, so that the size of the
    // vector is the size of the strip.
    out.resize((bit + 24 + 7) >> 3);
    return out;
}

using bytefn = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, int32_t);
using bytedecfn = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                              const int32_t *);

// Drives any of the byte-oriented encoders, which share one signature. Their results are bit
// counts too, but they are taken as whole bytes, so no rounding up is done as in mhencode.
size_t byteencode(bytefn fn, const page &pg, std::vector<uint8_t> &out) {
    size_t pos = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        int32_t bits =
            fn(pg.row(y), 0, pg.width, out.data() + pos, 0, int32_t((out.size() - pos) * 8));
        if (bits < 0) return 0;
        pos += size_t(bits) >> 3;
    }
    return pos;
}

// Walks the coded lines by the counts the decoder returns; nothing marks where a line starts, so
// one wrong count would shift every line after it.
bool bytedecode(bytedecfn fn, const std::vector<uint8_t> &in, size_t size, page &pg) {
    size_t pos = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        int32_t bits = fn(in.data() + pos, 0, int32_t((size - pos) * 8), pg.row(y), 0, &pg.width);
        if (bits < 0) return false;
        pos += size_t(bits) >> 3;
    }
    return true;
}

// Unlike the other byte encoders, senc keeps state from one call to the next. It is reset first so
// that an earlier page cannot leak in, and what is still pending after the last line is written by
// sencflush behind the bytes already there.
size_t sunencode(const page &pg, std::vector<uint8_t> &out) {
    sencreset();
    size_t pos = byteencode(senc, pg, out);
    int32_t bits = sencflush(out.data() + pos, int32_t((out.size() - pos) * 8), 0);
    sencreset();
    return bits < 0 ? 0 : pos + size_t(bits >> 3);
}

// ---- registration -----------------------------------------------------------

struct benchpage {
    // Prefix of the page's benchmark names, as in name/codec/direction/implementation.
    std::string name;
    page pg;
    page pad; // rows in whole 16-bit units
    // The fax strips tarvex writes, which every peer decodes.
    std::vector<uint8_t> g4, mh, g3;
};
// Registered benchmarks hold references to the pages and strips in here and run only after all
// registration is done, so the vector must not grow or change once main starts registering.
std::vector<benchpage> pages;

// The counter is megapixels per iteration, which the library multiplies by the iterations and
// divides by the time. A page of 1728 by 1000 counts as 1.728. Using pixels rather than coded
// bytes keeps codecs and directions comparable.
void setrate(benchmark::State &st, const page &pg) {
    st.counters["MP/s"] = benchmark::Counter(double(pg.width) * pg.height / 1e6,
                                             benchmark::Counter::kIsIterationInvariantRate);
}

// Compares only the pixels inside the width, so padding bits at the end of a row may differ. Both
// pages must have the same size, as only a's is consulted.
bool samepixels(const page &a, const page &b) {
    for (int32_t y = 0; y < a.height; y++)
        for (int32_t x = 0; x < a.width; x++)
            if (testpages::getbit(a.row(y), x) != testpages::getbit(b.row(y), x)) return false;
    return true;
}

// Registers encode and decode of one codec for tarvex (and libtiff when it
// has the same compression). The tarvex result is checked once against the
// page before timing.
void addcodec(const benchpage &bp, const char *codec, int tiffcomp,
              std::function<size_t(const page &, std::vector<uint8_t> &)> enc,
              std::function<bool(const std::vector<uint8_t> &, size_t, page &)> dec,
              bool usepad = false) {
    // Refers into the benchpage, not to a local, because the closures below capture it and run
    // long after this function has returned.
    const page &pg = usepad ? bp.pad : bp.pg;
    std::string base = bp.name + "/" + codec + "/";
    benchmark::RegisterBenchmark(
        (base + "encode/tarvex").c_str(), [&pg, enc](benchmark::State &st) {
            std::vector<uint8_t> out(size_t(pg.stride) * pg.height * 3 + 4096);
            for (auto _ : st) {
                size_t n = enc(pg, out);
                benchmark::DoNotOptimize(n);
            }
            setrate(st, pg);
        });
    // Codecs given a null dec register only their encoder.
    if (dec) {
        benchmark::RegisterBenchmark(
            (base + "decode/tarvex").c_str(), [&pg, enc, dec](benchmark::State &st) {
                // Coding the input is setup: it happens in the benchmark but ahead of its timed
                // loop.
                std::vector<uint8_t> coded(size_t(pg.stride) * pg.height * 3 + 4096);
                size_t size = enc(pg, coded);
                // Copying the page gives the output its size and stride; clearing it then makes
                // sure that a decoder which paints nothing cannot pass on the copied pixels.
                page out = pg;
                std::fill(out.bits.begin(), out.bits.end(), 0);
                if (!size || !dec(coded, size, out) || !samepixels(out, pg)) {
                    st.SkipWithError("round trip failed");
                    return;
                }
                for (auto _ : st) {
                    bool ok = dec(coded, size, out);
                    benchmark::DoNotOptimize(ok);
                }
                setrate(st, pg);
            });
    }
    // A compression of 0 means there is no libtiff pair to register here. The fax codecs pass 0,
    // as libtiff is measured for them as a peer.
    if (!tiffcomp) return;
    // libtiff takes the page with its own stride, even when usepad gives tarvex the padded one.
    const page &tp = bp.pg;
    benchmark::RegisterBenchmark((base + "encode/libtiff").c_str(), [&tp, tiffcomp](
                                                                        benchmark::State &st) {
        for (auto _ : st) {
            auto file = tiffmem::encode(tp.bits.data(), tp.width, tp.height, tp.stride, tiffcomp);
            benchmark::DoNotOptimize(file.data());
        }
        setrate(st, tp);
    });
    benchmark::RegisterBenchmark(
        (base + "decode/libtiff").c_str(), [&tp, tiffcomp](benchmark::State &st) {
            // libtiff decodes a file it has written itself, not tarvex's output, since this path
            // compares the codecs on their own data.
            auto file = tiffmem::encode(tp.bits.data(), tp.width, tp.height, tp.stride, tiffcomp);
            std::vector<uint8_t> out(tp.bits.size());
            for (auto _ : st) {
                bool ok = tiffmem::decode(file, out.data(), out.size());
                benchmark::DoNotOptimize(ok);
            }
            setrate(st, tp);
        });
}

// ---- peers ------------------------------------------------------------------

bool samerow(const uint8_t *a, const uint8_t *b, int32_t width) {
    // Whole bytes are compared at once and only the rest by mask. For a width of 13 that is one
    // byte, then 0xff00 >> 5 cut to 0xf8, the top five bits of the second.
    size_t whole = size_t(width) >> 3;
    if (std::memcmp(a, b, whole)) return false;
    // Leaving here also keeps a[whole] from being read when the row has no partial byte, where it
    // would lie past the row's pixels.
    if (!(width & 7)) return true;
    uint8_t mask = uint8_t(0xff00 >> (width & 7));
    return !((a[whole] ^ b[whole]) & mask);
}

// The first row of a peer's decoded page that differs from the page, or -1.
int32_t firstbad(const peers::decodejob &j, const page &pg) {
    for (int32_t y = 0; y < pg.height; y++)
        if (!samerow(j.row(y), pg.row(y), pg.width)) return y;
    return -1;
}

// Whether a peer's code, decoded by tarvex, gives the page.
bool decodes(const peers::coded &c, const page &pg) {
    std::vector<uint8_t> in = c.lsbfirst ? peers::reversed(c.bytes) : c.bytes;
    // The length is taken before the zero bytes are appended, so the decoders are told only of the
    // real code and the 16 extra bytes lie beyond it.
    size_t size = in.size();
    in.resize(size + 16, 0);
    page out = pg;
    std::fill(out.bits.begin(), out.bits.end(), 0);
    bool ok = c.lay == peers::layout::g4   ? g4decode(in, size, out)
              : c.lay == peers::layout::mh ? mhdecode(in, size, out)
                                           : g3decode(in, size, out);
    return ok && samepixels(out, pg);
}

void addpeers(const benchpage &bp) {
    const page &pg = bp.pg;
    // Built on the first call and kept, so the list is shared by all pages. The jobs made from it
    // are separate, one for each page, coding and direction.
    static std::vector<peers::peer> all = peers::all();
    for (peers::fax f : {peers::fax::g4, peers::fax::mh, peers::fax::g3}) {
        // loadpages leaves the mh and g3 strips empty above this width, so the limit has to be the
        // same here, there and in main.
        if (f != peers::fax::g4 && pg.width > 4097) continue;
        const std::vector<uint8_t> &strip = f == peers::fax::g4   ? bp.g4
                                            : f == peers::fax::mh ? bp.mh
                                                                  : bp.g3;
        std::string base = bp.name + "/" + peers::faxname(f) + "/";
        for (const peers::peer &p : all) {
            std::string name = p.name;
            if (p.decoder) {
                // The job is created at registration, so its setup is never timed. It is held by a
                // shared_ptr because the closure must be copyable, and it lives as long as the
                // registered benchmark. A null job means the peer cannot do this page or coding,
                // and nothing is registered.
                std::shared_ptr<peers::decodejob> j = p.decoder(f, strip, pg);
                if (j)
                    benchmark::RegisterBenchmark(
                        (base + "decode/" + name).c_str(), [&pg, j](benchmark::State &st) {
                            // Three outcomes share one number: -2 when the job itself fails, -1
                            // when every row matches, otherwise the first row that differs.
                            int32_t bad = j->run() ? firstbad(*j, pg) : -2;
                            if (bad != -1) {
                                st.SkipWithError(
                                    bad == -2
                                        ? "decoding failed"
                                        : ("row " + std::to_string(bad) + " differs").c_str());
                                return;
                            }
                            for (auto _ : st) {
                                bool ok = j->run();
                                benchmark::DoNotOptimize(ok);
                            }
                            setrate(st, pg);
                        });
            }
            if (p.encoder) {
                std::shared_ptr<peers::encodejob> j = p.encoder(f, pg);
                if (j)
                    benchmark::RegisterBenchmark(
                        (base + "encode/" + name).c_str(), [&pg, j](benchmark::State &st) {
                            // A peer's code need not equal tarvex's byte for byte, so it is judged
                            // by decoding it with tarvex and comparing pixels.
                            if (!j->run() || !decodes(j->output(), pg)) {
                                st.SkipWithError("its code does not decode to the page");
                                return;
                            }
                            for (auto _ : st) {
                                bool ok = j->run();
                                benchmark::DoNotOptimize(ok);
                            }
                            setrate(st, pg);
                        });
            }
        }
    }
}

// ---- tarvex, one call per image ----------------------------------------------

// The whole-image parameters of each strip.
tarvex_fax_params imageparams(peers::fax f, const page &pg) {
    tarvex_fax_params p;
    // K selects the coding: negative for pure two-dimensional G4, 0 for the one-dimensional
    // codings, which then differ only in their flags.
    tarvex_fax_params_init(&p, f == peers::fax::g4 ? -1 : 0, pg.width);
    p.rows = pg.height;
    // The flags must describe the strips exactly as mhencode, g3encode and g4strip lay them out:
    // aligned lines without an end marker, EOLs with RTC, and EOFB. The encode benchmark compares
    // bytes and would fail otherwise.
    p.flags = f == peers::fax::mh   ? TARVEX_FAX_BYTEALIGN
              : f == peers::fax::g3 ? TARVEX_FAX_EOL | TARVEX_FAX_EOB
                                    : TARVEX_FAX_EOB;
    return p;
}

void addimage(const benchpage &bp) {
    const page &pg = bp.pg;
    for (peers::fax f : {peers::fax::g4, peers::fax::mh, peers::fax::g3}) {
        const std::vector<uint8_t> &strip = f == peers::fax::g4   ? bp.g4
                                            : f == peers::fax::mh ? bp.mh
                                                                  : bp.g3;
        // Empty for mh and g3 on pages too wide for them, and for any strip whose encoding failed.
        if (strip.empty()) continue;
        std::string base = bp.name + "/" + peers::faxname(f) + "/";
        benchmark::RegisterBenchmark(
            (base + "decode/image").c_str(), [&pg, &shared = strip, f](benchmark::State &st) {
                // A copy made here, as the per-line decoders code their input
                // afresh: both start from input just written.
                const std::vector<uint8_t> strip(shared);
                tarvex_fax_params p = imageparams(f, pg);
                // At least one byte is allocated even if the reported size is zero or negative, so
                // the vector always has storage to point to.
                std::vector<uint8_t> work(size_t(std::max<int64_t>(tarvex_fax_worksize(&p), 1)));
                page out = pg;
                std::fill(out.bits.begin(), out.bits.end(), 0);
                auto run = [&] {
                    return tarvex_fax_decode(&p, strip.data(), 0, int64_t(strip.size()) * 8,
                                             out.bits.data(), out.stride, out.height, nullptr,
                                             work.data(), int64_t(work.size()), nullptr);
                };
                // Here 0 is success, unlike the line calls, where a negative count is the failure.
                // This run also makes the check before the timed loop.
                if (run() != 0 || !samepixels(out, pg)) {
                    st.SkipWithError("whole-image decode differs from the page");
                    return;
                }
                for (auto _ : st) {
                    int32_t r = run();
                    benchmark::DoNotOptimize(r);
                }
                setrate(st, pg);
            });
        benchmark::RegisterBenchmark((base + "encode/image").c_str(), [&pg, &strip,
                                                                       f](benchmark::State &st) {
            tarvex_fax_params p = imageparams(f, pg);
            std::vector<uint8_t> work(size_t(std::max<int64_t>(tarvex_fax_worksize(&p), 1)));
            int64_t bound = tarvex_fax_encode_bound(&p, pg.height);
            std::vector<uint8_t> out(size_t(std::max<int64_t>(bound, 1)));
            auto run = [&] {
                return tarvex_fax_encode(&p, pg.bits.data(), pg.stride, pg.height, out.data(),
                                         int64_t(out.size()), work.data(), int64_t(work.size()));
            };
            // The same strip as the line calls write.
            int64_t n = run();
            // Stricter than a pixel comparison: both the length and every byte must match. The
            // length is tested first, so a negative result or a short one never reaches the
            // comparison.
            if (n != int64_t(strip.size()) ||
                !std::equal(strip.begin(), strip.end(), out.begin())) {
                st.SkipWithError("whole-image code differs from the line calls'");
                return;
            }
            for (auto _ : st) {
                int64_t r = run();
                benchmark::DoNotOptimize(r);
            }
            setrate(st, pg);
        });
    }
}

void addutilities(const benchpage &bp) {
    const page &pg = bp.pg;
    benchmark::RegisterBenchmark(
        (bp.name + "/arunlen/scan/tarvex").c_str(), [&pg](benchmark::State &st) {
            // A line has at most one run per pixel, so width + 1 entries cover the extreme of
            // alternating pixels with one to spare.
            std::vector<uint16_t> runs(size_t(pg.width) + 1);
            for (auto _ : st)
                for (int32_t y = 0; y < pg.height; y++)
                    benchmark::DoNotOptimize(arunlen(pg.row(y), 0, pg.width, runs.data()));
            setrate(st, pg);
        });
    benchmark::RegisterBenchmark(
        (bp.name + "/arl2bf/paint/tarvex").c_str(), [&pg](benchmark::State &st) {
            // The runs of all lines are gathered before timing, so that the loop measures painting
            // alone. Each vector is cut to the count arunlen returned, because its size is what
            // tells arl2bf how many runs there are.
            std::vector<std::vector<uint16_t>> lines(size_t(pg.height));
            for (int32_t y = 0; y < pg.height; y++) {
                lines[size_t(y)].resize(size_t(pg.width) + 1);
                lines[size_t(y)].resize(
                    size_t(arunlen(pg.row(y), 0, pg.width, lines[size_t(y)].data())));
            }
            page out = pg;
            for (auto _ : st) {
                for (int32_t y = 0; y < pg.height; y++)
                    arl2bf(out.row(y), 0, lines[size_t(y)].data(),
                           int32_t(lines[size_t(y)].size()));
                // Makes the compiler treat the painted memory as read, so the writes of one pass
                // are not dropped as overwritten by the next.
                benchmark::ClobberMemory();
            }
            setrate(st, pg);
        });
}

void loadpages() {
    const char *dir = std::getenv("TARVEX_BENCH_PAGES");
    std::vector<std::pair<std::string, page>> found;
    // Once the variable is set, the built-in pages are out of play: a folder that cannot be opened
    // or holds no .pbm file leaves the list empty.
    if (dir) {
        if (DIR *d = opendir(dir)) {
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n.size() > 4 && n.substr(n.size() - 4) == ".pbm")
                    found.emplace_back(n.substr(0, n.size() - 4),
                                       testpages::loadpbm(std::string(dir) + "/" + n));
            }
            closedir(d);
        }
        // readdir gives no particular order; sorting by name keeps the registration order the same
        // from run to run.
        std::sort(found.begin(), found.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    } else {
        found.emplace_back("letter", testpages::letter());
        found.emplace_back("halftone", testpages::halftone());
    }
    pages.reserve(found.size());
    for (auto &[name, pg] : found) {
        benchpage bp{name, pg, padded(pg), g4strip(pg), {}, {}};
        if (pg.width <= 4097) {
            std::vector<uint8_t> out(size_t(pg.stride) * pg.height * 3 + 4096);
            // If the encoder fails it returns 0, so the strip becomes empty, which addimage
            // recognises and skips.
            bp.mh.assign(out.begin(), out.begin() + long(mhencode(pg, out)));
            bp.g3.assign(out.begin(), out.begin() + long(g3encode(pg, out)));
        }
        pages.push_back(std::move(bp));
    }
}

} // namespace

int main(int argc, char **argv) {
    loadpages();
    for (const benchpage &bp : pages) {
        addcodec(bp, "g4", 0, g4encode, g4decode);
        if (bp.pg.width <= 4097) {
            addcodec(bp, "mh", 0, mhencode, mhdecode);
            addcodec(bp, "g3", 0, g3encode, g3decode);
        }
        addpeers(bp);
        addimage(bp);
        // The only codec here with a libtiff counterpart in addcodec, so it is the only one to
        // pass a compression.
        addcodec(
            bp, "packbits", COMPRESSION_PACKBITS,
            [](const page &p, std::vector<uint8_t> &o) { return byteencode(penc, p, o); },
            [](const std::vector<uint8_t> &i, size_t s, page &p) {
                return bytedecode(pdec, i, s, p);
            });
        addcodec(
            bp, "pcx", 0,
            [](const page &p, std::vector<uint8_t> &o) { return byteencode(benc, p, o); },
            [](const std::vector<uint8_t> &i, size_t s, page &p) {
                return bytedecode(bdec, i, s, p);
            });
        addcodec(
            bp, "gem", 0,
            [](const page &p, std::vector<uint8_t> &o) { return byteencode(genc, p, o); }, nullptr);
        addcodec(
            bp, "msp", 0,
            [](const page &p, std::vector<uint8_t> &o) { return byteencode(menc, p, o); }, nullptr);
        // Uses the padded copy of the page, and has no decoder to pass.
        addcodec(bp, "sun", 0, sunencode, nullptr, true);
        addutilities(bp);
    }
    for (const peers::peer &p : peers::all())
        benchmark::AddCustomContext("peer " + p.name, p.version);
#if defined(__clang__)
    benchmark::AddCustomContext("compiler", "clang " __clang_version__);
#elif defined(__GNUC__)
    benchmark::AddCustomContext("compiler", "g++ " __VERSION__);
#endif
    // The command line is read only after registration, so a filter limits what runs, not what is
    // set up: the strips and peer jobs exist for every page by now.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
