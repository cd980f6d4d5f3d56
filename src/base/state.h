// SfxState: the one process-wide record of run state, shared by the main
// (user-interface) thread and the extraction worker without locks.  Who
// writes each field, and when, is part of its contract and is said beside
// it.  What makes that safe: the main thread writes most fields before it
// starts the worker and reads the worker's only after the worker ended;
// while the worker runs, the main thread sits in the main dialog's message
// loop, the two meet only through SendMessage (which runs the dialog's code
// on the main thread), and a field that both threads write is a flag that
// only ever goes one way.  "main" and "worker" below name the writing thread.
#ifndef SFX_STATE_H
#define SFX_STATE_H

#include <windows.h>
#include <stdint.h>

#include "base/piece.h"
#include "inflate/inflate.h"
#include "lzma/lzma.h"
#include "base/commandprogram.h"

struct SfxState {
    // process: main, at start-up before any other thread; read-only after
    HINSTANCE instance;             // module handle of the running executable
    HANDLE heap;                    // the process heap; every allocation comes from it (PortAlloc)
    int osKind;                     // OS_ kind below
    const char *title;              // archive title; the default text while no archive is open.  Written
                                    // with the archive fields below (OpenArchive, CloseArchive)
    BOOL safeMode;                  // -s given, or a target base could not be resolved; main, at start-up
                                    // and in OpenArchive, before the worker
    BOOL quiet;                     // /q: no window at all, every question takes its stated default; main,
                                    // at start-up
    BOOL extractOnly;               // /x: no command, no temporary folder; main, at start-up
    BOOL waitForCommand;            // /wait or SFXF_EXIT_CODE_FROM_COMMAND: wait for the command and return
                                    // its exit code; main, after OpenArchive

    // archive (open from OpenArchive to CloseArchive).  OpenArchive runs on
    // main before the worker; CloseArchive on main at the end, or on the
    // thread whose report's stop closes the archive (ReportError)
    HANDLE archiveFile;             // the executable's own file, opened for reading
    HANDLE archiveMapping;          // read-only mapping of the whole file, viewed in pieces (base/piece.h)
    const uint8_t *archiveView;     // the file's first archiveViewSize bytes: the image, the header and its
                                    // texts; null while the archive is closed
    uint32_t archiveViewSize;       // ARCHIVE_HEADER_VIEW, or the whole file when it is smaller
    uint32_t archiveSize;           // bytes in the file (4 GiB or more is refused)
    const uint8_t *header;          // the appended header inside the view; stale once closed

    // target
    WCHAR *targetFolder;            // PATH_SIZE units: the target folder, in UTF-16 on every system (so a
                                    // name outside the ANSI code page reaches the NT family's wide calls
                                    // whole; Windows 95/98/Me read it from and give it to the ANSI calls,
                                    // base/fspath.h).  Main until it starts the worker, then the worker's
                                    // until it ends, then main's again
    char *targetPath;               // PATH_SIZE bytes, while extracting: the folder's ANSI text, '\' and the
                                    // entry's name; the folder part left out (empty) where the ANSI code page
                                    // cannot hold the folder, as every entry path is then built wide.
                                    // Worker only
    int targetLength;               // length of the folder text with its trailing backslash; worker only
    WCHAR *wideTargetPath;          // NT family, while extracting: WIDE_PATH_SIZE units, the folder text with
                                    // its backslash, in the system's full form (made once per run)
                                    // and, for a wide entry path, the entry's name; null otherwise.  Worker
                                    // only
    WCHAR *wideKnownFolder;         // the second WIDE_PATH_SIZE units of the same block: the last folder of
                                    // a wide path the output files made sure of (extract/output_win32.cpp);
                                    // worker only
    int wideTargetLength;           // units of that folder text with its trailing backslash; worker only
    WCHAR *headerFolder;            // PATH_SIZE units: the target folder as the header resolved it (base
                                    // and folder text), for telling it from one the user chose; main, in
                                    // OpenArchive
    int headerBaseLength;           // units of the resolved base at the start of headerFolder; main, in
                                    // OpenArchive

