#pragma once

#include "batch/batch_arguments.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

// The seed of the picture at `position` (0 for the first input) in a run
// with --seed `seed`: output `position` of SplitMix64 started at `seed`. It
// depends on the picture's place alone, not on which worker runs it or
// when, so a run repeats whatever the number of workers.
std::uint64_t pictureSeed(std::uint64_t seed, std::size_t position);

// The picture at `position` as a run of its own: written into the folder
// under its input's file name, with its own seed.
RunRequest pictureRequest(const ManyRunRequest& request, std::size_t position);

// How many pictures run at once: --jobs, or else the machine's cores, and
// never more than there are pictures.
unsigned workerCount(const ManyRunRequest& request);

// Runs every picture, each on a session of its own, several at once. A
// picture that fails is reported on `errors` as "INPUT: message" while the
// others go on; false when any failed. One line on `errors`, when it is a
// terminal, shows how many are done and how far the first running one has
// got. Only the calling thread writes to `errors`.
bool runMany(const ManyRunRequest& request, std::ostream& errors, bool errorsIsTerminal);
