#!/bin/sh
# Runs inside the guest once, while the cache is built: makes the Wine prefix
# that every later run starts from (the runs read the disk through a snapshot,
# so this prefix stays as booted here). wineboot costs ~40 s under emulation.
. /share/wine-env.sh
Xvfb :99 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
wine wineboot -i
# No window manager runs; unmanaged windows keep Wine from waiting for one.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
# A crashing stub must end with its exit code, not wait in winedbg's dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
wineserver -w
test -f "$WINEPREFIX/system.reg" && echo ok >/share/prefix-ready
