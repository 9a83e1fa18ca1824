// Windows entry point of tarvex.dll. The library links it as the module's
// own entry, without the C runtime's DLL start-up code in front of it, so
// loading the module sets up nothing of the library's (its tables are
// constant data): the only thing done is to turn off the per-thread attach
// and detach notifications, which the library has no use for.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
