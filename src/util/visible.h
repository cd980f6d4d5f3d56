// Names as they are shown: characters that draw nothing, or that reorder
// what follows them, let a name pass for another in a dialog
// (report<U+202E>fdp.exe reads "reportexe.pdf", setup<U+200B>.exe reads
// "setup.exe").  Wherever a name reaches the screen, each such character
// shows as '?', as a control character does; the name on disk keeps them
// (U+200C and U+200D belong in Persian and Indic names).  In the log, which
// is read as lines, they would also end a line where a reader splits on
// Unicode's line breaks: there each shows as its code point.
#ifndef SFX_VISIBLE_H
#define SFX_VISIBLE_H

#include <stdint.h>

// True for a UTF-16 unit that is such a character on its own: C0 and C1
// controls and DEL; the soft hyphen U+00AD; the bidirectional marks,
// embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069); the zero-width and invisible characters (U+180E,
// U+200B-U+200D, U+2060-U+2065, U+FEFF); the deprecated format characters
// U+206A-U+206F; the line and paragraph separators U+2028, U+2029; and the
// interlinear annotation characters U+FFF9-U+FFFB.
bool IsHiddenUnit(uint16_t unit);

// Replaces each such character in the `length` units of `text` with '?', in
// place; a tag character (U+E0000-U+E007F, invisible, a surrogate pair)
// becomes one '?'.  Returns the new length (at most `length`).
uint32_t MaskHiddenCharacters(uint16_t *text, uint32_t length);

// The most units one unit of text becomes in EscapeHiddenCharacters.
enum { ESCAPED_UNIT_MAX = 8 };

// The log's form of the `length` units of `text`, into `out` (room for
// `length` * ESCAPED_UNIT_MAX units): each such character, a tag character
// included, as "\u{...}" with its code point in four or five upper-case
// hexadecimal digits (U+2028 as \u{2028}, U+0085 as \u{0085}), except that
// CR, LF and TAB, which a system message holds between its sentences,
// become one blank each.  Returns the length of the result.
uint32_t EscapeHiddenCharacters(const uint16_t *text, uint32_t length, uint16_t *out);

#endif
