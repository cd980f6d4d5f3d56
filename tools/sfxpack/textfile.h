// Text files the packer reads for its own use (@FILE, --config, --about-file,
// --prompt-file, --version-info-file): the whole file, bounded, as UTF-8
// without its byte-order mark, and split into lines the same way for all.
#ifndef SFXPACK_TEXTFILE_H
#define SFXPACK_TEXTFILE_H

#include <stddef.h>

#include <string>
#include <vector>

enum {
    TEXTFILE_OK = 0,
    TEXTFILE_FOLDER = 1,             // the path names a folder
    TEXTFILE_NOT_OPENED = 2,         // *error holds the errno
    TEXTFILE_NOT_READ = 3,           // *error holds the errno
    TEXTFILE_TOO_LONG = 4            // more than maxBytes
};

// The file's bytes into *text, a leading UTF-8 byte-order mark dropped.
// Returns TEXTFILE_OK or what went wrong; the caller words the message.
int ReadTextFile(const std::string &path, size_t maxBytes, std::string *text, int *error);

// The text's lines without their CR LF or LF; a last line without one counts,
// an empty text has none.
void SplitTextLines(const std::string &text, std::vector<std::string> *lines);

#endif
