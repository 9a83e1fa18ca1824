// One file of a batch conversion, and the batch's listing and report. Each
// file is decoded and written with the same calls as `tarvex decode` and
// `tarvex encode`, so a converted file is byte for byte what the one-file
// commands give (except that the input's resolution is kept). The folders
// are walked in name order, so runs and reports are repeatable wherever the
// files are converted: on the tool's threads or on a cluster's workers.
#include "filelayer.h"
#include "pdf.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvexfmt {

namespace fs = std::filesystem;

namespace {

// Swaps just the last extension, so inputs that differ only there, such as a.png and a.tif, get
// the same output name; listjobs marks the later one as a clash.
std::string withext(fs::path p, format f) {
    p.replace_extension(extension(f));
    return p.string();
}

// The prefix is the one writeall gives its temporary files, so a walk does not pick up output that
// is still being written.
bool tempname(const fs::path &p) {
    return p.filename().string().rfind(".tarvex-", 0) == 0;
}

// input and output are the names shown in messages and reports; src and dst are the paths the file
// calls use. Both pairs start out equal.
convertjob newjob(std::string input, std::string output) {
    convertjob j;
    j.input = std::move(input);
    j.output = std::move(output);
    j.src = j.input;
    j.dst = j.output;
    return j;
}

// Strictly later, to the nanosecond: with equal times the output does not count as newer and the
// file is converted again.
bool newer(const struct stat &a, const struct stat &b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// Does the work of convertfile and reports trouble in two ways: by returning early with r.why set,
// or by throwing. Neither sets r.result, so a fresh row has to start out as failed.
void convertinto(reportrow &r, const convertjob &j, const convertopts &opts) {
    if (!j.clash.empty()) {
        r.why = "same output " + j.output + " as " + j.clash;
        return;
    }
    struct stat in, out;
    if (stat(j.src.c_str(), &in) != 0) {
        r.why = std::string("cannot open: ") + std::strerror(errno);
        return;
    }
    // Gives a skipped file its input size too; a converted one gets the count of bytes really read
    // instead.
    r.bytesin = in.st_size;
    if (!opts.force && stat(j.dst.c_str(), &out) == 0 && newer(out, in)) {
        r.result = outcome::skipped;
        r.bytesout = out.st_size;
        return;
    }
    std::vector<uint8_t> data = readall(j.src);
    r.bytesin = int64_t(data.size());
    // To PDF, and from PDF to G4, coded pages are carried over as they stand.
    std::vector<uint8_t> coded;
    readresult d;
    // On false nothing was carried over, and the pages are decoded in the ordinary way.
    if (!pdfconvert(data.data(), data.size(), opts.fmt, opts.decode, d, coded))
        d = readbytes(data.data(), data.size(), opts.decode);
    // clear() alone keeps the capacity; the input's memory is given back before the pages are
    // encoded.
    data.clear();
    data.shrink_to_fit();
    if (opts.page > 0) {
        // The coded bytes hold the whole document, so once a single page is picked they are
        // dropped and the output is encoded from d.images.
        keeppage(d, opts.page);
        coded.clear();
    }
    r.pages = int32_t(d.images.size());
    // at() throws when there are no pages, which convertfile turns into a failed row. The size
    // reported is the first page's.
    r.width = d.images.at(0).width;
    r.height = d.images.at(0).height;
    // Pages one to a file: each written on its own, under its own name.
    std::vector<std::string> paths{j.dst};
    if (coded.empty() && d.images.size() > 1 && onepagefiles(opts.fmt, opts.single)) {
        paths = pagepaths(j.dst, d.images.size());
        r.output = pagepaths(j.output, d.images.size()).front() + " ... " +
                   pagepaths(j.output, d.images.size()).back();
    }
    // Runs parallel to paths: files[i] goes to paths[i]. Carried-over bytes are one file, and
    // paths was left with one entry for them.
    std::vector<std::vector<uint8_t>> files;
    if (!coded.empty()) {
        files.push_back(std::move(coded));
    } else if (paths.size() == 1) {
        files.push_back(writebytes(opts.fmt, d.images, opts.encode));
    } else {
        for (const image &img : d.images)
            files.push_back(writebytes(opts.fmt, pages{img}, opts.encode));
    }
    for (const image &img : d.images)
        r.damaged += img.badrows;
    for (const lostlines &l : d.lost)
        r.repairs.push_back(wherelines(l.page, r.pages, l.first, l.last) + ": " + l.what +
                            (l.repaired ? " (repaired)" : " (painted white)"));
    // An error from creating the folders is not looked at here; writeall then fails to create its
    // file and throws with the reason.
    fs::path parent = fs::path(j.dst).parent_path();
    std::error_code ec;
    if (!parent.empty()) fs::create_directories(parent, ec);
    for (size_t i = 0; i < files.size(); i++) {
        writeall(paths[i], files[i]);
        r.bytesout += int64_t(files[i].size());
    }
    // Set last, so that an exception from any step above leaves the row failed.
    r.result = d.lost.empty() ? outcome::ok : outcome::repaired;
}

// Quotes a field only if it holds a comma, a quote or a line break, doubling the quotes inside:
// a"b,c becomes "a""b,c".
std::string csvfield(const std::string &s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// Decimal megabytes: 1500000 bytes give 1.5 MB.
std::string megabytes(int64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", double(n) / 1e6);
    return buf;
}

} // namespace

// A file goes straight into outdir under its own name; a folder's files keep their path below it,
// so in/x/b.tif lands in outdir/x.
std::vector<convertjob> listjobs(const std::vector<std::string> &inputs, const std::string &outdir,
                                 format f) {
    std::vector<convertjob> jobs;
    const fs::path out(outdir);
    std::error_code ec;
    for (const std::string &in : inputs) {
        const fs::path root(in);
        // A path that does not exist also takes this branch, and its conversion then reports that
        // it cannot be opened.
        if (!fs::is_directory(root, ec)) {
            jobs.push_back(newjob(in, withext(out / root.filename(), f)));
            continue;
        }
        std::vector<fs::path> found;
        auto it = fs::recursive_directory_iterator(
            root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Outputs written into a folder that is also an input are not
            // inputs again.
            if (it->is_directory(ec) && fs::equivalent(it->path(), out, ec)) {
                // The next increment steps over this folder instead of descending into it.
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(ec) && !tempname(it->path())) found.push_back(it->path());
        }
        // Directory iteration has no defined order. Sorting also settles which of two clashing
        // inputs keeps the output.
        std::sort(found.begin(), found.end());
        for (const fs::path &p : found)
            jobs.push_back(newjob(p.string(), withext(out / p.lexically_relative(root), f)));
    }
    // The first job to name an output owns it, and later ones record that owner's input in clash.
    // Without this, jobs run side by side could overwrite each other's output.
    std::map<std::string, std::string> owner;
    for (convertjob &j : jobs) {
        auto [at, fresh] = owner.emplace(j.output, j.input);
        if (!fresh) j.clash = at->second;
    }
    return jobs;
}

namespace {

// Refuses an output folder that is a file, or that is or lies inside a
// folder given as input.
void refuseunsafe(const std::vector<std::string> &inputs, const std::string &outdir) {
    std::error_code ec;
    if (fs::exists(outdir, ec) && !fs::is_directory(outdir, ec))
        throw std::runtime_error(outdir + ": not a folder");
    // The output folder may not exist yet, which weakly_canonical accepts; links in the part that
    // exists are resolved, so both paths compare in the same form.
    const fs::path out = fs::weakly_canonical(fs::absolute(outdir, ec), ec);
    for (const std::string &in : inputs) {
        if (!fs::is_directory(in, ec)) continue;
        const fs::path root = fs::canonical(in, ec);
        if (ec) continue;
        // Compares whole path components: /a/in is a prefix of /a/in/out but not of /a/in2.
        // Reaching root's end means out is root or lies below it.
        auto [r, o] = std::mismatch(root.begin(), root.end(), out.begin(), out.end());
        if (r == root.end())
            throw std::runtime_error(outdir + ": the output folder lies inside the input folder " +
                                     in + ", which is read");
    }
}

} // namespace

// Makes the checks that stop a whole batch, by throwing, before a single file is converted.
std::vector<convertjob> planbatch(const std::vector<std::string> &inputs, const std::string &outdir,
                                  format f, const std::string &report) {
    refuseunsafe(inputs, outdir);
    std::vector<convertjob> jobs = listjobs(inputs, outdir, f);
    for (const convertjob &j : jobs) {
        // Device and inode identify the file itself, so links and other spellings of the path are
        // caught as well. Writing such an output would replace the input.
        struct stat in, out;
        if (stat(j.src.c_str(), &in) == 0 && stat(j.dst.c_str(), &out) == 0 &&
            in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            throw std::runtime_error(j.output + ": the output would be the input file " + j.input);
    }
    if (!report.empty()) {
        // Append mode creates a missing report and leaves the contents of an existing one alone;
        // this just proves that it can be opened for writing.
        std::FILE *file = std::fopen(report.c_str(), "a");
        if (!file) throw std::runtime_error(report + ": " + std::strerror(errno));
        std::fclose(file);
    }
    return jobs;
}

// Turns exceptions from convertinto into a failed row, so one bad file does not end the batch.
reportrow convertfile(const convertjob &job, const convertopts &opts) {
    const auto t0 = std::chrono::steady_clock::now();
    reportrow r;
    r.input = job.input;
    r.output = job.output;
    try {
        convertinto(r, job, opts);
    } catch (const std::bad_alloc &) {
        r.why = "out of memory";
    } catch (const std::exception &e) {
        r.why = e.what();
    }
    // No output stays for a file that failed, not even one of an earlier run;
    // but an output that another input writes is that one's.
    if (r.result == outcome::failed && job.clash.empty()) unlink(job.dst.c_str());
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

std::string reportrow::status() const {
    switch (result) {
    case outcome::ok:
        return "ok";
    case outcome::repaired:
        return "repaired";
    case outcome::skipped:
        return "skipped";
    default:
        return "failed: " + why;
    }
}

// The columns must stay in the order in which reportline writes them.
std::string reportheader() {
    return "input,output,pages,width,height,bytes_in,bytes_out,damaged_rows,status,milliseconds\n";
}

std::string reportline(const reportrow &r) {
    // A failed row names no output and counts no bytes out, but keeps the page and size figures
    // reached before the failure.
    const bool none = r.result == outcome::failed;
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", r.ms);
    return csvfield(r.input) + "," + (none ? "" : csvfield(r.output)) + "," +
           std::to_string(r.pages) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height) + "," + std::to_string(r.bytesin) + "," +
           std::to_string(none ? 0 : r.bytesout) + "," + std::to_string(r.damaged) + "," +
           csvfield(r.status()) + "," + ms + "\n";
}

// Pages and bytes are summed over converted files only, so skipped ones do not distort the ratio;
// damaged rows are summed over all.
std::string summaryline(const std::vector<reportrow> &rows, double seconds) {
    size_t failed = 0, skipped = 0;
    int64_t npages = 0, in = 0, out = 0, damaged = 0;
    for (const reportrow &r : rows) {
        failed += r.result == outcome::failed;
        skipped += r.result == outcome::skipped;
        if (r.result == outcome::ok || r.result == outcome::repaired) {
            npages += r.pages;
            in += r.bytesin;
            out += r.bytesout;
        }
        damaged += r.damaged;
    }
    char ratio[32] = "-";
    // Output over input: 2000000 bytes in and 500000 out give 0.250. With nothing read the dash
    // stays.
    if (in > 0) std::snprintf(ratio, sizeof ratio, "%.3f", double(out) / double(in));
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "tarvex: %zu files (%zu converted, %zu skipped, %zu failed), %lld pages, %s in, "
                  "%s out, ratio %s, %lld damaged rows, %zu failures, %s",
                  rows.size(), rows.size() - failed - skipped, skipped, failed, (long long)npages,
                  megabytes(in).c_str(), megabytes(out).c_str(), ratio, (long long)damaged, failed,
                  clocktime(seconds).c_str());
    return buf;
}

std::string clocktime(double s) {
    // Rounded before it is split, so 59.6 seconds show as 1:00 and not 0:60; 3725 show as 1:02:05.
    long t = std::lround(s);
    char buf[32];
    if (t >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
    return buf;
}

// A failure (1) outranks a repair (2); skipped files and an empty batch count as success.
int exitstatus(const std::vector<reportrow> &rows) {
    bool failed = false, repaired = false;
    for (const reportrow &r : rows) {
        failed |= r.result == outcome::failed;
        repaired |= r.result == outcome::repaired;
    }
    return failed ? 1 : repaired ? 2 : 0;
}

} // namespace tarvexfmt
