// sfxpack's command line: one table of options, each either a flag bit, a
// packer setting turned on, a mode, a text copied as given, or a small parser
// for a value with a syntax of its own.
#include "options.h"

#include "archive/sfxheader.h"
#include "util/tokens.h"
#include "diag.h"
#include "helpman.h"
#include "platform.h"
#include "textfile.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <set>
#include <vector>

// Each value handler parses the option's text into PackOptions and, when the text is wrong,
// reports through PackError and yields its result; ApplyOption hands that result straight back to
// ParseArguments, which stops parsing on false.
typedef bool (*OptionHandler)(PackOptions *options, const std::string &value);

// One row of the OPTIONS table. Each row fills exactly one of flag, toggle, a non-PACK_RUN mode,
// text or apply, and ApplyOption tries them in that order. So a row that both changes the mode and
// keeps a value, such as --inspect, needs a handler.
struct OptionSpec {
    const char *name;
    bool takesValue;
    uint32_t flag;                   // SFXF_ bit the option sets, or 0
    bool PackOptions::*toggle;       // packer setting the option turns on, or null
    // A row with a mode other than PACK_RUN takes no value: ApplyOption sets the mode and returns
    // before it looks at text or apply.
    int mode;                        // PACK_ mode the option asks for, or PACK_RUN
    std::string PackOptions::*text;  // text taken as given, or null
    OptionHandler apply;             // any other value, or null
};

// A spelling accepted on the command line and the number stored for it. FindNamed matches the
// spelling without regard to case.
struct NamedValue {
    const char *name;
    uint32_t value;
};

// The short and long spelling of each root give the same number, so HKCU and HKEY_CURRENT_USER
// store the same registryRoot.
static const NamedValue REGISTRY_ROOTS[] = {
    {"HKCR", 0x80000000u}, {"HKEY_CLASSES_ROOT", 0x80000000u},
    {"HKCU", 0x80000001u}, {"HKEY_CURRENT_USER", 0x80000001u},
    {"HKLM", 0x80000002u}, {"HKEY_LOCAL_MACHINE", 0x80000002u},
    {"HKU", 0x80000003u}, {"HKEY_USERS", 0x80000003u},
};

// The --base kinds that need nothing after the name. Each value is OR-ed into the flags once the
// SFXF_BASE_MASK bits are cleared.
static const NamedValue SIMPLE_BASES[] = {
    {"current", SFXB_CURRENT}, {"temp", SFXB_TEMP}, {"windows", SFXB_WINDOWS}, {"system", SFXB_SYSTEM},
};

// Values are cast to uint32_t to share NamedValue. ApplyPrompt casts them back to int32_t for
// promptKind.
static const NamedValue PROMPT_KINDS[] = {
    {"none", (uint32_t)SFXP_NONE}, {"ok", (uint32_t)SFXP_OK}, {"okcancel", (uint32_t)SFXP_OK_CANCEL},
    {"yesno", (uint32_t)SFXP_YES_NO}, {"agree", (uint32_t)SFXP_AGREE},
};

// The table's length N comes from the array reference, so no count is passed. The first
// case-insensitive match wins. On a miss, *value is left as it was and the result is false.
template <size_t N>
static bool FindNamed(const NamedValue (&table)[N], const std::string &name, uint32_t *value)
{
    for (size_t i = 0; i < N; i++) {
        if (strcasecmp(table[i].name, name.c_str()) == 0) {
            *value = table[i].value;
            return true;
        }
    }
    return false;
}

// Decimal or 0x-prefixed hexadecimal, no sign, at most `limit`.
static bool ParseNumber(const std::string &text, uint64_t limit, uint64_t *value)
{
    // start and radix pick the digits' base. "0x" needs at least one digit after it, because the
    // prefix is only taken when the text is longer than two characters.
    size_t start = 0;
    int radix = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        start = 2;
        radix = 16;
    }
    // An empty text has no digits and is refused here. A text of just "0x" never reaches this
    // test: it stays decimal, and its 'x' fails as a digit below.
    if (start == text.size())
        return false;
    uint64_t result = 0;
    // Each character must be a digit of the radix, with no sign, blanks or suffix. For example,
    // "0x1F" gives 1, then 1*16+15 = 31, and "1F" is refused because F is no decimal digit.
    for (size_t i = start; i < text.size(); i++) {
        int digit;
        char c = text[i];
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // The limit is checked after every digit, so the result never exceeds the limit when it is
        // multiplied again. With the limits used in this file, at most 0x7FFFFFFF, the product
        // cannot wrap a uint64_t.
        result = result * radix + digit;
        if (result > limit)
            return false;
    }
    *value = result;
    return true;
}

// The file's bytes as UTF-8 text, without a leading byte-order mark.
static bool ReadOptionFile(const char *option, const std::string &path, std::string *text)
{
    // SIZE_MAX puts no limit on the file's size. error is only read in the default case, to name
    // the system's reason through strerror.
    int error;
    switch (ReadTextFile(path, SIZE_MAX, text, &error)) {
    case TEXTFILE_OK:
        return true;
    // A folder gets its own message, because strerror would have no fitting text for it.
    case TEXTFILE_FOLDER:
        return PackError("%s: cannot read %s: it is a folder, not a text file", option, path.c_str());
    default:
        return PackError("%s: cannot read %s: %s", option, path.c_str(), strerror(error));
    }
}

