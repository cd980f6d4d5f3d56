// Splits the first token (a program name, optionally quoted) off a command
// text, and finds the options after the program's name on the process's own.
#ifndef SFX_TOKENS_H
#define SFX_TOKENS_H

enum { TOKEN_MAX = 260 };   // characters a token holds; its buffer has TOKEN_MAX + 1 bytes

// Copies the first token of `text` into `token` and sets `*rest` to the first
// character after the token and the blanks and tabs that follow it.  Returns
// the number of characters copied (0 to TOKEN_MAX).
int ParseToken(char *token, const char **rest, const char *text);

// Where the options begin on the process command line: past the program's
// name and the blanks and tabs after it.  A quoted name ends at its closing
// quote.  An unquoted one may hold blanks (Windows starts an unquoted
// C:\Program Files\x\setup.exe): it ends at the first blank, tab or end of
// the text where the text so far ends in `imageName`, the running image's
// file name (a whole last component, compared without regard to ASCII case,
// with or without its ".exe"); where the text never does, the first blank
// or tab ends it.
const char *SkipProgramName(const char *commandLine, const char *imageName);

#endif
