// The packer's system services on Linux (see platform.h): POSIX calls,
// iconv for the code pages and the locale's character set for the terminal.
#include "platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wctype.h>

// Nothing to do on Linux: argv already holds the bytes the shell passed, which are taken to be
// UTF-8 as they stand.
void PlatformUtf8Arguments(int *, char ***)
{
}

bool PlatformGetStatus(const std::string &path, bool followLinks, PlatformFileStatus *status, std::string *error,
                       bool *missing)
{
    struct stat info;
    // lstat reports a link itself, so isLink can only come out true when followLinks is false.
    int result = followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
    // This is read before strerror, while errno is still the one from stat or lstat. It is true
    // only for ENOENT, so a permission error is not treated as missing.
    if (missing)
        *missing = result != 0 && errno == ENOENT;
    if (result != 0) {
        *error = strerror(errno);
        return false;
    }
    *status = PlatformFileStatus();
    // The fields start out value-initialised, so hidden and system stay false here.
    status->isFolder = S_ISDIR(info.st_mode);
    status->isFile = S_ISREG(info.st_mode);
    status->isLink = S_ISLNK(info.st_mode);
    // Only the owner's write bit counts. Mode 0555 gives true, while 0644 gives false even when
    // others cannot write.
    status->readOnly = !(info.st_mode & S_IWUSR);
    status->size = (uint64_t)info.st_size;
    status->modified = info.st_mtime;
    return true;
}

bool PlatformFileIdentity(const std::string &path, PlatformFileId *id)
{
    struct stat info;
    // stat follows links, so a link and its target, or two hard links, give the same device and
    // inode pair.
    if (stat(path.c_str(), &info) != 0)
        return false;
    id->volume = (uint64_t)info.st_dev;
    id->file = (uint64_t)info.st_ino;
    return true;
}

bool PlatformFinalPath(const std::string &path, std::string *final, std::string *error)
{
    // With a null buffer, realpath allocates the result itself. It is copied into *final and
    // freed, so the caller owns nothing.
    char *resolved = realpath(path.c_str(), 0);
    if (!resolved) {
        *error = strerror(errno);
        return false;
    }
    *final = resolved;
    free(resolved);
    return true;
}

bool PlatformListFolder(const std::string &folder, std::vector<std::string> *names, std::string *error)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        *error = strerror(errno);
        return false;
    }
    // readdir returns null at the end, which ends the loop. Names come back in whatever order the
    // directory stores them.
    while (struct dirent *found = readdir(dir)) {
        std::string name = found->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    closedir(dir);
    return true;
}

FILE *PlatformOpenFile(const std::string &path, const char *mode)
{
    return fopen(path.c_str(), mode);
}

bool PlatformTruncate(FILE *file, uint64_t size, std::string *error)
{
    // The stdio buffer must be flushed first. Otherwise bytes still buffered past `size` would be
    // written after the cut and make the file long again.
    if (fflush(file) == 0 && ftruncate(fileno(file), (off_t)size) == 0)
        return true;
    *error = strerror(errno);
    return false;
}

bool PlatformMapFile(const std::string &path, PlatformMapping *mapping, std::string *error)
{
    mapping->data = 0;
    mapping->size = 0;
    mapping->handle = 0;
    int fd = open(path.c_str(), O_RDONLY);
    struct stat info;
    bool ok = fd >= 0 && fstat(fd, &info) == 0;
    // An empty file is not mapped, since mmap refuses a length of zero. It succeeds with null data
    // and size 0.
    if (ok && info.st_size > 0) {
        // On a 32-bit size_t, a file larger than the address space fails here instead of being
        // mapped short.
        void *view = (uint64_t)info.st_size <= SIZE_MAX ? mmap(0, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0)
                                                          : MAP_FAILED;
        ok = view != MAP_FAILED;
        mapping->data = ok ? (const uint8_t *)view : 0;
    }
    if (!ok)
        *error = strerror(errno);
    else
        mapping->size = (uint64_t)info.st_size;
    // A mapping outlives the descriptor it came from, so the file can be closed at once. The
    // handle field stays 0 on Linux.
    if (fd >= 0)
        close(fd);
    return ok;
}

void PlatformUnmapFile(PlatformMapping *mapping)
{
    // Zeroing afterwards makes a second call, or a call on an empty file's mapping, do nothing.
    if (mapping->data)
        munmap((void *)mapping->data, (size_t)mapping->size);
    mapping->data = 0;
    mapping->size = 0;
}

