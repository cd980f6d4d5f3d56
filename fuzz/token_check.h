// The command line's first token parsed into a guarded buffer, with the
// checks every target that parses one makes: the token fits its buffer and
// is as long as ParseToken says, and what follows lies in the text and does
// not start with a blank.  `check` is the target's own, which aborts with
// its message.
#ifndef SFX_FUZZ_TOKEN_CHECK_H
#define SFX_FUZZ_TOKEN_CHECK_H

#include <string.h>

#include "guard.h"
#include "util/tokens.h"

inline int CheckedToken(int slot, const char *text, char **token, const char **rest,
                        void (*check)(bool ok, const char *what))
{
    *token = (char *)GuardedPlace(slot, 0, TOKEN_MAX + 1);
    int length = ParseToken(*token, rest, text);
    check(length >= 0 && length <= TOKEN_MAX && (size_t)length == strlen(*token), "token length");
    check(*rest >= text && *rest <= text + strlen(text), "rest outside the text");
    check(**rest != ' ' && **rest != '\t', "rest starts with a blank");
    return length;
}

#endif
