#include "video/frame_files.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <system_error>

#include "bridge/job_progress.h"
#include "video/frame_folder.h"
#include "video/frame_pattern.h"
#include "platform/path_text.h"

namespace Vorda {

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(Platform::PathFromUtf8(path), error);
}

}  // namespace

std::uint64_t CountSequenceFrames(const std::string& pattern) {
  std::string error;
  if (!IsValidFramePattern(pattern, error)) return 0;
  long long first = 0;
  while (first <= 4 && !IsFile(FormatFrameName(pattern, first))) ++first;
  // Reaching 5 means that none of the numbers 0 to 4 exists.
  if (first > 4) return 0;
  std::uint64_t count = 0;
  // With files 3, 4, 5 and 7 the count is 3.
  for (long long number = first; IsFile(FormatFrameName(pattern, number)); ++number) ++count;
  return count;
}

std::optional<std::uint64_t> CountBlobFrames(const std::string& blobPath) {
  std::error_code error;
  if (!IsFile(blobPath)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(Platform::PathFromUtf8(blobPath), error);
  std::ifstream blob(Platform::PathFromUtf8(blobPath), std::ios::binary);
  if (error || !blob) return std::nullopt;
  std::uint64_t frames = 0;
  std::uintmax_t at = 0;
  // `at` never passes `size`, so the unsigned subtraction cannot wrap.
  while (size - at >= 8) {
    std::array<unsigned char, 8> header{};
    if (!blob.seekg(static_cast<std::streamoff>(at)) ||
        !blob.read(reinterpret_cast<char*>(header.data()), header.size()))
      return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | header[static_cast<std::size_t>(i)];
    // Compared with what is left, since adding a huge damaged length to `at` could overflow. In a
    // blob of 30 bytes, a first length of 10 moves `at` to 18; a second length of 5 exceeds the 4
    // bytes left, so one frame is counted.
    if (length > size - at - 8) break;
    at += 8 + length;
    ++frames;
  }
  return frames;
}

bool IsCompleteBmp(const std::string& path) {
  std::ifstream file(Platform::PathFromUtf8(path), std::ios::binary);
  std::array<unsigned char, 6> header{};
  if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
  if (header[0] != 'B' || header[1] != 'M') return false;
  // The size is stored lowest byte first; the top byte is widened to unsigned so that its shift
  // cannot reach a sign bit.
  const std::uint32_t declared = header[2] | (header[3] << 8) | (header[4] << 16) |
                                 (static_cast<std::uint32_t>(header[5]) << 24);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(Platform::PathFromUtf8(path), error);
  return !error && size == declared;
}

void RemoveIncompleteFrames(const std::string& pattern, std::uint64_t last) {
  std::string patternError;
  if (!IsValidFramePattern(pattern, patternError)) return;
  for (std::uint64_t number = 1; number <= last; ++number) {
    const std::string path = FormatFrameName(pattern, static_cast<long long>(number));
    std::error_code error;
    // Numbers without a file are passed over, and a failed removal does not stop the rest.
    if (IsFile(path) && !IsCompleteBmp(path)) fs::remove(Platform::PathFromUtf8(path), error);
  }
}

namespace {

// Keeps the first names in order, however many are offered.
void NoteOther(FrameFolderSurvey& survey, std::set<std::string>& first, std::string name) {
  ++survey.others;
  if (first.size() == FrameFolderSurvey::kShownOthers && name >= *first.rbegin()) return;
  first.insert(std::move(name));
  if (first.size() > FrameFolderSurvey::kShownOthers) first.erase(std::prev(first.end()));
}

}  // namespace

StepOutcome SurveyFrameFolder(const std::string& folderName, const std::string& fileNamePattern,
                              const JobControl& job, FrameFolderSurvey& survey) {
  survey = FrameFolderSurvey{};
  const fs::path folder = Platform::PathFromUtf8(folderName);
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return StepOutcome::Success();
  std::set<std::string> first;
  std::uint64_t seen = 0;
  fs::recursive_directory_iterator entry(folder, fs::directory_options::none, error);
  for (const fs::recursive_directory_iterator end; !error && entry != end; entry.increment(error)) {
    if (job.Cancelled()) return StepOutcome::Cancel();
    if (++seen % 1000 == 0) {
      JobProgress progress = ProgressOf(JobStep::LookingThrough);
      progress.done = seen;
      job.ReportProgress(std::move(progress));
    }
    const fs::file_status status = entry->symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) continue;
    const std::string name = Platform::Utf8FromPath(entry->path().lexically_relative(folder));
    if (entry.depth() == 0 && fs::is_regular_file(status) && IsFrameName(fileNamePattern, name))
      ++survey.frames;
    else
      NoteOther(survey, first, name);
  }
  if (error)
    return StepOutcome::Failure("Cannot look through the folder " + folderName + ": " +
                                error.message());
  survey.shownOthers.assign(first.begin(), first.end());
  return StepOutcome::Success();
}

