// The portable core's only view of the platform.
//
// Portable files (inflate, tables, CRC, paths, tokens, formatting, header and
// ZIP parsing) include this header and never <windows.h>.  The stubs implement
// it on the Win32 API (src/app/port_win32.cpp); the native build of the core
// links stand-ins (src/port/native/port_native.cpp) so the same code runs in unit
// tests, fuzzers and benchmarks.
#ifndef SFX_PORT_H
#define SFX_PORT_H

#include <stddef.h>
#include <stdint.h>

// Process-heap block of `size` bytes, not cleared; null when the heap is out
// of memory.  Every allocation of the system goes through here.
void *PortAlloc(size_t size);
void PortFree(void *block);

// Converts `length` bytes of `text` from the OEM code page to the ANSI code
// page in place; the text keeps its length.
void PortOemToAnsi(char *text, uint32_t length);

// Converts `units` UTF-16 units to the ANSI code page into `dest` (room for
// `capacity` bytes, no terminator written).  Returns the number of bytes
// written; PORT_UNMAPPABLE when the code page cannot hold the text exactly
// (no look-alike or default character ever stands in), PORT_NO_ROOM when it
// does not fit.  When the ANSI code page is UTF-8 every character maps.
enum { PORT_UNMAPPABLE = -1, PORT_NO_ROOM = -2 };
int32_t PortWideToAnsi(const uint16_t *text, uint32_t units, char *dest, uint32_t capacity);

// Converts `length` bytes of ANSI text to UTF-16 units at `dest` (room for
// `capacity` units).  Returns the number of units, or -1 when the text does
// not convert or does not fit.
int32_t PortAnsiToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity);

// Converts `length` bytes of OEM text (names stored by MS-DOS and OS/2
// hosts) to UTF-16 units at `dest` (room for `capacity` units).  Returns the
// number of units, or -1 when the text does not fit.
int32_t PortOemToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity);

// True when `byte` leads a double-byte character in the ANSI code page
// (Japanese, Chinese, Korean systems): the byte after it belongs to the
// character, even where it reads as a backslash.
int PortIsLeadByte(uint8_t byte);
// The same for the OEM code page, in which MS-DOS and OS/2 names are stored.
int PortIsOemLeadByte(uint8_t byte);

// The user's thousands separator, as GetLocaleInfoA(LOCALE_STHOUSAND) gives
// it into a 5-byte buffer: the number of bytes written including the
// terminator (1 to 5), or 0 when the call failed or the text needs more room.
int PortThousandsSeparator(char separator[5]);

// Whether the system saves the SSE (XMM) registers across thread switches,
// so code may use them; the processor's own support is asked separately.
int PortSavesSseRegisters(void);

#endif
