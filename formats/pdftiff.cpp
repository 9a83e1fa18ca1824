// Files on either side of a PDF: the coded strips of a TIFF's fax pages
// taken as they stand for the PDF writer (and a PDF's G4 streams for another
// PDF), and the G4 streams of a PDF kept as the strips of a G4 TIFF. libtiff reads and writes the
// container over memory; the coded data never goes through its codecs.
#include "pdf.h"

#include "filelayer.h"
#include "formats.h"
#include "pdfwork.h"
#include "strips.h"
#include "tiff.h"
#include "tiffstream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarvexfmt {

namespace {

using namespace tiffstream;

// The string libtiff hands back belongs to the open file, so it is copied. An absent tag gives an
// empty string, which the PDF writer leaves out.
std::string texttag(TIFF *tf, ttag_t tag) {
    const char *s = nullptr;
    return TIFFGetField(tf, tag, &s) && s ? std::string(s) : std::string();
}

// The strips of the current page joined, or nullopt when one is missing or
// lies past the end of the file.
std::optional<std::vector<uint8_t>> joinedstrips(TIFF *tf, uint64_t filesize) {
    uint64_t *counts = nullptr, *offsets = nullptr;
    if (!TIFFGetField(tf, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !TIFFGetField(tf, TIFFTAG_STRIPOFFSETS, &offsets) || !counts || !offsets)
        return std::nullopt;
    const uint32_t n = TIFFNumberOfStrips(tf);
    uint64_t total = 0;
    for (uint32_t s = 0; s < n; s++) {
        // The offset is tested before the subtraction, so filesize - offsets[s] cannot wrap below
        // zero. With a file of 1000 bytes and a strip at 900, a count of 200 fails against the 100
        // bytes left. One bad strip gives up the whole page here; faxstrips is the lenient way.
        if (counts[s] == 0 || offsets[s] > filesize || counts[s] > filesize - offsets[s])
            return std::nullopt;
        total += counts[s];
    }
    std::vector<uint8_t> out(static_cast<size_t>(total));
    size_t at = 0;
    for (uint32_t s = 0; s < n; s++) {
        // A raw read: the coded bytes arrive undecoded, each strip straight after the one before
        // it. A short read counts as a missing strip.
        if (TIFFReadRawStrip(tf, s, out.data() + at, tmsize_t(counts[s])) != tmsize_t(counts[s]))
            return std::nullopt;
        at += size_t(counts[s]);
    }
    return out;
}

// A fax page to decode: its strips where they lie in the file (the part
// inside it; size 0 for one that is missing).
struct faxjob {
    // Index of the page in the result, where the decoded and recoded page is put.
    size_t page = 0;
    faxtags tags;
    bool minisblack = false;
    // Rows per strip; the page's last strip may hold fewer.
    uint32_t rps = 0;
    // Borrowed from the caller's file bytes, in strip order, so an entry's index times rps is its
    // first row.
    std::vector<std::pair<const uint8_t *, size_t>> strips;
};

// Gathers the strips that the page's height calls for. Unlike joinedstrips it accepts strips that
// are cut short or lie outside the file, so that the rows that survive can still be decoded and
// the rest reported. It needs rps above 0, which the caller sees to.
bool faxstrips(TIFF *tf, uint64_t filesize, const uint8_t *data, uint32_t h, uint32_t rps,
               std::vector<std::pair<const uint8_t *, size_t>> &out) {
    uint64_t *counts = nullptr, *offsets = nullptr;
    if (!TIFFGetField(tf, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !TIFFGetField(tf, TIFFTAG_STRIPOFFSETS, &offsets) || !counts || !offsets)
        return false;
    // Rounded up: 2200 rows in strips of 1000 need 3199 / 1000 = 3 strips. Strips beyond that
    // number are ignored.
    const uint32_t need = (h + rps - 1) / rps;
    if (TIFFNumberOfStrips(tf) < need) return false; // the TIFF reader says why
    for (uint32_t s = 0; s < need; s++) {
        // Bytes between the strip's start and the end of the file. In a file of 1000 bytes, a
        // strip at 900 with a count of 300 is cut to 100; one at 1200 gets size 0 but still takes
        // its entry, so later strips keep their row positions.
        const uint64_t have = offsets[s] < filesize ? filesize - offsets[s] : 0;
        out.emplace_back(data + (have ? offsets[s] : 0), size_t(std::min(counts[s], have)));
    }
    return true;
}

} // namespace

// A first pass over the directories sorts each page: coded data kept as it stands, a job to decode
// and code again, or a page that needs its pixels. A single page of the last sort drops the jobs
// and sends the whole file through readtiff; otherwise the jobs run in parallel.
std::vector<pdfpage> pdfpagesfromtiff(const uint8_t *data, size_t size, bool keepg3,
                                      const decodeopts &opts, pdfmeta *meta,
                                      std::vector<lostlines> *lost, int threads) {
    tiffsession session;
    session.m.borrow(data, size);
    if (!session.open("rm")) throw formaterror("not a readable TIFF file" + session.because());
    TIFF *tf = session.t.get();
    if (meta) {
        meta->title = texttag(tf, TIFFTAG_DOCUMENTNAME);
        meta->author = texttag(tf, TIFFTAG_ARTIST);
        meta->created = texttag(tf, TIFFTAG_DATETIME);
        meta->producer = texttag(tf, TIFFTAG_SOFTWARE);
    }
    std::vector<pdfpage> out;
    std::vector<faxjob> jobs;
    bool decodeall = false;
    do {
        pdfpage pg;
        faxjob job;
        // TIFFGetField leaves its variable alone when the tag is absent, so these starting values
        // are the fallbacks for what is read below.
        uint32_t w = 0, h = 0, rps = 0;
        uint16_t bps = 1, spp = 1, comp = 1, photo = PHOTOMETRIC_MINISWHITE, fill = 1;
        uint32_t options = 0;
        TIFFGetField(tf, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tf, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tf, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetFieldDefaulted(tf, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tf, TIFFTAG_COMPRESSION, &comp);
        TIFFGetFieldDefaulted(tf, TIFFTAG_FILLORDER, &fill);
        TIFFGetField(tf, TIFFTAG_PHOTOMETRIC, &photo);
        // libtiff's default for a missing RowsPerStrip is the largest 32-bit value, meaning one
        // strip for the page. Capping it at the height keeps the strip and row sums below in range
        // and makes such a page count as single-strip.
        if (!TIFFGetFieldDefaulted(tf, TIFFTAG_ROWSPERSTRIP, &rps) || rps == 0 || rps > h) rps = h;
        if (comp == COMPRESSION_CCITTFAX3) TIFFGetField(tf, TIFFTAG_GROUP3OPTIONS, &options);
        if (comp == COMPRESSION_CCITTFAX4) TIFFGetField(tf, TIFFTAG_GROUP4OPTIONS, &options);
        float xres = 0, yres = 0;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tf, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Dots per centimetre times 2.54 are dots per inch: 100 becomes 254.
        const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
        // Only the geometry is filled in here; the pixels stay empty unless the page is decoded
        // later. The writer needs the size for coded pages too.
        pg.pixels.width = int32_t(std::min<uint32_t>(w, INT32_MAX));
        pg.pixels.height = int32_t(std::min<uint32_t>(h, INT32_MAX));
        pg.pixels.stride = int32_t((int64_t(pg.pixels.width) + 7) / 8);
        // Zero, negative, NaN and absurdly large resolutions fail this test and leave the image's
        // default. If only the vertical value is unusable, it follows a horizontal one that
        // differs from the default.
        if (TIFFGetField(tf, TIFFTAG_XRESOLUTION, &xres) && xres > 0 && xres < 1e6f)
            pg.pixels.xdpi = xres * scale;
        if (TIFFGetField(tf, TIFFTAG_YRESOLUTION, &yres) && yres > 0 && yres < 1e6f)
            pg.pixels.ydpi = yres * scale;
        else if (pg.pixels.xdpi != image{}.xdpi)
            pg.pixels.ydpi = pg.pixels.xdpi;

        const bool bilevel = bps == 1 && spp == 1 && w >= 1 && w <= uint32_t(maxfaxwidth) &&
                             h >= 1 && !TIFFIsTiled(tf) &&
                             (photo == PHOTOMETRIC_MINISWHITE || photo == PHOTOMETRIC_MINISBLACK);
        const bool single = TIFFNumberOfStrips(tf) == 1 && rps >= h;
        const bool fax = comp == COMPRESSION_CCITTRLE || comp == COMPRESSION_CCITTRLEW ||
                         comp == COMPRESSION_CCITTFAX3 || comp == COMPRESSION_CCITTFAX4;
        // Each G4 strip starts again from an imaginary white line, so several strips joined would
        // not decode as one stream; only a single strip can be kept. Nonzero options would mean
        // uncompressed mode.
        const bool g4 = comp == COMPRESSION_CCITTFAX4 && options == 0 && single;
        // The mask lets through bit 0 (two-dimensional coding) and bit 2 (fill bits before EOL)
        // and turns away uncompressed mode. CCITTRLEW is left out because its rows are padded to
        // 16-bit words, which byte alignment does not describe.
        const bool g3 = keepg3 && (comp == COMPRESSION_CCITTRLE ||
                                   (comp == COMPRESSION_CCITTFAX3 && (options & ~5u) == 0));
        std::optional<std::vector<uint8_t>> strips;
        pdfcoded c;
        uint64_t *counts = nullptr, *offsets = nullptr;
        // Borrowing works only for one strip, wholly inside the file, whose bits are already in
        // PDF order; FillOrder 2 data has to be rewritten and so needs a copy of its own.
        if (bilevel && single && fill != FILLORDER_LSB2MSB &&
            TIFFGetField(tf, TIFFTAG_STRIPBYTECOUNTS, &counts) &&
            TIFFGetField(tf, TIFFTAG_STRIPOFFSETS, &offsets) && counts && offsets &&
            counts[0] > 0 && offsets[0] <= size && counts[0] <= size - offsets[0] && (g4 || g3)) {
            // The strip as it lies in the file.
            c.view = data + offsets[0];
            c.viewsize = size_t(counts[0]);
            // Left empty on purpose: holding a value is what marks the page as coded below, while
            // the bytes themselves are in c.view.
            strips.emplace();
        } else if (bilevel && (g4 || g3))
            strips = joinedstrips(tf, size);
        if (strips) {
            if (!c.view) c.data = std::move(*strips);
            if (fill == FILLORDER_LSB2MSB && !c.data.empty()) {
                // mirror takes at most INT32_MAX bits a call.
                for (size_t at = 0; at < c.data.size(); at += size_t(1) << 27) {
                    int32_t bits =
                        int32_t(std::min<size_t>(c.data.size() - at, size_t(1) << 27) * 8);
                    mirror(c.data.data() + at, 0, bits, c.data.data() + at, 0, &bits);
                }
            }
            // Any value above 0 means mixed coding to the PDF filter, so the 2 carries no
            // measurement. One-dimensional G3 and RLE both get 0 and are told apart by the two
            // flags that follow.
            c.k = g4 ? -1 : comp == COMPRESSION_CCITTFAX3 && (options & 1) ? 2 : 0;
            c.eol = comp == COMPRESSION_CCITTFAX3;
            c.bytealign = comp == COMPRESSION_CCITTRLE;
            c.blackis1 = photo == PHOTOMETRIC_MINISBLACK;
            pg.coded = std::move(c);
        } else if (bilevel && fax && faxstrips(tf, size, data, h, rps, job.strips)) {
            // The page is pushed at the end of this pass, so the present size of out is its index.
            job.page = out.size();
            job.tags = faxtags{comp, options, fill == FILLORDER_LSB2MSB ? 2 : 1};
            job.minisblack = photo == PHOTOMETRIC_MINISBLACK;
            job.rps = rps;
            jobs.push_back(std::move(job));
        } else
            decodeall = true;
        out.push_back(std::move(pg));
    } while (TIFFReadDirectory(tf));
    if (!decodeall) {
        // The fax pages decoded and coded again side by side, each with its
        // own damage log, the logs joined in page order.
        std::vector<std::vector<lostlines>> logs(jobs.size());
        // The jobs may run at the same time without locks because each writes only to its own page
        // and its own log, and neither vector changes size meanwhile.
        pdfeach(jobs.size(), threads, [&](size_t i) {
            const faxjob &j = jobs[i];
            image &img = out[j.page].pixels;
            // blankimage replaces the whole image, so the resolution is carried across by hand.
            const double xdpi = img.xdpi, ydpi = img.ydpi;
            img = blankimage(img.width, img.height);
            img.xdpi = xdpi;
            img.ydpi = ydpi;
            damage dmg = newdamage(opts);
            dmg.npages = int32_t(out.size());
            for (size_t s = 0; s < j.strips.size(); s++) {
                // With 2200 rows in strips of 1000, the third strip (s = 2) starts at row 2000 and
                // has min(1000, 200) = 200 rows.
                const int32_t first = int32_t(s * j.rps);
                const int32_t rows =
                    int32_t(std::min<uint64_t>(j.rps, uint64_t(img.height) - first));
                // Nothing to decode: the rows are logged as lost and stay as blankimage made them,
                // and the next strip still lands at its own row.
                if (j.strips[s].second == 0) {
                    dmg.bad(int32_t(j.page), first, first + rows - 1,
                            "strip " + std::to_string(s + 1) + " is missing or cannot be read");
                    continue;
                }
                decodefax(faxparams(j.tags, img.width, rows), j.strips[s].first, j.strips[s].second,
                          img, first, rows, dmg, int32_t(j.page), j.minisblack);
            }
            clearpadding(img);
            logs[i] = std::move(dmg.lost);
            // Coded again at once, so that each thread reuses one page's memory.
            out[j.page].coded = pdfg4(img);
            // Frees the raster; size and resolution remain for the writer.
            img.bits = {};
        });
        if (lost)
            for (std::vector<lostlines> &l : logs)
                lost->insert(lost->end(), l.begin(), l.end());
        return out;
    }
    // Some page needs its pixels: the TIFF reader decodes them all.
    decoded d = readtiff(data, size, opts);
    // Pixels are matched to pages by index below, so a differing count would put them on the wrong
    // pages.
    if (d.images.size() != out.size()) throw formaterror("TIFF pages could not all be read");
    if (lost) *lost = std::move(d.lost);
    // Pages whose coded data was kept stay coded. The others take the reader's image whole,
    // replacing the geometry set in the first pass.
    for (size_t i = 0; i < out.size(); i++)
        if (!out[i].coded) out[i].pixels = std::move(d.images[i]);
    return out;
}

pdfsource pdfpagesfromfile(const uint8_t *data, size_t size, bool keepg3, const decodeopts &opts,
                           int threads) {
    pdfsource src;
    const format f = detect(data, size);
    if (f == format::mh) { // every TIFF
        src.pages = pdfpagesfromtiff(data, size, keepg3, opts, &src.meta, &src.lost, threads);
        return src;
    }
    if (f == format::pdf) {
        pdfdecoded d = readpdf(data, size, opts);
        for (size_t i = 0; i < d.pages.images.size(); i++) {
            pdfpage pg;
            if (i < d.g4.size() && d.g4[i]) {
                // Only the data is given; the remaining fields keep their defaults (K = -1, no
                // alignment, not inverted), which is just the kind of stream readpdf puts in g4.
                pg.coded = pdfcoded{std::move(*d.g4[i])};
                image &img = d.pages.images[i];
                img.bits = {}; // the stream stands for the pixels
            }
            pg.pixels = std::move(d.pages.images[i]);
            src.pages.push_back(std::move(pg));
        }
        src.lost = std::move(d.pages.lost);
        src.notes = std::move(d.notes);
        if (!src.pages.empty()) {
            // Read from src.pages because the image has been moved there out of d.
            const pagetags &t = src.pages[0].pixels.tags;
            src.meta = pdfmeta{t.documentname, t.artist, t.datetime, {}};
        }
        return src;
    }
    if (f == format::unknown) throw formaterror("not a file format tarvex knows");
    decoded d = decodeformat(f, data, size, opts);
    if (!d.images.empty()) {
        // Taken before the images are moved away below.
        const pagetags &t = d.images[0].tags;
        src.meta = pdfmeta{t.documentname, t.artist, t.datetime, {}};
    }
    src.pages = pdfpagesfrompixels(std::move(d.images));
    src.lost = std::move(d.lost);
    return src;
}

pdfinput::pdfinput(const std::string &path) {
    if (path != "-") {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        // An empty file cannot be mapped, so it goes to readall along with pipes and anything else
        // that is not a regular file.
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            uint64_t(st.st_size) <= SIZE_MAX) {
            void *m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (m != MAP_FAILED) {
                mapped = static_cast<const uint8_t *>(m);
                mappedsize = size_t(st.st_size);
            }
        }
        // The mapping outlives its descriptor, so closing here is right on both paths.
        if (fd >= 0) close(fd);
        if (mapped) return;
    }
    bytes = readall(path); // and its reasons for what cannot be read
}

// The source gives up its mapping so that only one destructor unmaps it. Pointers taken from
// data() earlier stay good: the mapping does not move, and a moved vector keeps its buffer.
pdfinput::pdfinput(pdfinput &&other) noexcept
    : bytes(std::move(other.bytes)), mapped(other.mapped), mappedsize(other.mappedsize) {
    other.mapped = nullptr;
    other.mappedsize = 0;
}

pdfinput::~pdfinput() {
    if (mapped) munmap(const_cast<uint8_t *>(mapped), mappedsize);
}

bool pdfconvert(const uint8_t *data, size_t size, format to, const decodeopts &opts, decoded &d,
                std::vector<uint8_t> &out) {
    if (to == format::pdf) {
        // One thread: convert runs several files at once already.
        pdfsource src = pdfpagesfromfile(data, size, false, opts, 1);
        // Written before the pixels are moved into d, since the writer reads them from src.pages.
        out = writepdf(src.pages, src.meta, 1);
        d = decoded{};
        for (pdfpage &pg : src.pages)
            d.images.push_back(std::move(pg.pixels));
        d.lost = std::move(src.lost);
        // Comes after both the images and their lost lines are in d.
        countbadrows(d);
        return true;
    }
    if (to == format::g4 && detect(data, size) == format::pdf) {
        pdfdecoded p = readpdf(data, size, opts);
        // The strips and pixels are read from p here, so its pages are moved out only afterwards.
        out = writeg4tiff(p);
        d = std::move(p.pages);
        return true;
    }
    return false;
}

std::vector<uint8_t> writeg4tiff(const pdfdecoded &d) {
    tiffsession session;
    if (!session.open("w")) throw formaterror("libtiff cannot start a file" + session.because());
    TIFF *tf = session.t.get();
    const size_t n = d.pages.images.size();
    for (size_t i = 0; i < n; i++) {
        const image &img = d.pages.images[i];
        const bool kept = i < d.g4.size() && d.g4[i];
        std::vector<uint8_t> fresh;
        if (!kept) fresh = encodestrip(img, 0, img.height, stripcodec::g4);
        // A reference to either vector, so a kept stream is not copied; fresh lives until the end
        // of this page's turn.
        const std::vector<uint8_t> &strip = kept ? *d.g4[i] : fresh;
        // Tags belong to one directory and start afresh after TIFFWriteDirectory, so the full set
        // is given for each page.
        TIFFSetField(tf, TIFFTAG_IMAGEWIDTH, uint32_t(img.width));
        TIFFSetField(tf, TIFFTAG_IMAGELENGTH, uint32_t(img.height));
        TIFFSetField(tf, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tf, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tf, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
        TIFFSetField(tf, TIFFTAG_GROUP4OPTIONS, uint32_t(0));
        // Fixed, not taken from the page: kept streams are never inverted, so white runs mean
        // white here.
        TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(tf, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
        TIFFSetField(tf, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        // The whole page is one strip, as a kept stream is a single G4 stream that cannot be split
        // without decoding.
        TIFFSetField(tf, TIFFTAG_ROWSPERSTRIP, uint32_t(img.height));
        TIFFSetField(tf, TIFFTAG_XRESOLUTION, float(img.xdpi));
        TIFFSetField(tf, TIFFTAG_YRESOLUTION, float(img.ydpi));
        TIFFSetField(tf, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        for (auto [tag, text] : {std::pair{TIFFTAG_DOCUMENTNAME, &img.tags.documentname},
                                 std::pair{TIFFTAG_ARTIST, &img.tags.artist},
                                 std::pair{TIFFTAG_DATETIME, &img.tags.datetime}})
            if (!text->empty()) TIFFSetField(tf, tag, text->c_str());
        // The fax quality tags are written only for pages with bad rows; a page without them says
        // nothing on the matter.
        if (img.badrows > 0) {
            TIFFSetField(tf, TIFFTAG_BADFAXLINES, uint32_t(img.badrows));
            TIFFSetField(tf, TIFFTAG_CLEANFAXDATA, uint16_t(CLEANFAXDATA_REGENERATED));
            TIFFSetField(tf, TIFFTAG_CONSECUTIVEBADFAXLINES, uint32_t(img.badrun));
        }
        // A lone page gets neither tag; in a longer file the page numbers start at 0.
        if (n > 1) {
            TIFFSetField(tf, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
            TIFFSetField(tf, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(std::min<size_t>(n, 65535)));
        }
        // The raw call stores the bytes without running libtiff's G4 encoder. It returns -1 on
        // failure. Writing the directory then closes this page and opens the next.
        if (TIFFWriteRawStrip(tf, 0, const_cast<uint8_t *>(strip.data()), tmsize_t(strip.size())) <
                0 ||
            !TIFFWriteDirectory(tf))
            throw formaterror("libtiff cannot write the page" + session.because());
    }
    // Closing the TIFF first lets libtiff finish writing into the session's memory before those
    // bytes are taken.
    session.t.reset();
    return std::move(session.m.data);
}

} // namespace tarvexfmt
