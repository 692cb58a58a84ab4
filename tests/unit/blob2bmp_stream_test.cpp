// blob2bmp's streaming mode run as a program, next to its BMP mode on the same recording: the
// stream must hold exactly the frames the BMP files hold, in the same order, whether it reads
// the merged blob or the video parts. The JPEG frames are made here with TurboJPEG.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/progress_lines.h"
#include "jpeg_frame_decoder.h"
#include "platform/process.h"
#include "support/jpeg_blob.h"
#include "support/temporary_folder.h"
#include "support/tool_run.h"
#include "video/merge_engine.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using Platform::ArgumentVector;
using VordaTest::RunTool;
using VordaTest::DescribeExit;
using VordaTest::Lines;
using VordaTest::ToolRun;

const std::string kBlob2Bmp = VORDA_BLOB2BMP;
const std::string kBash = "/bin/bash";

std::vector<std::string> Messages(const std::string& text) {
  return VordaTest::MessagesOf("blob2bmp", text);
}

// A frame of the recording: its index in the frame table and its JPEG bytes.
struct RecordedFrame {
  int index;
  std::string data;
};

std::string Garbage(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
  return bytes;
}

std::string Cut(std::string jpeg) {
  jpeg.resize(jpeg.size() * 2 / 3);
  return jpeg;
}

// A good frame of its own, so no two frames of a recording are alike.
std::string Good(int index) { return VordaTest::MakeJpeg(48 + 8 * (index % 3), 32, index); }

class Blob2BmpStreamTest : public ::testing::Test {
protected:
  fs::path Path(const std::string& name) const { return m_folder.Path() / name; }

  // Writes each part's blob and frame table; returns the parts' files.
  std::vector<VideoPartFiles> WriteParts(const std::vector<std::vector<RecordedFrame>>& parts) {
    std::vector<VideoPartFiles> files;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      std::string blob;
      std::string table = "ImageIndex;ImageOffset;Time\n";
      for (const RecordedFrame& frame : parts[p]) {
        table += std::to_string(frame.index) + ";" + std::to_string(blob.size()) + ";t" +
                 std::to_string(frame.index) + "\n";
        blob += VordaTest::BlobFrame(frame.data);
      }
      const VideoPartFiles part{Path("part" + std::to_string(p) + ".blob").string(),
                                Path("part" + std::to_string(p) + ".supp").string()};
      VordaTest::WriteWholeFile(part.blobPath, blob);
      VordaTest::WriteWholeFile(part.suppPath, table);
      files.push_back(part);
    }
    return files;
  }

  std::string Merge(const std::vector<VideoPartFiles>& parts) {
    const MergeRequest request{parts, Path("merged.blob").string(), Path("merged.supp").string()};
    std::atomic<bool> cancel{false};
    const MergeResult result = MergeVideoParts(request, cancel, nullptr);
    EXPECT_EQ(result.outcome, MergeOutcome::Completed);
    return request.mergedBlobPath;
  }

  // The BMP mode into a fresh folder; the BMP files' pixel arrays in order.
  ToolRun WriteBmps(const std::string& blob, std::vector<std::string>& pixelArrays) {
    const fs::path images = Path("imgs");
    fs::remove_all(images);
    fs::create_directory(images);
    const ToolRun run = RunTool({kBlob2Bmp, blob, (images / "img_%05d.bmp").string()});
    for (int number = 1;; ++number) {
      char name[32];
      std::snprintf(name, sizeof name, "img_%05d.bmp", number);
      if (!fs::exists(images / name)) break;
      pixelArrays.push_back(VordaTest::ReadWholeFile(images / name).substr(54));
    }
    return run;
  }

  static ToolRun Stream(const ArgumentVector& arguments) {
    ArgumentVector argv{kBlob2Bmp, "--jpeg-stream"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunTool(argv);
  }

  static ArgumentVector PartArguments(const std::vector<VideoPartFiles>& parts) {
    ArgumentVector arguments{"--parts"};
    for (const VideoPartFiles& part : parts) {
      arguments.push_back(part.blobPath);
      arguments.push_back(part.suppPath);
    }
    return arguments;
  }

  VordaTest::TemporaryFolder m_folder;
};

