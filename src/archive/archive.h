// Access to the archive appended to the stub's own executable: the whole
// file is mapped read-only once and every reader works in place.
#ifndef SFX_ARCHIVE_H
#define SFX_ARCHIVE_H

// Opens `ownName`, checks the appended header, copies the title and resolves
// the target folder into targetPath.  0 when open; 1 after a reported failure
// (the archive is then closed).
int OpenArchive(const char *ownName);

// Releases the view, the mapping and the file and restores the default
// title.  Safe to call when already closed.
void CloseArchive(void);

// The header text at one of the SFXH_ text offsets (checked at open time).
const char *HeaderText(unsigned fieldOffset);

#endif
