// Splits the first token (a program name, optionally quoted) off a command text.
#ifndef SFX_TOKENS_H
#define SFX_TOKENS_H

enum { TOKEN_MAX = 260 };   // characters a token holds; its buffer has TOKEN_MAX + 1 bytes

// Copies the first token of `text` into `token` and sets `*rest` to the first
// character after the token and the blanks and tabs that follow it.  Returns
// the number of characters copied (0 to TOKEN_MAX).
int ParseToken(char *token, const char **rest, const char *text);

#endif
