// Which exit code a reported failure gives, by its message row and the
// system's error.  Kept apart from the reporter so the table is tested
// natively.
#include "report/exitcode.h"
#include "report/messages.h"

// The system's error codes that decide a class on their own.
enum {
    SYSTEM_HANDLE_DISK_FULL = 39,   // ERROR_HANDLE_DISK_FULL
    SYSTEM_DISK_FULL = 112,         // ERROR_DISK_FULL
    SYSTEM_INVALID_NAME = 123       // ERROR_INVALID_NAME: a name the extraction refuses
};

bool ReportEndsQuietRun(uint32_t systemError)
{
    return systemError == SYSTEM_DISK_FULL || systemError == SYSTEM_HANDLE_DISK_FULL;
}

int ReportExitCode(int messageIndex, uint32_t systemError)
{
    if (ReportEndsQuietRun(systemError))
        return EXIT_WRITE_FAILED;
    switch (messageIndex) {
    case MSG_NO_EXE:
    case MSG_NO_PE:
    case MSG_INCOMPLETE:
    case MSG_NO_SFX_MAGIC:
    case MSG_BAD_DATA:
    case MSG_BAD_CRC:
        return EXIT_DAMAGED;
    case MSG_CREATE_FILE:
        // The same row tells of a name that would leave the target or name
        // a device: the archive, not the disk, is at fault.
        return systemError == SYSTEM_INVALID_NAME ? EXIT_DAMAGED : EXIT_WRITE_FAILED;
    case MSG_TEMP_NAME:
    case MSG_TEMP_DELETE:
    case MSG_TEMP_CREATE:
    case MSG_FILE_ACCESS:
    case MSG_FILE_WRITE:
    case MSG_CREATE_DIR:
    case MSG_DIR_IS_FILE:
    case MSG_FILE_IS_DIR:
    case MSG_LINK_REFUSED:      // the folder cannot be written into without leaving the target
        return EXIT_WRITE_FAILED;
    case MSG_COMMAND_TOO_LONG:
    case MSG_COMMAND_FAILED:
    case MSG_NOT_WRITTEN:
        return EXIT_COMMAND_NOT_STARTED;
    default:
        return EXIT_FAILED;
    }
}
