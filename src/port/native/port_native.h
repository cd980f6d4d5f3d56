// Controls of the native stand-ins for the platform services, for tests that
// make allocations fail or change the thousands separator or the ANSI code page.
#ifndef SFX_PORT_NATIVE_H
#define SFX_PORT_NATIVE_H

// Makes the Nth PortAlloc from now fail (1 = the next one); 0 turns it off.
void PortNativeFailAllocation(int nth);
// Number of blocks allocated and not yet freed.
int PortNativeLiveBlocks(void);
// What PortThousandsSeparator reports: the text, or null for a failed call
// (result 0).  The default is ",".
void PortNativeSetSeparator(const char *separator);

// Makes the ANSI code page UTF-8 (65001, an option on current Windows)
// instead of 1252.
void PortNativeSetAnsiUtf8(bool utf8);

// Makes `oem` and `ansi` (Windows code page numbers, such as 932 for
// Japanese) the OEM and ANSI code pages; 437 and 1252 are the default.
// False, with the defaults back, when the system does not know one of them.
bool PortNativeSetCodePages(int oem, int ansi);

#endif
