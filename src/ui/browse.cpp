// The folder browser behind the main dialog's "..." button: the system's
// folder picker, opened on the folder the box holds.  The folder goes in and
// out in UTF-16, as the target folder is held: the wide picker on the NT
// family, the ANSI one on Windows 95/98/Me.
#include "ui/ui.h"
#include "base/fspath.h"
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
    WCHAR *folder = sfx.targetFolder;
    if (GetRootLength(folder) < lstrlenW(folder))
        RemoveBackslash(folder);
    else
        AppendBackslash(folder);
    char ansi[PATH_SIZE];
    if (sfx.osKind != OS_WINDOWS_9X)
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, (LPARAM)folder);
    else if (FsNarrow(folder, ansi, PATH_SIZE))
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, (LPARAM)ansi);
    return 0;
}

void BrowseForTarget(void)
{
    WCHAR displayName[PATH_SIZE], title[PATH_SIZE];
    if (!GetFolderText(sfx.targetFolder))
        sfx.targetFolder[0] = 0;

    BROWSEINFOW info;
    ZeroBytes(&info, sizeof info);
    info.hwndOwner = sfx.mainDialog;
    info.pszDisplayName = displayName;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallback;
    if (sfx.osKind == OS_WINDOWS_9X)
        info.lpszTitle = (const WCHAR *)MessageTable[MSG_SELECT_TARGET];   // the ANSI picker reads ANSI texts
    else if (MultiByteToWideChar(CP_ACP, 0, MessageTable[MSG_SELECT_TARGET], -1, title, PATH_SIZE) > 0)
        info.lpszTitle = title;
    LPITEMIDLIST list = ShellBrowseForFolderSys(&info);
    if (list && ShellGetPathFromIdListSys(list, sfx.targetFolder))
        SetFolderText(sfx.targetFolder);
    ShellFreeIdListSys(list);
}
