# Shell functions that give the end-to-end tests a display and a warm Wine.
# Source it, then: wine_env_start ... wine_env_stop.  Starting Wine is the
# slow part of every Windows test (seconds per cold start), so one prefix is
# made once in build/wine-prefix and one wineserver is kept alive for all the
# cases of a run; Xvfb is started on a display the X server picks itself, so
# parallel sessions on the same machine never collide.
#
# Exported while started: DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES,
# and SFX_WINE_READY=1, which tells the harness not to start its own.
#
# Two runs sharing the prefix would stop each other's wineserver, so every
# user takes wine_env_lock first (it waits for the other run to finish).

SFX_ROOT=${SFX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${WINEPREFIX:-$SFX_ROOT/build/wine-prefix}
export WINEDEBUG=-all
# Without these Wine offers to download Mono and Gecko on the first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes its code pages and number formats from the host locale; the
# tests expect Windows-1252, OEM 437 and the US thousands separator.
export LC_ALL=C.UTF-8
SFX_XVFB_PID=""
SFX_WINESERVER_STARTED=""

# Holds the prefix until this shell ends (descriptor 9 stays open).
wine_env_lock() {
    mkdir -p "$SFX_ROOT/build"
    exec 9>"$SFX_ROOT/build/.wine-lock"
    flock 9
}

# Starts Xvfb on a free display and exports DISPLAY.
wine_env_start_xvfb() {
    local fifo dir display
    dir=$(mktemp -d)
    fifo=$dir/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 9>&- >/dev/null 2>&1 &
    SFX_XVFB_PID=$!
    # The read ends when Xvfb has written its display number, i.e. is ready.
    if ! read -r -t 30 display <"$fifo"; then
        rm -rf "$dir"
        echo "wine-env: Xvfb did not start" >&2
        return 1
    fi
    rm -rf "$dir"
    export DISPLAY=":$display"
}

# Creates the prefix once; later runs find the stamp and skip this.  The
# stamp's name changes with what is set here, so an older prefix is made again.
wine_env_make_prefix() {
    local stamp=$WINEPREFIX/.sfx-prefix-ready-themed
    local theme='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
    [[ -f $stamp ]] && return 0
    echo "wine-env: creating Wine prefix $WINEPREFIX (once)" >&2
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1 || { echo "wine-env: wineboot failed" >&2; return 1; }
    # Unmanaged windows keep the window manager (there is none) out of the
    # way; no crash dialog, so a crashing stub ends instead of hanging a test.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # Wine's own light theme, so that the dialogs are drawn as Windows 10
    # and 11 draw them (Common Controls 6 with visual styles).
    wine reg add "$theme" /v ThemeActive /d 1 /f >/dev/null 2>&1
    wine reg add "$theme" /v DllName /d 'C:\windows\resources\themes\light\light.msstyles' /f >/dev/null 2>&1
    wine reg add "$theme" /v ColorName /d NormalColor /f >/dev/null 2>&1
    wine reg add "$theme" /v SizeName /d NormalSize /f >/dev/null 2>&1
    wineserver -w
    touch "$stamp"
}

# Starts a persistent wineserver unless one already serves the prefix.
wine_env_start_wineserver() {
    if wineserver -k0 2>/dev/null; then
        # A signal 0 reached a running server: somebody else's, leave it be.
        return 0
    fi
    # Not holding the lock: the server may outlive this shell by a moment.
    wineserver -p 9>&-
    SFX_WINESERVER_STARTED=1
    # The first program start loads the prefix; doing it here keeps that
    # cost out of the first test's time.
    wine cmd /c exit 0 >/dev/null 2>&1 || true
}

wine_env_start() {
    wine_env_start_xvfb || return 1
    wine_env_make_prefix || { wine_env_stop; return 1; }
    wine_env_start_wineserver
    export SFX_WINE_READY=1
}

# Safe to call more than once and after a partial start.
wine_env_stop() {
    if [[ -n $SFX_WINESERVER_STARTED ]]; then
        wineserver -k >/dev/null 2>&1 || true
        SFX_WINESERVER_STARTED=""
    fi
    if [[ -n $SFX_XVFB_PID ]]; then
        kill "$SFX_XVFB_PID" 2>/dev/null || true
        wait "$SFX_XVFB_PID" 2>/dev/null || true
        SFX_XVFB_PID=""
    fi
    unset SFX_WINE_READY
}
