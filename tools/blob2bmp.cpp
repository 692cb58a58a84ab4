// blob2bmp BLOB PATTERN
// blob2bmp --jpeg-stream BLOB
// blob2bmp --jpeg-stream --parts BLOB TABLE [BLOB TABLE ...]
// blob2bmp --yuv-stream (BLOB | --parts BLOB TABLE [BLOB TABLE ...])
// blob2bmp --yuv-size (BLOB | --parts BLOB TABLE [BLOB TABLE ...])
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
//
// Raw pictures: with --yuv-stream the same frames, in the same order and by the same verdicts,
// are decoded once each and go to standard output as raw yuv420p pictures (ffmpeg -f rawvideo
// -pix_fmt yuv420p -s WxH -i -), each the luma plane, then Cb and Cr at half the width and
// height rounded up, in video range. Standard error begins with "size WxH", the first
// picture's size, before any picture is written; the progress lines and the summary follow as
// with --jpeg-stream. Frames of another sampling than 4:2:0 have their chroma averaged or
// taken to 4:2:0, grey ones get neutral chroma, and a frame of another size than the first is
// scaled to the first one's size, as ffmpeg scales the frames of an image sequence (see
// blob2bmp_yuv.h). With --yuv-size only "WxH" of that first frame is printed on standard
// output; without any frame to keep the run fails with the messages and summary of a stream.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "blob2bmp_convert.h"
#include "blob2bmp_stream.h"
#include "blob2bmp_yuv.h"
#include "platform/console.h"
#include "platform/standard_output.h"
#include "version.h"

namespace {

constexpr const char* kUsage =
    "Usage: blob2bmp BLOB PATTERN\n"
    "       blob2bmp --jpeg-stream BLOB\n"
    "       blob2bmp --jpeg-stream --parts BLOB TABLE [BLOB TABLE ...]\n"
    "       blob2bmp --yuv-stream (BLOB | --parts BLOB TABLE [BLOB TABLE ...])\n"
    "       blob2bmp --yuv-size (BLOB | --parts BLOB TABLE [BLOB TABLE ...])\n"
    "       blob2bmp --help | --version\n"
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
    "With --yuv-stream the frames go to standard output as raw yuv420p pictures\n"
    "instead, after a line \"size WxH\" on standard error; --yuv-size prints only\n"
    "\"WxH\", the size of the first frame that would be written.\n"
    "--version prints \"blob2bmp VERSION\" on standard output.\n"
    "Exit status: 0 done, 1 blob or output error, 2 wrong usage.\n";

constexpr const char* kStreamOption = "--jpeg-stream";
constexpr const char* kYuvStreamOption = "--yuv-stream";
constexpr const char* kYuvSizeOption = "--yuv-size";
constexpr const char* kPartsOption = "--parts";

int Usage() {
  std::fputs(kUsage, stderr);
  return Blob2Bmp::kExitUsage;
}

// "BLOB" or "--parts BLOB TABLE ...", the input of every streaming mode; nullopt for a wrong
// command line.
std::optional<Blob2Bmp::FrameInput> Input(const std::vector<std::string>& arguments) {
  Blob2Bmp::FrameInput input;
  if (arguments.size() == 1 && arguments[0] != kPartsOption) {
    input.blobPath = arguments[0];
    return input;
  }
  if (arguments.size() < 3 || arguments[0] != kPartsOption || arguments.size() % 2 != 1)
    return std::nullopt;
  for (std::size_t i = 1; i + 1 < arguments.size(); i += 2)
    input.parts.push_back({arguments[i], arguments[i + 1]});
  return input;
}

// A streaming mode: `mode` is the first word, `arguments` the input after it.
int Stream(const std::string& mode, const std::vector<std::string>& arguments) {
  const std::optional<Blob2Bmp::FrameInput> input = Input(arguments);
  if (!input) return Usage();
  Blob2Bmp::Settings settings;
  settings.out = stderr;
  settings.err = stderr;
  if (mode == kYuvSizeOption) return Blob2Bmp::PrintYuvSize(*input, stdout, settings);
  const Blob2Bmp::FrameSink sink = [](const unsigned char* data, std::size_t size) {
    return Vorda::Platform::WriteStandardOutput(data, size);
  };
  Vorda::Platform::UseStandardOutputForData();
  if (mode == kYuvStreamOption) return Blob2Bmp::StreamYuv(*input, sink, settings);
  if (input->parts.empty()) return Blob2Bmp::StreamBlob(input->blobPath, sink, settings);
  return Blob2Bmp::StreamParts(input->parts, sink, settings);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = Vorda::Platform::ToolArguments(argc, argv);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return Blob2Bmp::kExitOk;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::fputs("blob2bmp " VORDA_VERSION "\n", stdout);
    return Blob2Bmp::kExitOk;
  }
  if (!arguments.empty() && (arguments[0] == kStreamOption || arguments[0] == kYuvStreamOption ||
                             arguments[0] == kYuvSizeOption))
    return Stream(arguments[0], std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  if (arguments.size() != 2) return Usage();
  return Blob2Bmp::ConvertBlob(arguments[0], arguments[1]);
}
