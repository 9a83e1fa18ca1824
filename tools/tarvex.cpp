// The tarvex command: codes PBM and PNG pages into fax, TIFF and paint-program
// files with the library's codecs, decodes them back, converts trees of files
// on every core, and compares the codecs.
#include "tool.h"

#include "convert.h"
#include "filelayer.h"
#include "info.h"
#include "pbm.h"
#include "pdf.h"
#include "stats.h"

#include "tarvex.h"

#include <png.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarvexfmt;

namespace {

// Exit statuses.
constexpr int exitok = 0;
constexpr int exitfailed = 1;  // bad input, unreadable or unwritable file
// Of the commands here, cmddecode alone returns this itself; cmdconvert passes on the status
// runconvert gives it.
constexpr int exitpartial = 2; // decoded with repaired or lost lines (--partial, --damaged-rows)
// Returned by tool for an empty command line and for every usageerror.
constexpr int exitusage = 64;  // wrong command line (EX_USAGE)

// Goes to standard output for `help`, also when the topic after it is not a known command, and to
// standard error when no command is given. The command names here are matched by hand to the chain
// of comparisons in tool.
const char *const usagetext =
    "usage: tarvex COMMAND [OPTIONS] ...\n"
    "\n"
    "commands:\n"
    "  encode -f FORMAT [-k K] [-r DPI] [--page N] [--single] [IN.pbm [OUT]]\n"
    "                                         write the PBM (or PNG) page(s) in FORMAT\n"
    "  encode -f pdf [--keep-g3] [-r DPI] IN... OUT.pdf\n"
    "                                         join the pages of any files tarvex reads\n"
    "                                         into one PDF\n"
    "  decode [--partial] [--damaged-rows N] [--plain] [-f FORMAT] [-w WIDTH]\n"
    "         [--page N] [--single] [IN [OUT.pbm]]\n"
    "                                         decode a file (format from its content) to\n"
    "                                         PBM (or PNG, when OUT ends in .png)\n"
    "  convert [-f FORMAT] [-k K] [--jobs N] [--partial] [--report FILE.csv] [--force]\n"
    "          IN... OUTDIR\n"
    "                                         convert files and folders of files into OUTDIR\n"
    "  info [--json] [--check] FILE...        describe the pages of files and their tags\n"
    "  formats                                list the formats\n"
    "  stats IN.pbm                           code the page with every codec and compare\n"
    "  version (or --version)                 the versions of tarvex, libtiff and libpng\n"
    "  help [COMMAND]                         this text, or a command's\n"
    "\n"
    "'-' stands for standard input or output; encode and decode use them when the\n"
    "files are left out. Exit status: 0 done, 1 failed, 2 decoded with repaired or\n"
    "lost lines (--partial, --damaged-rows), 64 wrong usage. See also tarvex(1).\n";

// Shown by `encode --help` and `help encode` alike. The parser doesn't read this text, so an
// option added to the loop in cmdencode has to be added here as well.
const char *const encodehelp =
    "usage: tarvex encode -f FORMAT [-k K] [-r XDPI[xYDPI]] [--bigtiff] [--threshold T]\n"
    "                     [--page N] [--single] [IN [OUT]]\n"
    "\n"
    "Codes every image of a PBM file (P4 or P1), or a PNG image, in FORMAT; see\n"
    "'tarvex formats'. TIFF formats take several images as pages. IN and OUT left\n"
    "out: standard input and output.\n"
    "  -f FORMAT      mh, g3, g4, packbits, pcx, gem, msp, sun, fax, pbm, png or pdf\n"
    "  -k K           g3 and fax: mixed one- and two-dimensional lines, each\n"
    "                 one-dimensional line followed by at most K - 1 two-dimensional\n"
    "                 ones (libtiff: 2, or 4 at fine resolution); 1, the default,\n"
    "                 writes one-dimensional lines only\n"
    "  -r DPI         resolution stored where the format has one (default: the PNG's,\n"
    "                 else 204x196)\n"
    "  --bigtiff      write TIFF formats as BigTIFF (done anyway past 4 GiB)\n"
    "  --threshold T  PNG input in grey or colour: luminance below T (0-255) is black\n"
    "  --page N       only page N (from 1) of the input\n"
    "  --single       several pages in one multi-image PBM rather than a file each\n"
    "Several pages in a format of one image a file (png, pbm, pcx, gem, msp, sun, fax)\n"
    "are written one to a file, as OUT-001.EXT, OUT-002.EXT, ...\n"
    "\n"
    "tarvex encode -f pdf [--keep-g3] [-r XDPI[xYDPI]] IN... OUT.pdf joins the pages of\n"
    "every input (any file tarvex reads: TIFF, PDF, PBM, PNG, PCX, GEM, MSP, Sun, raw\n"
    "G3) in order into one PDF, each page a CCITT image sized from its resolution. A\n"
    "single-strip G4 TIFF page, and a PDF's G4 image, go in as they stand; every\n"
    "other page is coded as G4.\n"
    "  --keep-g3      keep CCITT RLE and G3 TIFF pages as they are coded, with\n"
    "                 matching parameters, instead of recoding them as G4\n";

// The default width of 1728 is only stated here; cmddecode leaves faxwidth as decodeopts sets it
// unless -w is given. A new default would have to be changed in this text, in converthelp and in
// infohelp.
const char *const decodehelp =
    "usage: tarvex decode [--partial] [--damaged-rows N] [--plain] [--threshold T]\n"
    "                     [-f FORMAT] [-w WIDTH] [--page N] [--single] [IN [OUT.pbm]]\n"
    "\n"
    "Decodes a file to PBM, or to PNG when OUT ends in .png; IN and OUT left out:\n"
    "standard input and output. The format is found from the content: TIFF or\n"
    "BigTIFF, in strips or tiles (CCITT RLE, CCITT RLEW, G3 one-dimensional or\n"
    "mixed, G4, PackBits, LZW, Deflate, JBIG where libtiff has it, or none; grey,\n"
    "colour and palette pages with --threshold), PDF, PBM, PNG, PCX, GEM IMG, MSP,\n"
    "Sun raster or raw G3 fax (one-dimensional or mixed). From a PDF, every image\n"
    "whose last filter is CCITTFaxDecode, in page order, with the PDF's parameters\n"
    "(other images are named and skipped).\n"
    "  --partial      repair damaged lines and keep going: a damaged fax line becomes\n"
    "                 a copy of the line above when that one was good, else white\n"
    "                 (G3 goes on at the next EOL; G4, CCITT RLE and the byte codecs\n"
    "                 lose the lines after it, painted white); names each repaired\n"
    "                 or lost line and exits with status 2\n"
    "  --damaged-rows N\n"
    "                 repair up to N damaged fax lines in a row, fail beyond (with\n"
    "                 --partial: paint the rest of the strip white); exit status 2\n"
    "                 when any line was repaired\n"
    "  --plain        write plain PBM (P1) instead of binary (P4)\n"
    "  -f FORMAT      read as FORMAT instead of recognising the content (fax for raw\n"
    "                 G3 that does not begin with an EOL)\n"
    "  -w WIDTH       raw G3: the width of its lines (default 1728); data whose lines\n"
    "                 do not decode at that width is refused, naming the width its\n"
    "                 first lines fit\n"
    "  --threshold T  grey or colour input: luminance below T (0-255) is black\n"
    "  --page N       only page N (from 1) of the input\n"
    "  --single       several pages in one multi-image PBM rather than a file each\n"
    "Several pages in a format of one image a file (png, pbm, pcx, gem, msp, sun, fax)\n"
    "are written one to a file, as OUT-001.EXT, OUT-002.EXT, ...\n";

// The default format named here is not set by cmdconvert either: it comes with convertopts, so the
// two must be kept in step.
const char *const converthelp =
    "usage: tarvex convert [-f FORMAT] [-k K] [--jobs N] [--partial] [--damaged-rows N]\n"
    "                      [--report FILE.csv] [--force] [--threshold T] [--bigtiff]\n"
    "                      [--page N] [--single] [-w WIDTH] IN... OUTDIR\n"
    "\n"
    "Decodes every file given and every file under every folder given, and writes\n"
    "it in FORMAT (default g4) into OUTDIR under its path relative to the folder,\n"
    "its extension replaced by the format's (.tif, .pcx, .img, .msp, .ras, .g3,\n"
    ".pbm, .png, .pdf); a file given itself lands at OUTDIR's top. Several files are\n"
    "converted at once. A file that fails is named and left without output; the\n"
    "others go on. An OUTDIR inside an input folder, or an output that would be its\n"
    "input, is refused before any work.\n"
    "  -f FORMAT          mh, g3, g4, packbits, pcx, gem, msp, sun, fax, pbm, png or pdf\n"
    "  -k K               g3 and fax: mixed lines, as for encode\n"
    "  --jobs N           files converted at once (default: one per core)\n"
    "  --partial          repair damaged rows instead of failing the file, as decode\n"
    "  --damaged-rows N   repair up to N damaged rows in a row, fail the file beyond\n"
    "  --report FILE.csv  one row per file: input, output, pages, width, height,\n"
    "                     bytes in, bytes out, damaged rows, status, milliseconds\n"
    "                     (created before any work)\n"
    "  --force            convert again files whose output is newer than the input\n"
    "                     (skipped otherwise, so an interrupted run resumes)\n"
    "  --threshold T      grey or colour input: luminance below T is black\n"
    "  --bigtiff          write TIFF formats as BigTIFF (done anyway past 4 GiB)\n"
    "  --page N           only page N (from 1) of each file\n"
    "  --single           several pages in one multi-image PBM rather than a file each\n"
    "  -w WIDTH           raw G3 input: the width of its lines (default 1728)\n"
    "Several pages in a format of one image a file become NAME-001.EXT, ...\n"
    "A TIFF written from a page with repaired or lost rows records them in its\n"
    "BadFaxLines, CleanFaxData and ConsecutiveBadFaxLines tags (fax compressions).\n"
    "Progress goes to standard error: a bar on a terminal, else a line per file.\n"
    "Exit status: 0 done, 1 some file failed, 2 some file had repaired rows.\n";

// Covers the same tags that addtags and tiffpages in info.cpp turn into fields.
const char *const infohelp =
    "usage: tarvex info [--json] [--check] [--threshold T] [-w WIDTH] FILE...\n"
    "\n"
    "Describes each page of each file: its format and compression with the TIFF\n"
    "options (T4Options, T6Options, FillOrder, Predictor), size, bits and samples per\n"
    "pixel, photometric, resolution and unit, strips or tiles and their coded bytes,\n"
    "and the descriptive tags (DocumentName, PageName, ImageDescription, Artist,\n"
    "DateTime, Make, Model, Orientation, PageNumber, X/YPosition).\n"
    "  --json         one JSON array: {\"file\": NAME, \"pages\": [{FIELD: VALUE, ...}]}\n"
    "  --check        decode every page too and give its damaged rows (all of them,\n"
    "                 and the most in a row)\n"
    "  --threshold T  with --check: grey and colour pages, as for decode\n"
    "  -w WIDTH       raw G3: the width of its lines (default 1728)\n"
    "Exit status: 0 done, 1 some file could not be read.\n";

const char *const versionhelp =
    "usage: tarvex version   (or tarvex --version)\n"
    "\n"
    "Prints the tarvex library's version, then libtiff's and libpng's.\n";

const char *const formatshelp = "usage: tarvex formats\n\nLists the format names.\n";
const char *const statshelp =
    "usage: tarvex stats IN.pbm\n"
    "\n"
    "Codes the first page of IN.pbm with every codec and prints coded size, ratio\n"
    "to the raw bitmap, encode and decode throughput and whether it round-trips.\n";

// A mistake in the command line itself. In this file it is thrown before any input is read, and
// tool answers it with exitusage and a pointer to the help.
struct usageerror : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Failure tied to one file: "tarvex: FILE: what".
struct fileerror : std::runtime_error {
    // Held apart from what(), so that tool can put the name in front of the message. It holds the
    // name as shown to the user, with "-" already replaced.
    std::string file;
    fileerror(std::string f, const std::string &what)
        : std::runtime_error(what), file(std::move(f)) {}
};

// For messages about inputs, where "-" means standard input. writeoutput has its own wording, as
// there the same "-" means standard output.
std::string shown(const std::string &path) {
    return path == "-" ? "(standard input)" : path;
}

std::vector<uint8_t> readinput(const std::string &path) {
    try {
        return readall(path);
    } catch (const std::runtime_error &e) {
        // Attaches the file's name, which the message from readall need not contain.
        // std::bad_alloc is not a runtime_error, so it passes through and tool reports it as lack
        // of memory.
        throw fileerror(shown(path), e.what());
    }
}

void writeoutput(const std::string &path, const std::vector<uint8_t> &bytes) {
    try {
        writeall(path, bytes);
    } catch (const std::runtime_error &e) {
        // Doesn't use shown(), which would call "-" the standard input.
        throw fileerror(path == "-" ? "(standard output)" : path, e.what());
    }
}

// Reports pages done on standard error once a multi-page run has taken more
// than a second.
struct progressline {
    // The clock starts when the object is made, so it has to be made just before the work it
    // times.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool shown = false;
    // Called with the number of pages done so far and the total. Once the line has been shown it
    // is kept up to date to the end, so that the last call can close it with a newline; until then
    // each call overwrites it with a carriage return. A run that finishes within a second prints
    // nothing.
    void operator()(int32_t done, int32_t total) {
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < 1.0 && !shown) return;
        std::fprintf(stderr, "\rtarvex: page %d of %d", done, total);
        shown = true;
        if (done == total) std::fputc('\n', stderr);
    }
};

