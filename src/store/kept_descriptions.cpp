#include "store/kept_descriptions.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "bridge/safe_command_value.h"
#include "platform/path_text.h"

namespace Vorda {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFolderPart = 60;
constexpr int kMaxAlternatives = 1000;

// Letters, digits, "-", "_" and inner dots only: a device's serial or folder can hold
// anything, and must not make the name a hidden one, a parent, or a path.
std::string FolderPart(const std::string& text) {
  std::string part;
  for (const char c : text) {
    if (part.size() == kMaxFolderPart) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    part += plain ? c : '_';
  }
  while (!part.empty() && (part.front() == '.' || part.front() == '_')) part.erase(0, 1);
  while (!part.empty() && (part.back() == '.' || part.back() == '_')) part.pop_back();
  return part;
}

bool SameContent(const std::string& a, const std::string& b) {
  std::ifstream first(Platform::PathFromUtf8(a), std::ios::binary);
  std::ifstream second(Platform::PathFromUtf8(b), std::ios::binary);
  if (!first || !second) return false;
  char x[4096];
  char y[4096];
  for (;;) {
    first.read(x, sizeof x);
    second.read(y, sizeof y);
    if (first.gcount() != second.gcount()) return false;
    if (std::string_view(x, static_cast<std::size_t>(first.gcount())) !=
        std::string_view(y, static_cast<std::size_t>(second.gcount())))
      return false;
    if (first.gcount() == 0) return first.eof() && second.eof();
  }
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(Platform::PathFromUtf8(path), error));
}

std::string WasText(FileState state, const std::optional<FileOrigin>& origin) {
  switch (state) {
    case FileState::Unknown:
      return "was not fetched by this program";
    case FileState::Changed:
      return "was changed since it arrived from " + DescribeSource(*origin);
    default:
      return "was " + DescribeSource(*origin);
  }
}

}  // namespace

std::string KeptName(const std::string& name, const std::string& tag) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (!hasExtension) return name + "_" + tag;
  return name.substr(0, dot) + "_" + tag + name.substr(dot);
}

std::string KeptNameTag(FileState state, const FileOrigin* origin) {
  if (origin == nullptr || state == FileState::Unknown) return "kept-earlier";
  std::string device = FolderPart(origin->device);
  if (device.empty()) device = "device";
  std::string name = (state == FileState::Changed ? "changed-from-" : "from-") + device;
  if (state == FileState::OtherRecord) {
    const std::size_t slash = origin->devicePath.find_last_of('/');
    const std::string folder =
        FolderPart(slash == std::string::npos ? std::string() : origin->devicePath.substr(0, slash));
    if (!folder.empty()) name += "-" + folder;
  }
  return name;
}

std::string KeptDescriptions::SetAsideIfNeeded(const LocalDataFile& file, const DeviceIdentity& device,
                                        const DevicePath& devicePath) {
  const FileJudgement judgement = m_store.Judge(StoreStep::GetAll, file, device, devicePath);
  if (judgement.action != FileAction::Keep) return {};
  const std::optional<FileOrigin> origin = m_store.Find(file);
  const std::string tag = KeptNameTag(judgement.state, origin ? &*origin : nullptr);
  LocalDataFile aside = m_store.File(KeptName(file.Name(), tag));
  for (int i = 2; Exists(aside.Path()) && i <= kMaxAlternatives; ++i)
    aside = m_store.File(KeptName(file.Name(), tag + "-" + std::to_string(i)));
  std::string problem;
  if (Exists(aside.Path()) || !m_store.Move(file, aside, problem)) {
    return "not fetched: the description here could not be kept beside it (" +
           (problem.empty() ? std::string("no free folder name") : problem) + ")";
  }
  m_kept.push_back({file, std::move(aside), judgement.state, origin});
  return {};
}

std::vector<std::string> KeptDescriptions::Settle() {
  std::vector<std::string> lines;
  for (const Kept& kept : m_kept) {
    std::string problem;
    if (!Exists(kept.file.Path())) {
      // Nothing came in its place: it goes back where it was.
      m_store.Move(kept.aside, kept.file, problem);
      continue;
    }
    if (SameContent(kept.file.Path(), kept.aside.Path())) {
      std::error_code ignored;
      m_store.Forget(kept.aside);
      fs::remove(Platform::PathFromUtf8(kept.aside.Path()), ignored);
      continue;
    }
    lines.push_back(ShownValue(kept.file.Name()) + " (" + WasText(kept.state, kept.origin) +
                    "), kept as " + ShownValue(kept.aside.Name()));
  }
  m_kept.clear();
  return lines;
}

}  // namespace Vorda
