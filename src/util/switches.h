// The switches an administrator gives a distributable: what follows the
// program's name on the process command line, read by one table.
//
// A switch starts with '/' or '-' and is matched without regard to ASCII
// case; its value follows '=', ':' or, for a switch that needs one, a blank
// (the next word).  Double quotes group blanks into a word and are dropped
// wherever they stand ("/d=C:\Program Files\x" and /d "C:\Program Files\x"
// are the same); there are no escapes, as in the header's command.  A
// repeated switch counts once, the last value standing.
//
// "-s" in lower case, alone or followed by anything in its word, is safe
// mode and ends the reading: what comes after it is ignored, as it always
// was before any other switch existed.
#ifndef SFX_SWITCHES_H
#define SFX_SWITCHES_H

// How a command line was understood.  Reading goes on past a fault, so that
// a /q or /log later on the line still counts; the first fault is kept.
enum {
    SWITCHES_OK = 0,
    SWITCHES_UNKNOWN = 1,           // a word or switch the stub does not know
    SWITCHES_BAD_VALUE = 2          // a known switch without the value it needs, or with one it does not take
};

// What to do with an existing file (/o, /o:all, /n).
enum {
    OVERWRITE_ASK = 0,              // no switch: the header's flag and the question decide
    OVERWRITE_NEVER = 1,            // /n: every existing file is kept
    OVERWRITE_ORDINARY = 2,         // /o: replaced, unless read-only, hidden or system (those are kept)
    OVERWRITE_ALL = 3               // /o:all: every existing file is replaced
};

struct SwitchOptions {
    bool help;                      // /?, /h, /help
    bool safeMode;                  // /s, or -s with whatever follows it
    bool quiet;                     // /q, /quiet, /silent
    bool extractOnly;               // /x, /extract
    bool wait;                      // /wait
    int overwrite;                  // OVERWRITE_ choice
    const char *folder;             // /d, /dir: the folder as written, or null
    const char *logPath;            // /log: the file as written, or null
    int result;                     // SWITCHES_ result of the first fault, or SWITCHES_OK
    const char *fault;              // the word at fault (the switch, not its value), or null
};

// Reads the switches in `text` (the command line past the program's name)
// into `options`, cleared first.  Works in place: quotes are taken out and
// words terminated, and every text in `options` points into `text`.
void ParseSwitches(char *text, SwitchOptions *options);

// The `index`-th spelling the table knows, in lower case and without its '/'
// ("extract"), or null past the last: what the usage text must name.
const char *SwitchSpelling(int index);

#endif