// Looks at every argument, including those that would be the value of an option. The commands ask
// this before they parse, so `encode --nonsense -h` prints the help and succeeds instead of
// failing on the unknown option.
bool wantshelp(const std::vector<std::string> &args) {
    for (const std::string &a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// cmdencode and cmddecode keep a pointer to the result until they finish, so the entry findformat
// points to must outlive the call.
const formatinfo &formatarg(const std::string &name) {
    const formatinfo *f = findformat(name);
    if (!f) throw usageerror("unknown format '" + name + "' (see 'tarvex formats')");
    return *f;
}

// Reads "204x196" as x 204 and y 196; a single number such as "300" sets both. Zero can't be
// given, which lets callers use 0 for "no -r".
void parsedpi(const std::string &s, double &x, double &y) {
    char *end = nullptr;
    x = std::strtod(s.c_str(), &end);
    y = x;
    // Parsing goes on right after the x and moves `end` along, so the check below sees what
    // follows the second number. In "204x" there is no second number, y becomes 0 and is refused.
    if (end && *end == 'x') y = std::strtod(end + 1, &end);
    // The ranges are written as negated "inside" tests so that NaN, which strtod accepts as text,
    // fails them too.
    if (!end || *end || !(x > 0 && x < 1e5) || !(y > 0 && y < 1e5))
        throw usageerror("bad resolution '" + s + "' (expected for example 204x196)");
}

int32_t thresholdarg(const std::string &s) {
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The test for an empty string is needed because strtol then leaves `end` on the terminating
    // zero, just as after a good number. Trailing characters, as in "12a", are refused by *end,
    // and a number too big for a long is clamped by strtol and fails the range.
    if (s.empty() || *end || v < 0 || v > 255)
        throw usageerror("bad threshold '" + s + "' (expected 0 to 255)");
    return int32_t(v);
}

// `lo` is the smallest value accepted: 0 for a row count, 1 for pages, widths, jobs and K. The
// upper limit of 1000000 is shared by all of them and keeps the cast to int32 exact. `what` is the
// word used in the message, as in "bad page 'x'".
int32_t countarg(const std::string &s, const char *what, int32_t lo) {
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < lo || v > 1000000)
        throw usageerror(std::string("bad ") + what + " '" + s + "'");
    return int32_t(v);
}

// -k K: only the G3 formats have a K.
int32_t karg(const std::string &s) {
    return countarg(s, "K", 1);
}

// Called after the whole command line is parsed, since -k may stand before -f. A K of 1 passes for
// every format because it asks for nothing beyond plain one-dimensional lines.
void checkk(int32_t k, tarvexfmt::format f, const char *cmd) {
    if (k > 1 && f != format::g3 && f != format::fax)
        throw usageerror(std::string(cmd) + ": -k applies to the g3 and fax formats only");
}

// encode -f pdf: every input's pages in order, coded data kept where it can.
int encodepdf(const std::vector<std::string> &files, bool keepg3, double xdpi, double ydpi,
              const decodeopts &dopts) {
    // The last name is the output and all before it are inputs, so neither can be left out here,
    // unlike in the other forms of encode.
    if (files.size() < 2) throw usageerror("encode: expected IN... and OUT.pdf");
    std::vector<pdfpage> all;
    pdfmeta meta;
    // Growing this vector moves the inner vectors but not the bytes they own, so pointers into
    // earlier inputs stay valid while later files are added. It has to live until writepdf has
    // returned.
    std::vector<std::vector<uint8_t>> inputs; // pages borrow their strips from them
    // Stops one short of the end, as the last name is the output.
    for (size_t i = 0; i + 1 < files.size(); i++) {
        const std::vector<uint8_t> &in = inputs.emplace_back(readinput(files[i]));
        try {
            pdfsource src = pdfpagesfromfile(in.data(), in.size(), keepg3, dopts);
            for (const lostlines &l : src.lost)
                std::fprintf(stderr, "tarvex: %s: %s: %s (%s)\n", shown(files[i]).c_str(),
                             wherelines(l.page, int32_t(src.pages.size()), l.first, l.last).c_str(),
                             l.what.c_str(), l.repaired ? "repaired" : "painted white");
            for (const std::string &n : src.notes)
                std::fprintf(stderr, "tarvex: %s: %s\n", shown(files[i]).c_str(), n.c_str());
            // The document has one set of metadata, and the first input provides it; that of later
            // inputs is dropped.
            if (i == 0) meta = src.meta;
            for (pdfpage &pg : src.pages)
                all.push_back(std::move(pg));
        } catch (const formaterror &e) {
            throw fileerror(shown(files[i]), e.what());
        }
    }
    // parsedpi sets both values or throws, so a positive xdpi means ydpi is set too. The given
    // resolution then replaces that of every page, whichever file it came from.
    if (xdpi > 0)
        for (pdfpage &pg : all) {
            pg.pixels.xdpi = xdpi;
            pg.pixels.ydpi = ydpi;
        }
    std::vector<uint8_t> out;
    try {
        out = writepdf(all, meta);
    } catch (const formaterror &e) {
        // By now the pages of several inputs are mixed, so a failure is reported under the name of
        // the output.
        throw fileerror(files.back(), e.what());
    }
    writeoutput(files.back(), out);
    return exitok;
}

// Works in four steps: parse the options, read the input, code everything in memory, then write.
// Checks that involve two options wait until the loop is over, because options may come in any
// order.
int cmdencode(const std::vector<std::string> &args) {
    if (wantshelp(args)) {
        std::fputs(encodehelp, stdout);
        return exitok;
    }
    const formatinfo *fmt = nullptr;
    double xdpi = 0, ydpi = 0;
    encodeopts eopts;
    decodeopts dopts;
    std::vector<std::string> files;
    bool keepg3 = false, single = false;
    int32_t page = 0;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        // An option that needs a value matches only when another argument follows. A trailing "-f"
        // therefore falls through to the "unknown option" error instead of reading past the end.
        const bool more = i + 1 < args.size();
        if (a == "-f" && more)
            fmt = &formatarg(args[++i]);
        else if (a == "--keep-g3")
            keepg3 = true;
        else if (a == "-r" && more)
            parsedpi(args[++i], xdpi, ydpi);
        else if (a == "-k" && more)
            eopts.k = karg(args[++i]);
        else if (a == "--threshold" && more)
            dopts.threshold = thresholdarg(args[++i]);
        else if (a == "--bigtiff")
            eopts.bigtiff = true;
        else if (a == "--page" && more)
            page = countarg(args[++i], "page", 1);
        else if (a == "--single")
            single = true;
        else if (a.size() > 1 && a[0] == '-')
            throw usageerror("encode: unknown option '" + a + "'");
        else
            files.push_back(a);
    }
    if (!fmt) throw usageerror("encode: -f FORMAT is required");
    checkk(eopts.k, fmt->id, "encode");
    if (keepg3 && fmt->id != format::pdf)
        throw usageerror("encode: --keep-g3 applies to the pdf format only");
    // Has to branch off before the limit of two files and the filling in of "-" below, since a PDF
    // takes any number of inputs and needs its output named.
    if (fmt->id == format::pdf) return encodepdf(files, keepg3, xdpi, ydpi, dopts);
    // As netpbm's programs: standard input and output when left out.
    if (files.size() > 2) throw usageerror("encode: expected [IN.pbm [OUT]]");
    // No names give "-" twice; one name is the input, with standard output behind it. From here on
    // both entries exist.
    while (files.size() < 2)
        files.push_back("-");
    std::vector<uint8_t> in = readinput(files[0]);
    std::vector<std::string> paths{files[1]};
    std::vector<std::vector<uint8_t>> outs;
    try {
        format f = detect(in.data(), in.size());
        // readbytes knows more formats, but outside PDF this command accepts just these two as
        // input.
        if (f != format::pbm && f != format::png) throw formaterror("not a PBM or PNG file");
        readresult r = readbytes(in.data(), in.size(), dopts, f);
        // Done before the images are counted, so that with --page the one page left is written
        // under OUT itself and not as a numbered file.
        if (page > 0) keeppage(r, page);
        pages &images = r.images;
        // Without -r the images keep the resolution they were read with.
        if (xdpi > 0)
            for (image &img : images) {
                img.xdpi = xdpi;
                img.ydpi = ydpi;
            }
        progressline progress;
        // std::function would copy the object, and with it the flag that says whether the line was
        // shown; std::ref keeps a single one. The reference ends with this try block, so eopts
        // must not be used to code anything after it.
        eopts.progress = std::ref(progress);
        // Numbered files are needed when there are several images, the format holds one image per
        // file and the output is not a stream.
        if (files[1] != "-" && images.size() > 1 && onepagefiles(fmt->id, single)) {
            paths = pagepaths(files[1], images.size());
            for (const image &img : images)
                outs.push_back(writebytes(fmt->id, pages{img}, eopts));
        } else {
            outs.push_back(writebytes(fmt->id, images, eopts));
        }
    } catch (const formaterror &e) {
        throw fileerror(shown(files[0]), e.what());
    }
    // Everything was coded before the first write, so a page that can't be coded leaves no output
    // files behind. paths and outs must have the same length.
    for (size_t i = 0; i < outs.size(); i++)
        writeoutput(paths[i], outs[i]);
    return exitok;
}

