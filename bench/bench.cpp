// tarvex against libtiff, in one process on the same pages.
//
// Every codec and direction is measured on each page: tarvex through its C
// exports, one call per line as a host makes them, and libtiff's codec for
// the same compression working in memory. Each benchmark reports megapixels
// per second; scripts/bench.sh runs repetitions in random interleaving and
// turns the medians into a table with the ratio tarvex/libtiff.
//
// Pages come from the folder named by TARVEX_BENCH_PAGES (scripts/bench.sh
// renders them), else the shipped sample and halftone.
#include "common/pages.h"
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
#include <string>
#include <vector>

using testpages::page;

namespace {

// Rows padded to a whole number of 16-bit units, so that the escape-byte
// encoder, which reads lines in such units, stays inside the page.
page padded(const page &pg) {
    page p = pg;
    p.stride = ((pg.width + 15) >> 4) * 2;
    p.bits.assign(size_t(p.stride) * size_t(pg.height), 0);
    for (int32_t y = 0; y < pg.height; y++)
        std::memcpy(p.row(y), pg.row(y), size_t(pg.stride));
    return p;
}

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
        int32_t bits =
            henc(pg.row(y), 0, pg.width, out.data() + pos, 0, int32_t((out.size() - pos) * 8));
        if (bits < 0) return 0;
        pos += size_t(bits + 7) >> 3;
    }
    return pos;
}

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
    if (rencinit(allocate, release, pg.width) < 0) return 0;
    size_t bit = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        int32_t n = renc(pg.row(y), 0, pg.width, out.data() + (bit >> 3), int32_t(bit & 7),
                         int32_t((out.size() - (bit >> 3)) * 8 - (bit & 7)), y);
        if (n < 0) {
            rencexit(release);
            return 0;
        }
        bit += size_t(n);
    }
    rencexit(release);
    return (bit + 7) >> 3;
}

bool g4decode(const std::vector<uint8_t> &in, size_t size, page &pg) {
    if (rdecinit(allocate, release, pg.width) < 0) return false;
    size_t bit = 0;
    for (int32_t y = 0; y < pg.height; y++) {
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

using bytefn = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, int32_t);
using bytedecfn = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                              const int32_t *);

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

bool bytedecode(bytedecfn fn, const std::vector<uint8_t> &in, size_t size, page &pg) {
    size_t pos = 0;
    for (int32_t y = 0; y < pg.height; y++) {
        int32_t bits = fn(in.data() + pos, 0, int32_t((size - pos) * 8), pg.row(y), 0, &pg.width);
        if (bits < 0) return false;
        pos += size_t(bits) >> 3;
    }
    return true;
}

size_t sunencode(const page &pg, std::vector<uint8_t> &out) {
    sencreset();
    size_t pos = byteencode(senc, pg, out);
    int32_t bits = sencflush(out.data() + pos, int32_t((out.size() - pos) * 8), 0);
    sencreset();
    return bits < 0 ? 0 : pos + size_t(bits >> 3);
}

// ---- registration -----------------------------------------------------------

struct benchpage {
    std::string name;
    page pg;
    page pad; // rows in whole 16-bit units
};
std::vector<benchpage> pages;

void setrate(benchmark::State &st, const page &pg) {
    st.counters["MP/s"] = benchmark::Counter(double(pg.width) * pg.height / 1e6,
                                             benchmark::Counter::kIsIterationInvariantRate);
}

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
    if (dec) {
        benchmark::RegisterBenchmark(
            (base + "decode/tarvex").c_str(), [&pg, enc, dec](benchmark::State &st) {
                std::vector<uint8_t> coded(size_t(pg.stride) * pg.height * 3 + 4096);
                size_t size = enc(pg, coded);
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
    if (!tiffcomp) return;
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
            auto file = tiffmem::encode(tp.bits.data(), tp.width, tp.height, tp.stride, tiffcomp);
            std::vector<uint8_t> out(tp.bits.size());
            for (auto _ : st) {
                bool ok = tiffmem::decode(file, out.data(), out.size());
                benchmark::DoNotOptimize(ok);
            }
            setrate(st, tp);
        });
}

void addutilities(const benchpage &bp) {
    const page &pg = bp.pg;
    benchmark::RegisterBenchmark(
        (bp.name + "/arunlen/scan/tarvex").c_str(), [&pg](benchmark::State &st) {
            std::vector<uint16_t> runs(size_t(pg.width) + 1);
            for (auto _ : st)
                for (int32_t y = 0; y < pg.height; y++)
                    benchmark::DoNotOptimize(arunlen(pg.row(y), 0, pg.width, runs.data()));
            setrate(st, pg);
        });
    benchmark::RegisterBenchmark(
        (bp.name + "/arl2bf/paint/tarvex").c_str(), [&pg](benchmark::State &st) {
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
                benchmark::ClobberMemory();
            }
            setrate(st, pg);
        });
}

void loadpages() {
    const char *dir = std::getenv("TARVEX_BENCH_PAGES");
    std::vector<std::pair<std::string, page>> found;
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
        std::sort(found.begin(), found.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    } else {
        found.emplace_back("letter", testpages::letter());
        found.emplace_back("halftone", testpages::halftone());
    }
    pages.reserve(found.size());
    for (auto &[name, pg] : found)
        pages.push_back({name, pg, padded(pg)});
}

} // namespace

int main(int argc, char **argv) {
    loadpages();
    for (const benchpage &bp : pages) {
        addcodec(bp, "g4", COMPRESSION_CCITTFAX4, g4encode, g4decode);
        if (bp.pg.width <= 4097) addcodec(bp, "mh", COMPRESSION_CCITTRLE, mhencode, mhdecode);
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
        addcodec(bp, "sun", 0, sunencode, nullptr, true);
        addutilities(bp);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
