// Lays out the configuration header: the fixed 48 bytes, the command text at
// 48, then every other text, so that each offset the stub reads is valid.
#ifndef SFXPACK_HEADER_H
#define SFXPACK_HEADER_H

#include <stdint.h>
#include <string>
#include <vector>

// Header values with their texts already in the code page, without
// terminators; `baseSource` is the environment variable's name or the whole
// registry block (root key, sub-key, zero, value name).
struct HeaderContent {
    uint32_t flags;
    uint16_t hasCommand;
    int32_t promptKind;
    uint32_t endRecordOffset;        // 0 for a ZIP written while packing, patched in once it is (pack.cpp)
    std::string command;
    std::string description;
    std::string title;
    std::string folder;
    std::string aboutText;
    std::string startButton;
    std::string baseSource;
    std::string promptCaption;
    std::string promptText;
};

// Builds the whole header into *header; its size is also `archiveOffset`, as
// the ZIP archive follows at once.  Returns false after printing an error when
// a text would start beyond the reach of a signed 16-bit offset.
bool BuildHeader(const HeaderContent &content, std::vector<uint8_t> *header);

// The registry block for SFXB_REGISTRY (without its final terminator, which
// BuildHeader adds like every text's).
std::string RegistryBlock(uint32_t rootKey, const std::string &subKey, const std::string &valueName);

void StoreLe16(uint8_t *at, uint16_t value);
void StoreLe32(uint8_t *at, uint32_t value);

#endif