bool endswith(const std::string &s, const char *tail) {
    size_t n = std::strlen(tail);
    // The length is compared first because s.size() - n is unsigned and would wrap around for a
    // string shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Parses, decodes, recodes as PBM or PNG in memory, then reports damage and writes. Damaged lines
// that were mended do not stop the output; they show in the messages and the exit status.
int cmddecode(const std::vector<std::string> &args) {
    if (wantshelp(args)) {
        std::fputs(decodehelp, stdout);
        return exitok;
    }
    decodeopts opts;
    bool plain = false, single = false;
    int32_t page = 0;
    const formatinfo *fmt = nullptr;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        const bool more = i + 1 < args.size();
        if (a == "--partial")
            opts.partial = true;
        else if (a == "--damaged-rows" && more)
            opts.damagedrows = countarg(args[++i], "row count", 0);
        else if (a == "--plain")
            plain = true;
        else if (a == "-f" && more)
            fmt = &formatarg(args[++i]);
        else if (a == "--threshold" && more)
            opts.threshold = thresholdarg(args[++i]);
        else if (a == "-w" && more)
            opts.faxwidth = countarg(args[++i], "width", 1);
        else if (a == "--page" && more)
            page = countarg(args[++i], "page", 1);
        else if (a == "--single")
            single = true;
        else if (a.size() > 1 && a[0] == '-')
            throw usageerror("decode: unknown option '" + a + "'");
        else
            files.push_back(a);
    }
    // As netpbm's programs: standard input and output when left out.
    if (files.size() > 2) throw usageerror("decode: expected [IN [OUT.pbm]]");
    // As in cmdencode: missing names become "-", so files[0] and files[1] can be used freely
    // below.
    while (files.size() < 2)
        files.push_back("-");
    std::vector<uint8_t> in = readinput(files[0]);
    const std::string name = shown(files[0]);
    // The output format follows from the name alone, in lower or upper case. Standard output, "-",
    // hence gets PBM.
    const bool png = endswith(files[1], ".png") || endswith(files[1], ".PNG");
    readresult d;
    bool mended = false; // a damaged PDF read with --partial
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> outs;
    try {
        progressline progress;
        opts.progress = std::ref(progress);
        // -f replaces recognition altogether, so detect isn't asked even when the content looks
        // like something else.
        const format f = fmt ? fmt->id : detect(in.data(), in.size());
        if (f == format::pdf) {
            // Images skipped, damage mended by qpdf: said, not fatal.
            pdfdecoded p = readpdf(in.data(), in.size(), opts);
            for (const std::string &n : p.notes)
                std::fprintf(stderr, "tarvex: %s: %s\n", name.c_str(), n.c_str());
            // readpdf returns its own type, so only the part of readresult that it shares with
            // other decoders is filled by this assignment. The format has to be set separately on
            // the next line.
            static_cast<decoded &>(d) = std::move(p.pages);
            d.fmt = f;
            mended = p.damaged;
        } else
            d = readbytes(in.data(), in.size(), opts, f);
        // Page 0 can't be given on the command line, as countarg starts at 1 here, so it stands
        // for "all pages".
        if (page > 0) keeppage(d, page);
        // Pages one to a file, NAME-001.EXT on: PNG always, PBM unless
        // --single; standard output takes one stream.
        const format outfmt = png ? format::png : format::pbm;
        // The number of images isn't tested here, unlike in cmdencode, so a single page also gets
        // its name from pagepaths.
        if (files[1] != "-" && onepagefiles(outfmt, single)) {
            paths = pagepaths(files[1], d.images.size());
            for (const image &img : d.images)
                outs.push_back(png ? writebytes(format::png, pages{img})
                                   : writepbm(pages{img}, plain));
        } else {
            paths = {files[1]};
            outs.push_back(png ? writebytes(format::png, d.images) : writepbm(d.images, plain));
        }
    } catch (const formaterror &e) {
        throw fileerror(name, e.what());
    }
    // Taken after --page has been applied: with one image left, wherelines leaves out the page
    // number.
    int32_t npages = int32_t(d.images.size());
    // Reported after the pages have been recoded but before they are written, so the messages
    // appear even if writing then fails.
    for (const lostlines &l : d.lost)
        std::fprintf(stderr, "tarvex: %s: %s: %s (%s)\n", name.c_str(),
                     wherelines(l.page, npages, l.first, l.last).c_str(), l.what.c_str(),
                     l.repaired ? "repaired" : "painted white");
    for (size_t i = 0; i < outs.size(); i++)
        writeoutput(paths[i], outs[i]);
    // A PDF that had to be mended counts as partial even when no single line was lost.
    return d.lost.empty() && !mended ? exitok : exitpartial;
}

