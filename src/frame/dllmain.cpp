// Windows loader entry point. Loading the library sets up nothing of its
// own: the tables are constant data. It only turns off the per-thread
// attach and detach notifications, which it has no use for.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
