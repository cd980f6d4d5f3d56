// The exit code each reported failure gives, by message row and system
// error, as a deployment tool will read it.
#include "report/exitcode.h"
#include "report/messages.h"

#include <gtest/gtest.h>

namespace {

// Windows system error numbers, named as in the ERROR_ constants without the prefix.
const uint32_t DISK_FULL = 112, HANDLE_DISK_FULL = 39, INVALID_NAME = 123, ACCESS_DENIED = 5,
               FILENAME_EXCED_RANGE = 206, NO_UNICODE_TRANSLATION = 1113, FILE_NOT_FOUND = 2;

// Damage rows give EXIT_DAMAGED whatever the error; MSG_CREATE_FILE depends on it, with an invalid
// name counting as damage and other errors as write failures; a full disk gives EXIT_WRITE_FAILED
// even under MSG_OPEN_ARCHIVE.
TEST(ExitCodes, ByRowAndSystemError)
{
    // One row of the table: a message row, the system error reported with it (0 for none) and the
    // exit code expected.
    struct Case {
        int row;
        uint32_t error;
        int code;
    } cases[] = {
        {MSG_NO_EXE, 0, EXIT_DAMAGED},
        {MSG_NO_PE, 0, EXIT_DAMAGED},
        {MSG_INCOMPLETE, 0, EXIT_DAMAGED},
        {MSG_NO_SFX_MAGIC, 0, EXIT_DAMAGED},
        {MSG_BAD_DATA, 0, EXIT_DAMAGED},
        {MSG_BAD_CRC, 0, EXIT_DAMAGED},
        {MSG_CREATE_FILE, INVALID_NAME, EXIT_DAMAGED},              // a name that would leave the target
        {MSG_CREATE_FILE, ACCESS_DENIED, EXIT_WRITE_FAILED},
        {MSG_CREATE_FILE, FILENAME_EXCED_RANGE, EXIT_WRITE_FAILED},
        {MSG_CREATE_FILE, NO_UNICODE_TRANSLATION, EXIT_WRITE_FAILED},
        {MSG_FILE_WRITE, ACCESS_DENIED, EXIT_WRITE_FAILED},
        {MSG_FILE_ACCESS, ACCESS_DENIED, EXIT_WRITE_FAILED},
        {MSG_CREATE_DIR, ACCESS_DENIED, EXIT_WRITE_FAILED},
        {MSG_DIR_IS_FILE, 0, EXIT_WRITE_FAILED},
        {MSG_FILE_IS_DIR, 0, EXIT_WRITE_FAILED},
        {MSG_TEMP_CREATE, ACCESS_DENIED, EXIT_WRITE_FAILED},
        {MSG_LINK_REFUSED, 0, EXIT_WRITE_FAILED},
        {MSG_FILE_WRITE, DISK_FULL, EXIT_WRITE_FAILED},
        {MSG_OPEN_ARCHIVE, DISK_FULL, EXIT_WRITE_FAILED},           // a full disk is a full disk in any row
        {MSG_COMMAND_FAILED, FILE_NOT_FOUND, EXIT_COMMAND_NOT_STARTED},
        {MSG_COMMAND_TOO_LONG, 0, EXIT_COMMAND_NOT_STARTED},
        {MSG_NOT_WRITTEN, 0, EXIT_COMMAND_NOT_STARTED},
        {MSG_BAD_METHOD, 0, EXIT_FAILED},                           // whole, but beyond this stub
        {MSG_ENCRYPTED, 0, EXIT_FAILED},
        {MSG_LOW_MEMORY, 0, EXIT_FAILED},
        {MSG_OPEN_ARCHIVE, ACCESS_DENIED, EXIT_FAILED},
        {MSG_WAIT_PROCESS, ACCESS_DENIED, EXIT_FAILED},
    };
    // The failure message names the row and the error, since the cases carry no names of their
    // own.
    for (const Case &c : cases)
        EXPECT_EQ(ReportExitCode(c.row, c.error), c.code) << "row " << c.row << ", error " << c.error;
}

TEST(ExitCodes, OnlyAFullDiskEndsAQuietRun)
{
    // Both disk-full errors end a quiet run, while no error and access denied do not.
    EXPECT_TRUE(ReportEndsQuietRun(DISK_FULL));
    EXPECT_TRUE(ReportEndsQuietRun(HANDLE_DISK_FULL));
    EXPECT_FALSE(ReportEndsQuietRun(0));
    EXPECT_FALSE(ReportEndsQuietRun(ACCESS_DENIED));
}

}  // namespace