// Only gathers options; finding the files, running the jobs and naming the outputs is left to
// runconvert.
int cmdconvert(const std::vector<std::string> &args) {
    if (wantshelp(args)) {
        std::fputs(converthelp, stdout);
        return exitok;
    }
    tarvexcli::convertopts opts;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        const bool more = i + 1 < args.size();
        if (a == "-f" && more)
            opts.fmt = formatarg(args[++i]).id;
        else if (a == "-k" && more)
            opts.encode.k = karg(args[++i]);
        else if (a == "--damaged-rows" && more)
            opts.decode.damagedrows = countarg(args[++i], "row count", 0);
        else if (a == "--jobs" && more)
            opts.jobs = countarg(args[++i], "job count", 1);
        else if (a == "--report" && more)
            opts.report = args[++i];
        else if (a == "--threshold" && more)
            opts.decode.threshold = thresholdarg(args[++i]);
        else if (a == "--partial")
            opts.decode.partial = true;
        else if (a == "--force")
            opts.force = true;
        else if (a == "--bigtiff")
            opts.encode.bigtiff = true;
        else if (a == "--page" && more)
            opts.page = countarg(args[++i], "page", 1);
        else if (a == "--single")
            opts.single = true;
        else if (a == "-w" && more)
            opts.decode.faxwidth = countarg(args[++i], "width", 1);
        else if (a.size() > 1 && a[0] == '-')
            throw usageerror("convert: unknown option '" + a + "'");
        else
            files.push_back(a);
    }
    // At least one input and the folder. There is no default of "-" here, as the output is a
    // folder.
    if (files.size() < 2) throw usageerror("convert: expected IN... and OUTDIR");
    // Uses the default format when -f is missing. With g4, as the help names it, `-k 4` alone is
    // refused.
    checkk(opts.encode.k, opts.fmt, "convert");
    // A copy, because the pop_back on the next line destroys the string that back() refers to.
    const std::string outdir = files.back();
    files.pop_back();
    return tarvexcli::runconvert(opts, files, outdir);
}

