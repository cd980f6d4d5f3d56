// Arguments from files: `@FILE` (a response file, split as a Windows command
// line) and `--config FILE` (KEY = VALUE lines, KEY a long option without its
// dashes), both turned into ordinary arguments before the command line is
// parsed, so that the option table (options.cpp) stays the one list of
// options.
#ifndef SFXPACK_ARGFILE_H
#define SFXPACK_ARGFILE_H

#include <string>
#include <vector>

// Where a file's text went wrong: its line (from 1) and why.
struct ArgFileProblem {
    unsigned line;
    std::string message;
};

// One argument read from a file, with the line it came from.
struct FileArgument {
    std::string text;
    unsigned line;
};

enum {
    ARGFILE_MAX_BYTES = 1 << 20      // the longest @FILE or --config file read
};

// The arguments of a response file's text (UTF-8, without a byte-order
// mark): each line split at blanks and tabs, double quotes grouping and
// backslashes before a quote halved, as Windows' command-line rules have
// it.  False with the problem for text that is not UTF-8, holds a NUL, or
// leaves a quote open at a line's end.
bool SplitResponseText(const std::string &text, std::vector<FileArgument> *arguments, ArgFileProblem *problem);

// The arguments a configuration file's text stands for: "--KEY" "VALUE"
// for an option that takes a value, "--KEY" for a flag that is true,
// nothing for one that is false.  False with the problem for an unknown
// key, a flag with a value other than true or false, an option without its
// value, and text that is not UTF-8 or holds a NUL.
bool ConfigArguments(const std::string &text, std::vector<FileArgument> *arguments, ArgFileProblem *problem);

// Replaces every @FILE that stands where an option could (not as an
// option's value, not after --) by the file's arguments, and takes every
// --config FILE out, putting the file's arguments before all others, so
// the command line overrides the file.  On success *argc and *argv name the
// new list (kept for the life of the process) and PACK_EXIT_OK returns;
// otherwise the status after the message: PACK_EXIT_REFUSED for a file
// that cannot be read, PACK_EXIT_USAGE for one that is wrong.
int ExpandArgumentFiles(int *argc, char ***argv);

#endif
