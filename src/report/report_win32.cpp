// ReportError and the error dialog.  Every failure of the stub, on either
// thread, reaches the user through here, so the answer's effects (retry,
// remembered skip, stop) are decided in one place.
#include "report/report.h"
#include "archive/archive.h"
#include "base/fspath.h"
#include "base/state.h"
#include "report/exitcode.h"
#include "report/log.h"
#include "report/messages.h"
#include "resource.h"
#include "window/window.h"

enum {
    REPORT_TEXT_SIZE = 600,     // row + system text (449 at most) + a note
    REPORT_SYSTEM_ROOM = 450    // row and system text together, terminator included
};

struct ErrorDialogParams {
    const char *caption;
    const char *name;
    const WCHAR *wideName;      // a name only UTF-16 holds, shown instead of `name`
    const char *text;
    BYTE retryEnabled;
    BYTE noSkip;
};

void AppendSystemText(char *text, int size, DWORD systemError)
{
    int length = lstrlenA(text);
    if (systemError == 0 || length >= size - 1)
        return;
    DWORD got = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, systemError,
                               LANG_USER_DEFAULT, text + length, size - length, NULL);
    text[length + got] = 0;
}

static void BuildErrorText(char *text, int messageIndex, DWORD systemError)
{
    lstrcpyA(text, MessageTable[messageIndex]);
    AppendSystemText(text, REPORT_SYSTEM_ROOM, systemError);
    if ((messageIndex == MSG_TEMP_NAME || messageIndex == MSG_TEMP_DELETE || messageIndex == MSG_TEMP_CREATE) &&
        !sfx.mainDialog)
        lstrcatA(text, MessageTable[MSG_SAFE_MODE_NOTE]);
    if (messageIndex == MSG_WAIT_PROCESS)
        lstrcatA(text, MessageTable[MSG_WAIT_PROCESS_NOTE]);
}

void NoteFailure(int exitCode)
{
    if (sfx.exitCode == 0)
        sfx.exitCode = exitCode;
}

// A run that nobody watches answers for itself: the entry is skipped where
// the caller allows that, and the run stops where it does not, or where
// going on cannot help (a full disk).  Never a retry: nobody will mend
// anything meanwhile.  0 stands for the stop.
static INT_PTR QuietAnswer(BOOL named, BOOL noSkip, DWORD systemError)
{
    return named && !noSkip && !ReportEndsQuietRun(systemError) ? IDC_SKIP : 0;
}

static INT_PTR ShowReport(const char *name, const WCHAR *wideName, const char *text, BOOL retryEnabled,
                          BOOL noSkip)
{
    char caption[CAPTION_SIZE];
    TitledCaption(caption, MessageTable[MSG_ERROR]);
    if (name || wideName)
        return ShowErrorDialog(caption, name, wideName, text, retryEnabled, noSkip);
    return MessageBoxA(sfx.mainDialog, text, caption, MB_SETFOREGROUND | MB_ICONWARNING);
}

