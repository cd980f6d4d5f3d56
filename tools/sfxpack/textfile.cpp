#include "textfile.h"

#include "platform.h"

#include <errno.h>
#include <stdio.h>

int ReadTextFile(const std::string &path, size_t maxBytes, std::string *text, int *error)
{
    PlatformFileStatus status;
    std::string ignored;
    *error = 0;
    // A failed status query is passed over; opening the file decides what happens next.
    if (PlatformGetStatus(path, true, &status, &ignored) && status.isFolder)
        return TEXTFILE_FOLDER;
    FILE *in = PlatformOpenFile(path, "rb");
    if (!in) {
        *error = errno;
        return TEXTFILE_NOT_OPENED;
    }
    // One byte past the bound tells a file that is too long from one that
    // just fits.
    text->clear();
    char buffer[4096];
    size_t got;
    // For example, with maxBytes 10 and an 11-byte file, one read takes all 11, and 11 > 10 gives
    // TEXTFILE_TOO_LONG.
    while (text->size() <= maxBytes && (got = fread(buffer, 1, sizeof buffer, in)) > 0)
        text->append(buffer, got);
    bool failed = ferror(in) != 0;
    *error = errno;
    fclose(in);
    if (failed)
        return TEXTFILE_NOT_READ;
    if (text->size() > maxBytes)
        return TEXTFILE_TOO_LONG;
    *error = 0;
    // The mark is removed only after the size check, so its three bytes count against maxBytes.
    if (text->compare(0, 3, "\xEF\xBB\xBF") == 0)
        text->erase(0, 3);
    return TEXTFILE_OK;
}

void SplitTextLines(const std::string &text, std::vector<std::string> *lines)
{
    size_t start = 0;
    // Lines are appended to `lines`, which is not cleared first. "a\n\nb" gives "a", "", "b"; a
    // final newline adds no empty line; empty text adds none.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string one = text.substr(start, end - start);
        if (!one.empty() && one.back() == '\r')
            one.pop_back();
        lines->push_back(one);
        start = end + 1;
    }
}
