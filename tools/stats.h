// `tarvex stats`: one page through every codec, as a table.
#pragma once

#include "image.h"

#include <cstdio>

namespace tarvexcli {

void printstats(const tarvexfmt::image &page, std::FILE *out);

} // namespace tarvexcli
