#pragma once

#include <iosfwd>

#include "batch/batch_arguments.h"

// --info: one line of JSON for each file, describing its picture or giving
// its failure message; "-" is the picture on standard input. False when any
// file failed.
bool runInfo(const InfoRequest& request, std::ostream& output);
