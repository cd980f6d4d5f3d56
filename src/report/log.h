// The run's log (/log PATH): UTF-8 text lines appended to a file that an
// administrator names, so that an unattended run can be read afterwards.
// Every routine does nothing while no log is open, and a write that fails
// is dropped: the log never stops or changes the run.  Lines are written by
// the main thread before and after the extraction and by the worker during
// it, never by both at once.
#ifndef SFX_LOG_H
#define SFX_LOG_H

#include <windows.h>
#include "base/fspath.h"

// Opens the file for appending, creating it when missing.  FALSE when it
// cannot be opened: the system's error is then in sfx.logError.
BOOL OpenLog(const FsPath *path);
BOOL LogIsOpen(void);

// One line each.  `label` is ASCII; texts are in the ANSI code page, names
// in either form; line breaks and tabs inside them become blanks, and every
// other character that could end a line or hide or reorder text shows as
// "\u{HEX}" (util/visible.h).
// "label: name" and, when `text` is given, ": text".
void LogName(const char *label, const FsPath *name, const char *text);
// A line made by wvsprintfA (at most 1,024 characters).
void LogFormat(const char *format, ...);

// Pieces of a line that the routines above do not cover; LogEndLine ends
// it.  LogStamp begins a line with the local time, "YYYY-MM-DD hh:mm:ss ".
void LogStamp(void);
void LogAnsi(const char *text);
void LogWide(const WCHAR *text);
void LogUtf8(const char *text);
void LogPath(const FsPath *path);
void LogEndLine(void);

#endif
