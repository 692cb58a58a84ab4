// blob2bmp BLOB PATTERN
// blob2bmp --jpeg-stream BLOB
// blob2bmp --jpeg-stream --parts BLOB TABLE [BLOB TABLE ...]
//
// Writes the JPEG frames of a merged camera blob as numbered 24-bit BMP files, the image
// sequence ffmpeg then turns into a video. The blob holds the frames one after another from
// offset 0, each an 8-byte little-endian length followed by that many bytes of JPEG data.
//
// One decoder thread per core; memory depends on the frame size and the number of cores, never
// on the length of the blob (blob2bmp_convert.cpp, shared with the fuzz target of the reader).
//
// Numbering: files are numbered from 1 in the order of the frames in the blob. A frame that
// cannot be decoded is reported and skipped without using a number, because ffmpeg's image
// sequence input stops at the first missing number. A frame that decodes with a warning
// (damaged data; the library fills what it cannot read) is written: it keeps its place in
// time, and a partly gray picture is better than a jump.
//
// Damage: a frame without data (length 0) is skipped like one that cannot be decoded; 16 of
// them in a row are what zeroed storage or a device file such as /dev/zero looks like, so the
// reading stops there as at a damaged length field. Each frame moves the reading on by at
// least its length field, so every blob ends. Of the messages about single frames, the first
// five of each kind (skipped, written anyway) are printed and the rest counted in one line
// ("... and 1234 more damaged frames skipped") before the closing messages.
//
// Exit status: 0 when the whole blob was read and every decodable frame written (skipped
// frames are reported on standard error); 1 when the blob cannot be read, is truncated or
// damaged (the complete frames before the damage are written), or a file cannot be written;
// 2 for a wrong command line or file-name pattern, in which case nothing is written.
//
// Output: progress lines "frame W of T" on standard output, each flushed, at most about ten a
// second and one more once the work has ended, so a window can show how far the writing got.
// W is the number of files written so far and never decreases; T is the number of complete
// frames in the blob, counted from the length fields alone before decoding starts (up to the
// damage of a damaged or truncated blob). Skipped frames are not written, so W ends below T when
// there are any. A blob that is not a regular file cannot be counted beforehand and gets no
// progress lines. The last line is the summary "N frames written[, M frames skipped]".
//
// Streaming: with --jpeg-stream the frames are not written as files but their JPEG data, as
// it is in the blob, goes to standard output one frame after another, for an encoder reading
// a pipe (ffmpeg -f image2pipe -c:v mjpeg -i -). Exactly the frames the BMP mode would write
// go there, in the same order: the same frames are skipped, by the same decoder's verdict,
// though a frame is decoded only at an eighth of its size unless it is damaged (see
// jpeg_frame_decoder.h). With --parts the frames come from a recording's video parts, each a
// blob and its frame table, in the order the merge would put them in its merged blob, which is
// never written. Standard output holds nothing but the frames; the progress lines "frame W of
// T" (W frames streamed) and the summary "N frames streamed[, M frames skipped]" go to standard
// error with the messages. A part that cannot be read, a damaged blob, or a reader of standard
// output that has gone (an encoder that ended) end the run with status 1; the latter at once,
// with the frames streamed so far.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "blob2bmp_convert.h"
#include "blob2bmp_stream.h"
#include "platform/console.h"
#include "platform/standard_output.h"

namespace {

constexpr const char* kUsage =
    "Usage: blob2bmp BLOB PATTERN\n"
    "       blob2bmp --jpeg-stream BLOB\n"
    "       blob2bmp --jpeg-stream --parts BLOB TABLE [BLOB TABLE ...]\n"
    "Writes the JPEG frames of a merged video blob as numbered 24-bit BMP files.\n"
    "\n"
    "  BLOB     frames one after another, each an 8-byte little-endian length and\n"
    "           that many bytes of JPEG data\n"
    "  PATTERN  file name with one integer conversion, e.g. ./imgs/img_%05d.bmp;\n"
    "           %% is a percent sign. The folder must exist.\n"
    "\n"
    "Files are numbered from 1 without gaps; a frame that cannot be decoded is\n"
    "reported and skipped. While it works, lines \"frame W of T\" on standard output\n"
    "say that W files of the T complete frames in the blob are written (at most\n"
    "about ten a second, and one at the end); a summary line follows.\n"
    "\n"
    "With --jpeg-stream the JPEG data of the frames that would be written go to\n"
    "standard output instead, one after another; with --parts they are taken from a\n"
    "recording's video parts (blob and frame table each) in the order the merge\n"
    "gives them. Progress and summary then go to standard error.\n"
    "Exit status: 0 done, 1 blob or output error, 2 wrong usage.\n";

constexpr const char* kStreamOption = "--jpeg-stream";
constexpr const char* kPartsOption = "--parts";

int Usage() {
  std::fputs(kUsage, stderr);
  return Blob2Bmp::kExitUsage;
}

// "--jpeg-stream BLOB" or "--jpeg-stream --parts BLOB TABLE ...", without the first word.
int Stream(const std::vector<std::string>& arguments) {
  Blob2Bmp::Settings settings;
  settings.out = stderr;
  settings.err = stderr;
  const Blob2Bmp::FrameSink sink = [](const unsigned char* data, std::size_t size) {
    return Vorda::Platform::WriteStandardOutput(data, size);
  };
  if (arguments.size() == 1 && arguments[0] != kPartsOption) {
    Vorda::Platform::UseStandardOutputForData();
    return Blob2Bmp::StreamBlob(arguments[0], sink, settings);
  }
  if (arguments.size() < 3 || arguments[0] != kPartsOption || arguments.size() % 2 != 1)
    return Usage();
  std::vector<Vorda::VideoPartFiles> parts;
  for (std::size_t i = 1; i + 1 < arguments.size(); i += 2)
    parts.push_back({arguments[i], arguments[i + 1]});
  Vorda::Platform::UseStandardOutputForData();
  return Blob2Bmp::StreamParts(parts, sink, settings);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = Vorda::Platform::ToolArguments(argc, argv);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return Blob2Bmp::kExitOk;
  }
  if (!arguments.empty() && arguments[0] == kStreamOption)
    return Stream(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  if (arguments.size() != 2) return Usage();
  return Blob2Bmp::ConvertBlob(arguments[0], arguments[1]);
}