int cmdformats(const std::vector<std::string> &args) {
    if (wantshelp(args)) {
        std::fputs(formatshelp, stdout);
        return exitok;
    }
    if (!args.empty()) throw usageerror("formats: takes no arguments");
    // "rw" marks formats that can also be decoded, "w" those that can only be written. The same
    // flag makes printstats skip the decoding run.
    for (const formatinfo &f : allformats())
        std::printf("%-9s %-6s %s\n", f.name, f.decodable ? "rw" : "w", f.description);
    return exitok;
}

int cmdstats(const std::vector<std::string> &args) {
    if (wantshelp(args)) {
        std::fputs(statshelp, stdout);
        return exitok;
    }
    if (args.size() != 1) throw usageerror("stats: expected IN.pbm");
    std::vector<uint8_t> in = readinput(args[0]);
    pages images;
    try {
        // Narrower than encode: a PNG is refused here, although readbytes could read it.
        if (detect(in.data(), in.size()) != format::pbm) throw formaterror("not a PBM file");
        images = readbytes(in.data(), in.size(), {}, format::pbm).images;
    } catch (const formaterror &e) {
        throw fileerror(shown(args[0]), e.what());
    }
    // Says that the remaining pages are left out; a file with a single page gets no such line.
    if (images.size() > 1) std::printf("page 1 of %zu\n", images.size());
    // Needs at least one image, so it relies on readbytes to throw rather than return an empty
    // list.
    tarvexcli::printstats(images[0], stdout);
    return exitok;
}

