#pragma once

#include "batch/batch_arguments.h"

// Refuses, as a UsageError and before anything is written, an -O run where
// a picture would be written over one of the run's inputs: the same file
// (the same device and inode, also through hard and symbolic links), or the
// same path where neither exists yet. With --in-place a picture may be
// written over its own input, which it has read whole by then, but never
// over another input, which might not have been read yet.
void refuseOutputsOverInputs(const ManyRunRequest& request);
