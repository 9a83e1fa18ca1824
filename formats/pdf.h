// PDF in and out through libqpdf. Writing: one page per image, drawn full
// page from one CCITT-coded image XObject (the page's coded fax data as it
// stands where it can be kept, else G4 coded here). Reading: every image
// whose last filter is CCITTFaxDecode, in page order, decoded with the PDF's
// own parameters; other images are listed and skipped.
#pragma once

#include "failure.h"
#include "formats.h"
#include "image.h"

#include "tarvex.h"

#include <memory>
#include <optional>
#include <string>

namespace tarvexfmt {

// CCITT-coded data of a page with the PDF CCITTFaxDecode parameters that
// describe it. Bits most significant first.
struct pdfcoded {
    std::vector<uint8_t> data;
    // Or bytes borrowed from the caller's file (view non-null), which must
    // outlive writepdf: a strip goes from the input to the output unmoved.
    const uint8_t *view = nullptr;
    size_t viewsize = 0;
    const uint8_t *bytes() const { return view ? view : data.data(); }
    size_t size() const { return view ? viewsize : data.size(); }
    int32_t k = -1;         // < 0 G4, 0 MH, > 0 mixed
    bool eol = false;       // EndOfLine
    bool bytealign = false; // EncodedByteAlign
    bool blackis1 = false;  // BlackIs1: the coded white runs are black
};

// A page for the writer: its size and resolution in pixels, and either its
// pixels (pixels.bits) or its coded data.
struct pdfpage {
    image pixels;
    std::optional<pdfcoded> coded;
};

// Document information, in TIFF terms: DocumentName, Artist, DateTime
// ("YYYY:MM:DD HH:MM:SS"), Software. Empty fields are left out.
struct pdfmeta {
    std::string title, author, created, producer;
};

// Bounds of a page side in default user space units; outside them the page
// is drawn in larger or smaller units (/UserUnit).
inline constexpr double pdfminside = 3, pdfmaxside = 14400;

// Writes the pages as one PDF (object streams, compressed cross-reference
// stream). Pages with pixels are coded as G4, on up to `threads` threads
// (0: one per core, at most 8). Throws formaterror.
std::vector<uint8_t> writepdf(const std::vector<pdfpage> &pages, const pdfmeta &meta = {},
                              int threads = 0);

// The pages of a TIFF prepared for writepdf: a single-strip G4 page keeps
// its strip (borrowed from data, or turned round for FillOrder 2; data must
// outlive the pages); with keepg3, CCITT RLE
// and G3 pages keep their strips joined; other fax pages (multi-strip G4,
// CCITT RLE, G3) are decoded and coded again as one G4 stream, on up to
// `threads` threads as writepdf (their pixels are not kept); any other page
// is decoded and given as pixels. meta (optional) gets the first page's text tags, lost
// (optional) the lines the decoded pages lost.
std::vector<pdfpage> pdfpagesfromtiff(const uint8_t *data, size_t size, bool keepg3,
                                      const decodeopts &opts, pdfmeta *meta = nullptr,
                                      std::vector<lostlines> *lost = nullptr, int threads = 0);

// The pages of any file tarvex reads, prepared for writepdf: TIFFs as
// above (data must outlive the pages), PDFs with their plain G4 streams
// kept, the others decoded.
struct pdfsource {
    std::vector<pdfpage> pages;
    std::vector<lostlines> lost;
    pdfmeta meta;
    std::vector<std::string> notes;
};
pdfsource pdfpagesfromfile(const uint8_t *data, size_t size, bool keepg3, const decodeopts &opts,
                           int threads = 0);

// The page's pixels as G4, ending with EOFB as libtiff ends its strips.
pdfcoded pdfg4(const image &img);

// Wraps decoded pages for writepdf.
std::vector<pdfpage> pdfpagesfrompixels(pages &&images);

// An image the reader met: where, what, and whether it was taken.
struct pdfimageinfo {
    int32_t page = 0; // 0-based
    std::string name; // resource name, or "inline"
    std::string filters;
    int32_t width = 0, height = 0;
    bool taken = false;
    std::string note; // why it was skipped, or the parameters taken
};

struct pdfdecoded {
    decoded pages;
    std::vector<pdfimageinfo> images;
    // Per decoded page: its stream when it is plain G4 (K < 0, no byte
    // alignment, not inverted) that decoded cleanly to the page, so that a
    // G4 TIFF can hold it as it stands.
    std::vector<std::optional<std::vector<uint8_t>>> g4;
    std::vector<std::string> notes; // warnings: recovered damage, skipped images
    bool damaged = false;           // the file was mended, or an image could not be read
};

// Starts with "%PDF-" (after at most 1 KiB of anything, as readers allow).
bool ispdf(const uint8_t *data, size_t size);

// Reads every CCITT image of a PDF. Throws formaterror for a file that is
// not a PDF, needs a password, holds no CCITT image, or (unless
// opts.partial) is damaged.
pdfdecoded readpdf(const uint8_t *data, size_t size, const decodeopts &opts);

// Lists the images of a PDF without decoding them.
std::vector<pdfimageinfo> listpdfimages(const uint8_t *data, size_t size);

// A file's bytes for the writer, whose pages borrow their strips from it: a
// regular file is mapped (nothing copied up front; its pages are read as the
// writer reaches them), anything else ("-", a pipe, a file that cannot be
// mapped) read whole with readall. Throws std::runtime_error as readall does.
// A mapped file cut short by another program while it is in use ends the
// process (SIGBUS), as libtiff's own mapped reading would.
class pdfinput {
  public:
    explicit pdfinput(const std::string &path);
    pdfinput(pdfinput &&other) noexcept;
    pdfinput &operator=(pdfinput &&) = delete;
    ~pdfinput();
    const uint8_t *data() const { return mapped ? mapped : bytes.data(); }
    size_t size() const { return mapped ? mappedsize : bytes.size(); }

  private:
    std::vector<uint8_t> bytes;
    const uint8_t *mapped = nullptr;
    size_t mappedsize = 0;
};

// Converts a file where PDF is on one side: into a PDF (coded pages kept as
// pdfpagesfromfile keeps them), or from a PDF into G4 (writeg4tiff). Returns
// false, doing nothing, for any other pair; else the output in out and the
// pages in d (without their pixels where coded data stood for them).
bool pdfconvert(const uint8_t *data, size_t size, format to, const decodeopts &opts, decoded &d,
                std::vector<uint8_t> &out);

// A G4 TIFF of the decoded pages, each page's stream kept as its strip
// where readpdf found one, else coded from its pixels.
std::vector<uint8_t> writeg4tiff(const pdfdecoded &d);

// The CCITTFaxDecode parameters of a PDF as the library takes them.
// Throws formaterror for what cannot be decoded (Columns out of range).
struct pdfccitt {
    int32_t k = 0;
    bool eol = false, bytealign = false, eob = true, blackis1 = false;
    int64_t columns = 1728, rows = 0;
    int64_t damagedrows = 0;
};
tarvex_fax_params pdffaxparams(const pdfccitt &c);

// Decodes one image from the text of its dictionary (an image XObject's, or
// an inline image's with its short keys) and its CCITT data, as readpdf
// does for each image. Throws formaterror, also for a raster of more than
// maxbytes; damaged rows go to dmg.
image decodepdfimage(const std::string &dict, const uint8_t *data, size_t size, damage &dmg,
                     uint64_t maxbytes = maxrasterbytes);

} // namespace tarvexfmt
