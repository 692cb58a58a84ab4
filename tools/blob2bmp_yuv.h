#pragma once

#include <cstdio>

#include "blob2bmp_convert.h"
#include "blob2bmp_stream.h"

// blob2bmp's raw-picture modes: the frames its BMP mode would write, decoded once each and
// streamed as yuv420p pictures for an encoder reading raw video from a pipe, and the size of
// the first of them, which such an encoder must be told before it reads anything.

namespace Blob2Bmp {

// How many decoders the raw-picture stream runs for settings.decoders == 0, given the cores it
// may use (Vorda::Platform::UsableCores): with more than two, one per core but the one that
// reads and writes, at most eight; otherwise one.
unsigned YuvDecoders(unsigned cores);

// "blob2bmp --yuv-stream INPUT": one picture per kept frame, in order, to the sink. On
// settings.out (standard error) "size WxH" comes first, before any picture, then the progress
// lines and the summary --jpeg-stream writes. A frame of another size than the first is scaled
// to the first one's size (ScalePicture), as ffmpeg scales an image sequence's frames.
int StreamYuv(const FrameInput& input, const FrameSink& sink, const Settings& settings);

// "blob2bmp --yuv-size INPUT": "WxH\n" on `sizeOut` for the first frame the stream would keep,
// and status 0; without such a frame the messages and summary of a stream that kept none, and
// status 1.
int PrintYuvSize(const FrameInput& input, std::FILE* sizeOut, const Settings& settings);

}  // namespace Blob2Bmp
