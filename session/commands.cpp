/*
 * Runs the file and history commands directly on the three picture slots it is handed. Loads
 * finish a read before assigning its result, saves write only the working picture, and the history
 * commands copy another slot back over it.
 */
#include "session/commands.h"

#include "picture/picture_file.h"

void loadCommand(const PictureSlots& slots, const std::string& path) {
  loadCommand(slots, path, loadPictureFileAgain);
}

void loadCommand(const PictureSlots& slots, const std::string& path, const ReadAgain& readAgain) {
  const TPicture first = loadPictureFile(path);
  // Assigned before the second read, so if that read throws, the working slot already holds the
  // new picture while the initial slot keeps its old one.
  slots.working.assign(first, path);
  slots.initial.assign(readAgain(path, first), path);
}

void loadOnceCommand(const PictureSlots& slots, const std::string& path) {
  const TPicture picture = loadPictureFile(path);
  slots.working.assign(picture, path);
  slots.initial.assign(picture, path);
}

void loadStreamCommand(const PictureSlots& slots, int descriptor) {
  const TPicture picture = loadPictureStream(descriptor);
  slots.working.assign(picture);
  slots.initial.assign(picture);
}

void saveCommand(const PictureSlots& slots, const std::string& name) {
  saveAsGivenCommand(slots, name + ".bmp");
}

void saveAsGivenCommand(const PictureSlots& slots, const std::string& path) {
  // Returning here leaves a file already at `path` untouched.
  if (slots.working.Picture().empty()) return;
  savePictureFile(slots.working.Picture(), path);
}

void saveStreamCommand(const PictureSlots& slots, int descriptor) {
  if (slots.working.Picture().empty()) return;
  writePictureStream(slots.working.Picture(), descriptor);
}

void initialImageCommand(const PictureSlots& slots) { slots.working.assign(slots.initial); }

void stepBackCommand(const PictureSlots& slots) { slots.working.assign(slots.snapshot); }
