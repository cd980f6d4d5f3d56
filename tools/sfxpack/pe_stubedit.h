// The distributable as the publisher's product: their icon, their version
// information and, for folders only an administrator may write, a manifest
// that asks for elevation, written into the stub's image before the header
// and archive follow it.  Without these options the stub is packed
// byte for byte as it was built.
#ifndef SFXPACK_PE_STUBEDIT_H
#define SFXPACK_PE_STUBEDIT_H

#include "options.h"

#include <stdint.h>
#include <string>
#include <vector>

// True when an option asks for a change of the stub's image.
bool StubEditsWanted(const PackOptions &options);

// Replaces the stub's icon group (--icon), writes its version information
// (--version-info, --version-info-file, --version-lang) and its manifest's
// execution level (--require-admin).  Prints why and returns false when the
// .ico or a version is refused or the stub cannot be rewritten.
bool EditStub(const PackOptions &options, std::vector<uint8_t> *stub);

// Warns when the files go below Program Files or the Windows folder, where
// only an administrator may write, and --require-admin was not given.
void WarnIfElevationNeeded(const PackOptions &options);

// The release of this project's stub that the image is, as its manifest's
// assembly identity names it ("1.0.0"), or empty for another stub or one
// built before the stubs carried it.
std::string StubReleaseVersion(const uint8_t *image, uint32_t size);

// Prints, for --inspect, the icon sizes, version strings and manifest
// execution level of the image's first `size` bytes; `shown` turns UTF-8
// into the terminal's text with escapes.
void PrintStubResources(const uint8_t *image, uint32_t size, std::string (*shown)(const std::string &utf8));

#endif
