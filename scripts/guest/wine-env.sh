# Environment of every Wine process in the guest, shared by the prefix build and the test runs.
export HOME=/root
export WINEPREFIX=/root/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=:99
