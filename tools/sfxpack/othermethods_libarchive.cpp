// Methods beside stored, deflated and Deflate64 through libarchive (see
// othermethods.h).
#include "othermethods.h"

#include "header.h"

#include <archive.h>
#include <archive_entry.h>
#include <string.h>

#include <vector>

// OTHER_CHUNK sizes the buffer that decoded bytes pass through to the sink; ZIP_FLAG_DESCRIPTOR is
// the general-flag bit for a trailing data descriptor.
enum {
    OTHER_CHUNK = 256 * 1024,
    ZIP_FLAG_DESCRIPTOR = 0x0008
};

bool OtherDecoderReads(uint16_t method)
{
    // bzip2, LZMA, xz and PPMd.
    return method == 12 || method == 14 || method == 95 || method == 98;
}

// A one-entry archive for libarchive, read from three pieces: a local
// header made here, the entry's data where it lies, a directory made here.
struct Pieces {
    const uint8_t *bytes[3];
    size_t sizes[3];
    // Index of the piece ReadPiece hands out next; 3 once all are given.
    int next;
};

// Hands each non-empty piece to libarchive whole, once and in order; an empty piece (such as data
// of zero compressed bytes) is skipped, because returning 0 tells libarchive the input has ended.
static la_ssize_t ReadPiece(struct archive *, void *context, const void **buffer)
{
    Pieces *pieces = (Pieces *)context;
    while (pieces->next < 3 && pieces->sizes[pieces->next] == 0)
        pieces->next++;
    if (pieces->next == 3)
        return 0;
    *buffer = pieces->bytes[pieces->next];
    return (la_ssize_t)pieces->sizes[pieces->next++];
}

static std::string LibarchiveError(struct archive *reader)
{
    const char *text = archive_error_string(reader);
    return text ? std::string("libarchive: ") + text : "libarchive cannot read it and gives no reason";
}

std::string DecodeOtherMethod(const ZipEntry &e, const uint8_t *data, OtherMethodSink write, void *sink)
{
    // The extra byte in each header holds the one-character entry name 'x', whose length is stored
    // at local + 26.
    uint8_t local[ZIP_LOCAL_SIZE + 1] = {0}, tail[ZIP_CENTRAL_SIZE + 1 + ZIP_END_SIZE] = {0};
    StoreLe32(local, ZIP_LOCAL_SIGNATURE);
    StoreLe16(local + 4, 63);
    // The sizes stand in this header: no data descriptor follows.
    StoreLe16(local + 6, e.generalFlags & ~(ZIP_FLAG_DESCRIPTOR | ZIP_FLAG_UTF8));
    StoreLe16(local + 8, e.method);
    StoreLe16(local + 10, e.modTime);
    StoreLe16(local + 12, e.modDate);
    StoreLe32(local + 14, e.crc32);
    StoreLe32(local + 18, e.compressedSize);
    StoreLe32(local + 22, e.uncompressedSize);
    StoreLe16(local + 26, 1);
    local[ZIP_LOCAL_SIZE] = 'x';
    StoreLe32(tail, ZIP_CENTRAL_SIGNATURE);
    // The central header repeats the local fields from version-needed through extra length, so its
    // local-header offset stays 0, where the local header lies.
    memcpy(tail + 6, local + 4, 26);
    tail[ZIP_CENTRAL_SIZE] = 'x';
    uint8_t *end = tail + ZIP_CENTRAL_SIZE + 1;
    StoreLe32(end, ZIP_END_SIGNATURE);
    StoreLe16(end + 8, 1);
    StoreLe16(end + 10, 1);
    // The directory starts after local header, name and data: 1000 compressed bytes put it at
    // ZIP_LOCAL_SIZE + 1001.
    StoreLe32(end + 12, ZIP_CENTRAL_SIZE + 1);
    StoreLe32(end + 16, ZIP_LOCAL_SIZE + 1 + e.compressedSize);
    Pieces pieces = {{local, data, tail}, {sizeof local, e.compressedSize, sizeof tail}, 0};

    struct archive *reader = archive_read_new();
    if (!reader)
        return "libarchive could not start";
    std::string problem;
    struct archive_entry *entry;
    // Warnings from the header read pass; only failures stop it.
    if (archive_read_support_format_zip_streamable(reader) != ARCHIVE_OK ||
        archive_read_open(reader, &pieces, 0, ReadPiece, 0) != ARCHIVE_OK ||
        archive_read_next_header(reader, &entry) < ARCHIVE_WARN) {
        problem = LibarchiveError(reader);
    } else {
        std::vector<uint8_t> buffer(OTHER_CHUNK);
        la_ssize_t got;
        // A sink returning false leaves got positive, so the result stays empty and the caller's
        // size and CRC check judges it.
        while ((got = archive_read_data(reader, buffer.data(), buffer.size())) > 0)
            if (!write(sink, buffer.data(), (size_t)got))
                break;
        if (got < 0)
            problem = LibarchiveError(reader);
    }
    archive_read_free(reader);
    return problem;
}

