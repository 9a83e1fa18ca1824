// Batch conversion. The list of files is made first (folders walked in name
// order, so runs and reports are repeatable), then N threads take files from
// it one at a time. Each file is decoded and written with the same format
// calls as `tarvex decode` and `tarvex encode`, so a converted file is byte
// for byte what the one-file commands give. Nothing the threads share is
// written outside the reporter's lock: the fax coders work in memory of
// their own, libtiff gets per-file message handlers, and the one encoder with
// process-wide state (Sun raster) serialises itself.
#include "convert.h"
#include "pdf.h"

#include "files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarvexcli {

using namespace tarvexfmt;
namespace fs = std::filesystem;

namespace {

using clock = std::chrono::steady_clock;

enum class outcome { ok, repaired, skipped, failed };

struct job {
    std::string input;  // as the user named it, or under a folder given
    std::string output; // OUTDIR/relative path with the format's extension
    std::string clash;  // the earlier input that already writes this output
    // Filled in by the worker:
    outcome result = outcome::failed;
    std::string why; // failed: the reason
    int32_t pages = 0, width = 0, height = 0;
    int64_t bytesin = 0, bytesout = 0, damaged = 0;
    double ms = 0;
    std::vector<std::string> repairs; // "lines 5 to 7: what"
};

std::string withext(fs::path p, format f) {
    p.replace_extension(extension(f));
    return p.string();
}

bool tempname(const fs::path &p) {
    return p.filename().string().rfind(".tarvex-", 0) == 0;
}

// Every file to convert, in order. Inputs that cannot be read still get a
// job, which fails with the reason.
job newjob(std::string input, std::string output) {
    job j;
    j.input = std::move(input);
    j.output = std::move(output);
    return j;
}

std::vector<job> listjobs(const std::vector<std::string> &inputs, const fs::path &outdir,
                          format f) {
    std::vector<job> jobs;
    std::error_code ec;
    for (const std::string &in : inputs) {
        const fs::path root(in);
        if (!fs::is_directory(root, ec)) {
            jobs.push_back(newjob(in, withext(outdir / root.filename(), f)));
            continue;
        }
        std::vector<fs::path> found;
        auto it = fs::recursive_directory_iterator(
            root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Outputs written into a folder that is also an input are not
            // inputs again.
            if (it->is_directory(ec) && fs::equivalent(it->path(), outdir, ec)) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(ec) && !tempname(it->path())) found.push_back(it->path());
        }
        std::sort(found.begin(), found.end());
        for (const fs::path &p : found)
            jobs.push_back(newjob(p.string(), withext(outdir / p.lexically_relative(root), f)));
    }
    std::map<std::string, std::string> owner;
    for (job &j : jobs) {
        auto [at, fresh] = owner.emplace(j.output, j.input);
        if (!fresh) j.clash = at->second;
    }
    return jobs;
}

