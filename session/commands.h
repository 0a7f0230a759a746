#pragma once

#include <functional>
#include <string>

#include "picture/picture.h"
#include "session/picture_slot.h"

// The window's three slots, as the file and history commands use them.
struct PictureSlots {
  PictureSlot& working;
  PictureSlot& snapshot;
  PictureSlot& initial;
};

// LOAD, once the open dialog gave `path`: the file is read into the working
// slot, then read again, separately, into the initial slot. The snapshot
// stays. A failed read leaves its slot as it was. Where the second read gives
// the same bitmap, the initial slot shares the working slot's rows.
void loadCommand(const PictureSlots& slots, const std::string& path);

// How LOAD reads the file the second time, given the first read's picture;
// a test puts a file that changed, or a read that fails, in its place.
using ReadAgain = std::function<TPicture(const std::string& path, const TPicture& earlier)>;
void loadCommand(const PictureSlots& slots, const std::string& path, const ReadAgain& readAgain);

// dapplix-batch's LOAD: one read fills both the working and the initial
// slot. Nothing else keeps the picture, or the first effect would copy every
// row to leave it intact. A failed read changes no slot.
void loadOnceCommand(const PictureSlots& slots, const std::string& path);

// dapplix-batch's LOAD of a picture that comes without a name, on an open
// stream (its standard input): read to the end once, its kind told by its
// first bytes, into the working and the initial slot as loadOnceCommand
// fills them. A failed read changes no slot.
void loadStreamCommand(const PictureSlots& slots, int descriptor);

// SAVE, once the save dialog gave `name`: the working picture is written as
// `name` with ".bmp" appended, always ("photo.bmp" becomes "photo.bmp.bmp").
// An empty working slot writes nothing.
void saveCommand(const PictureSlots& slots, const std::string& name);

// dapplix-batch's SAVE: the working picture is written under `path` as it
// is. An empty working slot writes nothing.
void saveAsGivenCommand(const PictureSlots& slots, const std::string& path);

// dapplix-batch's SAVE to an open stream (its standard output). An empty
// working slot writes nothing.
void saveStreamCommand(const PictureSlots& slots, int descriptor);

// "Начальное изображение": the initial slot is copied into the working slot.
void initialImageCommand(const PictureSlots& slots);

// "Шаг назад": the snapshot is copied into the working slot and stays.
void stepBackCommand(const PictureSlots& slots);
