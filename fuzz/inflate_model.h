// The plain model's side of fuzz_inflate, in a file of its own so that the
// clang build compiles it without coverage feedback: the fuzzer steers by the
// fast decoder's branches, and the model's byte-at-a-time loops only cost time.
#ifndef SFX_FUZZ_INFLATE_MODEL_H
#define SFX_FUZZ_INFLATE_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "inflate_reference.h"

// Decodes one entry with `model` (kept across entries, as a run keeps its
// decoder), filling `outcome`.
void RunModel(reference::Decoder *model, const uint8_t *data, size_t size, reference::Outcome *outcome);

#endif