int cmdinfo(const std::vector<std::string> &args) {
    if (wantshelp(args)) {
        std::fputs(infohelp, stdout);
        return exitok;
    }
    bool json = false, check = false;
    decodeopts opts;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        if (a == "--json")
            json = true;
        else if (a == "--check")
            check = true;
        else if (a == "--threshold" && i + 1 < args.size())
            opts.threshold = thresholdarg(args[++i]);
        else if (a == "-w" && i + 1 < args.size())
            opts.faxwidth = countarg(args[++i], "width", 1);
        else if (a.size() > 1 && a[0] == '-')
            throw usageerror("info: unknown option '" + a + "'");
        else
            files.push_back(a);
    }
    // Unlike encode and decode, info doesn't fall back to standard input; it has to be asked for
    // with "-".
    if (files.empty()) throw usageerror("info: expected FILE...");
    // runinfo catches the failure of each file itself, so one unreadable file doesn't end the
    // command through tool's handlers.
    return tarvexcli::runinfo(files, json, check, opts);
}

// The library's version, then libtiff's and libpng's, one line each.
int cmdversion(const std::vector<std::string> &args) {
    if (wantshelp(args)) {
        std::fputs(versionhelp, stdout);
        return exitok;
    }
    if (!args.empty()) throw usageerror("version: takes no arguments");
    std::string tiff = TIFFGetVersion();
    tiff = tiff.substr(0, tiff.find('\n'));
    // The libpng call ignores its argument, so no PNG structure has to be created for it.
    std::printf("tarvex %s\n%s\nlibpng %s\n", tarvex_version(), tiff.c_str(),
                png_get_libpng_ver(nullptr));
    return exitok;
}

} // namespace

