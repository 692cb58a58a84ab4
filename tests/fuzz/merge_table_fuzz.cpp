// The merge of frame tables and blobs as a device may hand them over, damaged in any way, onto
// a disk that may fill up at any byte.
//
// Input: one byte, the number of parts less one (modulo 3); three bytes, the file-size limit
// (little-endian, at most kRoomToSpare); then the parts' files in the order table 0, blob 0, table 1, blob 1 ...,
// each ended by kSeparator (a missing one is empty). Four bytes rather than one byte as the
// other targets split at: a blob's bytes are anything, and 0xFF begins every JPEG marker.
//
// Every input is merged under the fuzzed limit and, when that fails, once more with room to
// spare (kRoomToSpare, which also keeps a table that points many times at one large frame
// from filling this disk). Each result must be a matching pair: every table line after the
// header points at a whole frame, the frames follow each other from the blob's start and
// fill it exactly, and the outcome counts them. A failed merge must hold the first frames of
// the one with room to spare, not all it holds, and fail only when the whole does not fit.

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/file_size_limit.h"
#include "video/merge_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator("\xff\x00\xfe\x01", 4);
constexpr std::uint64_t kRoomToSpare = 1u << 20;
constexpr std::size_t kMaxParts = 3;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "merge_table_fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

void Require(bool holds, const std::string& what) {
  if (!holds) Fail(what);
}

// One folder for the whole run, removed at its end.
class Workspace {
public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "vorda-merge-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create " + pattern);
    m_path = pattern;
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
  fs::path m_path;
};

const Workspace& Folder() {
  static const Workspace workspace;
  return workspace;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) Fail("cannot read " + path);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) Fail("cannot read " + path);
  return bytes;
}


std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t end = text.find(separator);
    if (end == std::string_view::npos) {
      pieces.push_back(text);
      return pieces;
    }
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + separator.size());
  }
}

std::uint64_t LittleEndian64(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct Merged {
  Vorda::MergeResult result;
  std::string blob;
  std::string supp;
};

Merged Merge(const Vorda::MergeRequest& request, std::uint64_t limit) {
  Merged merged;
  {
    const VordaTest::FileSizeLimit fileSizeLimit(limit);
    const std::atomic<bool> cancel{false};
    merged.result = Vorda::MergeVideoParts(request, cancel, nullptr);
  }
  merged.blob = ReadFile(request.mergedBlobPath);
  merged.supp = ReadFile(request.mergedSuppPath);
  return merged;
}

// The merged pair checked on its own; returns where each frame ends.
std::vector<std::uint64_t> CheckPair(const Merged& merged, const std::string& which) {
  const Vorda::MergeOutcome outcome = merged.result.outcome;
  Require(outcome == Vorda::MergeOutcome::Completed ||
              (outcome == Vorda::MergeOutcome::WriteFailed &&
               merged.result.writeError == EFBIG),
          which + ": an outcome a merge onto a disk of this size cannot have");
  std::vector<std::uint64_t> frameEnds;
  if (merged.supp.empty()) {
    Require(outcome == Vorda::MergeOutcome::WriteFailed, which + ": succeeded without a header");
    Require(merged.blob.empty(), which + ": frames without a table");
    Require(merged.result.frames == 0, which + ": frames counted without a table");
    return frameEnds;
  }
  Require(merged.supp.back() == '\n', which + ": the table ends inside a line");
  const std::vector<std::string_view> lines =
      Split(std::string_view(merged.supp).substr(0, merged.supp.size() - 1), "\n");
  // The offset column as the merge finds it: the first field named so exactly.
  const std::vector<std::string_view> header = Split(lines.front(), ";");
  std::size_t offsetColumn = 0;
  while (offsetColumn < header.size() && header[offsetColumn] != "ImageOffset") ++offsetColumn;
  Require(offsetColumn < header.size() || lines.size() == 1,
          which + ": frame lines under a header without an offset column");
  std::uint64_t end = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string where = which + ", line " + std::to_string(i);
    const std::vector<std::string_view> fields = Split(lines[i], ";");
    Require(offsetColumn < fields.size(), where + ": no offset");
    Require(fields[offsetColumn] == std::to_string(end),
            where + ": does not point right behind the frame before");
    Require(merged.blob.size() >= 8 && end <= merged.blob.size() - 8,
            where + ": its length field is not in the blob");
    const std::uint64_t length = LittleEndian64(merged.blob, end);
    Require(length <= merged.blob.size() - end - 8, where + ": its frame is not whole");
    end += 8 + length;
    frameEnds.push_back(end);
  }
  Require(end == merged.blob.size(), which + ": bytes in the blob after the last frame");
  Require(merged.result.frames == frameEnds.size(),
          which + ": the outcome counts " + std::to_string(merged.result.frames) +
              " frames, the table has " + std::to_string(frameEnds.size()));
  return frameEnds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t parts = 1 + data[0] % kMaxParts;
  const std::uint64_t limit =
      std::min<std::uint64_t>(data[1] | (data[2] << 8) | (data[3] << 16), kRoomToSpare);
  const std::vector<std::string_view> files =
      Split(std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4), kSeparator);

  const Workspace& folder = Folder();
  Vorda::MergeRequest request;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::string supp = folder.File("part" + std::to_string(i) + ".supp");
    const std::string blob = folder.File("part" + std::to_string(i) + ".blob");
    WriteFile(supp, 2 * i < files.size() ? files[2 * i] : std::string_view());
    WriteFile(blob, 2 * i + 1 < files.size() ? files[2 * i + 1] : std::string_view());
    request.parts.push_back({blob, supp});
  }

  request.mergedBlobPath = folder.File("limited.blob");
  request.mergedSuppPath = folder.File("limited.supp");
  const Merged limited = Merge(request, limit);
  const std::string which = "limited to " + std::to_string(limit) + " bytes";
  const std::vector<std::uint64_t> limitedEnds = CheckPair(limited, which);
  // A limit the whole merge fitted under says nothing more: the other merge would be the
  // same, and it costs most of a run (the merge's copy buffer is slow to come by under the
  // sanitizers).
  if (limited.result.outcome == Vorda::MergeOutcome::Completed) return 0;

  request.mergedBlobPath = folder.File("spare.blob");
  request.mergedSuppPath = folder.File("spare.supp");
  const Merged spare = Merge(request, kRoomToSpare);
  const std::vector<std::uint64_t> spareEnds = CheckPair(spare, "with room to spare");

  // Both merges write the same bytes in the same order until the limit stops one of them.
  Require(limited.supp != spare.supp || limited.blob != spare.blob ||
              spare.result.outcome == Vorda::MergeOutcome::WriteFailed,
          which + ": failed, though it holds the whole merge");
  Require(limitedEnds.size() <= spareEnds.size(), which + ": holds more frames");
  Require(spare.supp.compare(0, limited.supp.size(), limited.supp) == 0,
          which + ": the table is not the start of the other one");
  Require(spare.blob.compare(0, limited.blob.size(), limited.blob) == 0,
          which + ": the blob is not the start of the other one");
  Require(spare.result.outcome != Vorda::MergeOutcome::Completed ||
              limit < spare.blob.size() || limit < spare.supp.size(),
          which + ": failed, though the whole merge fits");
  return 0;
}
