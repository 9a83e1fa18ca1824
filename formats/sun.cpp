// Sun raster, type 2 (byte-encoded): a 32-byte header of big-endian words,
// then one escape-byte stream for the whole image. Sun keeps 1 = black, as we
// do; lines are stored in whole 16-bit units, so each is copied into a buffer
// of that length with the padding zeroed. The encoder carries its last run
// from line to line: sencreset starts the stream and sencflush ends it.
// That run is the library's, one for the whole process, so images are written
// one at a time under a lock (`tarvex convert` writes files on several threads).
#include "failure.h"
#include "le.h"
#include "paint.h"

#include "tarvex.h"

#include <cstring>
#include <mutex>
#include <string>

namespace tarvexfmt {

std::vector<uint8_t> writesun(const image &img) {
    const size_t unitbytes = 2 * ((size_t(img.width) + 15) / 16);
    std::vector<uint8_t> out(32, 0);
    std::vector<uint8_t> line(unitbytes, 0);
    // Worst line: every byte 0x80 alone, two bytes each, plus a pending run.
    std::vector<uint8_t> coded(2 * unitbytes + 8);
    // senc keeps the run pending at a line's end inside the library, one for
    // the whole process: two images coded at once (convert's threads) would
    // mix their runs, so Sun raster encoding takes this lock for a whole image.
    static std::mutex encoder;
    std::lock_guard<std::mutex> lock(encoder);
    sencreset();
    for (int32_t y = 0; y < img.height; y++) {
        std::memcpy(line.data(), img.row(y), size_t(img.stride));
        int32_t n = senc(line.data(), 0, img.width, coded.data(), 0, int32_t(coded.size() * 8));
        if (n < 0) {
            sencreset();
            throw formaterror("line " + std::to_string(y + 1) + ": senc failed");
        }
        out.insert(out.end(), coded.begin(), coded.begin() + n / 8);
    }
    int32_t n = sencflush(coded.data(), int32_t(coded.size() * 8), 0);
    sencreset();
    if (n < 0) throw formaterror("sencflush failed");
    out.insert(out.end(), coded.begin(), coded.begin() + n / 8);
    const size_t length = out.size() - 32;
    if (length > UINT32_MAX) throw formaterror("image is too large for Sun raster");
    uint8_t *h = out.data();
    put32be(h + 0, 0x59A66A95);
    put32be(h + 4, uint32_t(img.width));
    put32be(h + 8, uint32_t(img.height));
    put32be(h + 12, 1);                // depth
    put32be(h + 16, uint32_t(length)); // coded data length
    put32be(h + 20, 2);                // type: byte-encoded
    put32be(h + 24, 0);                // no colour map
    put32be(h + 28, 0);
    return out;
}

} // namespace tarvexfmt