FILE *PlatformCreateTemporary(const std::string &prefix, const std::string &suffix, std::string *path,
                              std::string *error)
{
    *path = prefix + "XXXXXX" + suffix;
    // mkstemps replaces the six X's in place and leaves the last suffix.size() characters alone.
    // For example, "out" + "XXXXXX" + ".tmp" becomes something like "outa1B2c3.tmp".
    int fd = mkstemps(&(*path)[0], (int)suffix.size());
    if (fd < 0) {
        *error = strerror(errno);
        return 0;
    }
    // If fdopen fails, the file mkstemps created is closed and removed, and the null result is
    // returned.
    FILE *file = fdopen(fd, "w+b");
    if (!file) {
        *error = strerror(errno);
        close(fd);
        unlink(path->c_str());
    }
    return file;
}

bool PlatformMakeExecutable(const std::string &path, std::string *error)
{
    // umask can only be read by setting it, so it is set to 0 and then put back at once. With mask
    // 022, the mode becomes 0777 & ~022 = 0755.
    mode_t mask = umask(0);
    umask(mask);
    if (chmod(path.c_str(), 0777 & ~mask) == 0)
        return true;
    *error = strerror(errno);
    return false;
}

bool PlatformReplaceFile(const std::string &from, const std::string &to, std::string *error)
{
    // rename replaces `to` in one step when both are on one file system; across file systems it
    // fails with EXDEV.
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    *error = strerror(errno);
    return false;
}

void PlatformRemoveFile(const std::string &path)
{
    unlink(path.c_str());
}

std::string PlatformSelfPath(const char *argv0)
{
    char self[PATH_MAX];
    // readlink does not add a terminating NUL, so its length is used. A failure (-1) or an empty
    // result falls back to argv0.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, length) : std::string(argv0);
}

size_t PlatformLastSeparator(const std::string &path)
{
    return path.rfind('/');
}

std::string PlatformFolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    // "/x" gives "/", "a/b/c" gives "a/b", and "c" gives "".
    return slash == 0 ? "/" : path.substr(0, slash);
}

void PlatformLocalTime(time_t when, struct tm *local)
{
    // localtime_r fills the caller's struct instead of localtime's shared static one.
    localtime_r(&when, local);
}

void PlatformWriteText(FILE *stream, const std::string &text)
{
    // Bytes are written unchanged; conversion for the terminal is PlatformTerminalText's job.
    fwrite(text.data(), 1, text.size(), stream);
}

// The terminal's character set when it is neither UTF-8 nor the C locale's
// ASCII (which says nothing about the terminal, most of them UTF-8 today);
// empty when UTF-8 is printed as it is.
static std::string TerminalCodeset(void)
{
    // The answer is worked out on the first call and kept for the rest of the run.
    static std::string codeset;
    static bool known = false;
    if (!known) {
        known = true;
        // Without this, nl_langinfo reports the C locale's codeset. The call also leaves the
        // process's LC_CTYPE set from the environment.
        setlocale(LC_CTYPE, "");
        const char *name = nl_langinfo(CODESET);
        if (name && strcasecmp(name, "UTF-8") != 0 && strcasecmp(name, "utf8") != 0 &&
            strcmp(name, "ANSI_X3.4-1968") != 0 && strcmp(name, "ASCII") != 0)
            codeset = name;
    }
    return codeset;
}

std::string PlatformTerminalText(const std::string &text)
{
    std::string codeset = TerminalCodeset();
    if (codeset.empty())
        return text;
    // //TRANSLIT asks glibc for look-alikes where the character set lacks a character. What still
    // fails is replaced with '?' below.
    iconv_t cd = iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == (iconv_t)-1)
        return text;
    std::string result;
    // A large output buffer keeps the loop short. When it fills, iconv returns E2BIG and the loop
    // converts the rest in a fresh pass.
    std::vector<char> out(4 * text.size() + 16);
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char *to = out.data();
        size_t outLeft = out.size();
        // iconv advances `in` and `inLeft` past what it converted, and `to` past what it wrote, so
        // the append keeps exactly the output of this pass.
        size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
        result.append(out.data(), to - out.data());
        // For a sequence that cannot be converted or is invalid, one '?' is emitted, one input
        // byte is skipped, and iconv's shift state is reset before going on.
        if (done == (size_t)-1 && errno != E2BIG) {
            result += '?';
            in++;
            inLeft--;
            iconv(cd, 0, 0, 0, 0);
        }
    }
    iconv_close(cd);
    return result;
}