// What the full decode makes of a frame, laid out as the pixel array of its BMP file.
std::string BmpPixels(const std::string& jpeg) {
  Blob2Bmp::JpegFrameDecoder decoder(256u << 20);
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  Blob2Bmp::PictureLayout picture;
  std::string why;
  if (decoder.ReadHeader(data, jpeg.size(), picture, why) != Blob2Bmp::FrameVerdict::Whole)
    return "no picture: " + why;
  std::string pixels(picture.PixelBytes(), '\0');
  if (!Blob2Bmp::IsKept(decoder.Decode(data, jpeg.size(), picture,
                                       reinterpret_cast<unsigned char*>(pixels.data()), why)))
    return "no picture: " + why;
  return pixels;
}

// The BMP files and both streams hold the same frames; `kept` names them by table index.
struct RecordingCase {
  std::string name;
  std::vector<std::vector<RecordedFrame>> parts;
  std::vector<int> kept;
  int status;
};

std::vector<RecordingCase> RecordingCases() {
  std::vector<RecordingCase> cases;
  {
    // Two parts taking turns; a frame cut short (decoded with a warning, so kept), one that
    // is no JPEG and an empty one (both left out).
    RecordingCase c{"damaged frames in two interleaved parts", {{}, {}}, {}, 0};
    for (int index = 0; index < 12; ++index) {
      std::string data = Good(index);
      if (index == 3) data = Cut(data);
      if (index == 6) data = Garbage(700);
      if (index == 9) data.clear();
      c.parts[static_cast<std::size_t>(index % 2)].push_back({index, data});
      if (index != 6 && index != 9) c.kept.push_back(index);
    }
    cases.push_back(c);
  }
  {
    // Sixteen empty frames in a row in the merged blob, eight from each part: the reading
    // ends there as at damage, in either mode, though neither part holds such a run.
    RecordingCase c{"sixteen empty frames in a row across both parts", {{}, {}}, {0, 1, 2}, 1};
    for (int index = 0; index < 22; ++index) {
      const bool empty = index >= 3 && index < 19;
      c.parts[static_cast<std::size_t>(index % 2)].push_back({index, empty ? "" : Good(index)});
    }
    cases.push_back(c);
  }
  {
    // A table not in index order: the merge takes each part's lines as they come, comparing
    // only the parts' current lines, and the stream follows it rather than sorting.
    RecordingCase c{"a part whose table is not in index order", {{}, {}}, {}, 0};
    for (int index : {5, 6, 7, 0, 1}) c.parts[0].push_back({index, Good(index)});
    for (int index : {2, 3, 4, 8}) c.parts[1].push_back({index, Good(index)});
    c.parts[0][1].data = Garbage(300);  // index 6
    c.kept = {2, 3, 4, 5, 7, 0, 1, 8};
    cases.push_back(c);
  }
  {
    // Abbreviated frames, whose tables a decoder kept from an earlier frame would fill in:
    // each is judged alone, whichever frame the decoder that takes it had before, so the BMP
    // mode (one decoder per core, frames handed out as they come) writes what the stream
    // keeps. Without quantisation tables a frame cannot be decoded; the library has standard
    // Huffman tables of its own.
    RecordingCase c{"abbreviated frames after frames with tables", {{}, {}}, {}, 0};
    for (int index = 0; index < 40; ++index) {
      std::string data = Good(index);
      const int kind = index % 4;
      if (kind == 1) data = VordaTest::WithoutTables(data, VordaTest::LeftOut::QuantisationTables);
      if (kind == 2) data = VordaTest::WithoutTables(data, VordaTest::LeftOut::HuffmanTables);
      if (kind == 3) data = VordaTest::WithoutTables(data, VordaTest::LeftOut::BothTables);
      c.parts[static_cast<std::size_t>(index / 3 % 2)].push_back({index, data});
      if (kind == 0 || kind == 2) c.kept.push_back(index);
    }
    cases.push_back(c);
  }
  return cases;
}

