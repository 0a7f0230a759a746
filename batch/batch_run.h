#pragma once

#include "batch/batch_arguments.h"

#include <iosfwd>

// Loads the input, runs the steps on a session in the order given and
// writes the working picture. False, with the window's message on
// `errors`, when a command fails; a progress line goes to `errors` when it
// is a terminal.
bool runSteps(const RunRequest& request, std::ostream& errors, bool errorsIsTerminal);
