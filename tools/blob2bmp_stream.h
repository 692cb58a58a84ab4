#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "blob2bmp_convert.h"
#include "video/frame_order.h"

// blob2bmp's streaming mode: the JPEG data of the frames its BMP mode would write, one after
// another, for an encoder reading them from a pipe (ffmpeg's image2pipe). Nothing is written
// to disk, and only one frame is held at a time.

namespace Blob2Bmp {

// Where the JPEG data goes: false, with errno set, when it cannot take all of it (the reader
// of the pipe has gone).
using FrameSink = std::function<bool(const unsigned char* data, std::size_t size)>;

// "blob2bmp --jpeg-stream BLOB": every frame of a merged blob that the BMP mode writes, in
// order. Progress lines and the summary go to settings.out, messages to settings.err.
int StreamBlob(const std::string& blobPath, const FrameSink& sink, const Settings& settings);

// "blob2bmp --jpeg-stream --parts BLOB TABLE...": the frames of the blob the merge would make
// of these parts, taken from the parts in the merge's order, that the BMP mode would write
// from that blob.
int StreamParts(const std::vector<Vorda::VideoPartFiles>& parts, const FrameSink& sink,
                const Settings& settings);

}  // namespace Blob2Bmp