TEST_F(Blob2BmpStreamTest, TheStreamHoldsExactlyTheFramesTheBmpFilesHold) {
  for (const RecordingCase& c : RecordingCases()) {
    SCOPED_TRACE(c.name);
    std::string expectedStream;
    std::vector<std::string> expectedPixels;
    for (const int index : c.kept) {
      for (const auto& part : c.parts)
        for (const RecordedFrame& frame : part)
          if (frame.index == index) {
            expectedStream += frame.data;
            expectedPixels.push_back(BmpPixels(frame.data));
          }
    }
    const std::vector<VideoPartFiles> parts = WriteParts(c.parts);
    const std::string merged = Merge(parts);

    std::vector<std::string> bmpPixels;
    const ToolRun bmp = WriteBmps(merged, bmpPixels);
    const ToolRun fromBlob = Stream({merged});
    const ToolRun fromParts = Stream(PartArguments(parts));

    EXPECT_EQ(bmp.status, c.status) << DescribeExit(bmp);
    EXPECT_EQ(fromBlob.status, c.status) << DescribeExit(fromBlob);
    EXPECT_EQ(fromParts.status, c.status) << DescribeExit(fromParts);
    // The BMP files are the kept frames, in order.
    ASSERT_EQ(bmpPixels.size(), expectedPixels.size()) << DescribeExit(bmp);
    for (std::size_t k = 0; k < bmpPixels.size(); ++k)
      EXPECT_TRUE(bmpPixels[k] == expectedPixels[k]) << "BMP file " << k + 1;
    // And so are the streams, byte for byte.
    EXPECT_TRUE(fromBlob.out == expectedStream)
        << fromBlob.out.size() << " bytes streamed from the merged blob, expected "
        << expectedStream.size() << "\n" << DescribeExit(fromBlob);
    EXPECT_TRUE(fromParts.out == expectedStream)
        << fromParts.out.size() << " bytes streamed from the parts, expected "
        << expectedStream.size() << "\n" << DescribeExit(fromParts);

    // From the merged blob the messages are the BMP mode's own, line for line.
    EXPECT_EQ(Messages(fromBlob.err), Messages(bmp.err));
    EXPECT_EQ(Messages(fromParts.err).size(), Messages(bmp.err).size()) << fromParts.err;
    // Both count the same frames ahead and end with the same summary.
    const std::vector<std::string> blobLines = Lines(fromBlob.err);
    const std::vector<std::string> partLines = Lines(fromParts.err);
    ASSERT_FALSE(blobLines.empty());
    ASSERT_FALSE(partLines.empty());
    EXPECT_EQ(blobLines.front(), partLines.front());
    const std::vector<std::string> bmpLines = Lines(bmp.out);
    ASSERT_FALSE(bmpLines.empty());
    EXPECT_EQ(bmpLines.front(), blobLines.front()) << "the first progress line";
    std::string summary = bmpLines.back();
    summary.replace(summary.find("written"), 7, "streamed");
    EXPECT_EQ(blobLines.back(), summary);
    EXPECT_EQ(partLines.back(), summary);
  }
}

