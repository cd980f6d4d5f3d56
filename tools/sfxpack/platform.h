// What the packer asks of the system it runs on, so that the rest of it is
// the same code on Linux (platform_posix.cpp) and on Windows
// (platform_win32.cpp).  Paths and names are UTF-8 on both sides: the
// Windows side turns them into UTF-16 for the wide calls, so that names in
// any script reach the packer whole whatever the ANSI code page.  Errors
// come back as text, for the caller's own message.
#ifndef SFXPACK_PLATFORM_H
#define SFXPACK_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

// --- the command line ----------------------------------------------------

// Makes argc and argv the command line in UTF-8: on Windows read again in
// UTF-16, whatever the ANSI code page; on Linux as it stands.
void PlatformUtf8Arguments(int *argc, char ***argv);

// --- files and folders ---------------------------------------------------

struct PlatformFileStatus {
    bool isFolder;
    bool isFile;                     // a plain file: neither folder, device nor pipe
    bool isLink;                     // a symbolic link or junction (when not followed)
    bool readOnly;                   // the owner may not write it
    bool hidden, system;             // the MS-DOS attributes; never set on Linux
    uint64_t size;
    time_t modified;
};

// The status of `path`; with `followLinks` that of what a link leads to.
// *missing tells a path that does not exist from one that cannot be read.
bool PlatformGetStatus(const std::string &path, bool followLinks, PlatformFileStatus *status, std::string *error,
                       bool *missing = 0);

// One file however it is named (a link, a hard link, "a/../b"): the device
// and inode on Linux, the volume serial number and file index on Windows.
struct PlatformFileId {
    uint64_t volume;
    uint64_t file;
};

// The identity of what `path` names, links followed; false when it cannot
// be opened (it does not exist, say).
bool PlatformFileIdentity(const std::string &path, PlatformFileId *id);

// The path of what `path` names with every link on the way resolved, as
// the system names it (realpath(); on Windows the final path of a handle).
bool PlatformFinalPath(const std::string &path, std::string *final, std::string *error);

// The names in `folder`, "." and ".." left out, in no particular order.
bool PlatformListFolder(const std::string &folder, std::vector<std::string> *names, std::string *error);

// fopen() for a UTF-8 path; errno tells why it failed.
FILE *PlatformOpenFile(const std::string &path, const char *mode);

// Writes out what `file` holds back and cuts it off at `size` bytes.
bool PlatformTruncate(FILE *file, uint64_t size, std::string *error);

// A read-only view of a whole file (of less than 4 GiB, which the callers
// check on `size` first).  An empty file has no data.
struct PlatformMapping {
    const uint8_t *data;
    uint64_t size;
    void *handle;
};
bool PlatformMapFile(const std::string &path, PlatformMapping *mapping, std::string *error);
void PlatformUnmapFile(PlatformMapping *mapping);

// Creates a new file named `prefix` + a unique part + `suffix`, open for
// reading and writing; its name into *path.
FILE *PlatformCreateTemporary(const std::string &prefix, const std::string &suffix, std::string *path,
                              std::string *error);

// Executable for everyone who may read it, within the user's umask (Linux);
// nothing to do on Windows.
bool PlatformMakeExecutable(const std::string &path, std::string *error);

// Moves `from` over `to`, replacing it.
bool PlatformReplaceFile(const std::string &from, const std::string &to, std::string *error);
void PlatformRemoveFile(const std::string &path);

// The running packer's own file, or `argv0` when the system does not say.
std::string PlatformSelfPath(const char *argv0);

// Where the last folder separator of `path` stands (`/`, on Windows `\` as
// well), or npos.
size_t PlatformLastSeparator(const std::string &path);

// The folder part of `path` as the system can look it up ("C:\" for
// "C:\out.exe", "C:" for "C:out.exe"); empty when the path names no folder.
std::string PlatformFolderOf(const std::string &path);

// `when` in the user's time zone, as localtime() gives it.
void PlatformLocalTime(time_t when, struct tm *local);

// --- text ----------------------------------------------------------------

// Writes UTF-8 text to stdout or stderr: on a Windows console as UTF-16,
// which shows every script in any console code page; elsewhere the bytes.
void PlatformWriteText(FILE *stream, const std::string &text);

// UTF-8 text as the terminal shows it: on Linux converted to the locale's
// character set when that is not UTF-8 (what it lacks becomes '?').
std::string PlatformTerminalText(const std::string &text);

// Windows compares names after upper-casing each UTF-16 unit alone.
char16_t PlatformUpperUnit(char16_t unit);

// True when the system converts to and from Windows code page `codePage`.
bool PlatformCodePageKnown(int codePage);

// UTF-8 to `codePage` and back, exactly (no look-alikes, no default
// characters).  On failure *failedAt is the input offset of the first
// character or byte that does not convert.
bool PlatformEncodeText(const std::string &text, int codePage, std::string *encoded, size_t *failedAt);
bool PlatformDecodeText(const std::string &bytes, int codePage, std::string *decoded, size_t *failedAt);

// --- programs ------------------------------------------------------------

// The words of a command line, read by the system's own rules and with no
// interpreter between: on Linux as sh splits one simple command's words
// (blanks, '...', "...", a backslash), on Windows as CommandLineToArgvW
// does.  Nothing is expanded.  False, with the reason, for an open quote,
// no program, or what only sh or cmd.exe would act on (an operator, an
// expansion, a pattern) outside quotes, which would otherwise reach the
// program as it stands.
bool PlatformSplitCommand(const std::string &command, std::vector<std::string> *words, std::string *problem);

// The program `name` starts, found as the system finds it: on Windows as
// CreateProcess looks (".exe" added to a name without an extension; a
// name without a folder in the packer's folder, the current one, the
// system folders, then PATH); on Linux left to execvp's look through PATH.
// *interpreted: the characters that the program's interpreter reads in
// its arguments even within quotes, when the system runs it through one
// (a batch file, which Windows hands to cmd.exe), else null.
bool PlatformFindProgram(const std::string &name, std::string *program, const char **interpreted,
                         std::string *problem);

// Starts `program` with `words` as its arguments (the first its name),
// each reaching it whole, and `variable` set to `value` in its
// environment; waits for its exit status.  False with the reason when it
// could not be started or did not end by itself.
bool PlatformRunProgram(const std::string &program, const std::vector<std::string> &words, const char *variable,
                        const std::string &value, int *exitStatus, std::string *problem);

#endif