// Sets the mode and the file together; a later positional argument is then refused as a second
// file in ParseArguments.
static bool ApplyInspect(PackOptions *options, const std::string &value)
{
    options->mode = PACK_INSPECT;
    options->input = value;
    return true;
}

// --config is taken out of the command line before it is parsed
// (ExpandArgumentFiles); one reaching the parser came from a place where it
// cannot nest.
static bool ApplyConfig(PackOptions *, const std::string &value)
{
    // A --config that ParseArguments meets is therefore always refused as a usage error, whatever
    // its value.
    return PackError("--config %s: a configuration file cannot name another", value.c_str());
}

// Only the exact texts "32" and "64" pass, so "032" or "64bit" are refused.
static bool ApplyArch(PackOptions *options, const std::string &value)
{
    if (value != "32" && value != "64")
        return PackError("--arch takes 32 or 64, not \"%s\"", value.c_str());
    options->arch = value == "32" ? 32 : 64;
    return true;
}

static bool ApplyLevel(PackOptions *options, const std::string &value)
{
    // The one-character test allows only a single decimal digit. "09" or "0x9" are refused even
    // though ParseNumber would accept them.
    uint64_t level;
    if (value.size() != 1 || !ParseNumber(value, 9, &level))
        return PackError("--level takes 0 to 9, not \"%s\"", value.c_str());
    options->level = (int)level;
    return true;
}

static bool ApplyMethod(PackOptions *options, const std::string &value)
{
    // Compared exactly, with case: "LZMA" is refused.
    if (value != "deflate" && value != "lzma")
        return PackError("--method takes deflate or lzma, not \"%s\"", value.c_str());
    options->method = value == "lzma" ? PACK_METHOD_LZMA : PACK_METHOD_DEFLATE;
    return true;
}

// option is only used to name the option in the message, so both code-page options share one
// parser and one wording.
static bool ParseCodePage(const char *option, const std::string &value, int *codePage)
{
    uint64_t page;
    // 0 is refused, and so is anything above 65535. Decimal and 0x hex are both accepted.
    if (!ParseNumber(value, 65535, &page) || page == 0)
        return PackError("%s takes a code page number, not \"%s\"", option, value.c_str());
    *codePage = (int)page;
    return true;
}

static bool ApplyCodePage(PackOptions *options, const std::string &value)
{
    return ParseCodePage("--codepage", value, &options->codePage);
}

static bool ApplyOemCodePage(PackOptions *options, const std::string &value)
{
    return ParseCodePage("--oem-codepage", value, &options->oemCodePage);
}

// registry:ROOT\KEY[:VALUE]; the first colon after the root ends the key,
// because value names are likelier than key names to hold a colon.
static bool ApplyRegistryBase(PackOptions *options, const std::string &spec)
{
    // The root is the text before the first backslash. For example, spec "HKCU\Software\App:Dir"
    // gives the root text "HKCU" and rest "Software\App:Dir".
    size_t slash = spec.find('\\');
    uint32_t root;
    // A spec with no backslash at all, or an unknown root, gets the same message.
    if (slash == std::string::npos || !FindNamed(REGISTRY_ROOTS, spec.substr(0, slash), &root))
        return PackError("--base registry:ROOT\\KEY[:VALUE] needs ROOT to be HKCU, HKLM, HKCR or HKU, "
                         "then a backslash, not \"%s\"", spec.c_str());
    std::string rest = spec.substr(slash + 1);
    // Only the first colon splits. Continuing the example, the key is "Software\App" and the value
    // is "Dir"; in "Software\App:a:b" the value is "a:b".
    size_t colon = rest.find(':');
    options->registryRoot = root;
    options->registryKey = rest.substr(0, colon);
    // With no colon the value name is empty, which the help text describes as reading the key's
    // default value.
    options->registryValue = colon == std::string::npos ? "" : rest.substr(colon + 1);
    // The root, key and value are stored before this test. On failure the run still stops, because
    // ParseArguments returns on the first false.
    if (options->registryKey.empty())
        return PackError("--base registry: the key below %s is missing", spec.substr(0, slash).c_str());
    // Only the base bits are replaced and other flag bits are kept, so when --base is given twice
    // the last one wins.
    options->flags = (options->flags & ~(uint32_t)SFXF_BASE_MASK) | SFXB_REGISTRY;
    return true;
}

static bool ApplyBase(PackOptions *options, const std::string &value)
{
    uint32_t kind;
    // The simple kinds are matched without regard to case, but the "env:" and "registry:" prefixes
    // below are matched with case.
    if (FindNamed(SIMPLE_BASES, value, &kind)) {
        options->flags = (options->flags & ~(uint32_t)SFXF_BASE_MASK) | kind;
        return true;
    }
    // compare(0, 4, ...) looks at most at the first four characters, so a value shorter than the
    // prefix simply does not match.
    if (value.compare(0, 4, "env:") == 0) {
        // Everything after "env:" is the variable's name, kept exactly as given.
        options->environmentName = value.substr(4);
        if (options->environmentName.empty())
            return PackError("--base env:NAME needs the variable's name");
        options->flags = (options->flags & ~(uint32_t)SFXF_BASE_MASK) | SFXB_ENVIRONMENT;
        return true;
    }
    // substr(9) drops exactly the nine characters of "registry:" before the root.
    if (value.compare(0, 9, "registry:") == 0)
        return ApplyRegistryBase(options, value.substr(9));
    return PackError("--base takes current, temp, windows, system, env:NAME or registry:ROOT\\KEY[:VALUE], "
                     "not \"%s\"", value.c_str());
}

