// Plain driver for the fuzz targets, without libFuzzer: feeds every file of
// the directories (or the single files) named on the command line to the
// target's entry point, in name order. Built by any compiler, so the seed
// corpora and the saved crashers run as regression tests in CTest.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

static void runfile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    std::fprintf(stderr, "%s (%zu bytes)\n", path.c_str(), data.size());
    LLVMFuzzerTestOneInput(data.data(), data.size());
}

int main(int argc, char **argv) {
    size_t count = 0;
    for (int i = 1; i < argc; i++) {
        fs::path arg(argv[i]);
        if (fs::is_regular_file(arg)) {
            runfile(arg);
            count++;
            continue;
        }
        if (!fs::is_directory(arg)) {
            // An absent crasher folder: nothing was ever found. An absent
            // seed corpus (the first folder) is a target nobody replays.
            if (i == 1) {
                std::fprintf(stderr, "%s: no seed corpus\n", arg.c_str());
                return 1;
            }
            continue;
        }
        std::vector<fs::path> files;
        for (const auto &e : fs::directory_iterator(arg))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                files.push_back(e.path());
        if (i == 1 && files.empty()) {
            std::fprintf(stderr, "%s: the seed corpus is empty\n", arg.c_str());
            return 1;
        }
        std::sort(files.begin(), files.end());
        for (const auto &f : files)
            runfile(f);
        count += files.size();
    }
    std::fprintf(stderr, "%zu inputs ran without a fault\n", count);
    return 0;
}
