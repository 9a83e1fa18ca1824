// Marks the library's C exports. Every exported function is declared in
// include/tarvex.h; its definition uses TARVEX_EXPORT so that visibility and
// linkage do not depend on the header having been included first. The
// argument contract the line calls share comes with it (contract.h).
#pragma once

#include "common/contract.h"
#include "tarvex.h"

#if defined(_WIN32)
#define TARVEX_EXPORT extern "C" __declspec(dllexport)
#else
#define TARVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif
