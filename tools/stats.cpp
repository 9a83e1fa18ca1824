// Each codec writes the page as a whole file in memory and, where the library
// has its decoder, reads it back. Times are the best of repeated runs (at
// least three, and at least a fifth of a second), as throughput of raw pixel
// bytes, so the container's small cost is included in the times. The coded
// bytes are the data alone: a TIFF's strip bytes, not its header and tags;
// the whole file for the other formats, whose headers are a few bytes.
#include "stats.h"

#include "formats.h"
#include "tiff.h"

#include <chrono>
#include <string>

namespace tarvexcli {

using namespace tarvexfmt;

namespace {

template <class F> double besttime(F &&f) {
    using clock = std::chrono::steady_clock;
    double best = 1e30, total = 0;
    for (int i = 0; i < 3 || total < 0.2; i++) {
        auto t0 = clock::now();
        f();
        double s = std::chrono::duration<double>(clock::now() - t0).count();
        best = std::min(best, s);
        total += s;
        if (i >= 1000) break;
    }
    return best;
}

} // namespace

void printstats(const image &page, std::FILE *out) {
    const double raw = double(page.bits.size());
    std::fprintf(out, "%d x %d pixels, %.0f raw bytes\n", page.width, page.height, raw);
    std::fprintf(out, "%-9s %12s %8s %12s %12s  %s\n", "codec", "coded bytes", "of raw",
                 "encode MB/s", "decode MB/s", "round trip");
    const pages one{page};
    for (const formatinfo &f : allformats()) {
        if (f.id == format::pbm || f.id == format::png || f.id == format::fax ||
            f.id == format::pdf) // a container of G4, not a codec
            continue;
        std::vector<uint8_t> file;
        try {
            file = encodeformat(f.id, one);
        } catch (const formaterror &e) {
            std::fprintf(out, "%-9s %s\n", f.name, e.what());
            continue;
        }
        double enc = besttime([&] { file = encodeformat(f.id, one); });
        std::string dec = "-", same = "no decoder";
        if (f.decodable) {
            decoded back;
            double t = besttime([&] { back = decodeformat(f.id, file.data(), file.size(), {}); });
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.1f", raw / t / 1e6);
            dec = buf;
            same = back.images.size() == 1 && back.images[0].width == page.width &&
                           back.images[0].height == page.height && back.images[0].bits == page.bits
                       ? "yes"
                       : "NO";
        }
        const uint64_t coded = istiff(f.id) ? inspecttiff(file.data(), file.size()).at(0).codedbytes
                                            : uint64_t(file.size());
        std::fprintf(out, "%-9s %12llu %7.2f%% %12.1f %12s  %s\n", f.name,
                     static_cast<unsigned long long>(coded), 100.0 * double(coded) / raw,
                     raw / enc / 1e6, dec.c_str(), same.c_str());
    }
}

} // namespace tarvexcli