// The closing lines on standard error as a window reads them: progress lines "frame W of T"
// that blob2bmp's parser takes, counting up to the frames streamed, then the summary.
TEST_F(Blob2BmpStreamTest, ReportsProgressAndSummaryOnStandardErrorOnly) {
  std::vector<RecordedFrame> frames;
  for (int index = 0; index < 5; ++index) frames.push_back({index, Good(index)});
  frames[2].data = Garbage(100);
  const std::vector<VideoPartFiles> parts = WriteParts({frames});

  for (const ToolRun& run : {Stream({parts[0].blobPath}), Stream(PartArguments(parts))}) {
    EXPECT_EQ(run.status, 0) << DescribeExit(run);
    std::vector<std::string> lines = Lines(run.err);
    ASSERT_GE(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines.back(), "4 frames streamed, 1 frame skipped");
    lines.pop_back();
    EXPECT_EQ(lines.front(), "frame 0 of 5");
    EXPECT_EQ(lines.back(), "frame 4 of 5");
    std::size_t progressLines = 0;
    for (const std::string& line : lines) {
      if (ParseBlob2BmpProgress(line)) {
        ++progressLines;
      } else {
        EXPECT_EQ(line.rfind("blob2bmp: frame 3 of the ", 0), 0u) << line;
      }
    }
    EXPECT_EQ(progressLines + 1, lines.size()) << run.err;
  }
}

