// Writes the seed corpora of the fuzz targets from the two sample pages
// (samples/letter.pbm, tests/data/halftone.pbm): a few inputs per target,
// each in the layout its target reads, coded with the library's encoders
// where the target decodes.
//   tarvex_mkseeds REPO_ROOT     (writes REPO_ROOT/fuzz/corpus/TARGET/*)
#include "tarvex.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

namespace {

struct page {
    int32_t width = 0, height = 0, stride = 0;
    bytes bits; // PBM order: 1 = black, as the library
    const uint8_t *row(int32_t y) const { return bits.data() + size_t(y) * stride; }
};

page loadpbm(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    bytes d((std::istreambuf_iterator<char>(in)), {});
    size_t i = 2;
    auto number = [&] {
        while (i < d.size() && (std::isspace(d[i]) || d[i] == '#'))
            if (d[i++] == '#')
                while (i < d.size() && d[i] != '\n')
                    i++;
        int32_t v = 0;
        while (i < d.size() && std::isdigit(d[i]))
            v = v * 10 + (d[i++] - '0');
        return v;
    };
    if (d.size() < 2 || d[0] != 'P' || d[1] != '4') {
        std::fprintf(stderr, "%s: not a P4 PBM file\n", path.c_str());
        std::exit(1);
    }
    page p;
    p.width = number();
    p.height = number();
    i++;
    p.stride = (p.width + 7) / 8;
    p.bits.assign(d.begin() + long(i), d.begin() + long(i) + long(p.stride) * p.height);
    return p;
}

// The row with the most colour changes: the busiest text or halftone line.
int32_t busiest(const page &p) {
    std::vector<uint16_t> runs(size_t(p.width) + 1);
    int32_t best = 0, most = -1;
    for (int32_t y = 0; y < p.height; y++) {
        const int32_t n = arunlen(p.row(y), 0, p.width, runs.data());
        if (n > most) most = n, best = y;
    }
    return best;
}

void u16(bytes &b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void append(bytes &b, const uint8_t *p, size_t n) {
    b.insert(b.end(), p, p + n);
}

void write(const fs::path &dir, const std::string &name, const bytes &b) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// One line coded by a bit encoder; returns the code bytes and its length.
bytes bitcode(int32_t (*enc)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, int32_t),
              const uint8_t *row, int32_t width, int32_t *bits) {
    bytes out(size_t(width) * 5 + 16, 0);
    *bits = enc(row, 0, width, out.data(), 0, int32_t(out.size() * 8));
    out.resize(size_t(*bits + 7) / 8);
    return out;
}

void *alloc(int32_t size) {
    return std::malloc(size_t(size));
}
void release(void *p) {
    std::free(p);
}

// A row with a few colour changes, about a third of the way down: the
// sparse lines that most of a page is made of.
int32_t sparse(const page &p) {
    std::vector<uint16_t> runs(size_t(p.width) + 1);
    for (int32_t y = p.height / 3; y < p.height; y++) {
        const int32_t n = arunlen(p.row(y), 0, p.width, runs.data());
        if (n >= 5 && n <= 24) return y;
    }
    return p.height / 3;
}

// Rows y .. y + rows - 1 of a page coded as one fax image.
bytes faxcode(const page &p, int32_t y, int32_t rows, int32_t k, uint32_t flags) {
    tarvex_fax_params fp;
    tarvex_fax_params_init(&fp, k, p.width);
    fp.rows = rows;
    fp.flags = flags;
    const int64_t bound = tarvex_fax_encode_bound(&fp, rows), ws = tarvex_fax_worksize(&fp);
    if (bound <= 0 || ws < 0) {
        std::fprintf(stderr, "fax parameters refused\n");
        std::exit(1);
    }
    bytes out(static_cast<size_t>(bound)), work(static_cast<size_t>(ws) + 1);
    const int64_t n =
        tarvex_fax_encode(&fp, p.row(y), p.stride, rows, out.data(), bound, work.data(), ws);
    if (n < 0) {
        std::fprintf(stderr, "fax encode: %s\n", tarvex_strerror(int32_t(n)));
        std::exit(1);
    }
    out.resize(size_t(n));
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvex_mkseeds REPO_ROOT\n");
        return 2;
    }
    const fs::path root = argv[1], corpus = root / "fuzz" / "corpus";
    const page pages[2] = {loadpbm(root / "samples" / "letter.pbm"),
                           loadpbm(root / "tests" / "data" / "halftone.pbm")};
    struct seed {
        const page &p;
        int32_t y;
        const char *name;
    };
    const seed seeds[3] = {{pages[0], busiest(pages[0]), "letter"},
                           {pages[0], sparse(pages[0]), "letter-sparse"},
                           {pages[1], busiest(pages[1]), "halftone"}};

