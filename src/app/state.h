// SfxState: the one process-wide record of run state, shared by the main
// (user-interface) thread and the extraction worker without locks.  Who
// writes each field, and when, is part of its contract: see the comments.
#ifndef SFX_STATE_H
#define SFX_STATE_H

#include <windows.h>
#include <stdint.h>

#include "archive/piece.h"
#include "inflate/inflate.h"

struct SfxState {
    // process
    HINSTANCE instance;             // module handle of the running executable
    HANDLE heap;                    // the process heap; every allocation comes from it
    int osKind;                     // 0 Windows 95/98/Me, 1 NT before 5.0, 2 NT 5.0 or later
    const char *title;              // archive title; the default text while no archive is open
    BOOL safeMode;                  // -s given, or a target base could not be resolved

    // archive (open from OpenArchive to CloseArchive)
    HANDLE archiveFile;             // the executable's own file, opened for reading
    HANDLE archiveMapping;          // read-only mapping of the whole file, viewed in pieces (archive/piece.h)
    const uint8_t *archiveView;     // the file's first archiveViewSize bytes: the image, the header and its
                                    // texts; null while the archive is closed
    uint32_t archiveViewSize;       // ARCHIVE_HEADER_VIEW, or the whole file when it is smaller
    uint32_t archiveSize;           // bytes in the file (4 GiB or more is refused)
    const uint8_t *header;          // the appended header inside the view; stale once closed

    // target
    char *targetPath;               // PATH_SIZE bytes: target folder; while extracting, folder + '\' + entry name
    int targetLength;               // length of the folder text with its trailing backslash while extracting
    WCHAR *wideTargetPath;          // NT family, while extracting: PATH_SIZE units, the folder text with its
                                    // backslash in UTF-16 (made once per run) and, while entryWide, the entry's
                                    // name; null otherwise
    int wideTargetLength;           // units of that folder text with its trailing backslash
    BOOL entryWide;                 // the current entry's path is wideTargetPath: a UTF-8 name the ANSI code
                                    // page cannot hold (set by BuildEntryName on the worker thread)

    // control of the run
    DWORD policy;                   // POL_ bits: remembered answers, only ever grow
    volatile BOOL stopRequested;    // goes from false to true only; polled by the worker
    volatile BOOL workerRunning;    // set by the worker as its first act, cleared as its last
    HANDLE workerThread;            // the worker's handle, kept for the wait and for Stop; closed by CloseWorker
    HANDLE workerGate;              // manual-reset event: set while the worker may go on; the stop question
                                    // resets it; closed by CloseWorker
    volatile BOOL holdRequested;    // set by the main thread after resetting workerGate, cleared before setting it;
                                    // the worker waits on the gate only while this is set
    BOOL deleteTempAfter;           // remove the temporary target folder at the end

    // results, read for the summary after the worker ended
    uint32_t extractedCount;        // files extracted and verified
    uint32_t skippedCount;          // files not extracted: not created, failed or stopped midway
    uint64_t extractedBytes;        // sum of uncompressed sizes of the extracted files

    // progress, in units of uncompressed bytes plus one per entry
    uint64_t progressTotal;         // units of the whole run, counted by the free-space check
    uint64_t progressPos;           // units done; written on the main thread only (the worker sends
                                    // PROGRESS_ADVANCE and PROGRESS_SETPOS), so i686 never paints half a store

    // extraction (worker thread only)
    uint32_t *crcTable;             // CRC_TABLE_WORDS words, built once per run
    uint32_t crc;                   // CRC-32 of the current entry's output so far
    uint8_t *window;                // WINDOW_SIZE bytes of decoder output, cleared once per run
    HANDLE outputFile;              // file being written, or INVALID_HANDLE_VALUE
    ArchivePiece dataPiece;         // the view of the archive that entry data is read through
    InflateStream inflate;          // decoder state: input range, bit reader, cached fixed tables
    BOOL overwriteProtectedMode;    // the overwrite dialog shows the protected-file question

    // windows
    HWND mainDialog;                // null whenever no main dialog exists
    HWND progressBar;               // control 105 of the main dialog
    HWND fileNameLabel;             // control 116 of the main dialog
    HWND linkLabel;                 // control 119 of the main dialog
    BOOL busy;                      // re-entrancy guard of the main dialog's commands
    WNDPROC progressSavedProc;      // the progress bar's procedure before subclassing
    WNDPROC labelSavedProc;         // the static controls' procedure before LabelWndProc
    HANDLE *launchedProcess;        // the launched command's process handle, for the session window
};

extern SfxState sfx;

#endif
