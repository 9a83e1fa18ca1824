// tarvex info: each page of each file, as its header and tags describe it.
#pragma once

#include "filelayer.h"

#include <string>
#include <vector>

namespace tarvexcli {

// Prints every page of each file (text, or one JSON array with --json);
// check decodes the pixels too and counts damaged rows. Returns the exit
// status: 0, or 1 when a file could not be read (named on standard error).
int runinfo(const std::vector<std::string> &files, bool json, bool check,
            const tarvexfmt::decodeopts &opts);

} // namespace tarvexcli
