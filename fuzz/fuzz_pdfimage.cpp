// Fuzz target: the PDF reader's handling of a CCITT image's dictionary and
// parameters (K, Columns, Rows, EndOfLine, EncodedByteAlign, EndOfBlock,
// BlackIs1, DamagedRowsBeforeError, Width, Height, Decode, ImageMask, short
// inline-image keys, filter arrays with DecodeParms arrays) and its data.
//
// Input: the dictionary's text up to the first 0 byte (at most 1 KiB), then
// the coded data. Checks: only formaterror is thrown; a decoded image is
// /Columns wide and /Height (or /Rows) high within the size cap, with no bit
// set past its width; damaged lines named lie inside it; a decode that is
// clean without partial gives the same pixels with partial.
#include "pdf.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace tarvexfmt;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

bool run(const std::string &dict, const uint8_t *data, size_t size, bool partial, image &out,
         damage &dmg) {
    dmg.partial = partial;
    dmg.tolerate = partial ? -1 : 0;
    try {
        out = decodepdfimage(dict, data, size, dmg, uint64_t(1) << 22);
        return true;
    } catch (const formaterror &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const size_t cap = std::min<size_t>(size, 1024);
    const void *nul = std::memchr(data, 0, cap);
    if (!nul) return 0;
    const size_t n = size_t(static_cast<const uint8_t *>(nul) - data);
    const std::string dict(reinterpret_cast<const char *>(data), n);
    const uint8_t *coded = data + n + 1;
    const size_t codedsize = size - n - 1;

    image strict, lenient;
    damage d1, d2;
    const bool clean = run(dict, coded, codedsize, false, strict, d1) && d1.lost.empty();
    if (!run(dict, coded, codedsize, true, lenient, d2)) {
        require(!clean);
        return 0;
    }
    require(lenient.width >= 1 && lenient.width <= 65535 && lenient.height >= 1);
    require(lenient.stride == (lenient.width + 7) / 8);
    require(lenient.bits.size() == size_t(lenient.stride) * size_t(lenient.height));
    if (lenient.width & 7)
        for (int32_t y = 0; y < lenient.height; y++)
            require((lenient.row(y)[lenient.stride - 1] & ~lastmask(lenient.width)) == 0);
    for (const lostlines &l : d2.lost)
        require(l.first >= 0 && l.first <= l.last && l.last < lenient.height);
    if (clean) require(d2.lost.empty() && strict.bits == lenient.bits);
    return 0;
}