namespace {

constexpr char kEarlierFramesFolder[] = ".earlier frames";

// The names of the pattern's frames directly in the folder.
std::vector<fs::path> FramesIn(const fs::path& folder, const std::string& fileNamePattern,
                               std::error_code& error) {
  std::vector<fs::path> frames;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code statusError;
    if (!fs::is_regular_file(entry->symlink_status(statusError))) continue;
    const fs::path name = entry->path().filename();
    if (IsFrameName(fileNamePattern, Platform::Utf8FromPath(name))) frames.push_back(name);
  }
  return frames;
}

std::string FrameFolderOf(const std::string& pattern) {
  const std::optional<std::string> folder = PatternFolder(pattern);
  if (!folder) return ".";
  return folder->empty() ? pattern.substr(0, 1) : *folder;
}

}  // namespace

EarlierFrames::EarlierFrames(const std::string& pattern) : m_pattern(pattern) {
  const fs::path folder = Platform::PathFromUtf8(FrameFolderOf(pattern));
  const fs::path aside = folder / kEarlierFramesFolder;
  m_aside = Platform::Utf8FromPath(aside);
  std::error_code error;
  fs::remove_all(aside, error);
  if (!error) {
    const std::vector<fs::path> frames = FramesIn(folder, PatternFileName(pattern), error);
    if (!error && !frames.empty()) fs::create_directory(aside, error);
    for (std::size_t i = 0; !error && i < frames.size(); ++i)
      fs::rename(folder / frames[i], aside / frames[i], error);
  }
  if (error && error != std::errc::no_such_file_or_directory) {
    m_problem = "Cannot set the earlier frames in " + FrameFolderOf(pattern) + " aside: " +
                error.message();
    Restore();
    m_settled = true;
  }
}

EarlierFrames::~EarlierFrames() {
  if (!m_settled) Settle();
}

void EarlierFrames::Restore() {
  const fs::path aside = Platform::PathFromUtf8(m_aside);
  std::error_code error;
  for (const fs::path& name : FramesIn(aside, PatternFileName(m_pattern), error)) {
    std::error_code moveError;
    fs::rename(aside / name, aside.parent_path() / name, moveError);
  }
  fs::remove_all(aside, error);
}

std::uint64_t EarlierFrames::Settle() {
  m_settled = true;
  const fs::path aside = Platform::PathFromUtf8(m_aside);
  const fs::path folder = aside.parent_path();
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(aside, error))) return 0;
  const std::string fileNamePattern = PatternFileName(m_pattern);
  const std::vector<fs::path> earlier = FramesIn(aside, fileNamePattern, error);
  std::error_code listError;
  if (FramesIn(folder, fileNamePattern, listError).empty()) {
    Restore();
    return 0;
  }
  std::uint64_t dropped = 0;
  for (const fs::path& name : earlier) {
    std::error_code statusError;
    if (!fs::exists(fs::symlink_status(folder / name, statusError))) ++dropped;
  }
  fs::remove_all(aside, error);
  return dropped;
}

StepOutcome RemoveFrameFolder(const std::string& folderName, const JobControl& job) {
  const fs::path folder = Platform::PathFromUtf8(folderName);
  std::error_code error;
  if (!fs::exists(fs::symlink_status(folder, error))) return StepOutcome::Success();
  std::uint64_t removed = 0;
  // A link to a folder is removed as a link: what it points at is not ours.
  if (fs::is_directory(fs::symlink_status(folder, error))) {
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      if (job.Cancelled()) return StepOutcome::Cancel();
      fs::remove_all(entry->path(), error);
      if (error) break;
      if (++removed % 100 == 0) {
        JobProgress progress = ProgressOf(JobStep::DeletingFolder);
        progress.done = removed;
        job.ReportProgress(std::move(progress));
      }
    }
  }
  if (!error) fs::remove_all(folder, error);
  if (error)
    return StepOutcome::Failure("Cannot delete the folder " + folderName + ": " + error.message());
  return StepOutcome::Success();
}

}  // namespace Vorda
