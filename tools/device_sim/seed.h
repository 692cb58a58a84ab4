#pragma once

#include <filesystem>
#include <string>

// Sample recordings for the simulated device, so the configurator has something to list,
// fetch and merge without a real AR app having recorded anything.
//
// Under storage/VordaARApp: recording N (1..count) is described by logN.log and keeps its
// sensor tables and video parts in recN/; the descriptions name those files by device path,
// under externalStorage. Settings.lua, Calibration.lua and a small app_data/ folder come too.
// Odd recordings have two video parts with interleaved frame indexes, even ones three parts
// holding consecutive runs of frames, so both shapes of merge get exercised.

namespace VordaSim {

inline constexpr int kMaxSeedRecordings = 100000;

// Writes (or rewrites) the sample files with the same bytes every time; other files in the
// storage folder are left as they are. False, with a reason in error, when a file cannot be
// written.
bool SeedRecordings(const std::filesystem::path& storage, const std::string& externalStorage,
                    int count, std::string& error);

}  // namespace VordaSim
