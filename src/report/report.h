// The one error reporter: builds the text from a message row and the system's
// description of an error code, shows it, and turns the answer into a retry
// flag for the caller, a remembered skip, or a stop of the whole run.
#ifndef SFX_REPORT_H
#define SFX_REPORT_H

#include <windows.h>

// Always returns 1, so a caller can return it as its own failure status.
// `name` null: a warning box whose OK stops the run.  `name` given: dialog 115
// with Retry (only when `retry` is given), Skip, Skip All (unless `noSkip`)
// and Cancel.  `*retry` is cleared on entry and set when the user chose Retry.
// In a quiet run (/q) nothing is shown: a named report that may be skipped
// is skipped, any other stops the run, and so does a full disk.  Every
// report goes to the log with its outcome, and a stop, or a skip nobody
// chose, notes its exit code (NoteFailure).
int ReportError(int messageIndex, DWORD systemError, const char *name, BYTE *retry, DWORD group, BOOL noSkip);
// The unnamed form: a failure of the run itself, not of one entry, in a
// warning box whose OK (or a quiet run) stops the run.
int ReportStop(int messageIndex, DWORD systemError);
// The same for a name in UTF-16 (one the ANSI code page cannot hold, NT
// family only), and for a path in either form.
int ReportErrorWide(int messageIndex, DWORD systemError, const WCHAR *name, BYTE *retry, DWORD group, BOOL noSkip);
struct FsPath;
int ReportPathError(int messageIndex, DWORD systemError, const FsPath *path, BYTE *retry, DWORD group,
                    BOOL noSkip);

// Keeps `exitCode` (an EXIT_ code, report/exitcode.h) as the run's exit
// code unless an earlier failure set one: the first failure decides.
// Reports note their own; a refusal or a cancel elsewhere notes it here.
void NoteFailure(int exitCode);

// Appends the system's description of `systemError` (none for 0, or when
// the system has none) to `text`, whose buffer holds `size` bytes.
void AppendSystemText(char *text, int size, DWORD systemError);

// Runs dialog 115 and returns its result (2, 112, 113, 114, or -1/0 when it failed).
// `wideName`, when given, is shown instead of `name`.
INT_PTR ShowErrorDialog(const char *caption, const char *name, const WCHAR *wideName, const char *text,
                        BOOL retryEnabled, BOOL noSkip);

INT_PTR CALLBACK ErrorDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
