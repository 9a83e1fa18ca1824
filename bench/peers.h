// The other fax codecs the benchmark measures tarvex against, each behind
// one small interface: decode a strip held in memory into a page, encode a
// page into a strip. Every peer decodes the very strips tarvex writes and
// decodes (bench.cpp), and its output is checked against the page, line by
// line, before it is timed.
#pragma once

#include "support/pages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace peers {

using testpages::page;

// The fax codings of the benchmark, as strips:
//   g4: 2D lines in one bit stream, then EOFB (TIFF Compression 4, PDF K < 0);
//   mh: MH lines, each starting on a byte boundary, no EOL (TIFF
//       Compression 2, PDF K = 0 with EncodedByteAlign);
//   g3: an EOL ahead of every MH line, not aligned, then RTC (TIFF
//       Compression 3 one-dimensional, PDF K = 0 with EndOfLine).
enum class fax { g4, mh, g3 };
const char *faxname(fax f);

// How an encoder lays its lines out, for the check that decodes its output
// with tarvex: one of the strips above, or MH lines packed without
// alignment or EOLs (the PDF default), in either bit order.
enum class layout { g4, mh, g3, mhpacked };
struct coded {
    std::vector<uint8_t> bytes;
    layout lay = layout::g4;
    bool lsbfirst = false;
};

// One decoder or encoder bound to one page and coding, set up outside the
// timed loop. run() does the work once and returns false on failure.
struct job {
    virtual ~job() = default;
    virtual bool run() = 0;
};
// A decode job also shows what it painted, for the check: row y of the
// page, (width + 7) / 8 bytes, 1 = black.
struct decodejob : job {
    virtual const uint8_t *row(int32_t y) const = 0;
};
struct encodejob : job {
    virtual coded output() const = 0;
};

struct peer {
    std::string name;
    std::string version;
    // nullptr when the peer has no such decoder or encoder for this page.
    std::unique_ptr<decodejob> (*decoder)(fax f, const std::vector<uint8_t> &strip, const page &pg);
    std::unique_ptr<encodejob> (*encoder)(fax f, const page &pg);
};

// The peers this benchmark was built with.
std::vector<peer> all();

// Reverses the bit order inside each byte (peers that take code bytes least
// significant bit first).
std::vector<uint8_t> reversed(const std::vector<uint8_t> &bytes);
// Pixels with 0 = black, as some encoders take them.
std::vector<uint8_t> inverted(const page &pg);

peer libtiff();
peer mupdf();
peer poppler();
peer spandsp();

} // namespace peers
