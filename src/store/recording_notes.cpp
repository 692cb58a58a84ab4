#include "store/recording_notes.h"

namespace Vorda {

// PLACEHOLDER: the store keeps no notes on films or freed recordings yet, so every recording
// reads as having none. The store's own notes replace these two bodies.
std::optional<FilmNote> FilmOf(const RecordStore&, const std::string&) { return std::nullopt; }

bool FreedOnDevice(const RecordStore&, const std::string&) { return false; }

}  // namespace Vorda
