#include "video/frame_folder.h"

#include <system_error>

namespace Vorda {

namespace fs = std::filesystem;

std::optional<std::string> PatternFolder(const std::string& pattern) {
  std::size_t end = pattern.rfind('/');
  if (end == std::string::npos) end = pattern.rfind('\\');
  if (end == std::string::npos) return std::nullopt;
  return pattern.substr(0, end);
}

namespace {

// Links are followed and "." / ".." resolved, so "imgs/.." or a link to the working folder is
// seen for what it is.
fs::path Resolved(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::absolute(path).lexically_normal() : resolved;
}

// True when `ancestor` is `path` or one of the folders above it.
bool Holds(const fs::path& ancestor, const fs::path& path) {
  auto a = ancestor.begin();
  auto p = path.begin();
  for (; a != ancestor.end(); ++a, ++p) {
    if (a->empty()) continue;  // the empty last element of a path ending in "/"
    if (p == path.end() || *a != *p) return false;
  }
  return true;
}

}  // namespace

bool IsDeletableFrameFolder(const fs::path& folder, const fs::path& workingFolder,
                            const fs::path& dataFolder) {
  const fs::path target = Resolved(folder);
  if (target == target.root_path() || !target.has_relative_path()) return false;
  return !Holds(target, Resolved(workingFolder)) && !Holds(target, Resolved(dataFolder));
}

}  // namespace Vorda
