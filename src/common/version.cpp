// The library's version string, set from the project version at configure
// time (CMakeLists.txt defines TARVEX_VERSION_STRING).
#include "common/export.h"

TARVEX_EXPORT const char *tarvex_version(void) noexcept {
    return TARVEX_VERSION_STRING;
}
