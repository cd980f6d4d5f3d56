// sfxpack's command line as one plain record, so that packing and inspecting
// read settled values and never look at argv themselves.
#ifndef SFXPACK_OPTIONS_H
#define SFXPACK_OPTIONS_H

#include "pe_verinfo.h"
#include "zipwriter.h"

#include <stdint.h>
#include <string>
#include <vector>

enum {
    PACK_RUN = 0,                    // make a distributable
    PACK_HELP = 1,                   // print the help text
    PACK_INSPECT = 2,                // print the header of a distributable
    PACK_VERSION = 3,                // print sfxpack's version
    PACK_HELP_MAN = 4                // print the help text as a man page (the build writes sfxpack.1)
};

// sfxpack's exit status, the same for packing and inspecting (--help
// prints the table).
enum {
    PACK_EXIT_OK = 0,                // written; inspected and valid
    PACK_EXIT_REFUSED = 1,           // an input missing, unreadable or refused; the output not written
    PACK_EXIT_USAGE = 2              // the command line is wrong
};

// How a folder or --repack compresses each file.
enum {
    PACK_METHOD_DEFLATE = 0,         // deflate, or stored where deflate does not shrink it
    PACK_METHOD_LZMA = 1             // LZMA where it beats deflate, else as PACK_METHOD_DEFLATE
};

enum {
    PACK_DEFAULT_LEVEL = 9,
    PACK_DEFAULT_CODEPAGE = 1252,    // ANSI code page of the header texts
    PACK_DEFAULT_OEM_CODEPAGE = 437  // OEM code page of the entry names
};

struct PackOptions {
    // What to do.
    int mode;                        // PACK_RUN, PACK_HELP, PACK_INSPECT, PACK_VERSION or PACK_HELP_MAN
    std::string input;               // folder or .zip to pack; the file to inspect
    std::string output;              // the distributable to write
    std::string stubPath;            // empty: the stub beside the sfxpack binary
    int arch;                        // 32 or 64: which stub is the default
    bool repack;                     // rewrite a .zip INPUT instead of copying it
    bool noCheck;                    // keep the output even if the stub would not extract it whole
    bool allowDuplicates;            // a later entry may replace an earlier one of the same name
    bool followLinks;                // a link to a file outside the folder packs that file

    // How to encode.
    int method;                      // PACK_METHOD_DEFLATE or PACK_METHOD_LZMA
    int level;                       // deflate level or LZMA preset 0-9; 0 stores
    int codePage;                    // ANSI code page of the header texts
    int oemCodePage;                 // OEM code page of the entry names

    // Header fields; texts in UTF-8 as given, converted when the header is built.
    uint32_t flags;                  // SFXF_ bits and the SFXB_ base kind
    int32_t promptKind;              // SFXP_ kind or a message-box style
    bool hasCommand;                 // --command was given
    std::string command;
    std::string description;
    std::string title;
    std::string folder;
    std::string aboutText;
    std::string aboutFile;           // --about-file: read into aboutText after parsing
    std::string promptFile;          // --prompt-file: read into promptText after parsing
    std::string startButton;
    std::string promptCaption;
    std::string promptText;
    std::string environmentName;     // SFXB_ENVIRONMENT: the variable
    uint32_t registryRoot;           // SFXB_REGISTRY: predefined root key handle
    std::string registryKey;         // SFXB_REGISTRY: sub-key below the root
    std::string registryValue;       // SFXB_REGISTRY: value name, empty for the default value

    // The stub's image as the publisher's product (pe_stubedit.h); none of
    // them given, the stub is packed byte for byte.
    std::string iconPath;            // --icon: the .ico file
    std::vector<VersionString> versionInfo; // --version-info-file's keys, then --version-info's; the last of a key wins
    std::string versionInfoFile;     // --version-info-file: read into versionInfo after parsing
    int versionLanguage;             // --version-lang LANGID; 0 (neutral) when not given
    bool requireAdmin;               // --require-admin: the manifest asks for elevation
    std::string signCommand;         // --sign: run on the written file, {} standing for its path
};

// Fills `options` from the command line and reads the files named by
// --about-file and --prompt-file.  Returns PACK_EXIT_OK, or the exit status
// after printing what is wrong: PACK_EXIT_USAGE for the command line itself,
// PACK_EXIT_REFUSED for a file that cannot be read.
int ParseOptions(int argc, char **argv, PackOptions *options);

// The compression the options ask of every entry sfxpack writes.
inline ZipCompression ZipCompressionOf(const PackOptions &options)
{
    return ZipCompression{options.method == PACK_METHOD_LZMA, options.level};
}

// Whether `name` (with its dashes) is an option of the table, and whether
// it takes a value: what the expansion of @FILE and --config (argfile.h)
// needs to know, so that no option is listed twice.
bool LookUpOption(const std::string &name, bool *takesValue);

void PrintHelp(void);
void PrintVersion(void);

// The text of PrintHelp as a man page (roff), so that the manual and --help
// never tell two stories.
void PrintHelpMan(void);

#endif
