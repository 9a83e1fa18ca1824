// The tarvex command as a function: the program's main and the Python
// package's `python -m tarvex` both run it, so the two take the same
// commands, options and defaults and give the same messages and exit
// statuses.
#pragma once

#include <string>
#include <vector>

namespace tarvexcli {

// Runs one command line (without the program's name), reading and writing
// the files it names and standard input, output and error. Returns the exit
// status: 0 done, 1 failed, 2 decoded with repaired or lost lines, 64 wrong
// usage.
int tool(std::vector<std::string> args);

} // namespace tarvexcli