static bool ApplyPrompt(PackOptions *options, const std::string &value)
{
    uint32_t kind;
    // A named kind is tried first; only then is the value read as "box:" and a number.
    if (FindNamed(PROMPT_KINDS, value, &kind)) {
        options->promptKind = (int32_t)kind;
        return true;
    }
    uint64_t style;
    // The limit of 0x7FFFFFFF keeps the style within the int32_t of promptKind. For example,
    // "box:0x40" stores 64.
    if (value.compare(0, 4, "box:") == 0 && ParseNumber(value.substr(4), 0x7FFFFFFF, &style)) {
        options->promptKind = (int32_t)style;
        return true;
    }
    return PackError("--prompt takes none, ok, okcancel, yesno, agree or box:STYLE "
                     "(a message-box style from 0 to 0x7FFFFFFF), not \"%s\"", value.c_str());
}


static bool ApplyCommand(PackOptions *options, const std::string &value)
{
    if (value.empty())
        return PackError("--command needs the command to run");
    // The stub splits the command as here.  An .inf file is installed through
    // the setup library's fixed command line, which has no room for
    // arguments: refused rather than dropped in silence.
    char program[TOKEN_MAX + 1];
    // ParseToken sets args to point into value after the program's token, and returns the token's
    // length.
    const char *args;
    size_t length = (size_t)ParseToken(program, &args, value.c_str());
    // The ".inf" test is case-insensitive on the token's last four characters. For example,
    // "setup.INF /q" is refused, while "setup.inf" alone, or "run.exe a.inf", is accepted.
    if (*args && length >= 4 && strcasecmp(program + length - 4, ".inf") == 0)
        return PackError("--command: \"%s\" is installed through the setup library, whose command line has "
                         "no room for arguments; \"%s\" would be dropped", program, args);
    // The whole text is kept, program and arguments alike; the split only served the test.
    options->command = value;
    options->hasCommand = true;
    return true;
}

static bool ApplyVersionInfo(PackOptions *options, const std::string &value)
{
    // Each assignment is appended, so repeated --version-info options add up in command-line
    // order.
    VersionString item;
    std::string problem;
    if (!ParseVersionAssignment(value, &item, &problem))
        return PackError("--version-info: %s", problem.c_str());
    options->versionInfo.push_back(item);
    return true;
}

static bool ApplyVersionLanguage(PackOptions *options, const std::string &value)
{
    uint64_t language;
    // Any value from 0 to 0xFFFF is accepted. Whether version information exists for it is checked
    // later, in CheckCombinations.
    if (!ParseNumber(value, 0xFFFF, &language))
        return PackError("--version-lang takes a language identifier such as 0x0409 (English, United States) "
                         "or 0 (neutral), not \"%s\"", value.c_str());
    options->versionLanguage = (int)language;
    return true;
}

// The command is read now, so that a mistake in it costs no packing.
static bool ApplySign(PackOptions *options, const std::string &value)
{
    // The split words are thrown away; only the text, known to split, is kept for the run.
    std::vector<std::string> words;
    std::string problem;
    if (!PlatformSplitCommand(value, &words, &problem))
        return PackError("--sign \"%s\": %s", value.c_str(), problem.c_str());
    options->signCommand = value;
    return true;
}