char16_t PlatformUpperUnit(char16_t unit)
{
    // The locale is created once. If "C.UTF-8" is unavailable, utf8 is null and only ASCII letters
    // are upper-cased.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    // Surrogates are halves of a pair, so each is returned unchanged, as are units with no upper
    // case.
    if (unit >= 0x80 && (unit < 0xD800 || unit > 0xDFFF) && utf8)
        return (char16_t)towupper_l(unit, utf8);
    return unit >= 'a' && unit <= 'z' ? (char16_t)(unit - 'a' + 'A') : unit;
}

// glibc's iconv knows the Windows code pages as "CPnnnn" and refuses what a
// page cannot hold, which is exactly the check the packer needs.
static std::string IconvName(int codePage)
{
    // 65001 is UTF-8, which iconv knows by that name; any other page becomes "CP" plus the number,
    // e.g. 1252 gives "CP1252".
    if (codePage == 65001)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

bool PlatformCodePageKnown(int codePage)
{
    iconv_t there = iconv_open(IconvName(codePage).c_str(), "UTF-8");
    if (there == (iconv_t)-1)
        return false;
    iconv_close(there);
    // A page counts as known only when iconv can convert in both directions.
    iconv_t back = iconv_open("UTF-8", IconvName(codePage).c_str());
    if (back == (iconv_t)-1)
        return false;
    iconv_close(back);
    return true;
}

// Runs one whole conversion; on failure *failedAt is the input offset of the
// first byte iconv could not take.
static bool Convert(const char *to, const char *from, const std::string &input, std::string *output,
                    size_t *failedAt)
{
    output->clear();
    *failedAt = 0;
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return false;
    char *in = const_cast<char *>(input.data());
    size_t inLeft = input.size();
    char chunk[4096];
    bool ok;
    for (;;) {
        char *out = chunk;
        size_t outLeft = sizeof chunk;
        // Once no input remains, a call with null input writes out any closing shift sequence. An
        // empty input goes straight to this call.
        size_t result = inLeft ? iconv(cd, &in, &inLeft, &out, &outLeft) : iconv(cd, 0, 0, &out, &outLeft);
        output->append(chunk, out - chunk);
        if (result != (size_t)-1 && inLeft == 0) {
            ok = true;
            break;
        }
        if (result == (size_t)-1 && errno != E2BIG) {
            *failedAt = input.size() - inLeft;
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

bool PlatformEncodeText(const std::string &text, int codePage, std::string *encoded, size_t *failedAt)
{
    return Convert(IconvName(codePage).c_str(), "UTF-8", text, encoded, failedAt);
}

bool PlatformDecodeText(const std::string &bytes, int codePage, std::string *decoded, size_t *failedAt)
{
    return Convert("UTF-8", IconvName(codePage).c_str(), bytes, decoded, failedAt);
}

// --- programs ------------------------------------------------------------

// What sh acts on outside quotes (operators, expansions, patterns) and, at a
// word's start, '~' and '#'.  Started without a shell, the program would get
// them as they stand: a "&& mv ..." would become its arguments.
static const char SHELL_CHARACTERS[] = "|&;<>()$`*?[";
// '~' is only refused at a word's start, because sh expands it only there. '#' there starts a
// comment, while inside a word both pass as they are.
static const char SHELL_WORD_STARTS[] = "~#";

// `what` (which names a character) and where it stands, counted from 1.
static bool SplitRefusal(std::string *problem, const char *what, size_t at, const char *why = "")
{
    *problem = std::string(what) + " at character " + std::to_string(at + 1) + why;
    return false;
}

static bool ShellCharacterRefusal(std::string *problem, char c, size_t at, bool quoted)
{
    std::string what = std::string(quoted ? "a '" : "an unquoted '") + c + "'";
    if (quoted)
        what += " within double quotes";
    return SplitRefusal(problem, what.c_str(), at,
                        ", which sh would act on; sfxpack starts the program itself, without a shell: put the "
                        "character in single quotes to pass it on as it is, or run the steps as a script "
                        "(sh -c '...' or a file) that reads the path from \"$SFXPACK_FILE\"");
}

// The text between double quotes from `at` (after the quote), as sh reads
// it but for the expansions, which are refused.  Returns where the closing
// quote stands, or npos with *problem.
static size_t ReadDoubleQuoted(const std::string &command, size_t at, std::string *word, std::string *problem)
{
    // The opening quote's index is used when the quote is left unclosed, so the message points at
    // the quote and not at the end of the text.
    size_t opening = at - 1;
    for (; at < command.size() && command[at] != '"'; at++) {
        char c = command[at];
        if (c == '\\' && at + 1 < command.size() && strchr("$`\"\\\n", command[at + 1])) {
            if (command[++at] != '\n')
                *word += command[at];
        } else if (c == '$' || c == '`') {
            ShellCharacterRefusal(problem, c, at, true);
            return std::string::npos;
        } else {
            *word += c;
        }
    }
    // Reaching the end means no closing quote was found. On success the index of the closing quote
    // is returned, and the caller's loop steps past it.
    if (at == command.size())
        SplitRefusal(problem, "a double quote that is not closed", opening);
    return at == command.size() ? std::string::npos : at;
}

bool PlatformSplitCommand(const std::string &command, std::vector<std::string> *words, std::string *problem)
{
    words->clear();
    std::string word;
    bool inWord = false;
    for (size_t at = 0; at < command.size(); at++) {
        char c = command[at];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words->push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // This test runs before the quote handling, so these characters are refused only outside
        // quotes. Inside double quotes, only $ and ` are refused, by ReadDoubleQuoted.
        if (strchr(SHELL_CHARACTERS, c) || (!inWord && strchr(SHELL_WORD_STARTS, c)))
            return ShellCharacterRefusal(problem, c, at, false);
        // This is set before any quote is read, so '' or "" alone still yields an empty word.
        inWord = true;
        if (c == '\\') {
            if (++at == command.size())
                return SplitRefusal(problem, "a backslash with nothing to escape", at - 1);
            // Backslash-newline joins lines and adds nothing; any other escaped character is taken
            // literally.
            if (command[at] != '\n')
                word += command[at];
        } else if (c == '\'') {
            size_t close = command.find('\'', at + 1);
            if (close == std::string::npos)
                return SplitRefusal(problem, "a single quote that is not closed", at);
            // Single quotes keep everything up to the next one literally, backslashes included.
            // For example, `sign 'a b' "c\$d"` gives sign, a b, c$d.
            word.append(command, at + 1, close - at - 1);
            at = close;
        } else if (c == '"') {
            at = ReadDoubleQuoted(command, at + 1, &word, problem);
            if (at == std::string::npos)
                return false;
        } else {
            word += c;
        }
    }
    if (inWord)
        words->push_back(word);
    // Only blanks, or no text at all, give no words.
    if (words->empty())
        *problem = "the command names no program";
    return !words->empty();
}

bool PlatformFindProgram(const std::string &name, std::string *program, const char **interpreted, std::string *)
{
    *program = name;
    *interpreted = 0;
    // The search through PATH is left to posix_spawnp, so nothing can be found missing here.
    return true;
}

bool PlatformRunProgram(const std::string &program, const std::vector<std::string> &words, const char *variable,
                        const std::string &value, int *exitStatus, std::string *problem)
{
    // Output still buffered here would otherwise appear after the child's output to the same
    // streams.
    fflush(stdout);
    fflush(stderr);
    std::vector<char *> argv;
    for (const std::string &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(0);
    // The variable is set in the packer's own environment, which reaches the child through
    // environ. It remains set after the child ends.
    if (setenv(variable, value.c_str(), 1) != 0) {
        *problem = std::string("cannot set ") + variable + ": " + strerror(errno);
        return false;
    }
    pid_t child;
    // The argv pointers point into `words`, which outlives the spawn. The first word becomes the
    // child's argv[0].
    int error = posix_spawnp(&child, program.c_str(), 0, 0, argv.data(), environ);
    if (error != 0) {
        *problem = "cannot start " + program + ": " + strerror(error);
        return false;
    }
    int status;
    // A wait interrupted by a signal is retried; any other error gives up.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            *problem = std::string("cannot wait for the signing command: ") + strerror(errno);
            return false;
        }
    }
    // Only a normal exit yields a status. Death by a signal is reported with the signal's number.
    if (!WIFEXITED(status)) {
        *problem = "the signing command was ended by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    *exitStatus = WEXITSTATUS(status);
    return true;
}
