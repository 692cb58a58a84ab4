#pragma once

#include <string>

namespace Vorda {

// A data file named in a record description.
struct RecordFileEntry {
  std::string devicePath;  // the description line's value, unchanged
  std::string fileName;    // what follows the last "/" of devicePath (all of it without one)
  bool operator==(const RecordFileEntry&) const = default;
};

}  // namespace Vorda