// FindOption searches this table, and so do LookUpOption and NearestOption. The help text that
// describes these options is a separate string, so adding a row here does not document it.
static const OptionSpec OPTIONS[] = {
    {"-o", true, 0, 0, PACK_RUN, &PackOptions::output, 0},
    {"--output", true, 0, 0, PACK_RUN, &PackOptions::output, 0},
    {"--inspect", true, 0, 0, PACK_RUN, 0, ApplyInspect},
    {"--help", false, 0, 0, PACK_HELP, 0, 0},
    {"-h", false, 0, 0, PACK_HELP, 0, 0},
    {"--version", false, 0, 0, PACK_VERSION, 0, 0},
    {"--help-man", false, 0, 0, PACK_HELP_MAN, 0, 0},
    {"--config", true, 0, 0, PACK_RUN, 0, ApplyConfig},
    {"--stub", true, 0, 0, PACK_RUN, &PackOptions::stubPath, 0},
    {"--arch", true, 0, 0, PACK_RUN, 0, ApplyArch},
    {"--level", true, 0, 0, PACK_RUN, 0, ApplyLevel},
    {"--method", true, 0, 0, PACK_RUN, 0, ApplyMethod},
    {"--repack", false, 0, &PackOptions::repack, PACK_RUN, 0, 0},
    {"--no-check", false, 0, &PackOptions::noCheck, PACK_RUN, 0, 0},
    {"--allow-duplicates", false, 0, &PackOptions::allowDuplicates, PACK_RUN, 0, 0},
    {"--follow-links", false, 0, &PackOptions::followLinks, PACK_RUN, 0, 0},
    {"--codepage", true, 0, 0, PACK_RUN, 0, ApplyCodePage},
    {"--oem-codepage", true, 0, 0, PACK_RUN, 0, ApplyOemCodePage},
    {"--title", true, 0, 0, PACK_RUN, &PackOptions::title, 0},
    {"--folder", true, 0, 0, PACK_RUN, &PackOptions::folder, 0},
    {"--base", true, 0, 0, PACK_RUN, 0, ApplyBase},
    {"--temp-folder", false, SFXF_TEMP_FOLDER, 0, PACK_RUN, 0, 0},
    {"--fixed-folder", false, SFXF_FIXED_FOLDER, 0, PACK_RUN, 0, 0},
    {"--delete-temp", false, SFXF_DELETE_TEMP, 0, PACK_RUN, 0, 0},
    {"--auto-start", false, SFXF_AUTO_START, 0, PACK_RUN, 0, 0},
    {"--summary", false, SFXF_SUMMARY, 0, PACK_RUN, 0, 0},
    {"--no-dialog", false, SFXF_NO_DIALOG, 0, PACK_RUN, 0, 0},
    {"--overwrite-all", false, SFXF_OVERWRITE_ALL, 0, PACK_RUN, 0, 0},
    {"--exit-code-from-command", false, SFXF_EXIT_CODE_FROM_COMMAND, 0, PACK_RUN, 0, 0},
    {"--create-folder", false, SFXF_CREATE_FOLDER, 0, PACK_RUN, 0, 0},
    {"--description", true, 0, 0, PACK_RUN, &PackOptions::description, 0},
    {"--about", true, 0, 0, PACK_RUN, &PackOptions::aboutText, 0},
    {"--about-file", true, 0, 0, PACK_RUN, &PackOptions::aboutFile, 0},
    {"--start-button", true, 0, 0, PACK_RUN, &PackOptions::startButton, 0},
    {"--prompt", true, 0, 0, PACK_RUN, 0, ApplyPrompt},
    {"--prompt-caption", true, 0, 0, PACK_RUN, &PackOptions::promptCaption, 0},
    {"--prompt-text", true, 0, 0, PACK_RUN, &PackOptions::promptText, 0},
    {"--prompt-file", true, 0, 0, PACK_RUN, &PackOptions::promptFile, 0},
    {"--command", true, 0, 0, PACK_RUN, 0, ApplyCommand},
    {"--icon", true, 0, 0, PACK_RUN, &PackOptions::iconPath, 0},
    {"--version-info", true, 0, 0, PACK_RUN, 0, ApplyVersionInfo},
    {"--version-info-file", true, 0, 0, PACK_RUN, &PackOptions::versionInfoFile, 0},
    {"--version-lang", true, 0, 0, PACK_RUN, 0, ApplyVersionLanguage},
    {"--require-admin", false, 0, &PackOptions::requireAdmin, PACK_RUN, 0, 0},
    {"--sign", true, 0, 0, PACK_RUN, 0, ApplySign},
};

// An exact, case-sensitive match against each row's name in turn. "-o" and "-h" are the only short
// names, and no bundling of short options exists.
static const OptionSpec *FindOption(const std::string &name)
{
    for (const OptionSpec &spec : OPTIONS)
        if (name == spec.name)
            return &spec;
    return 0;
}

// Lets a caller ask whether a name is an option and whether it takes a value, without applying it.
// *takesValue is left untouched for an unknown name.
bool LookUpOption(const std::string &name, bool *takesValue)
{
    const OptionSpec *spec = FindOption(name);
    if (spec)
        *takesValue = spec->takesValue;
    return spec != 0;
}

