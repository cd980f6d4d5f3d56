/* The least a program extracting a tree must ask of Windows, per entry:
 *   folder: CreateDirectoryA;
 *   file:   CreateFileA (CREATE_NEW), WriteFile in 32 KiB pieces, SetFileTime,
 *           CloseHandle, and SetFileAttributesA when the attributes are not
 *           the archive attribute a new file already has.
 * The entries come from a list written by scripts/bench-e2e.py, read whole
 * before the clock matters: one line per entry, in the archive's order,
 *   D <name>                 or
 *   F <size> <attributes> <name>
 * with names relative to the current folder and backslashes as separators.
 * The data written is zeros: the bytes cost Wine nothing the calls do not. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { PIECE = 0x8000 };

static char piece[PIECE];

static int WriteEntry(const char *name, unsigned long long size, DWORD attributes, const FILETIME *time)
{
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    while (size) {
        DWORD count = size < PIECE ? (DWORD)size : PIECE;
        DWORD written;
        if (!WriteFile(file, piece, count, &written, NULL)) {
            CloseHandle(file);
            return 1;
        }
        size -= count;
    }
    SetFileTime(file, time, NULL, time);
    CloseHandle(file);
    if (attributes != FILE_ATTRIBUTE_ARCHIVE)
        SetFileAttributesA(name, attributes);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: sfxmincall LIST\n");
        return 2;
    }
    FILE *list = fopen(argv[1], "rb");
    if (!list)
        return 2;
    fseek(list, 0, SEEK_END);
    long length = ftell(list);
    fseek(list, 0, SEEK_SET);
    char *text = (char *)malloc((size_t)length + 1);
    if (!text || fread(text, 1, (size_t)length, list) != (size_t)length)
        return 2;
    fclose(list);
    text[length] = 0;

    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    int failures = 0;
    for (char *line = strtok(text, "\n"); line; line = strtok(NULL, "\n")) {
        if (line[0] == 'D') {
            if (!CreateDirectoryA(line + 2, NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
                failures++;
        } else if (line[0] == 'F') {
            char *end;
            unsigned long long size = strtoull(line + 2, &end, 10);
            DWORD attributes = (DWORD)strtoul(end, &end, 16);
            failures += WriteEntry(end + 1, size, attributes, &time);
        }
    }
    return failures ? 1 : 0;
}
