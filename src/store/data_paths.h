#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "platform/tool_paths.h"

// Paths of two worlds that must not be mixed up: a file on the device (always "/"-separated,
// whatever system the program runs on) and a file in the local data folder.

namespace Vorda {

struct DevicePath {
  std::string text;
  bool operator==(const DevicePath&) const = default;

  // The file `name` in the device folder `folder`.
  static DevicePath In(const std::string& folder, const std::string& name) {
    return {folder + "/" + name};
  }
  // What follows the last "/": the file's own name on the device.
  std::string Name() const {
    const std::size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
  }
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
  // The same file named as the records' pulls and the record chooser name it: folder, "/",
  // name, which both systems open. adb's pull lines carry this path, so it keeps its bytes.
  static LocalDataFile Below(const std::string& folder, std::string name) {
    std::string path = folder + "/" + name;
    return LocalDataFile(std::move(path), std::move(name));
  }

private:
  LocalDataFile(std::string path, std::string name)
      : m_path(std::move(path)), m_name(std::move(name)) {}
  std::string m_path;
  std::string m_name;
};

// A local file a step is about to use, and the device file it must hold.
struct ExpectedFile {
  LocalDataFile file;
  DevicePath devicePath;
};

}  // namespace Vorda
