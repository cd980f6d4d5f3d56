// sfxprobe.dll: a stand-in for a DLL that a web page dropped into the
// Downloads folder.  The end-to-end tests copy it beside a distributable
// under the names of system libraries; if anything loads it, its start-up
// code leaves NAME.dll.loaded beside it, holding the loading program's path.
#include <windows.h>

extern "C" BOOL WINAPI ProbeMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    lstrcpyA(path + length, ".loaded");
    HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker == INVALID_HANDLE_VALUE)
        return TRUE;
    char loader[MAX_PATH];
    DWORD written;
    length = GetModuleFileNameA(NULL, loader, MAX_PATH);
    WriteFile(marker, loader, length, &written, NULL);
    CloseHandle(marker);
    return TRUE;
}
