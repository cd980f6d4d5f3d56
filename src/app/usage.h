// The switches' list for /? and for a command line the stub does not
// understand, and the console the stub was started from.
#ifndef SFX_USAGE_H
#define SFX_USAGE_H

// Rows 61 and 65 in an information box (none in a quiet run), and on the
// console the stub was started from, if any.
void ShowUsage(void);

// Writes ANSI `text`, whose lines end in "\n", to the console the stub was
// started from: its standard output when a command interpreter redirected
// it, else the console of the program that started it.  Nothing when there
// is neither, as for a double-clicked distributable.
void WriteToConsole(const char *text);

#endif