// Takes the arguments without the program's name, by value because the command is removed from the
// list. Commands report failure by throwing, and the handlers below turn each kind of exception
// into a message and an exit status.
int tarvexcli::tool(std::vector<std::string> args) {
    // Prints the whole usage text to standard error and fails, whereas `help` prints it to
    // standard output and succeeds.
    if (args.empty()) {
        std::fprintf(stderr, "tarvex: no command given\n%s", usagetext);
        return exitusage;
    }
    // Copied before the erase, which would otherwise shift the next argument into its place. After
    // it, args holds just what follows the command.
    const std::string cmd = args[0];
    args.erase(args.begin());
    try {
        if (cmd == "encode") return cmdencode(args);
        if (cmd == "decode") return cmddecode(args);
        if (cmd == "convert") return cmdconvert(args);
        if (cmd == "formats") return cmdformats(args);
        if (cmd == "stats") return cmdstats(args);
        if (cmd == "info") return cmdinfo(args);
        if (cmd == "version" || cmd == "--version") return cmdversion(args);
        if (cmd == "help" || cmd == "--help" || cmd == "-h") {
            // args no longer contains "help", so its first entry, if there is one, is the topic.
            const std::string sub = args.empty() ? "" : args[0];
            std::fputs(sub == "encode"    ? encodehelp
                       : sub == "decode"  ? decodehelp
                       : sub == "convert" ? converthelp
                       : sub == "formats" ? formatshelp
                       : sub == "stats"   ? statshelp
                       : sub == "info"    ? infohelp
                       : sub == "version" ? versionhelp
                                          : usagetext,
                       stdout);
            return exitok;
        }
        // Thrown inside the try on purpose: the first handler below then treats it like any other
        // usage mistake.
        throw usageerror("unknown command '" + cmd + "'");
    } catch (const usageerror &e) {
        // usageerror and fileerror are both std::exceptions, so their handlers must stand before
        // the general one, or the usage status and the file name would be lost.
        std::fprintf(stderr, "tarvex: %s\n%s", e.what(), "Try 'tarvex help'.\n");
        return exitusage;
    } catch (const fileerror &e) {
        std::fprintf(stderr, "tarvex: %s: %s\n", e.file.c_str(), e.what());
        return exitfailed;
    } catch (const std::bad_alloc &) {
        // Has its own handler because what() of bad_alloc says little to a user.
        std::fprintf(stderr, "tarvex: out of memory\n");
        return exitfailed;
    } catch (const std::exception &e) {
        // Takes whatever carries no file name, such as an error thrown outside the blocks that
        // wrap it in a fileerror.
        std::fprintf(stderr, "tarvex: %s\n", e.what());
        return exitfailed;
    }
}
