// The file layer's interface: what every host (the tarvex tool, the Python
// package, the batch converter) calls to read, write and convert image files.
//
//   read    every page of a file, its format found from its content (or
//           forced), from bytes in memory, a path or a stream;
//   write   pages in a format, to bytes, a path (atomically: a temporary file
//           renamed once complete) or a stream;
//   convert one input file into one output file, as `tarvex convert` does for
//           each file of a batch, giving the batch report's row.
//
// Failures are exceptions: formaterror (formats/failure.h) for content that
// cannot be read or written, naming what is wrong; std::runtime_error for the
// system's refusals ("cannot open: No such file or directory"). The functions
// keep no state between calls: any number may run at once on other data.
//
// Formats are listed once, in allformats() (formats/formats.cpp): a reader or
// writer added there is reached by every host through this interface.
#pragma once

#include "failure.h"
#include "formats.h"
#include "image.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarvexfmt {

// ---- reading -----------------------------------------------------------------

// What a read gives: the pages, the lines repaired or lost on the way (each
// page's badrows/badrun count them), and the format the file was read as.
struct readresult : decoded {
    format fmt = format::unknown;
};

// Reads every page. as == format::unknown: the format is found from the
// first bytes (detect), and a file of none is refused with "not a file
// format tarvex knows". Damage is handled as opts says (failure.h).
readresult readbytes(const uint8_t *data, size_t size, const decodeopts &opts = {},
                     format as = format::unknown);
// The same from a file ("-": standard input). A file that cannot be read
// throws std::runtime_error with the system's reason.
readresult readpath(const std::string &path, const decodeopts &opts = {},
                    format as = format::unknown);
// The same from a stream, read to its end.
readresult readstream(std::istream &in, const decodeopts &opts = {}, format as = format::unknown);

// A page as a host describes it: the format's name, how its pixels were
// coded ("g4", "packbits", "none", ... for TIFF; the format's name
// otherwise), its resolution in dots per inch, and its repaired or lost
// lines (all and the most in a row).
struct pageinfo {
    std::string format;
    std::string compression;
    double xdpi = 0, ydpi = 0;
    int32_t damagedrows = 0, damagedrun = 0;
};
pageinfo describe(const readresult &r, size_t page);

// Keeps page `page` (1-based) of r alone, with its lost lines; throws
// formaterror naming how many pages there are when it has no such page.
void keeppage(readresult &r, int32_t page);

// ---- writing -----------------------------------------------------------------

// Whether pages in format f go one to a file: formats that hold one image,
// and PBM unless single (one multi-image file) is asked.
bool onepagefiles(format f, bool single);
// The paths of n pages written one to a file: NAME-001.EXT, NAME-002.EXT, ...
// (more digits past 999); path itself when n is 1.
std::vector<std::string> pagepaths(const std::string &path, size_t n);

// The pages in format f, as bytes (encodeformat).
std::vector<uint8_t> writebytes(format f, const pages &images, const encodeopts &opts = {});
// The same into a file ("-": standard output), written under a temporary name
// in its folder and renamed over it once complete; a device or pipe is
// written in place. Throws std::runtime_error with the system's reason.
void writepath(const std::string &path, format f, const pages &images, const encodeopts &opts = {});
void writestream(std::ostream &out, format f, const pages &images, const encodeopts &opts = {});

// Raw file access under the same rules ("-", temporary name and rename).
std::vector<uint8_t> readall(const std::string &path);
void writeall(const std::string &path, const std::vector<uint8_t> &bytes);
// Makes an interrupt (SIGINT, SIGTERM, SIGHUP) remove the temporary files of
// the writes in progress before the process ends. For programs that own the
// process (the tool), called once from main.
void cleanuponinterrupt();

// ---- converting --------------------------------------------------------------

struct convertopts {
    format fmt = format::g4;
    encodeopts encode;
    decodeopts decode;   // partial, damaged-row limit, PNG threshold, raw fax width
    bool force = false;  // redo outputs that are newer than their input
    int32_t page = 0;    // > 0: only this page (1-based) of each file
    bool single = false; // PBM: several pages in one file rather than one per page
};

// One file of a batch: its names as the report shows them, the paths opened
// (the same unless a host makes them absolute for workers elsewhere), and the
// earlier input that already writes the same output, if any.
struct convertjob {
    std::string input, output;
    std::string src, dst;
    std::string clash;
};

// Every file given, and every file under every folder given (walked in name
// order, outdir and temporary files left out), with its output: under its
// path relative to its folder in outdir, its extension the format's; a file
// given itself lands at outdir's top.
std::vector<convertjob> listjobs(const std::vector<std::string> &inputs, const std::string &outdir,
                                 format f);

// A batch checked before any work, as `tarvex convert` checks it: an output
// folder that is a file, or that is or lies inside a folder given as input
// (it would be walked and its files converted again), and an output that is
// its input file (the same device and inode) are refused; the report, when
// one is asked (non-empty), is created, so that one that cannot be written
// stops the batch before it runs. Returns listjobs' list; throws
// std::runtime_error naming what is refused. Makes no output folder: the
// first file written makes it, so a batch with nothing written leaves none.
std::vector<convertjob> planbatch(const std::vector<std::string> &inputs, const std::string &outdir,
                                  format f, const std::string &report = {});

enum class outcome { ok, repaired, skipped, failed };

// A file's report row, as `tarvex convert --report` writes it.
struct reportrow {
    std::string input, output;
    outcome result = outcome::failed;
    std::string why; // failed: the reason
    int32_t pages = 0, width = 0, height = 0;
    int64_t bytesin = 0, bytesout = 0, damaged = 0;
    double ms = 0;
    std::vector<std::string> repairs; // "lines 5 to 7: what (repaired)"

    std::string status() const; // ok, repaired, skipped or "failed: why"
};

// Converts one file: an output newer than the input is skipped unless
// opts.force; a file that fails leaves no output (not even an earlier run's).
// Several pages in a format of one image a file (onepagefiles) are written as
// pagepaths(output), and the row's output names the first and the last.
// Never throws: what went wrong is in the row. The row's time is the call's.
reportrow convertfile(const convertjob &job, const convertopts &opts);

// The report: its header line and one line per row (CSV, newline-ended).
std::string reportheader();
std::string reportline(const reportrow &row);
// The closing line of a batch: files, pages, bytes, ratio, damaged rows,
// failures, time.
std::string summaryline(const std::vector<reportrow> &rows, double seconds);
// A time as the batch shows it: "m:ss", or "h:mm:ss" from an hour.
std::string clocktime(double seconds);
// A batch's exit status: 1 if any file failed, else 2 if any had repaired
// rows, else 0.
int exitstatus(const std::vector<reportrow> &rows);

} // namespace tarvexfmt
