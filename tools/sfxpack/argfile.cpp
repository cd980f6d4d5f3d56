// @FILE and --config FILE: what a build script writes once instead of a long
// command line.  Both are read strictly (a typo is refused with the file's
// name and line, never skipped) and bounded (ARGFILE_MAX_BYTES), and neither
// nests, so one look at the command line tells every file that is read.
#include "argfile.h"

#include "diag.h"
#include "options.h"
#include "textfile.h"

#include <string.h>

// Fills in where and why, then returns false, so each refusal can be written as a single `return
// Fail(...)`.
static bool Fail(ArgFileProblem *problem, unsigned line, const std::string &message)
{
    problem->line = line;
    problem->message = message;
    return false;
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one: no
// overlong forms, no surrogates, nothing past U+10FFFF.
static size_t Utf8Length(const unsigned char *at, size_t room)
{
    unsigned char lead = at[0];
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and up only code
    // points past U+10FFFF, so they get length 0. A sequence cut short by the end of the text
    // (length > room) is refused too.
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || length > room)
        return 0;
    for (size_t i = 1; i < length; i++)
        if ((at[i] & 0xC0) != 0x80)
            return 0;
    // For four leads the second byte's range is narrower. E0 80 80 (overlong) fails at[1] < 0xA0,
    // ED A0 80 (a surrogate) fails at[1] > 0x9F, F0 80 is overlong, and F4 90 lies past U+10FFFF.
    if ((lead == 0xE0 && at[1] < 0xA0) || (lead == 0xED && at[1] > 0x9F) || (lead == 0xF0 && at[1] < 0x90) ||
        (lead == 0xF4 && at[1] > 0x8F))
        return 0;
    return length;
}

// Splits the text into lines without their CR LF or LF, after checking that
// it is UTF-8 without NULs.
static bool SplitLines(const std::string &text, std::vector<std::string> *lines, ArgFileProblem *problem)
{
    const unsigned char *bytes = (const unsigned char *)text.data();
    unsigned line = 1;
    for (size_t i = 0; i < text.size();) {
        // The NUL test must come first, because Utf8Length accepts 0x00 as ASCII.
        if (bytes[i] == 0)
            return Fail(problem, line, "a NUL byte; is this a text file?");
        size_t length = Utf8Length(bytes + i, text.size() - i);
        if (length == 0)
            return Fail(problem, line, "not UTF-8 (save the file as UTF-8)");
        // The line number only names the place of a refusal and is counted by LF bytes alone.
        line += bytes[i] == '\n';
        i += length;
    }
    // Splitting happens only after the whole text has passed, so *lines stays unfilled for a
    // refused file.
    SplitTextLines(text, lines);
    return true;
}

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One argument from `*at` on, by the rules of Windows' command-line parser
// (2n backslashes before a quote are n and the quote groups, 2n+1 are n and a
// literal quote, "" inside quotes is a literal quote); false when a quote is
// still open at the line's end.
static bool TakeArgument(const std::string &line, size_t *at, std::string *argument)
{
    bool quoted = false;
    size_t i = *at;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
        if (line[i] == '\\') {
            // A whole run of backslashes is handled at once, because its meaning depends on what
            // follows it. In a\\\"b the run of 3 before the quote gives 3 / 2 = 1 backslash and,
            // being odd, a literal quote, so the result is a\"b. A run that is not before a quote,
            // as in C:\dir\, is copied whole.
            size_t run = line.find_first_not_of('\\', i);
            size_t count = (run == std::string::npos ? line.size() : run) - i;
            bool beforeQuote = run != std::string::npos && line[run] == '"';
            argument->append(beforeQuote ? count / 2 : count, '\\');
            i += count;
            if (beforeQuote && count % 2) {
                *argument += '"';
                i++;
            }
        } else if (line[i] == '"') {
            // Inside quotes, "" is one literal quote and keeps the group open, so "say ""hi"""
            // gives say "hi". Outside quotes a quote only toggles grouping, so a lone "" yields an
            // empty argument.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                *argument += '"';
                i += 2;
            } else {
                quoted = !quoted;
                i++;
            }
        } else {
            *argument += line[i++];
        }
    }
    *at = i;
    return !quoted;
}

bool SplitResponseText(const std::string &text, std::vector<FileArgument> *arguments, ArgFileProblem *problem)
{
    std::vector<std::string> lines;
    if (!SplitLines(text, &lines, problem))
        return false;
    for (size_t number = 0; number < lines.size(); number++) {
        const std::string &line = lines[number];
        size_t at = 0;
        for (;;) {
            while (at < line.size() && IsBlank(line[at]))
                at++;
            // Only trailing blanks end a line's scan. A "" still produces an argument, since `at`
            // is not yet at the end when it starts.
            if (at == line.size())
                break;
            // Lines are numbered from 1, so a later refusal, such as a nested @FILE, can point
            // back at the right line.
            FileArgument argument = {std::string(), (unsigned)number + 1};
            if (!TakeArgument(line, &at, &argument.text))
                return Fail(problem, argument.line, "a double quote is not closed on its line");
            arguments->push_back(argument);
        }
    }
    return true;
}