    for (const seed &sd : seeds) {
        const page &p = sd.p;
        const int32_t y = sd.y, w = p.width;
        const uint8_t *row = p.row(y);
        const std::string name = sd.name;
        const size_t rb = size_t(p.stride);
        bytes b;

        // mirror: offsets 0 and 8, the whole row available.
        b = {0, 8, 0, 0};
        append(b, row, rb);
        write(corpus / "mirror", name, b);

        // pdec, bdec: width, flags, the line's code.
        for (int j = 0; j < 2; j++) {
            auto enc = j ? benc : penc;
            bytes code(rb * 2 + 16);
            const int32_t r = enc(row, 0, w, code.data(), 0, int32_t(code.size() * 8));
            code.resize(size_t(r / 8));
            b.clear();
            u16(b, uint32_t(w));
            b.push_back(0);
            append(b, code.data(), code.size());
            write(corpus / (j ? "bdec" : "pdec"), name, b);
            // Round trips: width, offsets, shortfall, the line.
            b.clear();
            u16(b, uint32_t(w));
            b.insert(b.end(), {0, 0, 0});
            append(b, row, rb);
            write(corpus / (j ? "benc_bdec" : "penc_pdec"), name, b);
        }

        // gdec (after its pattern length), mdec, sdecstream: width, flags,
        // the line's code; genc_gdec, menc_mdec: as the other round trips.
        for (int j = 0; j < 3; j++) {
            bytes code(rb * 2 + 16), line(row, row + rb);
            int32_t r;
            if (j == 0) {
                r = genc(row, 0, w, code.data(), 0, int32_t(code.size() * 8));
            } else if (j == 1) {
                for (auto &v : line)
                    v = uint8_t(~v); // MSP keeps 1 = white
                r = menc(line.data(), 0, w, code.data(), 0, int32_t(code.size() * 8));
            } else {
                sencreset();
                line.resize(2 * ((rb + 1) / 2), 0);
                r = senc(line.data(), 0, w, code.data(), 0, int32_t(code.size() * 8));
                const int32_t f = sencflush(code.data() + r / 8, int32_t(code.size() * 8 - r), 0);
                sencreset();
                r += f;
            }
            code.resize(size_t(r / 8));
            b.clear();
            if (j == 0) b.push_back(0);
            u16(b, uint32_t(w));
            b.push_back(0);
            append(b, code.data(), code.size());
            static const char *const dec[3] = {"gdec", "mdec", "sdecstream"};
            write(corpus / dec[j], name, b);
            if (j == 2) break;
            b.clear();
            u16(b, uint32_t(w));
            b.insert(b.end(), {0, 0, 0});
            append(b, line.data(), line.size());
            write(corpus / (j ? "menc_mdec" : "genc_gdec"), name, b);
        }

        // hdec, hdeceol: offsets, width, flags, the line's code (for hdeceol
        // followed by an EOL code).
        int32_t bits;
        bytes code = bitcode(henc, row, w, &bits);
        for (int j = 0; j < 2; j++) {
            b = {0, 0};
            u16(b, uint32_t(w));
            bytes c = code;
            int32_t total = bits;
            if (j) {
                c.resize(size_t(bits + 12 + 7) / 8, 0);
                const int32_t at = bits + 11; // the EOL's 1 bit
                c[size_t(at / 8)] |= uint8_t(0x80 >> (at % 8));
                total = bits + 12;
            }
            b.push_back(uint8_t(8 * c.size() - size_t(total))); // unused end bits
            append(b, c.data(), c.size());
            write(corpus / (j ? "hdeceol" : "hdec"), name, b);
        }
        b.clear();
        u16(b, uint32_t(w));
        b.insert(b.end(), {0, 0, 0});
        append(b, row, rb);
        write(corpus / "henc_hdec", name, b);

        // rdec: eight rows from the busiest one, coded as one 2D stream.
        const int32_t nrows = y + 8 <= p.height ? 8 : p.height - y;
        rencinit(alloc, release, w);
        bytes stream;
        int32_t at = 0;
        for (int32_t i = 0; i < nrows; i++) {
            stream.resize(size_t(at) / 8 + size_t(w) * 5 + 16, 0);
            at += renc(p.row(y + i), 0, w, stream.data(), at, w * 40, i);
        }
        rencexit(release);
        stream.resize(size_t(at + 7) / 8);
        b.clear();
        u16(b, uint32_t(w));
        b.push_back(0);
        u16(b, 0);
        b.push_back(uint8_t(nrows - 1));
        for (int32_t i = 0; i < nrows; i++) {
            b.push_back(i ? 1 : 0); // line flag, nothing else
            u16(b, 0xFFFF);         // all the bits that are left
            u16(b, 0);
        }
        append(b, stream.data(), stream.size());
        write(corpus / "rdec", name, b);

        // renc_rdec: six rows, no options; senc_flush: four rows.
        b.clear();
        u16(b, uint32_t(w));
        b.push_back(0);
        b.push_back(5);
        b.insert(b.end(), 6, 0);
        for (int32_t i = 0; i < 6 && y + i < p.height; i++)
            append(b, p.row(y + i), rb);
        write(corpus / "renc_rdec", name, b);

        b = {3};
        for (int i = 0; i < 4; i++) {
            u16(b, uint32_t(w));
            b.push_back(0);
        }
        const size_t sb = 2 * ((size_t(w) + 15) / 16);
        for (int32_t i = 0; i < 4 && y + i < p.height; i++) {
            bytes r(p.row(y + i), p.row(y + i) + rb);
            r.resize(sb, 0);
            append(b, r.data(), r.size());
        }
        write(corpus / "senc_flush", name, b);

        // faxdec: K, columns, flags, rows, maxrows, damage rule, offsets,
        // options, then eight rows coded whole; faxround: K, columns, flags,
        // rows, pixel making, then the eight rows.
        struct faxseed {
            const char *scheme;
            uint8_t kind; // the targets' K selectors
            uint8_t roundkind;
            uint32_t flags;
            uint8_t damage; // faxdec's damage byte
            bool flip;      // a bit of the code flipped half way
        };
        const faxseed faxseeds[] = {
            {"g4", 0, 0, TARVEX_FAX_EOB, 0, false},
            {"mh", 1, 1, TARVEX_FAX_EOL, 0, false},
            {"mixed", 14, 14, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS, 0, false},
            {"mixed-damaged", 14, 14, TARVEX_FAX_EOL, 1 | 4 << 2, true},
        };
        const int32_t frows = y + 8 <= p.height ? 8 : p.height - y;
        for (const faxseed &f : faxseeds) {
            const int32_t k = f.kind == 0 ? -1 : f.kind == 1 ? 0 : 4;
            bytes c = faxcode(p, y, frows, k, f.flags);
            if (f.flip) c[c.size() / 2] ^= 0x10;
            b.clear();
            b.push_back(f.kind);
            u16(b, uint32_t(w - 1));
            b.push_back(uint8_t(f.flags));
            b.push_back(uint8_t(frows));
            b.push_back(uint8_t(frows * 2));
            b.push_back(f.damage);
            b.insert(b.end(), {0, 0});
            append(b, c.data(), c.size());
            write(corpus / "faxdec", name + "-" + f.scheme, b);
            if (f.flip) continue;
            b.clear();
            b.push_back(f.roundkind);
            u16(b, uint32_t(w - 1));
            b.push_back(uint8_t(f.flags));
            b.push_back(uint8_t(frows - 1));
            b.push_back(0);
            append(b, p.row(y), rb * size_t(frows));
            write(corpus / "faxround", name + "-" + f.scheme, b);
        }
    }
    return 0;
}
