/*
 * Moves whole pictures between files and the slots that PictureSlots refers to.
 */
#include "picture/commands.h"

#include "picture/picture_file.h"

void loadCommand(const PictureSlots& slots, const std::string& path) {
  slots.working.assign(loadPictureFile(path));
  // If this second read throws, the working slot already holds the new picture.
  slots.initial.assign(loadPictureFile(path));
}

void saveCommand(const PictureSlots& slots, const std::string& name) {
  if (slots.working.Picture().empty()) return;
  savePictureFile(slots.working.Picture(), name + ".bmp");
}

void initialImageCommand(const PictureSlots& slots) { slots.working.assign(slots.initial); }

void stepBackCommand(const PictureSlots& slots) { slots.working.assign(slots.snapshot); }
