#include "bridge/device_file_sizes.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/adb_commands.h"
#include "bridge/capped_sum.h"
#include "bridge/device_bridge.h"
#include "bridge/progress_words.h"
#include "bridge/safe_command_value.h"

namespace Vorda {

namespace {

std::string OwnName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::string_view kLoopStart = "for f in";
// stat's complaints go nowhere: a file that is not there answers "-", in its turn.
constexpr std::string_view kLoopBody =
    "; do if [ -f \"$f\" ]; then stat -c %s \"$f\" 2>/dev/null || echo '?'; "
    "else echo -; fi; done";

}  // namespace

std::string FileSizesCommand(const std::vector<std::string>& devicePaths) {
  std::string command(kLoopStart);
  for (const std::string& path : devicePaths) command += " " + Adb::ShellQuoted(path);
  command += kLoopBody;
  return command;
}

FileSizesBatch TakeFileSizesBatch(std::deque<std::string>& remaining,
                                  std::size_t maxCommandBytes) {
  const std::size_t frame = kLoopStart.size() + kLoopBody.size();
  FileSizesBatch batch;
  std::size_t length = frame;
  while (!remaining.empty()) {
    // Each path goes in as a blank and its quoted word.
    const std::size_t added = 1 + Adb::ShellQuoted(remaining.front()).size();
    if (frame > maxCommandBytes || added > maxCommandBytes - frame) {
      batch.tooLong.push_back(std::move(remaining.front()));
      remaining.pop_front();
      continue;
    }
    if (added > maxCommandBytes - length) break;
    length += added;
    batch.paths.push_back(std::move(remaining.front()));
    remaining.pop_front();
  }
  return batch;
}

std::optional<std::vector<std::optional<std::uint64_t>>> ParseFileSizes(
    const CapturedOutput& answer, std::size_t count) {
  std::vector<std::optional<std::uint64_t>> sizes;
  for (std::string line : answer) {
    // adb shell on older devices ends its lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "-") {
      sizes.emplace_back();
      continue;
    }
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), size);
    // from_chars stops at the first character that is no digit, so "12x" would pass as 12 without
    // the check of the end. The "?" of a failed stat also fails here and voids the whole answer.
    if (line.empty() || error != std::errc() || end != line.data() + line.size())
      return std::nullopt;
    sizes.emplace_back(size);
  }
  // A line too many or too few could put sizes against the wrong paths.
  if (sizes.size() != count) return std::nullopt;
  return sizes;
}

std::string DeviceCheckText(const std::vector<std::string>& devicePaths,
                            const std::vector<std::optional<std::uint64_t>>& sizes,
                            UnaskedPaths unasked) {
  std::size_t there = 0;
  CappedSum bytes;
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < sizes.size() && i < devicePaths.size(); ++i) {
    if (sizes[i]) {
      ++there;
      bytes.Add(*sizes[i]);
    } else {
      missing.push_back(ShownValue(OwnName(devicePaths[i])));
    }
  }
  std::string text = "on the device: " + std::to_string(there) + (there == 1 ? " file" : " files");
  if (there > 0) text += ", " + SizeText(bytes);
  if (!missing.empty()) {
    text += "; " + std::to_string(missing.size()) + " missing (" + missing.front();
    if (missing.size() > 1) text += missing.size() == 2 ? ", " + missing[1] : " and others";
    text += ")";
  }
  if (unasked.lineBreaks > 0)
    text += "; " + std::to_string(unasked.lineBreaks) + " not asked (a line break in the name)";
  if (unasked.tooLong > 0)
    text += "; " + std::to_string(unasked.tooLong) + " not asked (a name too long for the device's shell)";
  return text;
}

std::string DeviceTextAfterDelete(const std::string& record, const std::vector<std::string>& asked,
                                  const std::vector<std::string>& removed, bool finished) {
  std::vector<std::string> gone = removed;
  std::vector<std::string> left;
  for (const std::string& path : asked) {
    if (path.empty()) continue;
    if (const auto deleted = std::find(gone.begin(), gone.end(), path); deleted != gone.end()) {
      gone.erase(deleted);
      continue;
    }
    left.push_back(ShownValue(OwnName(path)));
  }
  if (left.empty()) return "on the device: nothing left of " + ShownValue(record);
  std::string text = std::string("on the device: ") + (finished ? "" : "up to ") +
                     std::to_string(left.size()) + (left.size() == 1 ? " file" : " files") +
                     " of " + ShownValue(record) + " left (" + left.front();
  if (left.size() > 1) text += left.size() == 2 ? ", " + left[1] : " and others";
  return text + ")";
}

}  // namespace Vorda
