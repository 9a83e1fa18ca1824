// Reentrancy: eight threads code different images at the same time, each
// running every job of a table (whole-image G4, MH and mixed G3 encode and
// decode, the reentrant 2D line calls over their own reference lines, and
// the byte codecs penc/pdec, benc/bdec, genc, menc) from a different start,
// several times over, and every result must equal the single-threaded one.
// Built with ThreadSanitizer too (scripts/test.sh), where any shared state
// in those calls is reported as a data race.
#include "support/pages.h"

#include "tarvex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace testpages;

namespace {

using bytes = std::vector<uint8_t>;

// Caller memory, 8-byte aligned.
struct memory {
    std::vector<uint64_t> words;
    explicit memory(int64_t n) : words(size_t(n > 0 ? n : 1) / 8 + 1) {}
    void *data() { return words.data(); }
};

void append(bytes &out, const uint8_t *p, size_t n) {
    out.insert(out.end(), p, p + n);
}

// Codes the page whole, decodes the code back (with a bit of it flipped
// half way if asked, the damaged rows repaired by the PDF rule); the result
// is the code, the status words, the row flags and the decoded pixels.
bytes faxjob(const page &pg, int32_t k, uint32_t flags, bool damage = false) {
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, k, pg.width);
    p.rows = pg.height;
    p.flags = flags;
    const int64_t bound = tarvex_fax_encode_bound(&p, pg.height);
    const int64_t ws = tarvex_fax_worksize(&p);
    if (bound <= 0 || ws < 0) return {0xEE};
    memory work(ws);
    bytes code(static_cast<size_t>(bound));
    const int64_t n = tarvex_fax_encode(&p, pg.bits.data(), pg.stride, pg.height, code.data(),
                                        bound, work.data(), ws);
    if (n < 0) return {0xEF};
    code.resize(size_t(n));
    if (damage) {
        code[code.size() / 2] ^= 0x08;
        p.on_damage = TARVEX_DAMAGE_COPY;
        p.damaged_rows_before_error = -1;
    }
    bytes dst(pg.bits.size(), 0), rowflags(size_t(pg.height), 0xEE);
    tarvex_fax_result res;
    res.size = sizeof res;
    const int32_t r = tarvex_fax_decode(&p, code.data(), 0, n * 8, dst.data(), pg.stride, pg.height,
                                        rowflags.data(), work.data(), ws, &res);
    bytes out = code;
    const int32_t words[] = {
        r,       res.rows,         res.damaged_rows, res.damaged_run, res.first_damaged,
        res.end, int32_t(res.bits)};
    append(out, reinterpret_cast<const uint8_t *>(words), sizeof words);
    append(out, rowflags.data(), rowflags.size());
    append(out, dst.data(), dst.size());
    return out;
}

// The page through tarvex_2d_enc and tarvex_2d_dec, each over its own
// reference line.
bytes linejob(const page &pg) {
    const int32_t size = tarvex_ref_size(pg.width);
    if (size <= 0) return {0xEE};
    memory encmem(size), decmem(size);
    tarvex_ref *enc = tarvex_ref_init(encmem.data(), size, pg.width);
    tarvex_ref *dec = tarvex_ref_init(decmem.data(), size, pg.width);
    if (!enc || !dec) return {0xED};
    bytes out, line(size_t(pg.width) * 4 + 16), back(size_t(pg.stride));
    for (int32_t y = 0; y < pg.height; y++) {
        const int32_t bits =
            tarvex_2d_enc(enc, pg.row(y), 0, line.data(), 0, int32_t(line.size()) * 8);
        const int32_t got = tarvex_2d_dec(dec, line.data(), 0, bits, back.data(), 0);
        const int32_t words[] = {bits, got};
        append(out, reinterpret_cast<const uint8_t *>(words), sizeof words);
        if (bits > 0) append(out, line.data(), size_t(bits + 7) / 8);
        append(out, back.data(), back.size());
    }
    return out;
}

using bytecoder = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t, int32_t);
using bytedecoder = int32_t (*)(const uint8_t *, int32_t, int32_t, uint8_t *, int32_t,
                                const int32_t *);

// Every row through a byte encoder and, if given, its decoder.
bytes bytejob(const page &pg, bytecoder enc, bytedecoder dec) {
    bytes out, line(size_t(pg.stride) * 3 + 64), back(size_t(pg.stride));
    for (int32_t y = 0; y < pg.height; y++) {
        const int32_t r = enc(pg.row(y), 0, pg.width, line.data(), 0, int32_t(line.size()) * 8);
        int32_t got = 0;
        if (dec && r > 0) got = dec(line.data(), 0, r, back.data(), 0, &pg.width);
        const int32_t words[] = {r, got};
        append(out, reinterpret_cast<const uint8_t *>(words), sizeof words);
        if (r > 0) append(out, line.data(), size_t(r + 7) / 8);
        if (dec) append(out, back.data(), back.size());
    }
    return out;
}

