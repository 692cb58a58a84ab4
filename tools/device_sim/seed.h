#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Sample recordings for the simulated device, so the configurator has something to list,
// fetch and merge without a real AR app having recorded anything.
//
// Under storage/VordaARApp: recording N (1..count) is described by logN.log and keeps its
// sensor tables and video parts in recN/; the descriptions name those files by device path,
// under externalStorage. Settings.lua, Calibration.lua and a small app_data/ folder come too.
// Odd recordings have two video parts with interleaved frame indexes, even ones three parts
// holding consecutive runs of frames, so both shapes of merge get exercised.
//
// A long recording can come besides (SeedLongRecording): full-size frames at 30 per second for
// as long as asked, so that fetching, merging and converting take as long as with a real one.

namespace VordaSim {

inline constexpr int kMaxSeedRecordings = 100000;

inline constexpr int kLongFramesPerSecond = 30;
inline constexpr int kMaxLongSeconds = 3600;
inline constexpr int kMaxLongSide = 8192;

struct LongRecordingShape {
  int seconds = 0;
  int width = 1920;
  int height = 1080;
};

// "WxH" with both sides even (4:2:0 video needs that) and 2..kMaxLongSide; false otherwise.
bool ParseFrameSize(const std::string& text, int& width, int& height);

// Writes (or rewrites) the sample files with the same bytes every time; other files in the
// storage folder are left as they are. False, with a reason in error, when a file cannot be
// written.
bool SeedRecordings(const std::filesystem::path& storage, const std::string& externalStorage,
                    int count, std::string& error);

// Recording `number` (logN.log, recN/) like the samples, but with shape.seconds * 30 frames of
// shape.width x shape.height in three video parts of consecutive runs, and sensor tables as
// long. The frames are written part by part as they go out, so memory does not grow with the
// length. Same bytes every time; false with a reason in error when a file cannot be written.
bool SeedLongRecording(const std::filesystem::path& storage, const std::string& externalStorage,
                       int number, const LongRecordingShape& shape, std::string& error);

// The long recording's distinct pictures as JPEG files (30 of them, used in turn: frame i shows
// picture i % 30), for programs that build recordings of other shapes from the same frames.
bool LongRecordingPictures(const LongRecordingShape& shape, std::vector<std::string>& pictures,
                           std::string& error);

}  // namespace VordaSim