// Edits (insert, delete, replace) that turn one name into the other.
static size_t EditDistance(const std::string &a, const std::string &b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            // The three choices are deletion (above + 1), insertion (left + 1) and replacement,
            // which costs nothing when the characters match.
            row[j] = std::min(std::min(row[j] + 1, row[j - 1] + 1), diagonal + (a[i - 1] != b[j - 1]));
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The long option nearest to a mistyped one, when it is near enough to be
// the one meant (a third of the name's letters at most), else null.
static const char *NearestOption(const std::string &name)
{
    // A name with one dash gets a second, so "-title" is compared as "--title".
    std::string wanted = name.compare(0, 2, "--") == 0 ? name : "-" + name;
    const char *best = 0;
    // The bound is strict: a candidate must be closer than a third of the name's length plus one.
    // For "--titel" (7 characters) that is 3, so a distance of 2 is accepted. When two options are
    // equally near, the earlier row in the table wins.
    size_t bestDistance = wanted.size() / 3 + 1;
    for (const OptionSpec &spec : OPTIONS) {
        // Short options are skipped, so a suggestion is always a long name.
        if (strncmp(spec.name, "--", 2) != 0)
            continue;
        size_t distance = EditDistance(wanted, spec.name);
        if (distance < bestDistance) {
            best = spec.name;
            bestDistance = distance;
        }
    }
    return best;
}

// Both branches fail with a usage error. A suggestion is added only when NearestOption finds one.
static bool UnknownOption(const std::string &name)
{
    const char *nearest = NearestOption(name);
    if (nearest)
        return PackError("unknown option %s; did you mean %s? (see sfxpack --help)", name.c_str(), nearest);
    return PackError("unknown option %s (see sfxpack --help)", name.c_str());
}

// The struct is value-initialized first, so fields set nowhere below start as empty strings or
// zero. The explicit lines give the defaults that the help text states.
static void SetDefaults(PackOptions *options)
{
    *options = PackOptions();
    options->mode = PACK_RUN;
    options->arch = 32;
    options->repack = false;
    options->noCheck = false;
    options->allowDuplicates = false;
    options->followLinks = false;
    options->method = PACK_METHOD_DEFLATE;
    options->level = PACK_DEFAULT_LEVEL;
    options->codePage = PACK_DEFAULT_CODEPAGE;
    options->oemCodePage = PACK_DEFAULT_OEM_CODEPAGE;
    // The base bits start as "current". --base replaces only these bits, while the flag options OR
    // in theirs.
    options->flags = SFXB_CURRENT;
    options->promptKind = SFXP_NONE;
    options->hasCommand = false;
    options->title = "Self-Extracting ZIP Archive";
    options->startButton = "Install";
    options->registryRoot = 0;
    options->versionLanguage = 0;
    options->requireAdmin = false;
}

// Flags and toggles only ever turn something on, so repeating them does nothing more. A repeated
// text option keeps its last value.
static bool ApplyOption(PackOptions *options, const OptionSpec &spec, const std::string &value)
{
    if (spec.flag) {
        options->flags |= spec.flag;
        return true;
    }
    if (spec.toggle) {
        options->*spec.toggle = true;
        return true;
    }
    if (spec.mode != PACK_RUN) {
        options->mode = spec.mode;
        return true;
    }
    if (spec.text) {
        options->*spec.text = value;
        return true;
    }
    // Every row that reaches here has a handler, because each other row matched one of the tests
    // above.
    return spec.apply(options, value);
}

// Options that give one value two ways, and settings that the stub ignores.
static bool CheckCombinations(const PackOptions &options, const std::set<std::string> &seen)
{
    // These conflicts are checked in every mode, before a help or inspect mode returns early. They
    // are judged by the options seen, so even an empty text counts as given.
    if (seen.count("--about") && seen.count("--about-file"))
        return PackError("give --about or --about-file, not both");
    if (seen.count("--prompt-text") && seen.count("--prompt-file"))
        return PackError("give --prompt-text or --prompt-file, not both");
    if (options.mode != PACK_RUN)
        return true;
    // A missing output is reported before a missing input. Both are usage errors only when
    // packing.
    if (options.output.empty())
        return PackError("no output file: give -o OUT.exe (see sfxpack --help)");
    if (options.input.empty())
        return PackError("no INPUT folder or .zip file given (see sfxpack --help)");
    // The warnings below report and continue; only the returns with PackError end the run.
    if ((options.flags & SFXF_DELETE_TEMP) && !(options.flags & SFXF_TEMP_FOLDER))
        PackWarning("--delete-temp has no effect without --temp-folder");
    if (options.promptKind == SFXP_NONE && (seen.count("--prompt-text") || seen.count("--prompt-file")))
        PackWarning("a prompt text is stored, but without --prompt it is never shown");
    if ((options.flags & SFXF_EXIT_CODE_FROM_COMMAND) && !options.hasCommand)
        PackWarning("--exit-code-from-command has no effect without --command");
    // Without the dialog the question whether to make a missing folder is
    // the only window a quiet build would show.
    if ((options.flags & SFXF_NO_DIALOG) && !(options.flags & SFXF_CREATE_FOLDER) && !options.folder.empty())
        PackWarning("--no-dialog without --create-folder: where the folder \"%s\" does not exist yet, the user is "
                    "asked whether to make it; add --create-folder to make it unasked", options.folder.c_str());
    // Checked against the file's name, not its contents, because the file is only read later in
    // ReadOptionFiles.
    if (seen.count("--version-lang") && options.versionInfo.empty() && options.versionInfoFile.empty())
        return PackError("--version-lang sets the language of version information; give --version-info or "
                         "--version-info-file too");
    return true;
}

// The files are read once the command line is known to be right, so that a
// typo elsewhere is reported first, and a file that cannot be read counts
// as a missing input, as a missing INPUT does.
static int ReadOptionFiles(PackOptions *options)
{
    // The file's text replaces aboutText. CheckCombinations has already refused --about together
    // with --about-file, so nothing given is lost.
    if (!options->aboutFile.empty() && !ReadOptionFile("--about-file", options->aboutFile, &options->aboutText))
        return PACK_EXIT_REFUSED;
    if (!options->promptFile.empty() && !ReadOptionFile("--prompt-file", options->promptFile, &options->promptText))
        return PACK_EXIT_REFUSED;
    if (!options->versionInfoFile.empty()) {
        std::string text, problem;
        std::vector<VersionString> items;
        if (!ReadOptionFile("--version-info-file", options->versionInfoFile, &text))
            return PACK_EXIT_REFUSED;
        // A file that reads but does not parse is also a refused input (PACK_EXIT_REFUSED), not a
        // usage error.
        if (!ParseVersionFile(text, &items, &problem)) {
            PackError("--version-info-file %s: %s", options->versionInfoFile.c_str(), problem.c_str());
            return PACK_EXIT_REFUSED;
        }
        // The file's items go in front, so the items from --version-info on the command line
        // follow them. The help text says the command line wins over the file.
        options->versionInfo.insert(options->versionInfo.begin(), items.begin(), items.end());
    }
    return PACK_EXIT_OK;
}

// Shared by PrintUsage and the man page, so both show the same usage lines.
static const char USAGE_TEXT[] =
    "Usage: sfxpack [options] -o OUT.exe INPUT\n"
    "       sfxpack --inspect FILE.exe [--codepage N] [--oem-codepage N]\n"
    "       sfxpack --help | --version\n";

static void PrintUsage(FILE *out)
{
    fputs(USAGE_TEXT, out);
}

// Walks argv once from index 1. Option names that were applied go into seen for CheckCombinations,
// and the first failing step ends the walk with false.
static bool ParseArguments(int argc, char **argv, PackOptions *options)
{
    std::set<std::string> seen;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // A lone "-" is shorter than two characters and so counts as INPUT, as does any argument
        // after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            // Outside inspect mode a second positional argument is refused. In inspect mode every
            // positional argument is refused, since --inspect has already taken its file.
            if (!options->input.empty() && options->mode != PACK_INSPECT)
                    return PackError("more than one INPUT given: \"%s\" and \"%s\"", options->input.c_str(), arg.c_str());
            if (options->mode != PACK_INSPECT)
                options->input = arg;
            else
                return PackError("--inspect takes one file; \"%s\" is one too many", arg.c_str());
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only long options may carry "=VALUE". "-o=x" is looked up whole, as an unknown option
        // named "-o=x".
        size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
        std::string name = arg.substr(0, equals);
        const OptionSpec *spec = FindOption(name);
        if (!spec)
            return UnknownOption(name);
        std::string value;
        if (equals != std::string::npos) {
            if (!spec->takesValue)
                return PackError("%s takes no value", name.c_str());
            value = arg.substr(equals + 1);
        } else if (spec->takesValue) {
            if (i + 1 >= argc)
                return PackError("%s needs a value", name.c_str());
            // The next argument is taken as the value even when it starts with a dash, so "--title
            // -x" sets the title to "-x".
            value = argv[++i];
        }
        if (!ApplyOption(options, *spec, value))
            return false;
        seen.insert(name);
    }
    return CheckCombinations(*options, seen);
}

