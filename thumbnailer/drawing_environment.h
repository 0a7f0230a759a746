#pragma once

#include <filesystem>
#include <optional>
#include <string>

// What Qt needs to draw text without a display, set in the process's
// environment before the application starts. File managers may start the
// thumbnailer anywhere, also inside a sandbox that shows only the system's
// files, the input and the output folder (GNOME runs thumbnailers in
// bubblewrap, with the caller's environment but no home, no /etc/fonts and
// no runtime folder), and it must leave nothing behind.
//
// - Qt's offscreen platform draws, without GLib's event loop and without a
//   platform theme (one could reach for the desktop's display).
// - Qt needs a runtime folder (it looks there for a sandbox's marks) and
//   would make /tmp/runtime-<user> where the one XDG_RUNTIME_DIR names is
//   not usable: in the sandbox that lands in the output folder and is left
//   there. A folder of this run's own takes its place, removed at the end.
// - Where fontconfig's system configuration cannot be read, `fontsConfig`
//   takes its place, so that fonts are found and matched as the window
//   matches them ("Arial" drawn in Liberation Sans, not a math font).
class DrawingEnvironment {
 public:
  explicit DrawingEnvironment(const std::optional<std::filesystem::path>& fontsConfig);
  ~DrawingEnvironment();
  DrawingEnvironment(const DrawingEnvironment&) = delete;
  DrawingEnvironment& operator=(const DrawingEnvironment&) = delete;

  // The runtime folder made for this run, or empty where XDG_RUNTIME_DIR
  // named a usable one.
  const std::string& madeRuntimeFolder() const { return m_runtimeFolder; }

 private:
  std::string m_runtimeFolder;
};

// Whether Qt takes `path` as the runtime folder as it stands: a folder (not
// a link to one) of the effective user's, with access for that user alone
// (mode 0700).
bool isUsableRuntimeFolder(const char* path);

// The fontconfig file the thumbnailer brings, looked for only beside the
// program and where it is installed relative to it, never by a search path
// the caller controls; nothing when neither holds it.
std::optional<std::filesystem::path> bundledFontsConfig();
