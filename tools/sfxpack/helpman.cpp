// Reads --help's layout back into the man macros: a heading (a line at the
// margin ending in a colon, indented lines after it) becomes a sub-section,
// an item (indented by two, its text after two blanks or from column 24) a
// tagged paragraph, anything else a plain paragraph.  roff fills the lines
// again, so the help's own line breaks do not matter.
#include "helpman.h"

#include <string.h>

#include <string>
#include <vector>

enum {
    HELP_ITEM_INDENT = 2,            // an item's tag starts here
    HELP_TEXT_COLUMN = 24            // an item's text starts here, unless two blanks end a shorter tag
};

static std::vector<std::string> SplitLines(const char *text)
{
    std::vector<std::string> lines;
    const char *start = text;
    for (const char *at = text; *at; at++) {
        if (*at == '\n') {
            lines.push_back(std::string(start, at - start));
            start = at + 1;
        }
    }
    if (*start)
        lines.push_back(start);
    return lines;
}

static size_t Indent(const std::string &line)
{
    size_t blanks = line.find_first_not_of(' ');
    return blanks == std::string::npos ? line.size() : blanks;
}

// roff's reading of the text: a backslash starts an escape, a minus may
// become a hyphen, and a line starting with a dot or quote is a request.
static std::string Escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

static void PutText(FILE *out, const std::string &text)
{
    size_t start = text.find_first_not_of(' ');
    if (start != std::string::npos)
        fprintf(out, "%s\n", Escaped(text.substr(start)).c_str());
}

// An item's tag and where its text starts, or false for a line of prose.
static bool SplitItem(const std::string &line, std::string *tag, size_t *textAt)
{
    if (Indent(line) != HELP_ITEM_INDENT)
        return false;
    size_t gap = line.find("  ", HELP_ITEM_INDENT);
    char first = line[HELP_ITEM_INDENT];
    bool optionLike = first == '-' || first == '/' || first == '@';
    if (gap == std::string::npos && !optionLike)
        return false;
    if (gap == std::string::npos && line.size() > HELP_TEXT_COLUMN && line[HELP_TEXT_COLUMN - 1] == ' ')
        gap = HELP_TEXT_COLUMN - 1;
    *tag = line.substr(HELP_ITEM_INDENT, gap == std::string::npos ? std::string::npos : gap - HELP_ITEM_INDENT);
    *textAt = gap == std::string::npos ? line.size() : gap;
    return true;
}

static bool IsHeading(const std::vector<std::string> &lines, size_t i)
{
    const std::string &line = lines[i];
    return !line.empty() && line[0] != ' ' && line.back() == ':' && i + 1 < lines.size() &&
           Indent(lines[i + 1]) > 0 && Indent(lines[i + 1]) < lines[i + 1].size();
}

static void PutSynopsis(FILE *out, const char *usage)
{
    fputs(".SH SYNOPSIS\n", out);
    bool first = true;
    for (const std::string &line : SplitLines(usage)) {
        std::string command = line.compare(0, 7, "Usage: ") == 0 ? line.substr(7) : line.substr(Indent(line));
        if (command.compare(0, 8, "sfxpack ") != 0)
            continue;
        fprintf(out, "%s\\fBsfxpack\\fR %s\n", first ? "" : ".br\n", Escaped(command.substr(8)).c_str());
        first = false;
    }
}

void WriteManPage(FILE *out, const char *usage, const char *help, const char *version)
{
    fprintf(out, ".TH SFXPACK 1 \"\" \"sfx %s\" \"User Commands\"\n", version);
    fputs(".SH NAME\nsfxpack \\- make a self\\-extracting Windows distributable from a folder or ZIP file\n", out);
    PutSynopsis(out, usage);
    fputs(".SH DESCRIPTION\n", out);
    std::vector<std::string> lines = SplitLines(help);
    bool inOptions = false, paragraphOpen = false;
    std::string heading;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        std::string tag;
        size_t textAt;
        if (!heading.empty() && (line.empty() || line[0] == ' ')) {
            // Lines at the margin that were no heading after all.
            fputs(".PP\n", out);
            PutText(out, heading);
            heading.clear();
        }
        if (Indent(line) == line.size()) {
            paragraphOpen = false;
        } else if (line[0] != ' ') {
            // A heading may run over several lines; its last one ends in a colon.
            heading += heading.empty() ? line : " " + line;
            if (IsHeading(lines, i)) {
                if (!inOptions)
                    fputs(".SH OPTIONS\n", out);
                inOptions = true;
                heading.pop_back();
                fprintf(out, ".SS %s\n", Escaped(heading).c_str());
                heading.clear();
                paragraphOpen = false;
            } else if (i + 1 == lines.size()) {
                fputs(".PP\n", out);
                PutText(out, heading);
                heading.clear();
            }
        } else if (!paragraphOpen && SplitItem(line, &tag, &textAt)) {
            fprintf(out, ".TP\n\\fB%s\\fR\n", Escaped(tag).c_str());
            PutText(out, line.substr(textAt));
        } else if (!paragraphOpen && Indent(line) == HELP_ITEM_INDENT) {
            fputs(".PP\n", out);
            PutText(out, line);
            paragraphOpen = true;
        } else {
            PutText(out, line);
        }
    }
}
