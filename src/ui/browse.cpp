// The folder browser behind the main dialog's "..." button: the system's
// folder picker, opened on the folder the box holds.
#include "ui/ui.h"
#include "base/state.h"
#include "base/syslib.h"
#include "report/messages.h"
#include "resource.h"
#include "util/bytes.h"
#include "util/paths.h"

static int CALLBACK BrowseCallback(HWND browser, UINT event, LPARAM lParam, LPARAM data)
{
    (void)lParam;
    (void)data;
    if (event != BFFM_INITIALIZED)
        return 0;
    SetWindowTextA(browser, MessageTable[MSG_SELECT_FOLDER]);
    // D:\dir\ opens as D:\dir, and a bare drive D: as its root D:\.
    if (GetRootLength(sfx.targetPath) < lstrlenA(sfx.targetPath))
        RemoveBackslash(sfx.targetPath);
    else
        AppendBackslash(sfx.targetPath);
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, (LPARAM)sfx.targetPath);
    return 0;
}

void BrowseForTarget(void)
{
    HWND dialog = sfx.mainDialog;
    char displayName[PATH_SIZE];
    SendDlgItemMessageA(dialog, IDC_FOLDER_EDIT, WM_GETTEXT, PATH_SIZE, (LPARAM)sfx.targetPath);

    BROWSEINFOA info;
    ZeroBytes(&info, sizeof info);
    info.hwndOwner = dialog;
    info.pszDisplayName = displayName;
    info.lpszTitle = MessageTable[MSG_SELECT_TARGET];
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallback;
    LPITEMIDLIST list = ShellBrowseForFolderSys(&info);
    if (list && ShellGetPathFromIdListSys(list, sfx.targetPath))
        SetDlgItemTextA(dialog, IDC_FOLDER_EDIT, sfx.targetPath);
    ShellFreeIdListSys(list);
}
