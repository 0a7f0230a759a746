#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "batch/batch_arguments.h"

// The seed of the picture whose input has the file name `name` in a run with
// --seed `seed`: SplitMix64's finaliser of `seed` plus the 64-bit FNV-1a hash
// of the name's bytes. It depends on the seed and the name alone, not on the
// picture's place, its folder, the worker or the run, so a list split over
// several runs or machines gives the files one run gives.
std::uint64_t pictureSeed(std::uint64_t seed, std::string_view name);

// Where the picture at `position` is written: its input's file name in the
// folder, or its input itself where there is no folder.
std::string pictureOutput(const ManyRunRequest& request, std::size_t position);

// The picture at `position` as a run of its own: written into the folder
// under its input's file name, or over its input where there is no folder,
// with its own seed and its share of the threads.
RunRequest pictureRequest(const ManyRunRequest& request, std::size_t position);

// How many pictures run at once: --jobs, or else the processors the run may
// use, at least one, and never more than there are pictures.
unsigned workerCount(const ManyRunRequest& request);

// How many threads each picture's effects may run on: the processors the
// run may use shared among the workers (or among --jobs, as given), at
// least one, so that pictures run side by side never ask for more threads
// than there are processors.
unsigned effectThreads(const ManyRunRequest& request);

// Runs every picture, each on a session of its own, several at once. A
// picture that fails is reported on `errors` as "INPUT: message" while the
// others go on, in the order of the inputs, and a last line says how many
// of how many failed; false when any failed. One line on `errors`, when it
// is a terminal, shows how many are done and how far the first running one
// has got, redrawn at most ten times a second. Only the calling thread
// writes to `errors`.
bool runMany(const ManyRunRequest& request, std::ostream& errors, bool errorsIsTerminal);
