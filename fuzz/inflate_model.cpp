// See inflate_model.h.
#include "inflate_model.h"

// A plain forwarder: all decoding work happens inside the model's Run.
void RunModel(reference::Decoder *model, const uint8_t *data, size_t size, reference::Outcome *outcome)
{
    model->Run(data, size, outcome);
}