// blob2bmp's BMP mode ends a damaged blob after its last complete frame and fails; the
// stream ends at the same frame, with the same status and the same last message.
TEST_F(Blob2BmpStreamTest, ADamagedBlobEndsTheStreamWhereItEndsTheBmpFiles) {
  const std::string first = Good(0);
  const std::string second = Good(1);
  const std::string third = Good(2);
  const struct {
    const char* name;
    std::string tail;
  } cases[] = {
      {"data cut short", VordaTest::BlobFrame(third).substr(0, third.size() - 10)},
      {"length field cut short", std::string("\x10\x00\x00", 3)},
      {"length beyond any frame", VordaTest::LengthField(std::uint64_t{1} << 40) + third},
      {"length of all bits set", VordaTest::LengthField(~std::uint64_t{0}) + third},
      {"sixteen empty frames", std::string(16 * 8, '\0') + VordaTest::BlobFrame(third)},
      {"nothing wrong", VordaTest::BlobFrame(third)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path blob = Path("camera.blob");
    VordaTest::WriteWholeFile(blob, VordaTest::BlobFrame(first) + VordaTest::BlobFrame(second) +
                                        c.tail);
    std::vector<std::string> bmpPixels;
    const ToolRun bmp = WriteBmps(blob.string(), bmpPixels);
    const ToolRun stream = Stream({blob.string()});

    EXPECT_EQ(stream.status, bmp.status) << DescribeExit(stream) << DescribeExit(bmp);
    // The BMP files are the first frames, as many as the blob holds whole.
    const std::vector<std::string> all = {first, second, third};
    ASSERT_LE(bmpPixels.size(), all.size());
    std::string expected;
    for (std::size_t k = 0; k < bmpPixels.size(); ++k) {
      EXPECT_TRUE(bmpPixels[k] == BmpPixels(all[k])) << "BMP file " << k + 1;
      expected += all[k];
    }
    EXPECT_TRUE(stream.out == expected) << stream.out.size() << " bytes, expected "
                                        << expected.size();
    EXPECT_EQ(Messages(stream.err), Messages(bmp.err));
  }
}

// An encoder that ends early closes the pipe: blob2bmp stops at its next write, says why and
// fails, rather than being killed without a word or streaming on into nothing.
TEST_F(Blob2BmpStreamTest, AReaderThatClosesThePipeEndsTheStream) {
  std::string blob;
  std::vector<std::string> frames;
  for (int index = 0; index < 40; ++index) {
    frames.push_back(VordaTest::MakeJpeg(640, 480, index));
    blob += VordaTest::BlobFrame(frames.back());
  }
  // Far more than a pipe holds, so the reader's going is met while there is more to write.
  ASSERT_GT(blob.size(), 1024u * 1024u);
  const fs::path blobPath = Path("camera.blob");
  VordaTest::WriteWholeFile(blobPath, blob);
  const fs::path errPath = Path("stream.err");
  const fs::path readPath = Path("read.jpg");

  // The reader takes the first frame and leaves; the shell tells blob2bmp's own status.
  const ToolRun run = RunTool(
      {kBash, "-c",
       "\"$1\" --jpeg-stream \"$2\" 2>\"$3\" | head -c \"$4\" >\"$5\"; echo \"${PIPESTATUS[0]}\"",
       "bash", kBlob2Bmp, blobPath.string(), errPath.string(),
       std::to_string(frames[0].size()), readPath.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string err = VordaTest::ReadWholeFile(errPath);
  // 141 would be the end by SIGPIPE.
  EXPECT_EQ(run.out, "1\n") << err;
  EXPECT_TRUE(VordaTest::ReadWholeFile(readPath) == frames[0]);
  const std::vector<std::string> messages = Messages(err);
  ASSERT_EQ(messages.size(), 1u) << err;
  EXPECT_EQ(messages[0], "blob2bmp: cannot write to the standard output: Broken pipe");
  const std::string summary = Lines(err).back();
  std::size_t streamed = 0;
  ASSERT_EQ(std::sscanf(summary.c_str(), "%zu frames streamed", &streamed), 1) << summary;
  EXPECT_LT(streamed, frames.size()) << summary;
}

TEST_F(Blob2BmpStreamTest, RefusesInputsItCannotReadAndWrongArguments) {
  const std::string good = Good(0);
  const fs::path blob = Path("part0.blob");
  const fs::path table = Path("part0.supp");
  const fs::path noColumns = Path("nocolumns.supp");
  VordaTest::WriteWholeFile(blob, VordaTest::BlobFrame(good));
  VordaTest::WriteWholeFile(table, "ImageIndex;ImageOffset\n0;0\n");
  VordaTest::WriteWholeFile(noColumns, "Index;Offset\n0;0\n");
  const std::string missing = Path("missing").string();
  const std::string folder = m_folder.Path().string();

  const struct {
    ArgumentVector arguments;
    int status;
    std::string message;  // the last message; empty: the usage text
  } cases[] = {
      {{missing}, 1, "blob2bmp: cannot read \"" + missing + "\": No such file or directory"},
      {{folder}, 1, "blob2bmp: cannot read \"" + folder + "\": Is a directory"},
      {{"--parts", blob.string(), missing}, 1,
       "blob2bmp: cannot read \"" + missing + "\": No such file or directory"},
      {{"--parts", missing, table.string()}, 1,
       "blob2bmp: cannot read \"" + missing + "\": No such file or directory"},
      {{"--parts", blob.string(), table.string(), folder, table.string()}, 1,
       "blob2bmp: cannot read \"" + folder + "\": Is a directory"},
      {{"--parts", blob.string(), noColumns.string()}, 1,
       "blob2bmp: the first line of \"" + noColumns.string() +
           "\" does not name the columns ImageIndex and ImageOffset; there is no frame to stream"},
      {{}, 2, ""},
      {{"--parts"}, 2, ""},
      {{"--parts", blob.string()}, 2, ""},
      {{"--parts", blob.string(), table.string(), blob.string()}, 2, ""},
      {{blob.string(), table.string()}, 2, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE(shown);
    const ToolRun run = Stream(c.arguments);
    EXPECT_EQ(run.status, c.status) << DescribeExit(run);
    EXPECT_EQ(run.out, "");
    if (c.message.empty()) {
      EXPECT_EQ(run.err.rfind("Usage: blob2bmp BLOB PATTERN\n", 0), 0u) << run.err;
    } else {
      const std::vector<std::string> messages = Messages(run.err);
      ASSERT_FALSE(messages.empty()) << run.err;
      EXPECT_EQ(messages.back(), c.message);
    }
  }
  // The good pair alone streams its frame.
  const ToolRun run = Stream({"--parts", blob.string(), table.string()});
  EXPECT_EQ(run.status, 0) << DescribeExit(run);
  EXPECT_TRUE(run.out == good);
}

}  // namespace
}  // namespace Vorda
