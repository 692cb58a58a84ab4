#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blob2bmp_convert.h"
#include "blob2bmp_report.h"
#include "video/frame_order.h"

// blob2bmp's streaming mode: the JPEG data of the frames its BMP mode would write, one after
// another, for an encoder reading them from a pipe (ffmpeg's image2pipe). Nothing is written
// to disk, and only one frame is held at a time.

namespace Blob2Bmp {

// Where the JPEG data goes: false, with errno set, when it cannot take all of it (the reader
// of the pipe has gone).
using FrameSink = std::function<bool(const unsigned char* data, std::size_t size)>;

// Where a streaming mode's frames come from: a merged blob, or a recording's video parts in
// the merge's order when `parts` is not empty.
struct FrameInput {
  std::string blobPath;
  std::vector<Vorda::VideoPartFiles> parts;
};

// What a streaming mode makes of the frames it is handed, one after another in order.
class FrameTaker {
public:
  virtual ~FrameTaker() = default;
  // The complete frames counted ahead, when they can be.
  virtual void Start(std::uint64_t total) = 0;
  // One frame's JPEG data, valid during the call; `describe` names the frame for a message.
  // False when no more frames are wanted.
  virtual bool Take(const unsigned char* data, std::size_t size,
                    const std::function<std::string()>& describe) = 0;
  // The closing lines, with the input's problem if it ended early; returns the exit status.
  virtual int Finish(const std::string& inputProblem) = 0;
};

// Makes the taker once the input has been opened; the messages are the run's.
using TakerMaker = std::function<std::unique_ptr<FrameTaker>(Messages& messages)>;

// Hands the input's frames to the taker in order and returns the exit status. An input that
// cannot be read at all ends the run before a taker is made.
int TakeFrames(const FrameInput& input, const Settings& settings, const TakerMaker& makeTaker);

// "blob2bmp --jpeg-stream BLOB": every frame of a merged blob that the BMP mode writes, in
// order. Progress lines and the summary go to settings.out, messages to settings.err.
int StreamBlob(const std::string& blobPath, const FrameSink& sink, const Settings& settings);

// "blob2bmp --jpeg-stream --parts BLOB TABLE...": the frames of the blob the merge would make
// of these parts, taken from the parts in the merge's order, that the BMP mode would write
// from that blob.
int StreamParts(const std::vector<Vorda::VideoPartFiles>& parts, const FrameSink& sink,
                const Settings& settings);

}  // namespace Blob2Bmp
