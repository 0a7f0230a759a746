#pragma once

#include <string>

#include "batch/batch_arguments.h"

// Refuses, as a UsageError and before anything is written, an -O run where
// a picture would be written over one of the run's inputs: the same file
// (the same device and inode, also through hard and symbolic links), or the
// same path where neither exists yet. With --in-place a picture may be
// written over its own input, which it has read whole by then, but never
// over another input, which might not have been read yet. Without a folder
// (--in-place alone) each picture is written over its own input, so one
// file named twice among the inputs is refused.
void refuseOutputsOverInputs(const ManyRunRequest& request);

// The same for one input and the -o file named for it: writing over the
// input itself is refused unless --in-place asks for it.
void refuseOutputOverInput(const std::string& input, const std::string& output, bool inPlace);
