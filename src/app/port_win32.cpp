// The platform services of the portable core, on the Win32 API.
#include <windows.h>
#include "base/state.h"
#include "base/syslib.h"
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

enum { ROUND_TRIP_UNITS = 520 };

// No flags at all: Windows 95, 98 and NT 4 reject WC_NO_BEST_FIT_CHARS, and
// the UTF-8 code page (an option on current Windows) rejects every flag and
// the default-character arguments.  Converting the result back and comparing
// catches best-fit look-alikes and default characters on every system.
int32_t PortWideToAnsi(const uint16_t *text, uint32_t units, char *dest, uint32_t capacity)
{
    if (units == 0)
        return 0;
    if (units > ROUND_TRIP_UNITS)
        return PORT_NO_ROOM;
    int written = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)text, (int)units, dest, (int)capacity, NULL, NULL);
    if (written <= 0)
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? PORT_NO_ROOM : PORT_UNMAPPABLE;
    WCHAR back[ROUND_TRIP_UNITS];
    int backUnits = MultiByteToWideChar(CP_ACP, 0, dest, written, back, ROUND_TRIP_UNITS);
    if (backUnits != (int)units)
        return PORT_UNMAPPABLE;
    for (uint32_t i = 0; i < units; i++)
        if (back[i] != text[i])
            return PORT_UNMAPPABLE;
    return written;
}

int32_t PortAnsiToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity)
{
    if (length == 0)
        return 0;
    int units = MultiByteToWideChar(CP_ACP, 0, text, (int)length, (LPWSTR)dest, (int)capacity);
    return units > 0 ? units : -1;
}

int32_t PortOemToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity)
{
    if (length == 0)
        return 0;
    int units = MultiByteToWideChar(CP_OEMCP, 0, text, (int)length, (LPWSTR)dest, (int)capacity);
    return units > 0 ? units : -1;
}

int PortIsLeadByte(uint8_t byte)
{
    return IsDBCSLeadByte(byte);
}

int PortIsOemLeadByte(uint8_t byte)
{
    return IsDBCSLeadByteEx(CP_OEMCP, byte);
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
    IsProcessorFeaturePresentFn query =
        (IsProcessorFeaturePresentFn)SystemRoutine(SYSLIB_KERNEL32, "IsProcessorFeaturePresent");
    return query && query(PF_XMMI_INSTRUCTIONS_AVAILABLE);
}
