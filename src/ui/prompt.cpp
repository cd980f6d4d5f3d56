// RunPrompt and dialog 120: a notice, question or agreement that the user
// must accept before anything is extracted (a quiet run takes it as
// accepted).
#include "ui/ui.h"
#include "archive/archive.h"
#include "archive/sfxheader.h"
#include "base/state.h"
#include "report/exitcode.h"
#include "report/log.h"
#include "report/messages.h"
#include "report/report.h"
#include "resource.h"
#include "util/bytes.h"
#include "window/window.h"

static int32_t PromptKind(void)
{
    return (int32_t)LoadLe32(sfx.header + SFXH_PROMPT_KIND);
}

static INT_PTR CALLBACK PromptDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The title up to 255 characters, " - ", the prompt's own caption as long.
enum { PROMPT_CAPTION_SIZE = 256 + 3 + 256 };

// The prompt stands before any other window of the run: like every window
// that stands on its own, it says whose it is.  The publisher's caption
// ("License") follows the title; without one, the title alone.
static void BuildPromptCaption(char *caption)
{
    const char *own = HeaderText(SFXH_PROMPT_CAPTION);
    lstrcpynA(caption, sfx.title, 256);
    if (own[0] && lstrcmpA(own, sfx.title) != 0) {
        lstrcatA(caption, " - ");
        int length = lstrlenA(caption);
        lstrcpynA(caption + length, own, PROMPT_CAPTION_SIZE - length);
    }
}

int RunPrompt(void)
{
    int32_t kind = PromptKind();
    INT_PTR answer;
    if (kind == SFXP_NONE)
        return 1;
    if (sfx.quiet) {
        // The administrator who deploys quietly has read it.
        LogFormat("prompt: taken as accepted (/q)");
        return 1;
    }
    char caption[PROMPT_CAPTION_SIZE];
    BuildPromptCaption(caption);
    if (kind >= 0)
        answer = MessageBoxA(NULL, HeaderText(SFXH_PROMPT_TEXT), caption, (UINT)kind);
    else
        answer = DialogBoxParamA(sfx.instance, MAKEINTRESOURCEA(IDD_PROMPT), NULL, PromptDlgProc, (LPARAM)caption);
    if (answer == IDOK || answer == IDYES) {
        LogFormat("prompt: accepted");
        return 1;
    }
    // 0 and -1: the box or dialog did not appear.
    NoteFailure(answer == 0 || answer == -1 ? EXIT_FAILED : EXIT_CANCELLED);
    LogFormat("prompt: refused");
    return 0;
}

// The one-button kind: OK takes Cancel's place at the right.
static void MoveOkToCancel(HWND dialog, HWND ok, HWND cancel)
{
    RECT r;
    GetWindowRect(cancel, &r);
    MapWindowPoints(HWND_DESKTOP, dialog, (POINT *)&r, 2);
    MoveWindow(ok, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    ShowWindow(cancel, SW_HIDE);
}

static void SetPromptButtons(HWND dialog, int32_t kind)
{
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    HWND ok = GetDlgItem(dialog, IDOK);
    int okText = -1, cancelText = -1;
    if (kind == SFXP_OK) {
        MoveOkToCancel(dialog, ok, cancel);
        okText = MSG_OK;
        cancelText = MSG_CANCEL;
    } else if (kind == SFXP_OK_CANCEL) {
        okText = MSG_OK;
        cancelText = MSG_CANCEL;
    } else if (kind == SFXP_YES_NO) {
        okText = MSG_YES;
        cancelText = MSG_NO;
    } else if (kind == SFXP_AGREE) {
        okText = MSG_AGREE;
        cancelText = MSG_DISAGREE;
    } else {
        // Undefined kinds still get readable buttons.
        okText = MSG_OK;
        cancelText = MSG_CANCEL;
    }
    SetWindowTextA(ok, MessageTable[okText]);
    SetWindowTextA(cancel, MessageTable[cancelText]);
}

static INT_PTR CALLBACK PromptDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // lParam: the caption.
        SetPromptButtons(dialog, PromptKind());
        SetDlgItemTextA(dialog, IDC_PROMPT_TEXT, HeaderText(SFXH_PROMPT_TEXT));
        SetWindowTextA(dialog, (const char *)lParam);
        CenterWindow(dialog);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, wParam);
            return 1;
        }
        return 0;
    }
    return 0;
}
