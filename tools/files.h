// Whole-file input and output for the tool. Output goes to a temporary file
// in the destination's folder and is renamed over it only once complete, so
// a failed run never leaves a partial file behind. "-" is standard input or
// output; a device or pipe named as output is written in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvexcli {

// Throws std::runtime_error with the system's reason.
std::vector<uint8_t> readall(const std::string &path);
// Thread-safe: several files may be written at once.
void writeall(const std::string &path, const std::vector<uint8_t> &bytes);

// Makes an interrupt (SIGINT, SIGTERM, SIGHUP) remove the temporary files of
// the writes in progress before the process ends; call once, from main.
void cleanuponinterrupt();

} // namespace tarvexcli
