// The configuration header that a packer appends after the stub's image,
// followed by the ZIP archive.  This file fixes its format (docs/header-format.md
// describes it for authors of other packers) and holds the portable checks
// that the stub and `sfxpack --inspect` share.
//
// All values are little-endian and read by offset from the header start.
#ifndef SFX_SFXHEADER_H
#define SFX_SFXHEADER_H

#include <stdint.h>

enum {
    SFX_MAGIC = 0x45537353,          // "SsSE"
    SFX_HEADER_FIXED = 48            // bytes of the fixed part; the command text follows at once
};

// Field offsets.
enum {
    SFXH_MAGIC = 0,                  // u32
    SFXH_ARCHIVE_OFFSET = 4,         // u32: the ZIP archive starts at header + this
    SFXH_FLAGS = 8,                  // u32: SFXF_ bits and the SFXB_ base kind
    SFXH_END_RECORD_OFFSET = 12,     // u32: end record at archive start + this
    SFXH_HAS_COMMAND = 20,           // u16: non-zero runs commandText after extraction
    SFXH_DESCRIPTION = 22,           // i16 text offsets from the header start ...
    SFXH_TITLE = 24,
    SFXH_FOLDER = 26,
    SFXH_ABOUT_TEXT = 28,
    SFXH_START_BUTTON = 30,
    SFXH_BASE_SOURCE = 34,
    SFXH_PROMPT_KIND = 36,           // i32: SFXP_ kind, or a message-box style when >= 0
    SFXH_PROMPT_CAPTION = 40,
    SFXH_PROMPT_TEXT = 42,
    SFXH_COMMAND_TEXT = 48           // the command text itself, zero-terminated
};

// flags bits 0-8.  Bits 7 and 8 came later: a stub older than them
// ignores them (it extracts as without), so a packer may set them freely.
enum {
    SFXF_TEMP_FOLDER = 0x0001,
    SFXF_FIXED_FOLDER = 0x0002,
    SFXF_DELETE_TEMP = 0x0004,
    SFXF_AUTO_START = 0x0008,
    SFXF_SUMMARY = 0x0010,
    SFXF_NO_DIALOG = 0x0020,
    SFXF_OVERWRITE_ALL = 0x0040,
    SFXF_EXIT_CODE_FROM_COMMAND = 0x0080,   // wait for the command and exit with its exit code (as /wait)
    SFXF_CREATE_FOLDER = 0x0100,    // a missing target folder is made without asking
    SFXF_BASE_MASK = 0xF000
};

// Target base kinds, flags & SFXF_BASE_MASK; any other value means SFXB_CURRENT.
enum {
    SFXB_CURRENT = 0x0000,
    SFXB_TEMP = 0x1000,
    SFXB_WINDOWS = 0x2000,
    SFXB_SYSTEM = 0x3000,
    SFXB_REGISTRY = 0x4000,          // text at SFXH_BASE_SOURCE: u32 root key, sub-key text, value-name text
    SFXB_ENVIRONMENT = 0x5000        // text at SFXH_BASE_SOURCE: the variable's name
};

// Prompt kinds (SFXH_PROMPT_KIND as a signed value).
#define SFXP_NONE ((int32_t)-1)
#define SFXP_OK ((int32_t)0x80000000u)
#define SFXP_OK_CANCEL ((int32_t)0x80000001u)
#define SFXP_YES_NO ((int32_t)0x80000002u)
#define SFXP_AGREE ((int32_t)0x80000004u)

// Results of the image checks: 0 or the message row that reports the fault.
enum {
    SFXCHECK_OK = 0,
    SFXCHECK_NO_MZ = 8,              // "No EXE signature found."
    SFXCHECK_NO_PE = 9,              // "No PE executable signature found."
    SFXCHECK_INCOMPLETE = 10,        // "Error in data format - incomplete file."
    SFXCHECK_NO_MAGIC = 11           // "No self-extractor signature found."
};

// Where the appended data begins: SizeOfHeaders plus the raw sizes of all
// sections, read with the PE32 layout or, for an optional header whose magic
// is 0x20B, the PE32+ layout.  Returns an SFXCHECK_ result; every read stays
// inside the `size` bytes at `image`.
int FindOverlayStart(const uint8_t *image, uint32_t size, uint32_t *overlayStart);

// The whole check of a distributable: image, overlay, magic, the end record's
// 22 bytes, and every header text that the stub will read.  `image` holds
// the file's first `size` bytes, of `fileSize` in all: the image, the header
// and every text must lie in those bytes (and each text end there), the end
// record in the file.  On success *header points at the header.
int CheckSfxImage(const uint8_t *image, uint32_t size, uint32_t fileSize, const uint8_t **header);

// The zero-terminated text at a header text offset, or null when it starts
// outside the image or has no terminator inside it.
const char *GetHeaderText(const uint8_t *image, uint32_t size, const uint8_t *header, uint32_t fieldOffset);

#endif
