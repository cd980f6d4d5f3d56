// Fuzz target for the header checks, as OpenArchive and RunCommand use them:
// CheckSfxImage over a whole distributable, then every header text the stub
// reads, the target folder composed from a base folder and the header's
// folder text in its 260-byte buffer, and the command split into program and
// arguments with the program joined to the target folder.
//
// Input: byte 0 picks the base folder (a table of the shapes the base queries
// give) and how much of the file is in view; the rest is the file.  The view,
// the folder buffer, the token buffer and the command path each end at a
// guard page.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "archive/sfxheader.h"
#include "archive/zipdir.h"
#include "guard.h"
#include "token_check.h"
#include "util/bytes.h"
#include "util/paths.h"
#include "util/tokens.h"

namespace {

enum { SLOT_IMAGE, SLOT_FOLDER, SLOT_TOKEN, SLOT_COMMAND };

const char *const BASES[] = {
    "C:\\Users\\Me\\AppData\\Local\\Temp",
    "C:\\",
    "C:",
    "",
    "\\\\server\\share",
    "\\\\server\\share\\folder\\",
    "\\\\server",
    "relative\\folder",
    "C:\\Program Files (x86)",
    "C:\\Windows\\System32",
};
enum { BASE_SHAPES = sizeof BASES / sizeof BASES[0] };

// The base folder for choice `pick`: one of BASES, or a drive folder of 258 or
// 259 characters (no room, or room for just a backslash).
const char *Base(uint8_t pick)
{
    static char longBase[2][PATH_SIZE];
    if (!longBase[0][0]) {
        for (int i = 0; i < 2; i++) {
            memset(longBase[i], 'a', PATH_SIZE - 1 - i);
            memcpy(longBase[i], "C:\\", 3);
            longBase[i][PATH_SIZE - 1 - i] = 0;
        }
    }
    pick %= BASE_SHAPES + 2;
    return pick < BASE_SHAPES ? BASES[pick] : longBase[pick - BASE_SHAPES];
}

void Check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "header check fault: %s\n", what);
        abort();
    }
}

// A text the checks passed must end inside the file; reading it to its end
// touches every byte, and the guard page catches a text that runs on.
size_t TextInImage(const uint8_t *image, uint32_t size, const char *text)
{
    Check(text != 0, "a checked text is missing");
    const uint8_t *at = (const uint8_t *)text;
    Check(at >= image && at < image + size, "a checked text starts outside the file");
    size_t length = strlen(text);
    Check(at + length < image + size, "a checked text ends outside the file");
    return length;
}

void CheckTexts(const uint8_t *image, uint32_t size, const uint8_t *h)
{
    static const uint32_t ALWAYS[] = {SFXH_TITLE, SFXH_FOLDER, SFXH_DESCRIPTION, SFXH_ABOUT_TEXT, SFXH_START_BUTTON};
    for (uint32_t field : ALWAYS)
        TextInImage(image, size, GetHeaderText(image, size, h, field));
    if ((int32_t)LoadLe32(h + SFXH_PROMPT_KIND) != SFXP_NONE) {
        TextInImage(image, size, GetHeaderText(image, size, h, SFXH_PROMPT_CAPTION));
        TextInImage(image, size, GetHeaderText(image, size, h, SFXH_PROMPT_TEXT));
    }
    uint32_t base = LoadLe32(h + SFXH_FLAGS) & SFXF_BASE_MASK;
    if (base == SFXB_ENVIRONMENT)
        TextInImage(image, size, GetHeaderText(image, size, h, SFXH_BASE_SOURCE));
    if (base == SFXB_REGISTRY) {
        // The root key, then the sub-key and the value name, as ReadRegistryBase reads them.
        const char *block = GetHeaderText(image, size, h, SFXH_BASE_SOURCE);
        TextInImage(image, size, block);
        Check((const uint8_t *)block + 4 <= image + size, "registry root key outside the file");
        const char *subKey = block + 4;
        size_t length = TextInImage(image, size, subKey);
        TextInImage(image, size, subKey + length + 1);
    }
    if (LoadLe16(h + SFXH_HAS_COMMAND) != 0)
        TextInImage(image, size, (const char *)h + SFXH_COMMAND_TEXT);
}

// OpenArchive: the base folder, then the header's folder text on top of it.
char *ComposeTarget(const char *base, const char *folderText)
{
    char *folder = (char *)GuardedPlace(SLOT_FOLDER, 0, PATH_SIZE);
    strcpy(folder, base);
    int fits = CombinePath(folder, folderText);
    Check(fits == 0 || fits == 1, "CombinePath result");
    Check(strlen(folder) < PATH_SIZE, "target folder longer than its buffer");
    return folder;
}

// RunCommand: the program token, made absolute against the target folder
// unless it names a drive or a share, when the two fit together.
void SplitCommand(const char *command, const char *target)
{
    char *token;
    const char *rest;
    int length = CheckedToken(SLOT_TOKEN, command, &token, &rest, Check);

    char *path = (char *)GuardedPlace(SLOT_COMMAND, 0, PATH_SIZE);
    bool absolute = (token[0] == '\\' && token[1] == '\\') || strchr(token, ':');
    if (absolute)
        path[0] = 0;
    else
        strcpy(path, target);
    if (strlen(path) + length + 2 > PATH_SIZE)
        return;
    JoinPath(path, token);
    Check(strlen(path) < PATH_SIZE, "command path longer than its buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1 || size - 1 > 0xFFFFFFFFu)
        return 0;
    const char *base = Base(input[0]);
    // The stub maps only the file's first part for these checks: bits 5-7 cut
    // that view short of the file's end, by 97 bytes a step.
    uint32_t fileSize = (uint32_t)(size - 1);
    uint32_t cut = (uint32_t)(input[0] >> 5) * 97;
    uint32_t imageSize = cut < fileSize ? fileSize - cut : fileSize;
    const uint8_t *image = GuardedPlace(SLOT_IMAGE, input + 1, imageSize);

    const uint8_t *header = 0;
    int result = CheckSfxImage(image, imageSize, fileSize, &header);
    Check(result == SFXCHECK_OK || result == SFXCHECK_NO_MZ || result == SFXCHECK_NO_PE ||
              result == SFXCHECK_INCOMPLETE || result == SFXCHECK_NO_MAGIC,
          "CheckSfxImage result");
    if (result != SFXCHECK_OK)
        return 0;
    Check(header >= image && header + SFX_HEADER_FIXED <= image + imageSize, "header outside the file");
    uint64_t end = (uint64_t)(header - image) + LoadLe32(header + SFXH_ARCHIVE_OFFSET) +
                   LoadLe32(header + SFXH_END_RECORD_OFFSET);
    Check(end + ZIP_END_SIZE <= fileSize, "end record outside the file");

    CheckTexts(image, imageSize, header);
    char *target = ComposeTarget(base, GetHeaderText(image, imageSize, header, SFXH_FOLDER));
    if (LoadLe16(header + SFXH_HAS_COMMAND) != 0)
        SplitCommand((const char *)header + SFXH_COMMAND_TEXT, target);
    return 0;
}
