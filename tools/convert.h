// tarvex convert: a tree of files decoded and written again in one format,
// several files at once, with progress, a summary and a CSV report.
#pragma once

#include "filelayer.h"

#include <string>
#include <vector>

namespace tarvexcli {

struct convertopts : tarvexfmt::convertopts {
    int jobs = 0;       // 0: one per core
    std::string report; // CSV file, or empty
};

// Converts every file given, and every file under every folder given, into
// outdir. Returns the exit status: 0 all done, 1 some file failed, 2 some
// file had repaired rows and none failed.
int runconvert(const convertopts &opts, const std::vector<std::string> &inputs,
               const std::string &outdir);

} // namespace tarvexcli