static std::string Trimmed(const std::string &text)
{
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start]))
        start++;
    while (end > start && IsBlank(text[end - 1]))
        end--;
    return text.substr(start, end - start);
}

static bool IsKeyText(const std::string &key)
{
    // Only lowercase letters, digits and inner hyphens pass, never a leading hyphen, so "--" + key
    // cannot become ----x. An empty key, as from a line "= x", is refused as unknown.
    if (key.empty() || key[0] == '-')
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

// One KEY or KEY = VALUE line, its blanks trimmed, into arguments.
static bool ConfigLine(const std::string &line, unsigned number, std::vector<FileArgument> *arguments,
                       ArgFileProblem *problem)
{
    // Only the first = splits the line, so a value may itself hold = or #; a comment is recognized
    // only at a line's start.
    size_t equals = line.find('=');
    std::string key = Trimmed(line.substr(0, equals));
    // Both "KEY" and "KEY =" give an empty value, but the later checks test `equals`, so "KEY ="
    // still counts as giving a value.
    std::string value = equals == std::string::npos ? "" : Trimmed(line.substr(equals + 1));
    bool takesValue;
    if (!IsKeyText(key) || !LookUpOption("--" + key, &takesValue))
        return Fail(problem, number, "unknown key \"" + key + "\" (keys are sfxpack's long options without "
                                     "their dashes; see sfxpack --help)");
    // This check comes after the lookup, so config is refused with its own message rather than as
    // unknown.
    if (key == "config")
        return Fail(problem, number, "a configuration file cannot name another");
    if (takesValue && equals == std::string::npos)
        return Fail(problem, number, key + " needs a value: " + key + " = VALUE");
    if (!takesValue && equals != std::string::npos && value != "true" && value != "false")
        return Fail(problem, number, key + " is a flag: give " + key + ", " + key + " = true or " + key +
                                     " = false, not \"" + value + "\"");
    // For a flag KEY, "KEY" and "KEY = true" both add --KEY, while "KEY = false" adds nothing. For
    // an option that takes a value, "KEY = a b" adds --KEY and "a b" as a single argument.
    if (!takesValue && value == "false")
        return true;
    arguments->push_back(FileArgument{"--" + key, number});
    if (takesValue)
        arguments->push_back(FileArgument{value, number});
    return true;
}

bool ConfigArguments(const std::string &text, std::vector<FileArgument> *arguments, ArgFileProblem *problem)
{
    std::vector<std::string> lines;
    if (!SplitLines(text, &lines, problem))
        return false;
    for (size_t number = 0; number < lines.size(); number++) {
        // Lines are trimmed before the comment test, so an indented # also starts a comment.
        std::string line = Trimmed(lines[number]);
        if (line.empty() || line[0] == '#')
            continue;
        if (!ConfigLine(line, (unsigned)number + 1, arguments, problem))
            return false;
    }
    return true;
}

// The file's text without a byte-order mark, at most ARGFILE_MAX_BYTES.
static int ReadArgumentFile(const char *what, const std::string &path, std::string *text)
{
    int error;
    // Each failure prints here, naming the kind of file in `what`. A folder or a read error gives
    // PACK_EXIT_REFUSED; a file over ARGFILE_MAX_BYTES gives PACK_EXIT_USAGE.
    switch (ReadTextFile(path, ARGFILE_MAX_BYTES, text, &error)) {
    case TEXTFILE_OK:
        return PACK_EXIT_OK;
    case TEXTFILE_FOLDER:
        return PackError("%s %s: it is a folder, not a text file", what, path.c_str()), PACK_EXIT_REFUSED;
    case TEXTFILE_TOO_LONG:
        return PackError("%s %s: longer than %d bytes; is it the right file?", what, path.c_str(), ARGFILE_MAX_BYTES),
               PACK_EXIT_USAGE;
    default:
        return PackError("%s %s: cannot read it: %s", what, path.c_str(), strerror(error)), PACK_EXIT_REFUSED;
    }
}

static int ReadResponseFile(const std::string &path, std::vector<FileArgument> *arguments)
{
    std::string text;
    ArgFileProblem problem;
    int status = ReadArgumentFile("@FILE", path, &text);
    if (status != PACK_EXIT_OK)
        return status;
    if (!SplitResponseText(text, arguments, &problem)) {
        PackError("%s:%u: %s", path.c_str(), problem.line, problem.message.c_str());
        return PACK_EXIT_USAGE;
    }
    return PACK_EXIT_OK;
}

static int ReadConfigFile(const std::string &path, std::vector<std::string> *arguments)
{
    std::string text;
    std::vector<FileArgument> found;
    ArgFileProblem problem;
    int status = ReadArgumentFile("--config", path, &text);
    if (status != PACK_EXIT_OK)
        return status;
    if (!ConfigArguments(text, &found, &problem)) {
        PackError("%s:%u: %s", path.c_str(), problem.line, problem.message.c_str());
        return PACK_EXIT_USAGE;
    }
    // The line numbers are dropped, because configuration arguments are never scanned again.
    for (const FileArgument &argument : found)
        arguments->push_back(argument.text);
    return PACK_EXIT_OK;
}

// The command line with every @FILE in its place and every --config taken
// out; the configuration files' arguments go to `config`.
static int ExpandCommandLine(int argc, char **argv, std::vector<std::string> *expanded, std::vector<std::string> *config)
{
    struct Pending {
        std::string text;
        std::string file;            // the @FILE it came from, or empty
        unsigned line;
    };
    // The queue is used as a stack. argv is pushed last to first so that back() is the next
    // argument, and a response file's arguments are pushed in reverse for the same reason, which
    // puts them exactly where the @FILE stood.
    std::vector<Pending> queue;
    for (int i = argc - 1; i >= 1; i--)
        queue.push_back(Pending{argv[i], std::string(), 0});
    bool optionsEnded = false, valueNext = false;
    while (!queue.empty()) {
        Pending arg = queue.back();
        queue.pop_back();
        bool isValue = valueNext;
        valueNext = false;
        // An option's value, and everything after --, passes through untouched even if it starts
        // with @ or is --config. valueNext lasts for one argument only.
        if (isValue || optionsEnded) {
            expanded->push_back(arg.text);
            continue;
        }
        // A lone "@" is treated as an ordinary argument.
        if (arg.text.size() > 1 && arg.text[0] == '@') {
            // A set `file` marks an argument read from a response file, so an @FILE there is
            // refused rather than read.
            if (!arg.file.empty()) {
                PackError("%s:%u: %s: an @FILE inside an @FILE is not read", arg.file.c_str(), arg.line,
                          arg.text.c_str());
                return PACK_EXIT_USAGE;
            }
            std::vector<FileArgument> found;
            std::string path = arg.text.substr(1);
            int status = ReadResponseFile(path, &found);
            if (status != PACK_EXIT_OK)
                return status;
            for (size_t j = found.size(); j-- > 0;)
                queue.push_back(Pending{found[j].text, path, found[j].line});
            continue;
        }
        // Accepts both --config FILE and --config=FILE. The separate form takes the next queued
        // argument as the path, even one that came from a response file.
        if (arg.text == "--config" || arg.text.compare(0, 9, "--config=") == 0) {
            std::string path;
            if (arg.text.size() > 8) {
                path = arg.text.substr(9);
            } else if (!queue.empty()) {
                path = queue.back().text;
                queue.pop_back();
            } else {
                PackError("--config needs a value");
                return PACK_EXIT_USAGE;
            }
            int status = ReadConfigFile(path, config);
            if (status != PACK_EXIT_OK)
                return status;
            continue;
        }
        bool takesValue = false;
        optionsEnded = arg.text == "--";
        // Only the separate form sets valueNext, because --KEY=VALUE already holds its value.
        valueNext = arg.text.find('=') == std::string::npos && LookUpOption(arg.text, &takesValue) && takesValue;
        expanded->push_back(arg.text);
    }
    return PACK_EXIT_OK;
}

int ExpandArgumentFiles(int *argc, char ***argv)
{
    // These are static because *argv points into them for the rest of the process.
    static std::vector<std::string> arguments;
    static std::vector<char *> pointers;
    std::vector<std::string> commandLine, config;
    int status = ExpandCommandLine(*argc, *argv, &commandLine, &config);
    if (status != PACK_EXIT_OK)
        return status;
    // The order is argv[0], then the configuration arguments, then the command line.
    arguments.assign(1, (*argv)[0]);
    arguments.insert(arguments.end(), config.begin(), config.end());
    arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
    // Pointers are taken only after the last insert, since an insert could reallocate `arguments`
    // and move its strings. The trailing null ends the list as argv's does.
    for (std::string &argument : arguments)
        pointers.push_back(&argument[0]);
    pointers.push_back(0);
    *argc = (int)arguments.size();
    *argv = pointers.data();
    return PACK_EXIT_OK;
}
