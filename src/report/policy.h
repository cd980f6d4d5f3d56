// Remembered answers: the bits of SfxState.policy.  A report whose group bit
// is set is not shown and counts as Skip; the overwrite bits are the
// overwrite dialog's.
#ifndef SFX_POLICY_H
#define SFX_POLICY_H

enum {
    POL_SKIP_LONG_NAMES = 0x0001,       // entry names too long for the target path
    POL_SKIP_CREATE = 0x0002,           // files or folders that cannot be created
    POL_SKIP_WRITE = 0x0004,            // files that cannot be positioned or written
    POL_SKIP_DATA = 0x0008,             // entries with damaged data
    POL_SKIP_METHOD = 0x0010,           // entries with an unsupported method
    POL_SKIP_EXISTING = 0x0020,         // every existing file
    POL_OVERWRITE = 0x0040,             // existing ordinary files
    POL_OVERWRITE_PROTECTED = 0x0080,   // existing read-only, hidden or system files (with POL_OVERWRITE)
    POL_SKIP_ENCRYPTED = 0x0100,        // encrypted entries
    POL_SKIP_PROTECTED = 0x0200         // with POL_OVERWRITE: keep read-only, hidden or system files unasked (/o)
};

#endif
