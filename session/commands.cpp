#include "session/commands.h"

#include "picture/picture_file.h"

void loadCommand(const PictureSlots& slots, const std::string& path) {
  loadCommand(slots, path, loadPictureFileAgain);
}

void loadCommand(const PictureSlots& slots, const std::string& path, const ReadAgain& readAgain) {
  const TPicture first = loadPictureFile(path);
  slots.working.assign(first, path);
  slots.initial.assign(readAgain(path, first), path);
}

void loadOnceCommand(const PictureSlots& slots, const std::string& path) {
  const TPicture picture = loadPictureFile(path);
  slots.working.assign(picture, path);
  slots.initial.assign(picture, path);
}

void saveCommand(const PictureSlots& slots, const std::string& name) {
  saveAsGivenCommand(slots, name + ".bmp");
}

void saveAsGivenCommand(const PictureSlots& slots, const std::string& path) {
  if (slots.working.Picture().empty()) return;
  savePictureFile(slots.working.Picture(), path);
}

void initialImageCommand(const PictureSlots& slots) { slots.working.assign(slots.initial); }

void stepBackCommand(const PictureSlots& slots) { slots.working.assign(slots.snapshot); }
