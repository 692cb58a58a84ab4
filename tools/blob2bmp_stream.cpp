#include "blob2bmp_stream.h"

#include <cerrno>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "blob2bmp_report.h"
#include "blob_frames.h"
#include "jpeg_frame_decoder.h"
#include "platform/file_io.h"

namespace Blob2Bmp {
namespace {

using Vorda::Platform::File;

// The order's frames are judged as the merged blob's length fields would be; the merged blob
// has room for any frame a part holds.
constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// Checks each frame, hands the kept ones to the sink in order, and tells about them as the
// BMP mode does.
class FrameStreamer : public FrameTaker {
public:
  FrameStreamer(const FrameSink& sink, const Settings& settings, Messages& messages)
      : m_sink(sink),
        m_out(settings.out),
        m_messages(messages),
        m_decoder(settings.maxBmpBytes, settings.maxCoefficientBytes),
        m_notes(messages),
        m_progress(settings.out) {}

  void Start(std::uint64_t total) override { m_progress.Start(total); }

  // False when the stream must end here: the sink failed or no decoder could be had.
  bool Take(const unsigned char* data, std::size_t size,
            const std::function<std::string()>& describe) override {
    if (!m_decoder.Ready()) {
      m_failure = JpegFrameDecoder::StartFailure();
      return false;
    }
    std::string why;
    const FrameVerdict verdict = m_decoder.Check(data, size, why);
    if (verdict != FrameVerdict::Whole)
      m_notes.Tell(IsKept(verdict) ? FrameFate::Written : FrameFate::Skipped,
                   describe() + " " + why);
    if (!IsKept(verdict)) {
      ++m_skipped;
      return true;
    }
    if (!m_sink(data, size)) {
      m_failure = "cannot write to the standard output: " + ErrnoText(errno);
      return false;
    }
    ++m_streamed;
    m_progress.Written(m_streamed);
    return true;
  }

