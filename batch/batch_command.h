#pragma once

#include <iosfwd>

#include "batch/batch_arguments.h"

// Carries out the request and gives the exit status: 0 done, 1 failed (the
// window's message on `errors`). A progress line goes to `errors` when it is
// a terminal.
int runBatch(const BatchRequest& request, std::ostream& output, std::ostream& errors,
             bool errorsIsTerminal);
