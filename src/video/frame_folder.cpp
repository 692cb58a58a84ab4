#include "video/frame_folder.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace Vorda {

namespace fs = std::filesystem;

std::optional<std::string> PatternFolder(const std::string& pattern) {
  std::size_t end = pattern.rfind('/');
  if (end == std::string::npos) end = pattern.rfind('\\');
  if (end == std::string::npos) return std::nullopt;
  return pattern.substr(0, end);
}

std::string PatternFileName(const std::string& pattern) {
  const std::optional<std::string> folder = PatternFolder(pattern);
  return folder ? pattern.substr(folder->size() + 1) : pattern;
}

namespace {

// Links are followed and "." / ".." resolved, so "imgs/.." or a link to the working folder is
// seen for what it is.
fs::path Resolved(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::absolute(path).lexically_normal() : resolved;
}

// The elements of the normalised path. A path that ends in a separator ("./N/.." with no
// folder N resolves to "/work/") has an empty last element that names nothing: it is dropped,
// so "/work/" and "/work" compare alike and both lists end where their folders do.
std::vector<fs::path> Elements(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  std::vector<fs::path> elements(normal.begin(), normal.end());
  if (!elements.empty() && elements.back().empty()) elements.pop_back();
  return elements;
}

// True when `ancestor` is `path` or one of the folders above it.
bool Holds(const fs::path& ancestor, const fs::path& path) {
  const std::vector<fs::path> a = Elements(ancestor);
  const std::vector<fs::path> p = Elements(path);
  return a.size() <= p.size() && std::equal(a.begin(), a.end(), p.begin());
}

}  // namespace

bool IsDeletableFrameFolder(const fs::path& folder, const fs::path& workingFolder,
                            const fs::path& dataFolder) {
  const fs::path target = Resolved(folder);
  if (target == target.root_path() || !target.has_relative_path()) return false;
  return !Holds(target, Resolved(workingFolder)) && !Holds(target, Resolved(dataFolder));
}

}  // namespace Vorda