// Status: PACK_EXIT_USAGE for no arguments or any parsing error, PACK_EXIT_REFUSED when a named
// file cannot be read or parsed, else PACK_EXIT_OK.
int ParseOptions(int argc, char **argv, PackOptions *options)
{
    // Defaults are set first, so every return below leaves options fully filled.
    SetDefaults(options);
    if (argc <= 1) {
        PrintUsage(stderr);
        fputs("Makes a self-extracting distributable from a folder or .zip file; sfxpack --help tells more.\n",
              stderr);
        return PACK_EXIT_USAGE;
    }
    if (!ParseArguments(argc, argv, options))
        return PACK_EXIT_USAGE;
    // Help, version and inspect modes read no option files, so a missing --about-file does not
    // stop "--help".
    return options->mode == PACK_RUN ? ReadOptionFiles(options) : PACK_EXIT_OK;
}

// After the usage lines; laid out for PrintHelpMan (helpman.cpp) to read: a
// heading ends in a colon at the margin, an item is indented by two with its
// text from column 24 (or after two blanks), its further lines indented more.
static const char HELP_TEXT[] =
"\n"
"Makes a self-extracting distributable: the stub executable, unchanged, then a\n"
"configuration header, then a ZIP archive.\n"
"\n"
"INPUT is a folder or an existing .zip file.  A folder is zipped: entries in\n"
"sorted order, a folder entry (name ending in /) before its contents, MS-DOS\n"
"times (local time; when SOURCE_DATE_EPOCH is set, that time in UTC for every\n"
"entry, so that a build gives the same bytes wherever it runs), attributes\n"
"0x10 for folders, 0x20 for files plus 0x01 when the owner may not write the\n"
"file, names in the OEM code page (host system 0).\n"
"A name that the OEM or ANSI code page cannot hold is stored in UTF-8 (bit 11)\n"
"with one warning: Windows NT and later extract it, Windows 95, 98 and Me\n"
"refuse it.  A name that Windows does not allow (\\ : * ? \" < > | or control\n"
"characters) or that is not UTF-8 is refused.  An existing .zip is appended\n"
"unchanged; its offsets must count from its own start.\n"
"\n"
"Whatever the input, the archive written is read back with the stub's own\n"
"reader and decoder, and the run fails, naming each entry and why, when the\n"
"stub would not extract every entry whole: Zip64 values past 4 GiB, offsets\n"
"that count from a prefix, an entry count that differs from the headers in the\n"
"directory, methods other than stored, deflate and LZMA, encrypted entries,\n"
"names the stub refuses in a target folder such as\n"
"C:\\Users\\Username\\AppData\\Local\\Temp\\ "
"(read in the code pages --codepage and --oem-codepage give), names Windows\n"
"takes for one file (README.txt and readme.txt; a file x beside x/y), Unix\n"
"symbolic links, a folder made of an attribute word 0xFFFF, a local\n"
"header or data outside the file, damaged data, a wrong size or CRC-32.\n"
"\n"
"Output and input:\n"
"  -o, --output OUT.exe  the distributable to write (made executable); nothing\n"
"                        is left behind when packing fails\n"
"  --stub PATH           the stub to use (default: sfxstub32.exe beside sfxpack,\n"
"                        else in ../share/sfx from sfxpack's folder)\n"
"  --arch 32|64          which default stub: sfxstub32.exe or sfxstub64.exe\n"
"  --method deflate|lzma how a folder or --repack compresses each file\n"
"                        (default deflate): deflate, or stored where deflate\n"
"                        does not shrink it; lzma (ZIP method 14, no end\n"
"                        marker, dictionary at most the file's size and\n"
"                        64 MiB), kept only where it beats deflate and\n"
"                        stored, the file otherwise packed as with deflate\n"
"  --level N             deflate level or LZMA preset 0-9 (default 9; 0 stores\n"
"                        every file)\n"
"  --repack              rewrite the .zip INPUT: the entries its central\n"
"                        directory lists, under the names it gives byte for\n"
"                        byte, packed as --method says at plain offsets, MS-DOS\n"
"                        times and the read-only attribute kept (hidden and\n"
"                        system bits are not); finds a directory behind a\n"
"                        prefix or a wrong count; decodes Deflate64 and what\n"
"                        libarchive decodes (bzip2, LZMA, xz, PPMd); stores a\n"
"                        symbolic link's file under the link's name when the\n"
"                        archive holds it; refuses, naming them, encrypted\n"
"                        entries and other links\n"
"  --no-check            keep the output even when the stub would not extract\n"
"                        it whole (for testing the stub on damaged archives)\n"
"  --allow-duplicates    let a later entry replace an earlier one that Windows\n"
"                        takes for the same file (names that differ in case)\n"
"  --follow-links        pack a link in the folder as the file it leads to even\n"
"                        when that lies outside the folder (by default such a\n"
"                        link is refused; a link to a folder always is)\n"
"  --codepage N          ANSI code page of the header texts (default 1252)\n"
"  --oem-codepage N      OEM code page of the entry names (default 437)\n"
"  --version             print sfxpack's version and exit\n"
"\n"
"Options from files (UTF-8, with or without a byte-order mark):\n"
"  @FILE                 the arguments in FILE in its place, best one a line:\n"
"                        split at blanks as on a Windows command line (double\n"
"                        quotes keep blanks in one argument, \\\" is a quote),\n"
"                        a quote open at the line's end refused; an @FILE\n"
"                        inside FILE is refused, not read\n"
"  --config FILE         options as KEY = VALUE lines, KEY the long option\n"
"                        without its dashes (title = Setup), a flag as KEY,\n"
"                        KEY = true or KEY = false; a key may repeat where\n"
"                        the option may; # starts a comment line; the\n"
"                        command line wins over the file, whose unknown\n"
"                        keys are refused with the line's number\n"
"\n"
"Header fields (texts are given in UTF-8; line breaks are stored as CR LF):\n"
"  --title TEXT          window and message-box captions\n"
"                        (default \"Self-Extracting ZIP Archive\")\n"
"  --folder TEXT         target folder, relative to the base or absolute\n"
"  --base KIND           base of the target folder: current (default), temp,\n"
"                        windows, system, env:NAME (an environment variable) or\n"
"                        registry:ROOT\\KEY[:VALUE] (a string value; ROOT is HKCU,\n"
"                        HKLM, HKCR or HKU; no VALUE reads the key's default)\n"
"  --description TEXT    shown in the main dialog before extraction\n"
"  --about TEXT          text of the about area (without it, no About button)\n"
"  --about-file FILE     the same, read from a UTF-8 file\n"
"  --start-button TEXT   caption of the start button (default \"Install\")\n"
"  --prompt KIND         question before anything else: none (default), ok,\n"
"                        okcancel, yesno, agree (the prompt dialog with those\n"
"                        buttons) or box:STYLE (a message box; STYLE a\n"
"                        MessageBox style, decimal or 0x hex, 0 to 0x7FFFFFFF)\n"
"  --prompt-caption TEXT caption of the prompt, after the title and \" - \"\n"
"  --prompt-text TEXT    text of the prompt\n"
"  --prompt-file FILE    the same, read from a UTF-8 file\n"
"  --command TEXT        program or document to run after a complete\n"
"                        extraction, with its arguments (an .inf file takes none);\n"
"                        relative to the target folder, where a name without an\n"
"                        extension is tried with .com, .exe, .bat, .cmd; a warning\n"
"                        when the archive holds no such file (a system program\n"
"                        such as cmd or msiexec, or an absolute path, is fine)\n"
"\n"
"Flags:\n"
"  --temp-folder         extract into a new temporary folder inside the target\n"
"  --fixed-folder        the user may not edit the folder (except in safe mode)\n"
"  --delete-temp         with --temp-folder: delete it after the command ended\n"
"  --auto-start          start extracting as soon as the dialog opens\n"
"  --summary             show a summary at the end: the counts, the folder and\n"
"                        the command that runs next (without it, a run with\n"
"                        the dialog ends without a word once all went well)\n"
"  --no-dialog           extract without the main dialog\n"
"  --overwrite-all       overwrite existing files, protected ones too, unasked\n"
"  --create-folder       make a missing target folder without asking (a run\n"
"                        without the dialog asks nothing else on its way)\n"
"  --exit-code-from-command\n"
"                        wait for the command to end and exit with its exit\n"
"                        code (as the switch /wait does); stubs older than this\n"
"                        option ignore it\n"
"\n"
"The distributable as your product (written into the stub's image; without\n"
"these options the stub is packed byte for byte):\n"
"  --icon FILE.ico       the icon of the file and its dialogs: every image of\n"
"                        the .ico (bitmaps or PNG)\n"
"  --version-info KEY=VALUE\n"
"                        version information, repeatable; KEY is CompanyName,\n"
"                        FileDescription, FileVersion, InternalName,\n"
"                        LegalCopyright, LegalTrademarks, OriginalFilename,\n"
"                        PrivateBuild, ProductName, ProductVersion,\n"
"                        SpecialBuild or Comments; FileVersion and\n"
"                        ProductVersion begin with a number such as 1.2.3.4\n"
"  --version-info-file FILE\n"
"                        the same from a UTF-8 file, one KEY=VALUE a line (#\n"
"                        starts a comment); --version-info wins over it\n"
"  --version-lang LANGID language of the version strings: 0 (default,\n"
"                        neutral), 0x0409 (English, United States), ...\n"
"  --require-admin       Windows asks for an administrator before the run\n"
"                        starts (the manifest's requireAdministrator), as\n"
"                        folders below Program Files or Windows need; without\n"
"                        it such a base gets a warning\n"
"  --sign \"COMMAND {}\"   sign the written file: COMMAND's words are split as\n"
"                        sh splits them (on Windows as CommandLineToArgvW\n"
"                        does) and its program started without a shell, {}\n"
"                        standing for the file's path, which SFXPACK_FILE\n"
"                        holds too; then the signed file is checked as\n"
"                        --inspect checks it\n"
"\n"
"Inspecting:\n"
"  --inspect FILE.exe    print a line of what the distributable does when run,\n"
"                        the stub inside (32- or 64-bit, its release, its\n"
"                        size), its icon sizes, version strings and execution\n"
"                        level, every header field, texts decoded from the\n"
"                        code page, the ZIP entries (names in UTF-8, or in the\n"
"                        locale's character set when that is another); exit\n"
"                        status 0 only for a valid distributable whose\n"
"                        entries all extract\n"
"\n"
"Switches of a distributable (hand these to whoever deploys it):\n"
"  /?, /h, /help         list the switches and exit codes in a message box\n"
"  /s                    safe mode: the main dialog, the folder editable (-s as\n"
"                        ever ignores whatever follows it)\n"
"  /q, /quiet, /silent   no window at all: an agreement counts as accepted, a\n"
"                        missing folder is made, existing files are kept (unless\n"
"                        /o, or --overwrite-all), a failed entry is skipped and\n"
"                        counted, a damaged archive or full disk ends the run\n"
"  /d PATH, /dir=PATH    extract to PATH instead of the header's folder\n"
"  /x, /extract          extract only: no command, no temporary folder\n"
"  /o, /o:all            overwrite existing files unasked (/o keeps read-only,\n"
"                        hidden and system files; /o:all replaces them too)\n"
"  /n                    never overwrite an existing file\n"
"  /log PATH             append a UTF-8 log of the run to PATH\n"
"  /wait                 wait for the command and exit with its exit code\n"
"  Switches start with / or -, in any case; a value follows =, : or a blank.\n"
"  Exit codes: 0 done, 1 failed, 2 cancelled by the user, 3 damaged archive or\n"
"  entry, 4 cannot write or disk full, 5 bad command line, 6 the command could\n"
"  not be started; with /wait (or --exit-code-from-command) the command's own.\n"
"\n"
"Exit status:\n"
"  0  the distributable was written; --inspect: it is valid and every entry\n"
"     extracts\n"
"  1  an input was refused, no output file is left: INPUT, the stub, an\n"
"     --about-file, --prompt-file, @FILE or --config file missing or\n"
"     unreadable, the output folder missing, a text that the code page cannot\n"
"     hold, header texts beyond the reach of 16-bit offsets (32767 bytes), a\n"
"     stub with data after its image, a malformed SOURCE_DATE_EPOCH,\n"
"     an empty input, a ZIP without an end record, an archive the stub would\n"
"     not extract whole (see above), an --icon that is not a valid .ico, a\n"
"     version that does not begin with a number, a distributable of 4 GiB or\n"
"     more with 64 KiB kept for a signature, a --sign command that fails or\n"
"     leaves no sound signature, a failed write; --inspect: the file is\n"
"     not a valid distributable\n"
"  2  a usage error: an unknown option, a bad or missing value, options that\n"
"     contradict each other, no -o or no INPUT, a wrong line in an @FILE or\n"
"     --config file\n";

// Help that was asked for goes to stdout, while a bare call without arguments prints the usage to
// stderr.
void PrintHelp(void)
{
    PrintUsage(stdout);
    fputs(HELP_TEXT, stdout);
}

void PrintVersion(void)
{
    printf("sfxpack %s\n", SFX_VERSION);
}

void PrintHelpMan(void)
{
    // The same usage and help strings are handed to WriteManPage, so HELP_TEXT must keep the
    // layout described above it.
    WriteManPage(stdout, USAGE_TEXT, HELP_TEXT, SFX_VERSION);
}
