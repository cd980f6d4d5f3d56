// The main dialog (template 100): the set-up face with the folder, the
// description and the start button, and the progress face with the file name,
// the progress bar and Stop.  One template carries both faces; the about area
// below the separator is collapsed at start.
#include "ui/ui.h"
#include "archive/archive.h"
#include "archive/sfxheader.h"
#include "base/fspath.h"
#include "base/state.h"
#include "extract/extract.h"
#include "port/port.h"
#include "report/exitcode.h"
#include "report/messages.h"
#include "report/report.h"
#include "resource.h"
#include "util/bytes.h"
#include "util/paths.h"
#include "window/protocol.h"
#include "window/window.h"

enum { SFX_WM_DPICHANGED = 0x02E0 };    // WM_DPICHANGED, which the headers of Windows 4 do not know

// The dialog's own state, kept with the dialog (DWLP_USER) from
// WM_INITDIALOG to WM_DESTROY.  The sizes are window pixels, measured once
// at set-up and scaled when the dialog moves to a monitor of another
// resolution.
struct MainDialogState {
    int folderEditWidth;        // the folder box, editable
    int folderEditHeight;
    int width;                  // the dialog
    int expandedHeight;         // with the about area
    int collapsedHeight;        // down to the separator's first pixel row
    UINT dpi;                   // the resolution the sizes are measured at
    BOOL aboutExpanded;         // the about area is shown
    BOOL busy;                  // re-entrancy guard of the dialog's commands
    HICON scaledIcon;           // the icon loaded for a monitor of another resolution, or NULL
};

static MainDialogState *DialogState(HWND dialog)
{
    return (MainDialogState *)GetWindowLongPtrA(dialog, DWLP_USER);
}

static int RectWidth(const RECT &r) { return r.right - r.left; }
static int RectHeight(const RECT &r) { return r.bottom - r.top; }

static void ResizeDialog(HWND dialog, const MainDialogState *state, int height)
{
    SetWindowPos(dialog, NULL, 0, 0, state->width, height, SWP_NOZORDER | SWP_NOMOVE);
}

void SetFolderEditable(int editable)
{
    HWND dialog = sfx.mainDialog;
    const MainDialogState *state = DialogState(dialog);
    HWND edit = GetDlgItem(dialog, IDC_FOLDER_EDIT);
    ShowWindow(GetDlgItem(dialog, IDC_BROWSE), editable ? SW_SHOW : SW_HIDE);
    SendMessageA(edit, EM_SETREADONLY, editable ? 0 : 1, 0);
    LONG style = GetWindowLongA(edit, GWL_EXSTYLE);
    if (style == 0)
        return;
    int width;
    if (editable) {
        style = (style & ~WS_EX_STATICEDGE) | WS_EX_CLIENTEDGE;
        width = state->folderEditWidth;
    } else {
        RECT bar;
        GetWindowRect(sfx.progressBar, &bar);
        style = (style & ~WS_EX_CLIENTEDGE) | WS_EX_STATICEDGE;
        width = RectWidth(bar);
    }
    SetWindowLongA(edit, GWL_EXSTYLE, style);
    SetWindowPos(edit, NULL, 0, 0, width, state->folderEditHeight, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE);
}

// The main dialog is a Unicode window on the NT family (SfxMain), so the
// box holds any name whole; Windows 95/98/Me have only the ANSI calls, and
// a folder there came from ANSI text.
void SetFolderText(const WCHAR *folder)
{
    if (sfx.osKind != OS_WINDOWS_9X) {
        SetDlgItemTextW(sfx.mainDialog, IDC_FOLDER_EDIT, folder);
        return;
    }
    char ansi[PATH_SIZE];
    if (!FsNarrow(folder, ansi, PATH_SIZE))
        ansi[0] = 0;
    SetDlgItemTextA(sfx.mainDialog, IDC_FOLDER_EDIT, ansi);
}

BOOL GetFolderText(WCHAR *folder)
{
    if (sfx.osKind != OS_WINDOWS_9X) {
        GetDlgItemTextW(sfx.mainDialog, IDC_FOLDER_EDIT, folder, PATH_SIZE);
        return TRUE;
    }
    char ansi[PATH_SIZE];
    GetDlgItemTextA(sfx.mainDialog, IDC_FOLDER_EDIT, ansi, PATH_SIZE);
    return FsWiden(ansi, folder, PATH_SIZE);
}

