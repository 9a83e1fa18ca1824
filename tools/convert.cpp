// Batch conversion on threads. The list of files is made and checked first
// (the file layer's planbatch), then N threads take files from it one at a time and
// convert each with the file layer's convertfile. Nothing the threads share
// is written outside the reporter's lock: the fax coders work in memory of
// their own, libtiff gets per-file message handlers, and the one encoder with
// process-wide state (Sun raster) serialises itself.
#include "convert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarvexcli {

using namespace tarvexfmt;

namespace {

using clock = std::chrono::steady_clock;

// Everything written to standard error during the run goes through here,
// under one lock: a bar redrawn in place on a terminal, a line per finished
// file otherwise.
class reporter {
  public:
    reporter(size_t files, int64_t bytes) : files_(files), bytes_(bytes), tty_(isatty(2)) {}

    void finished(const reportrow &j) {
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

    // Moves off the bar's line so that the summary starts on a fresh one; call it after the
    // workers are joined.
    void end() {
        std::lock_guard<std::mutex> lock(m_);
        if (tty_ && barshown_) std::fputc('\n', stderr);
        barshown_ = false;
    }

    double seconds() const { return std::chrono::duration<double>(clock::now() - start_).count(); }

  private:
    // Returns to the first column and erases to the end of the line. Like drawbar, it expects the
    // caller to hold m_.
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
        std::string left = frac > 0 && done_ < files_ ? clocktime(s * (1 - frac) / frac) : "0:00";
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

} // namespace

int runconvert(const convertopts &opts, const std::vector<std::string> &inputs,
               const std::string &outdir) {
    const std::vector<convertjob> jobs = planbatch(inputs, outdir, opts.fmt, opts.report);
    int64_t bytes = 0;
    for (const convertjob &j : jobs) {
        struct stat st;
        if (stat(j.src.c_str(), &st) == 0) bytes += st.st_size;
    }
    reporter rep(jobs.size(), bytes);
    size_t nthreads = opts.jobs > 0 ? size_t(opts.jobs) : std::thread::hardware_concurrency();
    nthreads = std::clamp<size_t>(nthreads, 1, std::max<size_t>(jobs.size(), 1));
    std::vector<reportrow> rows(jobs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            rows[i] = convertfile(jobs[i], opts);
            rep.finished(rows[i]);
        }
    };
    std::vector<std::thread> threads;
    for (size_t t = 1; t < nthreads; t++)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    rep.end();

    std::fprintf(stderr, "%s\n", summaryline(rows, rep.seconds()).c_str());
    if (!opts.report.empty()) {
        std::string csv = reportheader();
        for (const reportrow &r : rows)
            csv += reportline(r);
        try {
            writeall(opts.report, std::vector<uint8_t>(csv.begin(), csv.end()));
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "tarvex: %s: %s\n", opts.report.c_str(), e.what());
            return 1;
        }
    }
    return exitstatus(rows);
}

} // namespace tarvexcli
