#pragma once

#include "picture/picture.h"

#include <string>

// The window's three slots, as the file and history commands use them.
struct PictureSlots {
  PictureSlot& working;
  PictureSlot& snapshot;
  PictureSlot& initial;
};

// LOAD, once the open dialog gave `path`: the file is read into the working
// slot, then read again, separately, into the initial slot. The snapshot
// stays. A failed read leaves its slot as it was.
void loadCommand(const PictureSlots& slots, const std::string& path);

// SAVE, once the save dialog gave `name`: the working picture is written as
// `name` with ".bmp" appended, always ("photo.bmp" becomes "photo.bmp.bmp").
// An empty working slot writes nothing.
void saveCommand(const PictureSlots& slots, const std::string& name);

// "Начальное изображение": the initial slot is copied into the working slot.
void initialImageCommand(const PictureSlots& slots);

// "Шаг назад": the snapshot is copied into the working slot and stays.
void stepBackCommand(const PictureSlots& slots);