static void MeasureDialog(HWND dialog, MainDialogState *state)
{
    RECT edit, whole, separator;
    GetWindowRect(GetDlgItem(dialog, IDC_FOLDER_EDIT), &edit);
    GetWindowRect(dialog, &whole);
    GetWindowRect(GetDlgItem(dialog, IDC_SEPARATOR), &separator);
    state->folderEditWidth = RectWidth(edit);
    state->folderEditHeight = RectHeight(edit);
    state->width = RectWidth(whole);
    state->expandedHeight = RectHeight(whole);
    state->collapsedHeight = separator.top - whole.top + 1;
}

static int InitMainDialog(HWND dialog, MainDialogState *state)
{
    uint32_t flags = HeaderFlags();
    SendMessageA(sfx.progressBar, PROGRESS_INIT, 0, 0);
    HMENU menu = GetSystemMenu(dialog, FALSE);
    EnableMenuItem(menu, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
    SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)LoadIconA(sfx.instance, MAKEINTRESOURCEA(IDI_APP)));
    SetWindowTextA(dialog, sfx.title);
    BOOL tempFolder = (flags & SFXF_TEMP_FOLDER) && !sfx.extractOnly;
    SetDlgItemTextA(dialog, IDC_FOLDER_CAPTION,
                    MessageTable[tempFolder ? MSG_TEMP_FOLDER_LABEL : MSG_TARGET_FOLDER_LABEL]);
    SendDlgItemMessageA(dialog, IDC_FOLDER_EDIT, EM_LIMITTEXT, PATH_SIZE - 1, 0);
    SetFolderText(sfx.targetFolder);
    SetDlgItemTextA(dialog, IDOK, HeaderText(SFXH_START_BUTTON));
    SetDlgItemTextA(dialog, IDC_ABOUT_BUTTON, MessageTable[MSG_ABOUT_MORE]);
    ShowWindow(GetDlgItem(dialog, IDC_FILE_CAPTION), SW_HIDE);
    ShowWindow(sfx.progressBar, SW_HIDE);
    ShowWindow(sfx.fileNameLabel, SW_HIDE);
    SetDlgItemTextA(dialog, IDC_DESCRIPTION, HeaderText(SFXH_DESCRIPTION));
    // The header has no web address to show, and a link label without one
    // would still show the hand and open "" when clicked: it stays hidden.
    ShowWindow(sfx.linkLabel, SW_HIDE);
    const char *about = HeaderText(SFXH_ABOUT_TEXT);
    SetDlgItemTextA(dialog, IDC_ABOUT_TEXT, about);
    if (!about[0]) {
        // Nothing to show below the separator: no button (nor its Alt+A)
        // that opens an empty pane.
        HWND button = GetDlgItem(dialog, IDC_ABOUT_BUTTON);
        ShowWindow(button, SW_HIDE);
        EnableWindow(button, FALSE);
    }
    CenterWindow(dialog);
    SetFocus(GetDlgItem(dialog, IDOK));
    state->dpi = WindowDpi(dialog);
    MeasureDialog(dialog, state);
    ResizeDialog(dialog, state, state->collapsedHeight);
    state->aboutExpanded = FALSE;
    if ((flags & SFXF_FIXED_FOLDER) && !sfx.safeMode)
        SetFolderEditable(0);
    if ((flags & SFXF_AUTO_START) && !sfx.safeMode)
        PostMessageA(dialog, SFXM_START, 0, 0);
    return 0;
}

static void StartFromDialog(HWND dialog, MainDialogState *state)
{
    if (state->busy)
        return;
    state->busy = TRUE;
    if (StartExtraction() != 0)
        EndDialog(dialog, 1);
    state->busy = FALSE;
}

