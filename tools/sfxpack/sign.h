// Signing as the last step of packing, and what makes a signed distributable
// sound: the certificate table that the PE security directory points at
// (by file offset) lies after the archive, so the signature covers the
// archive and the stub still finds its header and the archive where it did.
#ifndef SFXPACK_SIGN_H
#define SFXPACK_SIGN_H

#include "options.h"

#include <stdint.h>
#include <string>

struct CertificateTable {
    uint64_t start;                  // file offset
    uint64_t length;
    uint64_t archiveEnd;             // where the archive ends, its comment included
};

// The certificate table of the distributable at `image`, whose header at
// `header` passed the stub's checks; false when it carries none.
bool FindCertificateTable(const uint8_t *image, uint32_t size, const uint8_t *header, CertificateTable *table);

// Prints why and returns false when the table runs past the file's end or
// starts inside the archive.
bool CheckCertificateTable(const CertificateTable &table, uint32_t size);

// Runs the --sign command, its words split as the system splits a command
// line and its program started without a shell, each {} replaced by `path`
// and SFXPACK_FILE set to it; then checks the signed file as --inspect
// does: the stub's header check, every entry extracts, a signature after
// the archive, under 4 GiB.  Prints why and returns false when the command
// cannot run or fails, or the check does.
bool SignOutput(const PackOptions &options, const std::string &path);

#endif