bool newer(const struct stat &a, const struct stat &b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// To PDF, and from a PDF to G4, coded pages are carried over as they stand:
// the file is written into out, and the pages come back for the report
// (without their pixels where the coded data stood for them).
decoded keptcoded(format in, format outfmt, const std::vector<uint8_t> &data,
                  std::vector<uint8_t> &out, const decodeopts &opts) {
    decoded d;
    if (outfmt == format::pdf) {
        pdfsource src = pdfpagesfromfile(data.data(), data.size(), false, opts);
        out = writepdf(src.pages);
        for (pdfpage &pg : src.pages)
            d.images.push_back(std::move(pg.pixels));
        d.lost = std::move(src.lost);
        countbadrows(d);
    } else if (in == format::pdf && outfmt == format::g4) {
        pdfdecoded p = readpdf(data.data(), data.size(), opts);
        out = writeg4tiff(p);
        d = std::move(p.pages);
    } else
        d = decodeformat(in, data.data(), data.size(), opts);
    return d;
}

void convertone(job &j, const convertopts &opts) {
    if (!j.clash.empty()) {
        j.why = "same output " + j.output + " as " + j.clash;
        return;
    }
    struct stat in, out;
    if (stat(j.input.c_str(), &in) != 0) {
        j.why = std::string("cannot open: ") + std::strerror(errno);
        return;
    }
    j.bytesin = in.st_size;
    if (!opts.force && stat(j.output.c_str(), &out) == 0 && newer(out, in)) {
        j.result = outcome::skipped;
        j.bytesout = out.st_size;
        return;
    }
    try {
        std::vector<uint8_t> data = readall(j.input);
        j.bytesin = int64_t(data.size());
        format f = detect(data.data(), data.size());
        if (f == format::unknown) throw formaterror("not a file format tarvex knows");
        std::vector<uint8_t> kept; // PDF in or out: coded data kept where it can
        decoded d = keptcoded(f, opts.fmt, data, kept, opts.decode);
        data.clear();
        data.shrink_to_fit();
        j.pages = int32_t(d.images.size());
        j.width = d.images.at(0).width;
        j.height = d.images.at(0).height;
        std::vector<uint8_t> coded =
            kept.empty() ? encodeformat(opts.fmt, d.images, opts.encode) : std::move(kept);
        for (const image &img : d.images)
            j.damaged += img.badrows;
        for (const lostlines &l : d.lost)
            j.repairs.push_back(wherelines(l.page, j.pages, l.first, l.last) + ": " + l.what +
                                (l.repaired ? " (repaired)" : " (painted white)"));
        fs::path parent = fs::path(j.output).parent_path();
        std::error_code ec;
        if (!parent.empty()) fs::create_directories(parent, ec);
        writeall(j.output, coded);
        j.bytesout = int64_t(coded.size());
        j.result = d.lost.empty() ? outcome::ok : outcome::repaired;
    } catch (const std::bad_alloc &) {
        j.why = "out of memory";
    } catch (const std::exception &e) {
        j.why = e.what();
    }
    // No output stays for a file that failed, not even one of an earlier run.
    if (j.result == outcome::failed) unlink(j.output.c_str());
}

std::string duration(double s) {
    long t = std::lround(s);
    char buf[32];
    if (t >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
    return buf;
}

std::string megabytes(int64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", double(n) / 1e6);
    return buf;
}

// Everything written to standard error during the run goes through here,
// under one lock: a bar redrawn in place on a terminal, a line per finished
// file otherwise.
class reporter {
  public:
    reporter(size_t files, int64_t bytes) : files_(files), bytes_(bytes), tty_(isatty(2)) {}

    void finished(const job &j) {
        std::lock_guard<std::mutex> lock(m_);
        done_++;
        pages_ += j.pages;
        bytesdone_ += j.bytesin;
        if (tty_) clearbar();
        if (j.result == outcome::failed)
            std::fprintf(stderr, "tarvex: %s: %s\n", j.input.c_str(), j.why.c_str());
        for (const std::string &r : j.repairs)
            std::fprintf(stderr, "tarvex: %s: %s\n", j.input.c_str(), r.c_str());
        if (!tty_ && j.result == outcome::skipped)
            std::fprintf(stderr, "tarvex: %s -> %s: skipped, the output is newer\n",
                         j.input.c_str(), j.output.c_str());
        else if (!tty_ && j.result != outcome::failed)
            std::fprintf(stderr, "tarvex: %s -> %s: %d page%s, %lld -> %lld bytes%s\n",
                         j.input.c_str(), j.output.c_str(), j.pages, j.pages == 1 ? "" : "s",
                         (long long)j.bytesin, (long long)j.bytesout,
                         j.result == outcome::repaired
                             ? (", " + std::to_string(j.damaged) + " rows repaired").c_str()
                             : "");
        if (tty_) {
            auto now = clock::now();
            if (done_ == files_ || now - drawn_ > std::chrono::milliseconds(100)) {
                drawbar(now);
                drawn_ = now;
            } else {
                barshown_ = false;
            }
        }
    }

    void end() {
        std::lock_guard<std::mutex> lock(m_);
        if (tty_ && barshown_) std::fputc('\n', stderr);
        barshown_ = false;
    }

    double seconds() const { return std::chrono::duration<double>(clock::now() - start_).count(); }

  private:
    void clearbar() {
        if (barshown_) std::fputs("\r\033[K", stderr);
        barshown_ = false;
    }

    void drawbar(clock::time_point now) {
        const double s = std::chrono::duration<double>(now - start_).count();
        // Time left from the bytes read so far: files vary in size far more
        // than in cost per byte.
        const double frac = bytes_ > 0 ? double(bytesdone_) / double(bytes_)
                                       : double(done_) / double(std::max<size_t>(files_, 1));
        const int width = 24, fill = int(frac * width + 0.5);
        std::string bar(size_t(fill), '#');
        bar.resize(width, '.');
        std::string left = frac > 0 && done_ < files_ ? duration(s * (1 - frac) / frac) : "0:00";
        std::fprintf(stderr, "\r\033[K[%s] %zu/%zu files, %lld pages, %.1f pages/s, %s left",
                     bar.c_str(), done_, files_, (long long)pages_, s > 0 ? pages_ / s : 0.0,
                     left.c_str());
        barshown_ = true;
    }

    std::mutex m_;
    const size_t files_;
    const int64_t bytes_;
    const bool tty_;
    size_t done_ = 0;
    int64_t pages_ = 0, bytesdone_ = 0;
    bool barshown_ = false;
    clock::time_point start_ = clock::now(), drawn_{};
};

std::string csvfield(const std::string &s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

std::string status(const job &j) {
    switch (j.result) {
    case outcome::ok:
        return "ok";
    case outcome::repaired:
        return "repaired";
    case outcome::skipped:
        return "skipped";
    default:
        return "failed: " + j.why;
    }
}

void writereport(const std::string &path, const std::vector<job> &jobs) {
    std::string csv =
        "input,output,pages,width,height,bytes_in,bytes_out,damaged_rows,status,milliseconds\n";
    for (const job &j : jobs) {
        const bool none = j.result == outcome::failed;
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f", j.ms);
        csv += csvfield(j.input) + "," + (none ? "" : csvfield(j.output)) + "," +
               std::to_string(j.pages) + "," + std::to_string(j.width) + "," +
               std::to_string(j.height) + "," + std::to_string(j.bytesin) + "," +
               std::to_string(none ? 0 : j.bytesout) + "," + std::to_string(j.damaged) + "," +
               csvfield(status(j)) + "," + ms + "\n";
    }
    writeall(path, std::vector<uint8_t>(csv.begin(), csv.end()));
}

} // namespace

int runconvert(const convertopts &opts, const std::vector<std::string> &inputs,
               const std::string &outdir) {
    std::error_code ec;
    fs::create_directories(outdir, ec);
    if (!fs::is_directory(outdir, ec))
        throw std::runtime_error(outdir + ": cannot create the output folder");
    std::vector<job> jobs = listjobs(inputs, fs::path(outdir), opts.fmt);
    int64_t bytes = 0;
    for (const job &j : jobs) {
        struct stat st;
        if (stat(j.input.c_str(), &st) == 0) bytes += st.st_size;
    }
    reporter rep(jobs.size(), bytes);
    size_t nthreads = opts.jobs > 0 ? size_t(opts.jobs) : std::thread::hardware_concurrency();
    nthreads = std::clamp<size_t>(nthreads, 1, std::max<size_t>(jobs.size(), 1));
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            auto t0 = clock::now();
            convertone(jobs[i], opts);
            jobs[i].ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
            rep.finished(jobs[i]);
        }
    };
    std::vector<std::thread> threads;
    for (size_t t = 1; t < nthreads; t++)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    rep.end();

    size_t failed = 0, repaired = 0, skipped = 0;
    int64_t pages = 0, in = 0, out = 0, damaged = 0;
    for (const job &j : jobs) {
        failed += j.result == outcome::failed;
        repaired += j.result == outcome::repaired;
        skipped += j.result == outcome::skipped;
        if (j.result == outcome::ok || j.result == outcome::repaired) {
            pages += j.pages;
            in += j.bytesin;
            out += j.bytesout;
        }
        damaged += j.damaged;
    }
    char ratio[32] = "-";
    if (in > 0) std::snprintf(ratio, sizeof ratio, "%.3f", double(out) / double(in));
    std::fprintf(stderr,
                 "tarvex: %zu files (%zu converted, %zu skipped, %zu failed), %lld pages, %s in, "
                 "%s out, ratio %s, %lld damaged rows, %zu failures, %s\n",
                 jobs.size(), jobs.size() - failed - skipped, skipped, failed, (long long)pages,
                 megabytes(in).c_str(), megabytes(out).c_str(), ratio, (long long)damaged, failed,
                 duration(rep.seconds()).c_str());
    if (!opts.report.empty()) {
        try {
            writereport(opts.report, jobs);
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "tarvex: %s: %s\n", opts.report.c_str(), e.what());
            return 1;
        }
    }
    return failed ? 1 : repaired ? 2 : 0;
}

} // namespace tarvexcli
