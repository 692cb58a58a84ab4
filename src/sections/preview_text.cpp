#include "sections/preview_text.h"

#include <cstdio>

#include "preview/time_span.h"

namespace Vorda {

std::string FrameLabel(const RecordFrames& frames, std::size_t position) {
  std::string label = "Frame " + std::to_string(position + 1) + " of " +
                      std::to_string(frames.frames.size());
  if (position >= frames.frames.size()) return label;
  const std::optional<std::int64_t> first = frames.frames.front().Timestamp();
  const std::optional<std::int64_t> own = frames.frames[position].Timestamp();
  if (!first || !own) return label + ", no time";
  const TimeSpan span = SpanBetween(*first, *own);
  char text[48];
  std::snprintf(text, sizeof text, ", %s%llu.%03llu s", span.backwards ? "-" : "",
                static_cast<unsigned long long>(span.ms / 1000),
                static_cast<unsigned long long>(span.ms % 1000));
  return label + text;
}

std::string NameList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) {
    // Either kind of slash ends the folder, so "data\a.blob" and "data/a.blob" both become
    // "a.blob".
    const std::size_t slash = path.find_last_of("/\\");
    list += (list.empty() ? "" : ", ") + (slash == std::string::npos ? path : path.substr(slash + 1));
  }
  return list;
}

std::string NoFramesText(const std::string& recordFile, const RecordFrames& frames) {
  if (!frames.missing.empty())
    return "No video parts of " + recordFile + " are here: " + NameList(frames.missing);
  return recordFile + " has no frame that can be read";
}

std::string UndecodableText(std::size_t position, const std::string& problem) {
  return "Frame " + std::to_string(position + 1) + " cannot be decoded: " + problem;
}

}  // namespace Vorda
