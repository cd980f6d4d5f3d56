// Access to the archive appended to the stub's own executable: the file is
// mapped read-only in pieces (base/piece.h), and every reader works in
// place in the piece it asked for.
#ifndef SFX_ARCHIVE_H
#define SFX_ARCHIVE_H

#include <stdint.h>
#include "base/piece.h"

// Opens the running image (`image`, from GetImagePath), checks the appended
// header, copies the title and resolves the target folder into targetFolder.
// 0 when open; 1 after a reported failure (the archive is then closed).
struct FsPath;
int OpenArchive(const FsPath *image);

// Releases the view, the mapping and the file and restores the default
// title.  Safe to call when already closed.
void CloseArchive(void);

// The header text at one of the SFXH_ text offsets (checked at open time).
const char *HeaderText(unsigned fieldOffset);
// The header's flags: SFXF_ bits and the SFXB_ base kind.
uint32_t HeaderFlags(void);
// The run goes without the main dialog: /q, or the header's SFXF_NO_DIALOG
// outside safe mode.
int RunsWithoutDialog(void);

// Makes the `count` bytes at `offset` (which lie in the file) readable
// through `piece` and returns where they are.  The piece's view is kept when
// it holds them already; otherwise a new one of at least `count` and up to
// ARCHIVE_PIECE_SIZE bytes replaces it.  Null when the archive is closed or
// mapping failed (then reported).
const uint8_t *MapArchiveRange(ArchivePiece *piece, uint64_t offset, uint32_t count);
void UnmapArchivePiece(ArchivePiece *piece);

#endif
