// Whole-file input and output through POSIX calls, so that the temporary
// file can be created safely (mkstemp) next to its destination. Output goes
// to a temporary file in the destination's folder and is renamed over it only
// once complete, so a failed run never leaves a partial file behind.
#include "filelayer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvexfmt {

namespace {

[[noreturn]] void syserror(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void readfd(int fd, std::vector<uint8_t> &out) {
    // A regular file is read straight into memory of its size.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            ssize_t n = read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) syserror("cannot read");
            if (n == 0) break;
            got += size_t(n);
        }
        out.resize(got);
        if (got < size_t(st.st_size)) return;
    }
    uint8_t buf[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) syserror("cannot read");
        if (n == 0) return;
        out.insert(out.end(), buf, buf + n);
    }
}

// The mode new files get: 0666 under the umask, read once (reading the umask
// means setting it, which must not happen while other threads create files).
mode_t filemode() {
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// Temporary files being written, for the interrupt handler to remove: fixed
// slots, since a signal handler may not allocate or lock.
constexpr int slots = 256;
constexpr size_t pathmax = 4096;
std::atomic<bool> busy[slots];
char tmppaths[slots][pathmax];

int claimslot(const std::string &tmp) {
    if (tmp.size() >= pathmax) return -1;
    for (int i = 0; i < slots; i++) {
        bool expected = false;
        if (!busy[i].load() && busy[i].compare_exchange_strong(expected, true)) {
            std::memcpy(tmppaths[i], tmp.c_str(), tmp.size() + 1);
            return i;
        }
    }
    return -1;
}

void releaseslot(int i) {
    if (i >= 0) busy[i].store(false);
}

extern "C" void oninterrupt(int sig) {
    for (int i = 0; i < slots; i++)
        if (busy[i].load()) unlink(tmppaths[i]);
    signal(sig, SIG_DFL);
    raise(sig);
}

bool writefd(int fd, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::vector<uint8_t> readall(const std::string &path) {
    std::vector<uint8_t> out;
    if (path == "-") {
        readfd(0, out);
        return out;
    }
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) syserror("cannot open");
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        syserror("cannot read");
    }
    try {
        readfd(fd, out);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
    return out;
}

void writeall(const std::string &path, const std::vector<uint8_t> &bytes) {
    if (path == "-") {
        if (!writefd(1, bytes)) syserror("cannot write to standard output");
        return;
    }
    // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written as it
    // is: renaming a file over it would replace it.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0) syserror("cannot open");
        bool ok = writefd(fd, bytes);
        int err = errno;
        close(fd);
        errno = err;
        if (!ok) syserror("cannot write");
        return;
    }
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string tmp = dir + (slash == std::string::npos ? "/" : "") + ".tarvex-XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) syserror("cannot create a file in " + dir);
    int slot = claimslot(tmp);
    // mkstemp makes the file private; give it the usual mode under the umask.
    fchmod(fd, filemode());
    bool ok = writefd(fd, bytes);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        if (ok) err = errno;
        unlink(tmp.c_str());
        releaseslot(slot);
        errno = err;
        syserror("cannot write");
    }
    releaseslot(slot);
}

void cleanuponinterrupt() {
    filemode();
    signal(SIGINT, oninterrupt);
    signal(SIGTERM, oninterrupt);
    signal(SIGHUP, oninterrupt);
}

} // namespace tarvexfmt
