"""What every program that runs Windows code under Wine shares: the Wine
environment of scripts/wine-env.sh (display, prefix, warm wineserver) and
the Windows names of host paths.

The e2e runner, the Windows packer's comparison (tools/sfxpack/tests) and
scripts/bench-e2e.py each start with `enter(__file__, arguments)`: inside an
environment that scripts/test.sh has prepared it does nothing; otherwise the
program runs again inside one of its own, so that it can be run by hand.
"""

import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Takes the prefix, starts the display and the server, runs the program and
# stops them again, whatever its exit.
_WRAPPER = ('source "$1/scripts/wine-env.sh" && wine_env_lock && wine_env_start || exit 1; '
            'shift; "$@"; rc=$?; wine_env_stop; exit $rc')


def enter(script, arguments):
    """Unless Wine is prepared (SFX_WINE_READY), replaces this process by
    `script` with `arguments` run again inside a prepared Wine environment."""
    if os.environ.get("SFX_WINE_READY"):
        return
    name = os.path.basename(script)
    os.execvp("bash", ["bash", "-c", _WRAPPER, name, str(ROOT), sys.executable, script] + list(arguments))


def windows_path(path):
    """A host absolute path, as it is written, the way Wine's Z: drive shows it."""
    return "Z:" + str(path).replace("/", "\\")


def winpath(path):
    """The Wine (Z:) path of a host path, made absolute."""
    return windows_path(Path(path).resolve())
