// After extraction: the temporary target folder's removal.
#ifndef SFX_LAUNCH_H
#define SFX_LAUNCH_H

// Deletes every file and folder below `folder`, then `folder` itself;
// whatever cannot be deleted stays, silently.
void DeleteTree(const char *folder);

// Removes the temporary folder named by targetPath, after moving the current
// directory out of it.
void RemoveTempFolder(void);

#endif
