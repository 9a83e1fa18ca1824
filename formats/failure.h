// How the file formats report trouble. A format that cannot go on throws
// formaterror; a damaged line is handed to a damage log, which throws too
// unless the caller asked to keep what can be saved (--partial), or to
// tolerate a number of repaired lines in a row (--damaged-rows).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvexfmt {

class formaterror : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Lines first to last (0-based) of page `page` (0-based) could not be
// decoded: repaired by the fax decoder (a copy of the line above when that
// one was good, else white), or lost (left white).
struct lostlines {
    int32_t page;
    int32_t first;
    int32_t last;
    std::string what;
    bool repaired = false;
};

// "page 2, line 17" or "lines 17 to 301"; pages are named only in files with
// more than one.
std::string wherelines(int32_t page, int32_t npages, int32_t first, int32_t last);

struct damage {
    bool partial = false; // keep going: lost lines stay white
    int32_t tolerate = 0; // repaired lines in a row a fax decoder may give; -1: any
    int32_t npages = 1;   // how many pages the file holds, for messages
    std::vector<lostlines> lost;

    // Lines first..last of a page are lost. Throws formaterror naming them
    // unless partial; otherwise records them (merging with the lines just
    // before when the reason is the same).
    void bad(int32_t page, int32_t first, int32_t last, const std::string &what);
    // Lines first..last of a page were repaired within what was tolerated:
    // recorded, never thrown.
    void repaired(int32_t page, int32_t first, int32_t last, const std::string &what);
};

// Called after each page of a multi-page file: (pages done, pages).
using progressfn = std::function<void(int32_t, int32_t)>;

struct decodeopts {
    bool partial = false;
    int32_t damagedrows = -1; // repaired lines in a row tolerated; < 0: none, or any with partial
    int32_t threshold = -1;   // PNG: luminance below which grey or colour is black; < 0 refuse
    int32_t faxwidth = 0;     // raw fax: the width of its lines; 0: 1728, as g3topbm
    progressfn progress;
};

struct decoded {
    std::vector<struct image> images;
    std::vector<lostlines> lost;
};

// The damage log a decoder starts with for these options.
damage newdamage(const decodeopts &opts);

// Sets each image's badrows and badrun from d.lost.
void countbadrows(decoded &d);

} // namespace tarvexfmt