// Close while idle; while the worker runs, ask first, holding the worker at
// its next check point meanwhile.  The dialog never ends while a worker
// exists: the worker ends it itself when it has stopped.
static void CloseOrStop(HWND dialog, MainDialogState *state)
{
    if (state->busy)
        return;
    if (!sfx.workerThread) {
        NoteFailure(EXIT_CANCELLED);
        EndDialog(dialog, 1);
        return;
    }
    if (WaitForSingleObject(sfx.workerThread, 0) == WAIT_OBJECT_0)
        return;     // the worker has ended the dialog already
    HoldWorker(TRUE);
    state->busy = TRUE;
    if (MessageBoxA(dialog, MessageTable[MSG_STOP_QUESTION], MessageTable[MSG_QUESTION],
                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
        NoteFailure(EXIT_CANCELLED);
        sfx.stopRequested = TRUE;
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    }
    HoldWorker(FALSE);
    state->busy = FALSE;
}

static void ToggleAbout(HWND dialog, MainDialogState *state)
{
    state->busy = TRUE;
    state->aboutExpanded = !state->aboutExpanded;
    ResizeDialog(dialog, state, state->aboutExpanded ? state->expandedHeight : state->collapsedHeight);
    SetDlgItemTextA(dialog, IDC_ABOUT_BUTTON, MessageTable[state->aboutExpanded ? MSG_ABOUT_LESS : MSG_ABOUT_MORE]);
    state->busy = FALSE;
}

// The system has scaled the dialog, its controls and its font to a monitor
// of another resolution (per-monitor awareness v2 does that for dialogs):
// what the stub measured, loaded or draws itself follows.  The icon is
// loaded at the size the system gives icons at that resolution.
static void FollowDpi(HWND dialog, MainDialogState *state, UINT dpi)
{
    if (dpi == 0 || dpi == state->dpi)
        return;
    state->folderEditWidth = MulDiv(state->folderEditWidth, (int)dpi, (int)state->dpi);
    state->folderEditHeight = MulDiv(state->folderEditHeight, (int)dpi, (int)state->dpi);
    state->width = MulDiv(state->width, (int)dpi, (int)state->dpi);
    state->expandedHeight = MulDiv(state->expandedHeight, (int)dpi, (int)state->dpi);
    state->collapsedHeight = MulDiv(state->collapsedHeight, (int)dpi, (int)state->dpi);
    state->dpi = dpi;
    int side = MulDiv(GetSystemMetrics(SM_CXICON), (int)dpi, (int)WindowDpi(NULL));
    HICON icon = (HICON)LoadImageA(sfx.instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, side, side, 0);
    if (icon) {
        SendDlgItemMessageA(dialog, IDC_APP_ICON, STM_SETICON, (WPARAM)icon, 0);
        if (state->scaledIcon)
            DestroyIcon(state->scaledIcon);
        state->scaledIcon = icon;
    }
    SendMessageA(sfx.progressBar, PROGRESS_DPI, dpi, 0);
}

// The dialog's state is made first: without it the dialog cannot work, and
// DialogBoxParam answers -1 as when the dialog could not be made.
static int SetUpMainDialog(HWND dialog)
{
    MainDialogState *state = (MainDialogState *)PortAlloc(sizeof *state);
    if (!state) {
        EndDialog(dialog, -1);
        return 0;
    }
    ZeroBytes(state, sizeof *state);
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
    sfx.mainDialog = dialog;
    sfx.progressBar = GetDlgItem(dialog, IDC_PROGRESS);
    sfx.fileNameLabel = GetDlgItem(dialog, IDC_FILE_NAME);
    sfx.linkLabel = GetDlgItem(dialog, IDC_LINK);
    SubclassProgressBar(sfx.progressBar);
    SubclassLabel(sfx.fileNameLabel);
    SubclassLabel(sfx.linkLabel);
    return InitMainDialog(dialog, state);
}

static void TearDownMainDialog(HWND dialog, MainDialogState *state)
{
    UnsubclassProgressBar(sfx.progressBar);
    UnsubclassLabel(sfx.fileNameLabel);
    UnsubclassLabel(sfx.linkLabel);
    SetWindowLongPtrA(dialog, DWLP_USER, 0);
    PortFree(state);
    sfx.mainDialog = NULL;
}

INT_PTR CALLBACK MainDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return SetUpMainDialog(dialog);
    MainDialogState *state = DialogState(dialog);
    if (!state)
        return 0;   // before WM_INITDIALOG, and after WM_DESTROY
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            StartFromDialog(dialog, state);
            break;
        case IDCANCEL:
            CloseOrStop(dialog, state);
            break;
        case IDC_BROWSE:
            if (!state->busy) {
                state->busy = TRUE;
                BrowseForTarget();
                state->busy = FALSE;
            }
            break;
        case IDC_ABOUT_BUTTON:
            if (!state->busy)
                ToggleAbout(dialog, state);
            break;
        }
        return 0;
    case SFXM_START:
        StartFromDialog(dialog, state);
        return 0;
    case SFX_WM_DPICHANGED:
        // FALSE lets the system scale the dialog first.
        PostMessageA(dialog, SFXM_DPI, LOWORD(wParam), 0);
        return FALSE;
    case SFXM_DPI:
        FollowDpi(dialog, state, (UINT)wParam);
        return 0;
    case SFXM_SETFILENAME:
        SetLabelText(sfx.fileNameLabel, (const char *)wParam, lParam ? (const WCHAR *)wParam : NULL);
        InvalidateRect(sfx.fileNameLabel, NULL, FALSE);
        UpdateWindow(sfx.fileNameLabel);
        return 0;
    case WM_DESTROY:
        TearDownMainDialog(dialog, state);
        return 0;
    }
    return 0;
}