// "failed: NAME: TEXT (OUTCOME)", the text without the line break the
// system's description ends in.
static void LogReport(char *text, const char *name, const WCHAR *wideName, const char *outcome)
{
    if (!LogIsOpen())
        return;
    int length = lstrlenA(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = 0;
    LogAnsi("failed: ");
    if (name || wideName) {
        FsPath path = {(char *)name, (WCHAR *)wideName};
        LogPath(&path);
        LogAnsi(": ");
    }
    LogAnsi(text);
    LogAnsi(" (");
    LogAnsi(outcome);
    LogAnsi(")");
    LogEndLine();
}

static int Report(int messageIndex, DWORD systemError, const char *name, const WCHAR *wideName, BYTE *retry,
                  DWORD group, BOOL noSkip)
{
    if (retry)
        *retry = 0;
    // The user chose Skip All for this kind earlier: nothing is shown.
    BOOL remembered = (sfx.policy & group) != 0;
    if (remembered && !LogIsOpen())
        return 1;

    char text[REPORT_TEXT_SIZE];
    BuildErrorText(text, messageIndex, systemError);
    BOOL named = name || wideName;
    INT_PTR answer;
    if (remembered)
        answer = IDC_SKIP;
    else if (sfx.quiet)
        answer = QuietAnswer(named, noSkip, systemError);
    else
        answer = ShowReport(name, wideName, text, retry != NULL, noSkip);

    // A skip that the user chose (or chose for all of a kind) is theirs;
    // one that nobody chose leaves the run failed.
    int code = ReportExitCode(messageIndex, systemError);
    const char *outcome;
    switch (answer) {
    case IDC_SKIP:
        if (sfx.quiet)
            NoteFailure(code);
        outcome = "skipped";
        break;
    case IDC_SKIP_ALL:
        sfx.policy |= group;
        outcome = "skipped, and every later one of its kind";
        break;
    case IDC_RETRY:
        if (retry)      // the dialog offers Retry only with somewhere to say so
            *retry = 1;
        outcome = "retried";
        break;
    default:    // Cancel, the box's OK, or a dialog that did not appear
        // Cancel where Retry or Skip was offered is the user's own choice;
        // a dialog with nothing else to press only acknowledges the failure.
        NoteFailure(answer == IDCANCEL && named && (retry || !noSkip) ? EXIT_CANCELLED : code);
        sfx.stopRequested = TRUE;
        if (sfx.archiveView && !noSkip)
            CloseArchive();
        outcome = "the run stops";
        break;
    }
    LogReport(text, name, wideName, outcome);
    return 1;
}

int ReportError(int messageIndex, DWORD systemError, const char *name, BYTE *retry, DWORD group, BOOL noSkip)
{
    return Report(messageIndex, systemError, name, NULL, retry, group, noSkip);
}

int ReportStop(int messageIndex, DWORD systemError)
{
    return Report(messageIndex, systemError, NULL, NULL, NULL, 0, FALSE);
}

int ReportErrorWide(int messageIndex, DWORD systemError, const WCHAR *name, BYTE *retry, DWORD group, BOOL noSkip)
{
    return Report(messageIndex, systemError, NULL, name, retry, group, noSkip);
}

int ReportPathError(int messageIndex, DWORD systemError, const FsPath *path, BYTE *retry, DWORD group,
                    BOOL noSkip)
{
    return Report(messageIndex, systemError, path->ansi, path->wide, retry, group, noSkip);
}

INT_PTR ShowErrorDialog(const char *caption, const char *name, const WCHAR *wideName, const char *text,
                        BOOL retryEnabled, BOOL noSkip)
{
    ErrorDialogParams params = {caption, name, wideName, text, (BYTE)(retryEnabled != 0), (BYTE)(noSkip != 0)};
    return DialogBoxParamA(sfx.instance, MAKEINTRESOURCEA(IDD_ERROR), sfx.mainDialog, ErrorDlgProc, (LPARAM)&params);
}

// Enables the buttons the caller allows and picks the default among them.
static void SetErrorButtons(HWND dialog, const ErrorDialogParams *params)
{
    int defaultId = IDC_RETRY;
    if (!params->retryEnabled) {
        EnableWindow(GetDlgItem(dialog, IDC_RETRY), FALSE);
        defaultId = IDC_SKIP;
    }
    if (params->noSkip) {
        EnableWindow(GetDlgItem(dialog, IDC_SKIP), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_SKIP_ALL), FALSE);
        if (!params->retryEnabled)
            defaultId = IDCANCEL;
    }
    SendMessageA(dialog, DM_SETDEFID, defaultId, 0);
}

INT_PTR CALLBACK ErrorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const ErrorDialogParams *params = (const ErrorDialogParams *)lParam;
        SetWindowTextA(dialog, params->caption);
        SubclassLabel(GetDlgItem(dialog, IDC_ERROR_NAME));
        SetLabelText(GetDlgItem(dialog, IDC_ERROR_NAME), params->name, params->wideName);
        SetDlgItemTextA(dialog, IDC_ERROR_TEXT, params->text);
        SetErrorButtons(dialog, params);
        if (!sfx.mainDialog)
            CenterWindow(dialog);
        SetForegroundWindow(dialog);
        return 0;   // no focus of our own: Enter acts on the default button
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
        case IDC_SKIP:
        case IDC_SKIP_ALL:
        case IDC_RETRY:
            EndDialog(dialog, LOWORD(wParam));
            break;
        }
        return 0;
    case WM_DESTROY:
        UnsubclassLabel(GetDlgItem(dialog, IDC_ERROR_NAME));
        return 0;
    }
    return 0;
}
