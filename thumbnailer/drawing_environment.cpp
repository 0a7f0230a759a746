#include "thumbnailer/drawing_environment.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace {

constexpr char kFontsConfigName[] = "fonts.conf";
// Where Debian's fontconfig reads its system configuration.
constexpr char kSystemFontsConfig[] = "/etc/fonts/fonts.conf";

// A new folder of access for this user alone under `parent`, or empty.
std::string madeFolderUnder(const std::filesystem::path& parent) {
  std::string pattern = (parent / "dapplix-thumbnailer-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

bool isUsableRuntimeFolder(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat status {};
  if (::lstat(path, &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & 07777) == 0700;
}

DrawingEnvironment::DrawingEnvironment(const std::optional<std::filesystem::path>& fontsConfig) {
  ::setenv("QT_NO_GLIB", "1", 1);
  ::unsetenv("QT_QPA_PLATFORMTHEME");
  if (!isUsableRuntimeFolder(::getenv("XDG_RUNTIME_DIR"))) {
    // The temporary folder Qt itself would fall back to, then /tmp, which a
    // sandbox always has while a TMPDIR from outside may name nothing there.
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error) m_runtimeFolder = madeFolderUnder(temporary);
    if (m_runtimeFolder.empty()) m_runtimeFolder = madeFolderUnder("/tmp");
    if (!m_runtimeFolder.empty()) ::setenv("XDG_RUNTIME_DIR", m_runtimeFolder.c_str(), 1);
  }
  if (fontsConfig && ::getenv("FONTCONFIG_FILE") == nullptr &&
      ::access(kSystemFontsConfig, R_OK) != 0) {
    ::setenv("FONTCONFIG_FILE", fontsConfig->c_str(), 1);
  }
}

DrawingEnvironment::~DrawingEnvironment() {
  if (m_runtimeFolder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_runtimeFolder, ignored);
}

std::optional<std::filesystem::path> bundledFontsConfig() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (const std::filesystem::path& file :
       {program.parent_path() / kFontsConfigName,
        program.parent_path() / DAPPLIX_INSTALLED_DATA_FOLDER / kFontsConfigName}) {
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return std::nullopt;
}
