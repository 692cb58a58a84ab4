#pragma once

#include <string_view>

// The names the data folder's owner keeps for itself: its book, the book's next version while
// it is written, the lock two programs share it by, and the hidden names an earlier copy
// waits under while its successor is written (with the note that says the program set it
// aside). A device never chooses one of them: a file fetched under such a name would be
// taken for the program's own.

namespace Vorda {

inline constexpr std::string_view kBookFileName = ".origins";
inline constexpr std::string_view kBookNextFileName = ".origins.next";
inline constexpr std::string_view kBookLockFileName = ".origins.lock";
inline constexpr std::string_view kSetAsideSuffix = ".earlier";
inline constexpr std::string_view kSetAsideNoteSuffix = ".earlier.note";

// Whether `fileName` (a single name, no folder) is one of the program's own.
constexpr bool IsStoreOwnName(std::string_view fileName) {
  if (fileName == kBookFileName || fileName == kBookNextFileName ||
      fileName == kBookLockFileName)
    return true;
  // Every hidden name that ends like a set-aside copy or its note, whichever file it seems to
  // stand for: the program's own always start with the dot.
  return fileName.starts_with('.') &&
         (fileName.ends_with(kSetAsideSuffix) || fileName.ends_with(kSetAsideNoteSuffix));
}

}  // namespace Vorda
