// Raw G3. Without a header the width is the caller's (1728 unless told, as
// g3topbm takes it); the framing (one-dimensional lines, or tag bits and
// mixed lines) is the one with which more lines decode at that width. The
// data is G3 of that width only when its lines decode cleanly, each filling
// the width exactly up to the next EOL: one line is no evidence, so a file
// whose second line already fails is refused, with the width its first
// lines do fit when one does (the usual fax widths tried first, then every
// width).
#include "fax.h"

#include "strips.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tarvexfmt {

namespace {

// Raw fax as the decoder sees it: EOLs before the lines (fill ahead of them
// is always accepted), k > 0 for tag bits.
tarvex_fax_params rawparams(int32_t k, int32_t width) {
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, k, width);
    p.flags = TARVEX_FAX_EOL;
    return p;
}

// What the first lines tell: the width (0: none fits) and k.
struct framing {
    int32_t width = 0;
    int32_t k = 0;
};

// The lines tried for each guess: a guess is taken when they all decode
// cleanly, reaching the number tried or the end-of-page code (a line that
// the end of the data cuts short can fit a wrong width). A wrong width fails
// at the first line or soon after, so trying all of them is quick.
constexpr int32_t triedlines = 8;
// A damaged file: the guesses are tried again from the second, third and
// fourth line on. Skipping a line needs no width: the next line starts at the
// first EOL after its start, as the decoder finds when it repairs it.
constexpr int32_t skippedlines = 3;

framing findframing(const uint8_t *data, size_t size) {
    const int64_t nbits = int64_t(size) * 8;
    tarvex_fax_params widest = rawparams(4, maxfaxwidth);
    std::vector<uint8_t> work(static_cast<size_t>(tarvex_fax_worksize(&widest)));
    auto decode = [&](const tarvex_fax_params &p, int64_t from, int32_t rows,
                      tarvex_fax_result &res) {
        return tarvex_fax_decode(&p, data, from, nbits - from, nullptr, 0, rows, nullptr,
                                 work.data(), int64_t(work.size()), &res);
    };
    std::vector<int64_t> starts{0};
    for (int32_t i = 0; i < skippedlines; i++) {
        tarvex_fax_params p = rawparams(0, 1);
        p.on_damage = TARVEX_DAMAGE_COPY;
        p.damaged_rows_before_error = -1;
        tarvex_fax_result res;
        decode(p, starts.back(), 1, res); // an error: no line decoded cleanly
        if (res.end != TARVEX_END_ROWS || res.rows != 1 || res.bits <= 0) break;
        starts.push_back(starts.back() + res.bits);
    }
    static const int32_t usual[] = {1728, 2048, 2432, 1216, 864, 3456, 4096, 4864};
    for (int64_t from : starts) {
        auto fits = [&](int32_t width, int32_t k) {
            tarvex_fax_result res;
            return decode(rawparams(k, width), from, triedlines, res) == 0 &&
                   (res.end == TARVEX_END_ROWS || res.end == TARVEX_END_EOB);
        };
        for (int32_t w : usual)
            for (int32_t k : {0, 4})
                if (fits(w, k)) return {w, k};
        for (int32_t w = 1; w <= maxfaxwidth; w++)
            for (int32_t k : {0, 4})
                if (fits(w, k)) return {w, k};
    }
    return {};
}

} // namespace

std::vector<uint8_t> writefax(const image &img, int32_t k) {
    // The lines as in a G3 TIFF strip, then the end-of-page code.
    tarvex_fax_params p = faxparams(writtentags(stripcodec::g3, k), img.width, img.height, k);
    p.flags |= TARVEX_FAX_EOB;
    return encodefax(p, img, 0, img.height);
}

decoded readfax(const uint8_t *data, size_t size, const decodeopts &opts) {
    const int32_t width = opts.faxwidth > 0 ? opts.faxwidth : 1728;
    if (width > maxfaxwidth)
        throw formaterror("width " + std::to_string(width) + " is more than the fax codecs take (" +
                          std::to_string(maxfaxwidth) + ")");
    // Every line counted, the damaged ones repaired, with and without tag
    // bits: the framing with more clean lines is the file's.
    tarvex_fax_params widest = rawparams(4, width);
    std::vector<uint8_t> work(size_t(tarvex_fax_worksize(&widest)));
    auto count = [&](int32_t k) {
        tarvex_fax_params p = rawparams(k, width);
        p.on_damage = TARVEX_DAMAGE_COPY;
        p.damaged_rows_before_error = -1;
        tarvex_fax_result res;
        tarvex_fax_decode(&p, data, 0, int64_t(size) * 8, nullptr, 0, INT32_MAX, nullptr,
                          work.data(), int64_t(work.size()), &res);
        return res;
    };
    auto cleanrows = [](const tarvex_fax_result &r) { return r.rows - r.damaged_rows; };
    const tarvex_fax_result onedim = count(0), tagged = count(4);
    const int32_t k = cleanrows(tagged) > cleanrows(onedim) ? 4 : 0;
    const tarvex_fax_result &res = k ? tagged : onedim;
    // Two clean lines are evidence of the width; so is one alone that the
    // end-of-page code closes.
    const bool evidence =
        cleanrows(res) >= 2 || (res.rows == 1 && res.damaged_rows == 0 && res.end == TARVEX_END_EOB);
    if (!evidence) {
        const framing f = findframing(data, size);
        std::string found = f.width && f.width != width
                                ? "; its first lines decode at width " + std::to_string(f.width) +
                                      " (give -w " + std::to_string(f.width) + ")"
                                : "; no width fits its first lines (not G3 data, or damaged)";
        throw formaterror(std::to_string(cleanrows(res)) + " of " + std::to_string(res.rows) +
                          " coded lines decode at width " + std::to_string(width) + found);
    }
    const tarvex_fax_params p = [&] {
        tarvex_fax_params q = rawparams(k, width);
        q.on_damage = TARVEX_DAMAGE_COPY;
        q.damaged_rows_before_error = -1;
        return q;
    }();
    decoded out;
    out.images.push_back(blankimage(width, res.rows));
    damage dmg = newdamage(opts);
    decodefax(p, data, size, out.images.back(), 0, res.rows, dmg, 0);
    out.lost = std::move(dmg.lost);
    return out;
}

} // namespace tarvexfmt