    // control of the run
    DWORD policy;                   // POL_ bits: remembered answers, only ever grow; written by the thread
                                    // that asks (the worker while it runs, main before and after)
    volatile BOOL stopRequested;    // goes from false to true only: main (Stop answered Yes) or the worker
                                    // (a report's stop, Cancel of the overwrite question); polled by the worker
    volatile BOOL workerRunning;    // worker: set as its first act, cleared as its last
    HANDLE workerThread;            // main: made by StartExtraction, kept for the wait and for Stop; closed
                                    // by CloseWorker
    HANDLE workerGate;              // main: manual-reset event, set while the worker may go on; the stop
                                    // question resets it; closed by CloseWorker
    volatile BOOL holdRequested;    // main: set after resetting workerGate, cleared before setting it; the
                                    // worker waits on the gate only while this is set
    BOOL deleteTempAfter;           // remove the temporary target folder at the end; main, before the worker

    // results: worker only, read for the summary after the worker ended
    uint32_t extractedCount;        // files extracted and verified
    uint32_t skippedCount;          // files not extracted: not created, failed or stopped midway
    uint64_t extractedBytes;        // sum of uncompressed sizes of the extracted files
    int exitCode;                   // EXIT_ code (report/exitcode.h) of the first failure that counts, 0
                                    // while none: written by the thread that meets it (NoteFailure), the
                                    // worker while it runs
    DWORD commandExitCode;          // main: the command's own exit code, once RunCommand waited for its end
    BOOL commandEnded;              // main: commandExitCode holds it

    // progress, in units of uncompressed bytes plus one per entry
    uint64_t progressTotal;         // units of the whole run; main, counted by the free-space check before
                                    // the worker starts
    uint64_t progressPos;           // units done; main only (the worker sends PROGRESS_ADVANCE and
                                    // PROGRESS_SETPOS), so i686 never paints half a store

    // extraction: worker only, from RunExtraction's start to its end
    uint32_t *crcTable;             // CRC_TABLE_WORDS words, built once per run
    uint8_t *window;                // WINDOW_SIZE bytes of decoder output, cleared once per run
    ArchivePiece dataPiece;         // the view of the archive that entry data is read through
    InflateStream inflate;          // decoder state: input range, bit reader, cached fixed tables
    LzmaStream lzma;                // LZMA decoder: input range, work area and dictionary kept for the run
    BOOL overwriteProtectedMode;    // the overwrite dialog (shown by the worker) asks the protected-file
                                    // question
    CommandProgram commandProgram;  // the command's program and whether the worker wrote it: the worker
                                    // (NoteExtractedFile), then main after the worker ended (RunCommand);
                                    // base/commandprogram.h says field by field

    // windows: main, in the main dialog's procedure, unless said otherwise.
    // What a window keeps for itself (sizes, drawing objects, its re-entrancy
    // guard) is kept with the window (ui/maindlg.cpp, ui/progress.cpp)
    HWND mainDialog;                // null whenever no main dialog exists
    HWND progressBar;               // control 105 of the main dialog
    HWND fileNameLabel;             // control 116 of the main dialog
    HWND linkLabel;                 // control 119 of the main dialog
    WNDPROC labelSavedProc;         // the static controls' procedure before SubclassLabel; written by every
                                    // subclassing, on either thread, always with the one system procedure
    HANDLE *launchedProcess;        // main: the launched command's process handle, for the session window,
                                    // while RunCommand waits
    HANDLE launchedJob;             // main: the job holding the command and what it started, for the
                                    // session window, while RunCommand waits; null without one

    // log (report/log.h): opened by main at start-up, then written by the
    // thread that has something to tell, never by both at once
    HANDLE logFile;                 // the /log file, or null
    DWORD logError;                 // why the /log file could not be opened, or 0
};

// osKind: the system family, for the few places where it decides a name or a rule.
enum {
    OS_WINDOWS_9X = 0,              // Windows 95, 98 or Me
    OS_NT4 = 1,                     // Windows NT before 5.0
    OS_NT5_OR_LATER = 2             // Windows 2000 and later
};

extern SfxState sfx;

#endif
