// The stub's version, as its manifest gives it and the run's log names it.
#ifndef SFX_VERSION_H
#define SFX_VERSION_H

#define SFX_STUB_VERSION "1.0"

#endif