  // The closing lines; returns the exit status.
  int Finish(const std::string& inputProblem) override {
    m_progress.Finish(m_streamed);
    // The reason the work failed or stopped stays the last message, as in the BMP mode.
    m_notes.TellUntold();
    if (!m_failure.empty()) m_messages.Report(m_failure);
    if (!inputProblem.empty()) m_messages.Report(inputProblem);
    std::string summary = Plural(static_cast<long long>(m_streamed), "frame") + " streamed";
    if (m_skipped > 0) summary += ", " + Plural(static_cast<long long>(m_skipped), "frame") + " skipped";
    std::fprintf(m_out, "%s\n", summary.c_str());
    std::fflush(m_out);
    return m_failure.empty() && inputProblem.empty() ? kExitOk : kExitFailed;
  }

private:
  const FrameSink& m_sink;
  std::FILE* m_out;
  Messages& m_messages;
  JpegFrameDecoder m_decoder;
  FrameNotes m_notes;
  Progress m_progress;
  std::uint64_t m_streamed = 0;
  std::uint64_t m_skipped = 0;
  std::string m_failure;
};

// Empty when the file can be opened and read; otherwise the message.
std::string Unreadable(const std::string& path) {
  File file = File::OpenForReading(path);
  char byte = 0;
  if (file.IsOpen() && file.ReadAt(&byte, 1, 0) >= 0) return {};
  return "cannot read " + Quoted(path) + ": " + ErrnoText(errno);
}

// The frames of the order up to its first damage, from the tables and length fields alone,
// as CountFrames counts those of the merged blob.
std::uint64_t CountOrderedFrames(const std::vector<Vorda::VideoPartFiles>& parts,
                                 std::uint64_t maxFrameBytes) {
  Vorda::FrameOrder order(parts);
  LengthJudge judge(maxFrameBytes);
  std::uint64_t frames = 0;
  while (const std::optional<Vorda::OrderedFrame> frame = order.Next()) {
    if (judge.Judge(frame->length, kNoEnd) != LengthJudge::Verdict::Frame) break;
    ++frames;
  }
  return frames;
}

std::string DescribeOrderedFrame(std::uint64_t index, const std::string& blobPath,
                                 std::uint64_t offset, std::uint64_t length) {
  return "frame " + std::to_string(index) + " of the recording (" + Quoted(blobPath) +
         " at offset " + std::to_string(offset) + ", " + std::to_string(length) + " bytes)";
}

// Streams the order's frames; returns the problem that ended it early, if any.
std::string StreamOrder(Vorda::FrameOrder& order, const std::vector<Vorda::VideoPartFiles>& parts,
                        FrameTaker& streamer, std::uint64_t maxFrameBytes) {
  LengthJudge judge(maxFrameBytes);
  std::vector<unsigned char> data;
  std::uint64_t index = 0;
  while (const std::optional<Vorda::OrderedFrame> frame = order.Next()) {
    const std::string& blobPath = parts[frame->part].blobPath;
    // A frame that cannot be read after all is not in the merged blob either, and must not
    // count towards a run of empty ones.
    const LengthJudge before = judge;
    switch (judge.Judge(frame->length, kNoEnd)) {
      case LengthJudge::Verdict::TooLarge:
        return "the recording is damaged: frame " + std::to_string(index + 1) + " (" +
               Quoted(blobPath) + " at offset " + std::to_string(frame->offset) + ") claims " +
               std::to_string(frame->length) + " bytes, more than any frame can be";
      case LengthJudge::Verdict::EmptyRun:
        return "the recording is damaged: frames " +
               std::to_string(index + 2 - kMaxEmptyFramesInRow) + " to " +
               std::to_string(index + 1) + " are all empty; nothing after them is read";
      case LengthJudge::Verdict::BeyondEnd:
      case LengthJudge::Verdict::Frame:
        break;
    }
    data.resize(static_cast<std::size_t>(frame->length) + Vorda::kFrameLengthFieldSize);
    if (!order.ReadData(*frame, reinterpret_cast<char*>(data.data()))) {
      judge = before;
      continue;
    }
    ++index;
    const auto length = static_cast<std::size_t>(frame->length);
    const std::function<std::string()> describe = [&] {
      return DescribeOrderedFrame(index, blobPath, frame->offset, frame->length);
    };
    if (!streamer.Take(data.data(), length, describe)) return {};
  }
  return {};
}

int TakeBlobFrames(const std::string& blobPath, const Settings& settings,
                   const TakerMaker& makeTaker) {
  Messages messages(settings.err);
  File blob = File::OpenForReading(blobPath);
  if (!blob.IsOpen()) {
    messages.Report("cannot read " + Quoted(blobPath) + ": " + ErrnoText(errno));
    return kExitFailed;
  }
  const std::optional<std::uint64_t> fileSize = blob.RegularFileSize();
  const std::unique_ptr<FrameTaker> taker = makeTaker(messages);
  if (fileSize) {
    if (const std::optional<std::uint64_t> total =
            CountFrames(blob, *fileSize, settings.maxFrameBytes))
      taker->Start(*total);
  }
  std::string problem;
  try {
    BlobReader reader(blob, blobPath, fileSize, settings.maxFrameBytes);
    Frame frame;
    const std::function<std::string()> describe = [&] { return DescribeBlobFrame(frame); };
    while (reader.NextFrame(frame) && reader.ReadData(frame)) {
      if (!taker->Take(frame.data.data(), frame.size, describe)) break;
    }
    problem = reader.Problem();
  } catch (const std::bad_alloc&) {
    problem = "out of memory";
  } catch (const std::exception& error) {
    problem = error.what();
  }
  return taker->Finish(problem);
}

int TakePartFrames(const std::vector<Vorda::VideoPartFiles>& parts, const Settings& settings,
                   const TakerMaker& makeTaker) {
  Messages messages(settings.err);
  if (parts.empty()) {
    messages.Report("no video part to stream");
    return kExitUsage;
  }
  // A part that cannot be read would leave its frames out of the film without a word.
  for (const Vorda::VideoPartFiles& part : parts) {
    for (const std::string* path : {&part.blobPath, &part.suppPath}) {
      if (const std::string problem = Unreadable(*path); !problem.empty()) {
        messages.Report(problem);
        return kExitFailed;
      }
    }
  }
  const std::unique_ptr<FrameTaker> taker = makeTaker(messages);
  std::string problem;
  try {
    Vorda::FrameOrder order(parts);
    if (!order.OffsetColumn()) {
      problem = "the first line of " + Quoted(parts.front().suppPath) +
                " does not name the columns ImageIndex and ImageOffset; there is no frame to "
                "stream";
    } else {
      taker->Start(CountOrderedFrames(parts, settings.maxFrameBytes));
      problem = StreamOrder(order, parts, *taker, settings.maxFrameBytes);
    }
    order.Close();
  } catch (const std::bad_alloc&) {
    problem = "out of memory";
  } catch (const std::exception& error) {
    problem = error.what();
  }
  return taker->Finish(problem);
}

}  // namespace

int TakeFrames(const FrameInput& input, const Settings& settings, const TakerMaker& makeTaker) {
  if (input.parts.empty()) return TakeBlobFrames(input.blobPath, settings, makeTaker);
  return TakePartFrames(input.parts, settings, makeTaker);
}

namespace {

TakerMaker JpegStreamer(const FrameSink& sink, const Settings& settings) {
  return [&sink, &settings](Messages& messages) -> std::unique_ptr<FrameTaker> {
    return std::make_unique<FrameStreamer>(sink, settings, messages);
  };
}

}  // namespace

int StreamBlob(const std::string& blobPath, const FrameSink& sink, const Settings& settings) {
  return TakeBlobFrames(blobPath, settings, JpegStreamer(sink, settings));
}

int StreamParts(const std::vector<Vorda::VideoPartFiles>& parts, const FrameSink& sink,
                const Settings& settings) {
  return TakePartFrames(parts, settings, JpegStreamer(sink, settings));
}

}  // namespace Blob2Bmp
