// Text conversion between UTF-8 (what users type and what Linux file names
// hold) and the single- or double-byte Windows code pages that the stub reads,
// through the system (platform.h).
#ifndef SFXPACK_CODEPAGE_H
#define SFXPACK_CODEPAGE_H

#include <string>

// True when the system can convert to and from Windows code page `codePage`.
bool CodePageSupported(int codePage);

// True for the double-byte code pages of Windows (Japanese, Chinese, Korean),
// whose characters may end in a byte that is a backslash elsewhere.
bool IsDoubleByteCodePage(int codePage);

// Converts UTF-8 `text` to `codePage` into *encoded.  On failure returns false
// and describes the first character that cannot be converted in *problem
// (for example "U+65E5 '日'").
bool EncodeText(const std::string &text, int codePage, std::string *encoded, std::string *problem);

// True when `text` is UTF-8 as the stub decodes it (ASCII included): no
// overlong forms, surrogates or stray bytes.
bool IsUtf8Text(const std::string &text);

// Converts `bytes` from `codePage` to UTF-8 written as the inside of a C
// string literal: backslash, quote and control characters escaped, and bytes
// that the code page does not define as \xNN, so any input can be shown on
// one line without ambiguity.
std::string DecodeForDisplay(const std::string &bytes, int codePage);

// Converts `bytes` from `codePage` to plain UTF-8, a byte that the code page
// does not define as U+FFFD: for comparing, not for showing.
std::string DecodeText(const std::string &bytes, int codePage);

// Every line break (LF, CR LF or a lone CR) as CR LF, as Windows controls want.
std::string WithCrLf(const std::string &text);

#endif
