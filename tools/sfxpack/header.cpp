// Header layout (see header.h).  The texts other than the command are placed
// shortest first and identical texts share one copy, so that as many of them
// as possible start below the 32 KiB that a signed 16-bit offset can reach;
// only where a text starts is limited, so one long text placed last may run
// on past that bound.
#include "header.h"

#include "archive/sfxheader.h"
#include "diag.h"

#include <algorithm>
#include <map>

enum {
    HEADER_TEXT_REACH = 0x7FFF       // largest offset an i16 field can hold
};

struct HeaderText {
    const char *name;                // how the user knows the field
    uint32_t fieldOffset;            // SFXH_ offset of its i16 field
    const std::string *text;
};

void StoreLe16(uint8_t *at, uint16_t value)
{
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

void StoreLe32(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        at[i] = (uint8_t)(value >> (8 * i));
}

std::string RegistryBlock(uint32_t rootKey, const std::string &subKey, const std::string &valueName)
{
    std::string block(4, '\0');
    StoreLe32((uint8_t *)&block[0], rootKey);
    return block + subKey + '\0' + valueName;
}

static void WriteFixedPart(const HeaderContent &content, std::vector<uint8_t> *header)
{
    header->assign(SFX_HEADER_FIXED, 0);
    uint8_t *h = header->data();
    StoreLe32(h + SFXH_MAGIC, SFX_MAGIC);
    StoreLe32(h + SFXH_FLAGS, content.flags);
    StoreLe32(h + SFXH_END_RECORD_OFFSET, content.endRecordOffset);
    StoreLe16(h + SFXH_HAS_COMMAND, content.hasCommand);
    StoreLe32(h + SFXH_PROMPT_KIND, (uint32_t)content.promptKind);
}

static bool ByLength(const HeaderText &a, const HeaderText &b)
{
    return a.text->size() < b.text->size();
}

bool BuildHeader(const HeaderContent &content, std::vector<uint8_t> *header)
{
    WriteFixedPart(content, header);
    std::map<std::string, size_t> placed;
    placed[content.command] = SFXH_COMMAND_TEXT;
    header->insert(header->end(), content.command.begin(), content.command.end());
    header->push_back(0);

    HeaderText texts[] = {
        {"description", SFXH_DESCRIPTION, &content.description},
        {"title", SFXH_TITLE, &content.title},
        {"folder", SFXH_FOLDER, &content.folder},
        {"about text", SFXH_ABOUT_TEXT, &content.aboutText},
        {"start button", SFXH_START_BUTTON, &content.startButton},
        {"base source", SFXH_BASE_SOURCE, &content.baseSource},
        {"prompt caption", SFXH_PROMPT_CAPTION, &content.promptCaption},
        {"prompt text", SFXH_PROMPT_TEXT, &content.promptText},
    };
    std::stable_sort(std::begin(texts), std::end(texts), ByLength);
    for (const HeaderText &field : texts) {
        auto found = placed.find(*field.text);
        size_t offset = found != placed.end() ? found->second : header->size();
        if (offset > HEADER_TEXT_REACH)
            return PackError("the header texts are too long: the %s would start at byte %zu of the header, "
                             "but text offsets are signed 16-bit and reach only %d bytes "
                             "(shorten the texts, the command first: it comes before all others)",
                             field.name, offset, HEADER_TEXT_REACH);
        if (found == placed.end()) {
            placed[*field.text] = offset;
            header->insert(header->end(), field.text->begin(), field.text->end());
            header->push_back(0);
        }
        StoreLe16(header->data() + field.fieldOffset, (uint16_t)offset);
    }
    StoreLe32(header->data() + SFXH_ARCHIVE_OFFSET, (uint32_t)header->size());
    return true;
}
