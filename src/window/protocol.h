// The messages of the main dialog and its progress bar, in one place: the
// worker and the start reach these windows only through them, and the
// windows' own code knows no other numbers.  The worker sends them
// (SendMessage), so the windows' code runs on the main thread while the
// worker waits.  The same numbers mean other things to the dialog and to
// the bar: each window reads only its own family.
#ifndef SFX_PROTOCOL_H
#define SFX_PROTOCOL_H

// To the main dialog (template 100).
enum {
    SFXM_START = 0x8001,        // start the extraction (wParam, lParam 0)
    SFXM_SETFILENAME = 0x8002,  // wParam: the entry's name text; lParam nonzero: it is UTF-16
    SFXM_DPI = 0x8003           // wParam: the resolution the dialog has moved to, once the system has scaled it
};

// To the progress bar (control 105).
enum {
    PROGRESS_ADVANCE = 0x8001,  // wParam: units just done
    PROGRESS_INIT = 0x8002,     // position 0, the drawing objects made
    PROGRESS_RELEASE = 0x8003,  // the drawing objects go; sent by the removal
    PROGRESS_SETPOS = 0x8004,   // lParam: const uint64_t *, the units done at an entry's end
    PROGRESS_DPI = 0x8005       // wParam: the new resolution; the bar has its new size already
};

#endif
