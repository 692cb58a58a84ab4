#pragma once

#include <string>
#include <utility>

#include "platform/tool_paths.h"

// Paths of two worlds that must not be mixed up: a file on the device (always "/"-separated,
// whatever system the program runs on) and a file in the local data folder.

namespace Vorda {

struct DevicePath {
  std::string text;
  bool operator==(const DevicePath&) const = default;
};

// A file of the local data folder: the path as the program opens it, and its name below the
// folder ("log1.log", "log1_from-R58M12345.log") as the operator is shown it.
class LocalDataFile {
public:
  LocalDataFile() = default;
  // A file already known by its whole path (a plan's pull), below `folder`.
  static LocalDataFile At(std::string path, const std::string& folder) {
    std::string name = path;
    if (name.size() > folder.size() + 1 && name.compare(0, folder.size(), folder) == 0)
      name.erase(0, folder.size() + 1);
    return LocalDataFile(std::move(path), std::move(name));
  }

  const std::string& Path() const { return m_path; }
  const std::string& Name() const { return m_name; }
  // The last part of the name: what a box shows beside the file's origin.
  std::string ShownName() const {
    const std::size_t slash = m_name.find_last_of("/\\");
    return slash == std::string::npos ? m_name : m_name.substr(slash + 1);
  }
  bool Empty() const { return m_path.empty(); }

  // The file `name` below the data folder `folder`, with this system's separator.
  static LocalDataFile In(const std::string& folder, std::string name) {
    std::string path = folder + Platform::kFolderSeparator + name;
    return LocalDataFile(std::move(path), std::move(name));
  }

private:
  LocalDataFile(std::string path, std::string name)
      : m_path(std::move(path)), m_name(std::move(name)) {}
  std::string m_path;
  std::string m_name;
};

}  // namespace Vorda
