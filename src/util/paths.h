// Path text operations on single-byte ANSI text in 260-byte buffers, and on
// UTF-16 text in buffers of as many units.  The backslash is the only
// separator; nothing here touches the file system.
#ifndef SFX_PATHS_H
#define SFX_PATHS_H

#include <stddef.h>
#include <stdint.h>

enum { PATH_SIZE = 260 };   // bytes of every path buffer: 259 characters and the terminator
// Units of a long UTF-16 path buffer (NT family): the system's 32,767 less
// the 8 of the "\\?\UNC\" form the file calls give it, with the terminator.
enum { WIDE_PATH_SIZE = 32760 };

int GetRootLength(const char *path);
char *AppendBackslash(char *path);               // null for a null buffer, else the terminator
void RemoveBackslash(char *path);
int GetRootPath(char *path);                     // 1 after cutting, 0 when shorter than 2 characters
int CombinePath(char *folder, const char *relative); // 1 fits, 0 cut at 259 characters
void JoinPath(char *folder, const char *component);
// The same on UTF-16 text in buffers of PATH_SIZE units, a unit for a
// character: the target folder is held so on every system.
int GetRootLength(const uint16_t *path);
uint16_t *AppendBackslash(uint16_t *path);
void RemoveBackslash(uint16_t *path);
int GetRootPath(uint16_t *path);
int CombinePath(uint16_t *folder, const uint16_t *relative);
void JoinPath(uint16_t *folder, const uint16_t *component);
// A relative path's names as the ANSI file calls read them, in place:
// each loses its trailing blanks and dots, which Windows drops from the
// last name it is given (so "C:\Out \x" would lie in a folder the system
// made as "C:\Out" and then cannot find), and a name left empty goes with
// its backslash.  The new length.
uint32_t TrimNames(char *text, uint32_t length);
uint32_t TrimNames(uint16_t *text, uint32_t length);
// The same for the names of a composed folder below its root; the
// backslash of a root left alone goes too, as CombinePath leaves a root.
int TrimFolderNames(uint16_t *folder);
// Whether a composed folder stands on a root a folder can be made on: not
// a UNC text without its server or share name (\\, \\server), nor the
// system's device namespaces (\\.\, \\?\), which take a text past every
// rule a folder is held to here, nor a text that begins with a single
// backslash (the current drive's root would stand in).
bool HasFolderRoot(const uint16_t *folder);
char *FindLastChar(char *start, char *end, char c);  // examines end - 1 down to start
char *FindChar(const char *text, char c);            // null text gives null

// Separators of an entry's path as the ANSI file calls read it: in a
// double-byte code page (Japanese, Chinese, Korean) the second byte of a
// character may be 0x5C and is no separator.  Both scan from a character's
// start: NextSeparator from `from`, LastSeparator from the text's start.
int NextSeparator(const char *path, int from, int end);  // index of the backslash, or `end`
int LastSeparator(const char *path, int end);            // the last one before `end`, or -1

#endif
