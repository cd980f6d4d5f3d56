// The platform services of the portable core, on the Win32 API.
#include <windows.h>
#include "app/state.h"
#include "port/port.h"

void *PortAlloc(size_t size)
{
    return HeapAlloc(sfx.heap, 0, size);
}

void PortFree(void *block)
{
    if (block)
        HeapFree(sfx.heap, 0, block);
}

void PortOemToAnsi(char *text, uint32_t length)
{
    OemToCharBuffA(text, text, length);
}

int32_t PortUtf8ToAnsi(const char *source, uint32_t length, char *dest, uint32_t capacity)
{
    // Through UTF-16: the wide form of a name never has more units than its
    // UTF-8 bytes, so the buffer needs no more than `length` units.
    if (length == 0)
        return 0;
    if (length > 1024)
        return -1;
    WCHAR wide[1024];
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, source, (int)length, wide, 1024);
    if (units <= 0)
        return -1;
    BOOL lossy = FALSE;
    int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units, dest, (int)capacity, NULL, &lossy);
    if (written <= 0 || lossy)
        return -1;
    return written;
}

int PortThousandsSeparator(char separator[5])
{
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 5);
}

// The kernel sets PF_XMMI_INSTRUCTIONS_AVAILABLE only when it has turned on
// saving the XMM registers.  Windows 95 and the first NT versions lack the
// export or the flag, and so take the paths without SSE.
int PortSavesSseRegisters(void)
{
    typedef BOOL(WINAPI * FeatureQuery)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FeatureQuery query = kernel ? (FeatureQuery)(void *)GetProcAddress(kernel, "IsProcessorFeaturePresent") : 0;
    return query && query(PF_XMMI_INSTRUCTIONS_AVAILABLE);
}
