#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "support/temporary_folder.h"
#include "video/merge_engine.h"

// Recordings described as frames and lines, written out as part files, and the merge expected
// from them: shared by the merge tests that run everywhere and the Linux-only ones that fill
// the disk.

namespace Vorda::MergeCases {

namespace fs = std::filesystem;

inline constexpr std::size_t kMiB = 1024 * 1024;
inline constexpr std::size_t kCopyPiece = 2 * kMiB;

// ---------------------------------------------------------------------------------------------
// Files

inline std::string Le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// Bytes that differ between frames and along a frame, so a frame copied from the wrong
// place or a piece copied twice shows. Cut from one pseudo-random stream whose length is
// prime, so no copy piece size lines up with it; copied rather than computed byte by byte,
// which keeps the multi-piece frames cheap under the sanitizers.
inline std::string Payload(std::size_t part, std::size_t frame, std::size_t size) {
  static const std::string stream = [] {
    std::string bytes(65521, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<char>(state >> 24);
    }
    return bytes;
  }();
  std::string bytes;
  bytes.reserve(size);
  std::size_t at = (part * 7919 + frame * 104729 + size) % stream.size();
  while (bytes.size() < size) {
    const std::size_t piece = std::min(size - bytes.size(), stream.size() - at);
    bytes.append(stream, at, piece);
    at = 0;
  }
  return bytes;
}

// Names the first difference instead of printing megabytes.
inline void ExpectSameBytes(const std::string& actual, const std::string& expected,
                     const std::string& what) {
  if (actual == expected) return;
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  ADD_FAILURE() << what << ": " << actual.size() << " bytes, expected " << expected.size()
                << "; first difference at byte " << at;
}

inline std::string Visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += c;
    }
  }
  return shown;
}

// ---------------------------------------------------------------------------------------------
// Cases: parts described as frames, written to files, and the merge expected from them

// In a frame line, "{off}" stands for the offset at which the frame was stored in its part's
// blob, "{end}" for the blob's size and "{end-4}" for four bytes before its end.
struct CaseFrame {
  std::string line;
  std::size_t size = 0;
  std::optional<std::uint64_t> lengthField;  // the stored length, when it is to lie
};

struct CasePart {
  std::optional<std::string> header;  // none: the table starts with the frame lines
  std::vector<CaseFrame> frames;
  std::vector<std::size_t> storedOrder;  // the order of the frames in the blob; empty: as listed
  std::string lineEnd = "\n";
  bool finalLineEnd = true;
  bool writeBlob = true;
  bool writeSupp = true;
};

struct FrameRef {
  std::size_t part;
  std::size_t frame;
};

struct MergeCase {
  std::string name;
  std::vector<CasePart> parts;
  std::vector<FrameRef> expected;  // the merged frames, in order
};

// gtest would print a case as raw bytes.
inline void PrintTo(const MergeCase& mergeCase, std::ostream* out) { *out << mergeCase.name; }

inline const std::string kStandardHeader = "ImageIndex;ImageOffset";

inline CaseFrame Frame(const std::string& index, std::size_t size) {
  return {index + ";{off}", size, std::nullopt};
}

inline CaseFrame Line(const std::string& line, std::size_t size = 5) {
  return {line, size, std::nullopt};
}

inline CasePart Part(std::vector<CaseFrame> frames, std::optional<std::string> header = kStandardHeader) {
  CasePart part;
  part.header = std::move(header);
  part.frames = std::move(frames);
  return part;
}

inline void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

struct WrittenPart {
  fs::path blobPath;
  fs::path suppPath;
  std::string blob;
  std::vector<std::uint64_t> offsets;  // per frame as listed
};

inline WrittenPart WritePart(const CasePart& described, std::size_t partNumber, const fs::path& folder) {
  WrittenPart written;
  written.blobPath = folder / ("part" + std::to_string(partNumber) + ".blob");
  written.suppPath = folder / ("part" + std::to_string(partNumber) + ".supp");
  written.offsets.resize(described.frames.size());
  std::vector<std::size_t> order = described.storedOrder;
  if (order.empty()) {
    for (std::size_t i = 0; i < described.frames.size(); ++i) order.push_back(i);
  }
  for (const std::size_t i : order) {
    const CaseFrame& frame = described.frames[i];
    written.offsets[i] = written.blob.size();
    written.blob += Le64(frame.lengthField.value_or(frame.size));
    written.blob += Payload(partNumber, i, frame.size);
  }
  std::vector<std::string> lines;
  if (described.header) lines.push_back(*described.header);
  for (std::size_t i = 0; i < described.frames.size(); ++i) {
    std::string line = described.frames[i].line;
    ReplaceAll(line, "{off}", std::to_string(written.offsets[i]));
    ReplaceAll(line, "{end}", std::to_string(written.blob.size()));
    ReplaceAll(line, "{end-4}", std::to_string(written.blob.size() - 4));
    lines.push_back(line);
  }
  std::string supp;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    supp += lines[i];
    if (i + 1 < lines.size() || described.finalLineEnd) supp += described.lineEnd;
  }
  if (described.writeBlob) VordaTest::WriteWholeFile(written.blobPath, written.blob);
  if (described.writeSupp) VordaTest::WriteWholeFile(written.suppPath, supp);
  return written;
}