page crop(const page &pg, int32_t y0, int32_t rows) {
    page c = pg;
    c.height = rows;
    c.bits.assign(pg.row(y0), pg.row(y0) + size_t(rows) * size_t(pg.stride));
    return c;
}

struct job {
    std::string name;
    std::function<bytes()> run;
};

std::vector<job> jobs(const std::vector<page> &pg) {
    const page &letter = pg[0], &half = pg[1], &wide = pg[2], &noise = pg[3];
    return {
        {"g4 letter", [&] { return faxjob(letter, -1, TARVEX_FAX_EOB); }},
        {"g4 halftone", [&] { return faxjob(half, -1, 0); }},
        {"mh halftone", [&] { return faxjob(half, 0, TARVEX_FAX_EOL); }},
        {"mh wide", [&] { return faxjob(wide, 0, TARVEX_FAX_BYTEALIGN); }},
        {"mh letter", [&] { return faxjob(letter, 0, TARVEX_FAX_EOL | TARVEX_FAX_EOB); }},
        {"mixed k4 letter",
         [&] { return faxjob(letter, 4, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS); }},
        {"mixed k2 noise", [&] { return faxjob(noise, 2, TARVEX_FAX_EOL | TARVEX_FAX_EOB); }},
        {"mixed k3 wide lsb2msb",
         [&] { return faxjob(wide, 3, TARVEX_FAX_EOL | TARVEX_FAX_LSB2MSB); }},
        {"g4 noise blackis0", [&] { return faxjob(noise, -1, TARVEX_FAX_BLACKIS0); }},
        {"mh letter damaged", [&] { return faxjob(letter, 0, TARVEX_FAX_EOL, true); }},
        {"mixed k4 halftone damaged",
         [&] { return faxjob(half, 4, TARVEX_FAX_EOL | TARVEX_FAX_FILLBITS, true); }},
        {"g4 letter damaged", [&] { return faxjob(letter, -1, 0, true); }},
        {"2d lines halftone", [&] { return linejob(half); }},
        {"2d lines wide", [&] { return linejob(wide); }},
        {"packbits letter", [&] { return bytejob(letter, penc, pdec); }},
        {"packbits noise", [&] { return bytejob(noise, penc, pdec); }},
        {"count-byte halftone", [&] { return bytejob(half, benc, bdec); }},
        {"count-byte letter", [&] { return bytejob(letter, benc, bdec); }},
        {"solid runs halftone", [&] { return bytejob(half, genc, nullptr); }},
        {"zero-escape letter", [&] { return bytejob(letter, menc, nullptr); }},
    };
}

TEST(Threads, EightThreadsGiveTheSingleThreadedResults) {
    std::mt19937 rng(12);
    const page full = letter();
    // Everything runs several times under ThreadSanitizer too: a third of
    // the letter keeps it quick.
    const std::vector<page> pg = {crop(full, 300, 700), halftone(),
                                  randompage(rng, 5000, 60, {5000, 300, 20}),
                                  randompage(rng, 777, 80, {0, 2, 9})};
    const std::vector<job> table = jobs(pg);

    std::vector<bytes> want;
    for (const job &j : table) {
        want.push_back(j.run());
        ASSERT_GT(want.back().size(), 1u) << j.name;
    }

    constexpr int nthreads = 8, rounds = 3;
    std::atomic<int> ready{0};
    std::vector<std::vector<std::string>> wrong(nthreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; t++)
        threads.emplace_back([&, t] {
            ready++;
            while (ready.load() < nthreads) {
            }
            for (int round = 0; round < rounds; round++)
                for (size_t i = 0; i < table.size(); i++) {
                    // Each thread starts elsewhere in the table and goes
                    // its own way round, so different jobs overlap.
                    const size_t at = (t & 1) ? (size_t(t) * 5 + i) % table.size()
                                              : (size_t(t) * 3 + table.size() - i) % table.size();
                    if (table[at].run() != want[at]) wrong[size_t(t)].push_back(table[at].name);
                }
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < nthreads; t++)
        for (const std::string &name : wrong[size_t(t)])
            ADD_FAILURE() << "thread " << t << ": " << name << " differs";
}

} // namespace
