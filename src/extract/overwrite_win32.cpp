// KnownOverwriteAnswer, ConfirmOverwrite and dialog 106.  Remembered
// answers are tested first, so the question comes only when no earlier All
// or Skip All covers the file; a read-only, hidden or system file needs its
// own All.  The switches /o, /o:all and /n set such answers before the run
// (/o keeps a protected file unasked), and a quiet run never asks.
#include "extract/overwrite.h"
#include "base/state.h"
#include "report/messages.h"
#include "report/policy.h"
#include "resource.h"
#include "window/window.h"

struct OverwriteDialogParams {
    const FsPath *sourceName;
    const char *sourceInfo;
    const FsPath *targetName;
    const char *targetInfo;
    BYTE protectedMode;
};

static INT_PTR CALLBACK OverwriteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

INT_PTR KnownOverwriteAnswer(DWORD targetAttributes)
{
    if (sfx.policy & POL_SKIP_EXISTING)
        return IDC_SKIP;
    if (sfx.policy & POL_OVERWRITE) {
        if (!(targetAttributes & PROTECTED_ATTRIBUTES) || (sfx.policy & POL_OVERWRITE_PROTECTED))
            return IDYES;
        if (sfx.policy & POL_SKIP_PROTECTED)
            return IDC_SKIP;
    }
    // Nobody to ask: the file stays (the policy set for a quiet run says so
    // first).
    return sfx.quiet ? IDC_SKIP : 0;
}

INT_PTR ConfirmOverwrite(const FsPath *sourceName, const char *sourceInfo, const FsPath *targetName,
                         const char *targetInfo)
{
    // Asked after an All for ordinary files: this one is protected.
    BYTE protectedMode = (sfx.policy & POL_OVERWRITE) != 0;
    OverwriteDialogParams params = {sourceName, sourceInfo, targetName, targetInfo, protectedMode};
    return DialogBoxParamA(sfx.instance, MAKEINTRESOURCEA(IDD_OVERWRITE), sfx.mainDialog, OverwriteDlgProc,
                           (LPARAM)&params);
}

static void InitOverwriteDialog(HWND dialog, const OverwriteDialogParams *params)
{
    SubclassLabel(GetDlgItem(dialog, IDC_SOURCE_NAME));
    SubclassLabel(GetDlgItem(dialog, IDC_TARGET_NAME));
    SetLabelText(GetDlgItem(dialog, IDC_TARGET_NAME), params->targetName->ansi, params->targetName->wide);
    SetDlgItemTextA(dialog, IDC_TARGET_INFO, params->targetInfo);
    sfx.overwriteProtectedMode = params->protectedMode;
    HWND sourceLabel = GetDlgItem(dialog, IDC_SOURCE_NAME);
    if (params->protectedMode) {
        ShowWindow(GetDlgItem(dialog, IDC_WITH_FILE), SW_HIDE);
        SetLabelText(sourceLabel, MessageTable[MSG_OVERWRITE_PROTECTED], NULL);
    } else {
        SetDlgItemTextA(dialog, IDC_SOURCE_INFO, params->sourceInfo);
        SetLabelText(sourceLabel, params->sourceName->ansi, params->sourceName->wide);
    }

    char caption[CAPTION_SIZE];
    TitledCaption(caption, MessageTable[MSG_CONFIRM_OVERWRITE]);
    SetWindowTextA(dialog, caption);
    if (!sfx.mainDialog)
        CenterWindow(dialog);
    SetForegroundWindow(dialog);
}

static INT_PTR CALLBACK OverwriteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitOverwriteDialog(dialog, (const OverwriteDialogParams *)lParam);
        return 0;   // no focus of our own: Enter acts on the default button &Yes
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDYES:
            EndDialog(dialog, IDYES);
            break;
        case IDC_ALL:
            sfx.policy |= sfx.overwriteProtectedMode ? POL_OVERWRITE_PROTECTED : POL_OVERWRITE;
            EndDialog(dialog, IDYES);
            break;
        case IDC_SKIP:
            EndDialog(dialog, IDC_SKIP);
            break;
        case IDC_SKIP_ALL:
            sfx.policy |= POL_SKIP_EXISTING;
            EndDialog(dialog, IDC_SKIP);
            break;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            break;
        }
        return 0;
    case WM_DESTROY:
        UnsubclassLabel(GetDlgItem(dialog, IDC_SOURCE_NAME));
        UnsubclassLabel(GetDlgItem(dialog, IDC_TARGET_NAME));
        return 0;
    }
    return 0;
}