// The source line with the field that held "{off}" replaced by the frame's merged offset.
inline std::string MergedLine(const std::string& sourceLine, std::uint64_t mergedOffset) {
  const std::size_t token = sourceLine.find("{off}");
  if (token == std::string::npos) throw std::logic_error("expected frame without {off}");
  const std::size_t fieldStart = sourceLine.rfind(';', token);
  const std::size_t begin = fieldStart == std::string::npos ? 0 : fieldStart + 1;
  const std::size_t fieldEnd = sourceLine.find(';', token);
  const std::size_t end = fieldEnd == std::string::npos ? sourceLine.size() : fieldEnd;
  return sourceLine.substr(0, begin) + std::to_string(mergedOffset) + sourceLine.substr(end);
}

struct ExpectedMerge {
  std::string blob;
  std::string supp;
  std::vector<std::uint64_t> writtenAfterFrame;
  std::uint64_t total = 0;
};

inline ExpectedMerge Expect(const MergeCase& mergeCase, std::size_t frameCount) {
  ExpectedMerge expected;
  // A first header longer than a table line may be counts as none.
  const bool part0HasHeader = !mergeCase.parts.empty() && mergeCase.parts[0].writeSupp &&
                              mergeCase.parts[0].header &&
                              mergeCase.parts[0].header->size() <= kMaxTableLineLength;
  // The merged table is text: its lines end as the platform's text files do, whatever the
  // parts used.
  const std::string lineEnd(Vorda::Platform::kTextLineEnd);
  expected.supp = (part0HasHeader ? *mergeCase.parts[0].header : std::string()) + lineEnd;
  for (std::size_t i = 0; i < frameCount; ++i) {
    const FrameRef ref = mergeCase.expected[i];
    const CaseFrame& frame = mergeCase.parts[ref.part].frames[ref.frame];
    expected.supp += MergedLine(frame.line, expected.blob.size()) + lineEnd;
    expected.blob += Le64(frame.size) + Payload(ref.part, ref.frame, frame.size);
    expected.writtenAfterFrame.push_back(expected.blob.size());
  }
  return expected;
}

struct WrittenCase {
  MergeRequest request;
  std::vector<WrittenPart> parts;
  std::uint64_t blobBytes = 0;  // the size of the part blobs that exist
};

inline WrittenCase WriteCase(const MergeCase& mergeCase, const fs::path& folder) {
  WrittenCase written;
  for (std::size_t i = 0; i < mergeCase.parts.size(); ++i) {
    written.parts.push_back(WritePart(mergeCase.parts[i], i, folder));
    if (mergeCase.parts[i].writeBlob) written.blobBytes += written.parts.back().blob.size();
    written.request.parts.push_back(
        {written.parts.back().blobPath.string(), written.parts.back().suppPath.string()});
  }
  written.request.mergedBlobPath = (folder / "merged.blob").string();
  written.request.mergedSuppPath = (folder / "merged.supp").string();
  // Whatever an earlier merge left there must go.
  VordaTest::WriteWholeFile(written.request.mergedBlobPath, "stale blob bytes");
  VordaTest::WriteWholeFile(written.request.mergedSuppPath, "stale;table\n1;2\n");
  return written;
}

// The merged frames as (part, frame as listed) pairs.
inline std::vector<FrameRef> Refs(std::initializer_list<std::pair<std::size_t, std::size_t>> refs) {
  std::vector<FrameRef> result;
  for (const auto& [part, frame] : refs) result.push_back({part, frame});
  return result;
}

// Two parts of frames large enough to go out while merging, one larger than the copy buffer.
inline MergeCase LargeFrames() {
  std::vector<CaseFrame> even;
  std::vector<CaseFrame> odd;
  std::vector<FrameRef> expected;
  for (std::size_t i = 0; i < 12; ++i) {
    const std::size_t size = i == 2 ? 2 * kCopyPiece + 5 : 300000 + i * 1000;
    (i % 2 == 0 ? even : odd).push_back(Frame(std::to_string(i), size));
    expected.push_back({i % 2, i / 2});
  }
  return {"large frames", {Part(even), Part(odd)}, expected};
}

// Every complete line of the table on disk, after the header, points at a frame that is whole
// in the blob on disk. Returns the number of such lines.
inline std::size_t CheckTableOnDisk(const fs::path& blobPath, const fs::path& suppPath) {
  const std::string supp = VordaTest::ReadWholeFile(suppPath);
  const std::uint64_t blobSize = fs::file_size(blobPath);
  std::ifstream blob(blobPath, std::ios::binary);
  std::size_t lines = 0;
  std::size_t begin = supp.find('\n');
  if (begin == std::string::npos) return 0;
  for (std::size_t end; (end = supp.find('\n', ++begin)) != std::string::npos; begin = end) {
    const std::string line = supp.substr(begin, end - begin);
    const std::uint64_t offset = std::stoull(line.substr(line.find(';') + 1));
    char field[8] = {};
    blob.seekg(static_cast<std::streamoff>(offset));
    blob.read(field, 8);
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(field[i]);
    EXPECT_TRUE(blob.gcount() == 8 && offset + 8 + length <= blobSize)
        << "line \"" << line << "\" points past the " << blobSize << " bytes of the blob";
    blob.clear();
    ++lines;
  }
  return lines;
}

}  // namespace Vorda::MergeCases
