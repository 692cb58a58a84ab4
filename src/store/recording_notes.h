#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "store/record_store.h"

// What the store knows of a recording beyond its files: whether its film was checked, how many
// frames the film holds, and whether its files were freed on the device once the film was
// made. The list of every recording asks only these two functions.

namespace Vorda {

struct FilmNote {
  std::optional<std::size_t> frames;  // when the film's frames were counted
  bool checked = false;               // the film was checked against its recording
};

// The note on the film of `description` (its name below the data folder); nothing when the
// store holds none.
std::optional<FilmNote> FilmOf(const RecordStore& store, const std::string& description);
// Whether the recording's files were deleted on the device after its film was made.
bool FreedOnDevice(const RecordStore& store, const std::string& description);

}  // namespace Vorda
