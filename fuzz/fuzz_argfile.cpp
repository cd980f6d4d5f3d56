// Fuzz target for sfxpack's @FILE and --config readers (tools/sfxpack/argfile.h),
// which read whatever file a build script names: every read stays in the text,
// and what they accept has the shape the option parser expects.
//
// Input: byte 0's low bit picks the configuration reader (1) or the response
// file splitter (0); the rest is the file's text, ending at a guard page.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "argfile.h"
#include "guard.h"
#include "options.h"

namespace {

void Check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "argfile fault: %s\n", what);
        abort();
    }
}

unsigned LineCount(const std::string &text)
{
    unsigned lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// A response file's arguments are never empty unless quoted, never hold a
// line break, and come in the order of their lines.
void CheckResponse(const std::string &text, const std::vector<FileArgument> &arguments)
{
    unsigned last = 1;
    for (const FileArgument &argument : arguments) {
        Check(argument.line >= last && argument.line <= LineCount(text), "arguments in line order");
        Check(argument.text.find('\n') == std::string::npos, "no line break inside an argument");
        last = argument.line;
    }
}

// A configuration gives "--KEY" for a flag of the table, "--KEY" VALUE for
// an option with a value, and never --config.
void CheckConfig(const std::vector<FileArgument> &arguments)
{
    for (size_t i = 0; i < arguments.size(); i++) {
        bool takesValue = false;
        const std::string &key = arguments[i].text;
        Check(key.compare(0, 2, "--") == 0 && LookUpOption(key, &takesValue), "a key of the option table");
        Check(key != "--config", "no configuration inside another");
        if (takesValue) {
            Check(i + 1 < arguments.size() && arguments[i + 1].line == arguments[i].line, "the value on its line");
            i++;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t *placed = GuardedPlace(0, input + 1, size - 1);
    std::string text((const char *)placed, size - 1);
    std::vector<FileArgument> arguments;
    ArgFileProblem problem = {0, std::string()};
    bool ok = input[0] & 1 ? ConfigArguments(text, &arguments, &problem)
                           : SplitResponseText(text, &arguments, &problem);
    if (!ok) {
        Check(!problem.message.empty() && problem.line >= 1 && problem.line <= LineCount(text), "a refusal names its line");
        return 0;
    }
    if (input[0] & 1)
        CheckConfig(arguments);
    else
        CheckResponse(text, arguments);
    return 0;
}
