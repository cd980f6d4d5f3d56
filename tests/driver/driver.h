// Shared declarations of sfxdriver, the Win32 program through which the
// end-to-end tests see and operate the stub's windows.  The tests run on
// Linux and cannot call user32 themselves; the driver runs inside Wine next
// to the stub, starts it, and answers one JSON line per command line read
// from stdin (the command set is listed in driver_main.cpp).
#ifndef SFX_DRIVER_H
#define SFX_DRIVER_H

#include <windows.h>

#include <string>
#include <vector>

// ---- JSON output (driver_json.cpp) ----------------------------------------

// Builds one JSON text; commas are placed by the writer, so callers only
// open, close, name and emit values in order.
struct JsonWriter {
    std::string text;            // the JSON text so far (UTF-8)
    std::vector<char> fresh;     // per open bracket: nothing written in it yet
    bool afterKey = false;       // a key was written, its value comes next
};

void JsonOpen(JsonWriter &json, char bracket);   // '{' or '['
void JsonClose(JsonWriter &json, char bracket);  // '}' or ']'
void JsonKey(JsonWriter &json, const char *key);
void JsonString(JsonWriter &json, const std::wstring &value);
void JsonAscii(JsonWriter &json, const char *value);
void JsonNumber(JsonWriter &json, long long value);
void JsonBool(JsonWriter &json, bool value);
void JsonNull(JsonWriter &json);
void JsonHandle(JsonWriter &json, HWND window);  // "0x..." or null

std::wstring Utf8ToWide(const std::string &text);

// ---- Windows of the program under test (driver_windows.cpp) ---------------

// The process started by `start` and every process it started in turn, so
// that windows of a launched command are seen too.
std::vector<DWORD> CollectProcessTree(DWORD rootPid);

// Top-level windows of those processes, topmost first; hidden ones only when
// `includeHidden`.
std::vector<HWND> ListTopWindows(const std::vector<DWORD> &pids, bool includeHidden);

// The window a user would act on: the topmost visible, enabled top-level
// window of the processes (a modal box disables its owner, so this is the
// innermost modal window).  Null when there is none.
HWND FindActiveWindow(const std::vector<DWORD> &pids);

// Direct child control of `window` whose identifier's low 16 bits are `id`
// (dialog templates store -1 as 0xFFFF or 0xFFFFFFFF; both answer 65535).
HWND FindControl(HWND window, int id);

// Text of any window, also one of another process (WM_GETTEXT is sent
// with a time limit, so a hung program cannot hang the driver).
std::wstring ReadWindowText(HWND window);

// The window and all its direct child controls as one JSON object.
void WriteWindow(JsonWriter &json, HWND window);

// For a static control showing an icon: which system icon it shows
// ("warning", "information", "question", "error", or "other"), from the
// pixels on the screen; null when the control is too small to tell.
const char *IdentifyIcon(HWND control);

// Whether the window looks finished: visible, enabled, with controls, and
// unchanged in caption and control count between two looks.
bool WindowSettled(HWND window);

// ---- Pictures (driver_shot.cpp) ------------------------------------------

// Writes the screen rectangle as a 24-bit BMP file.
bool WriteScreenBitmap(const std::wstring &path, int left, int top, int width, int height);

#endif
