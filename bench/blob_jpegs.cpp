// Writes the JPEG frames of a merged blob to standard output one after another, without their
// 8-byte length fields: the stream ffmpeg's image2pipe input reads, for bench/run-record-film.sh.
// As plain as cat, so the pipe measures ffmpeg rather than this program.
//
//   blob_jpegs BLOB | ffmpeg -f image2pipe -c:v mjpeg -i - ...

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: blob_jpegs BLOB\n", stderr);
    return 2;
  }
  std::FILE* blob = std::fopen(argv[1], "rb");
  if (blob == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::setvbuf(blob, nullptr, _IOFBF, 1 << 20);
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
  std::vector<unsigned char> frame;
  unsigned char field[8];
  while (std::fread(field, 1, sizeof field, blob) == sizeof field) {
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | field[i];
    if (length > (std::uint64_t{1} << 30)) {
      std::fputs("blob_jpegs: damaged length field\n", stderr);
      return 1;
    }
    frame.resize(length);
    if (std::fread(frame.data(), 1, frame.size(), blob) != frame.size()) {
      std::fputs("blob_jpegs: truncated frame\n", stderr);
      return 1;
    }
    // A reader that went away (ffmpeg failing) ends the stream; the script reports ffmpeg's error.
    if (std::fwrite(frame.data(), 1, frame.size(), stdout) != frame.size()) return 1;
  }
  std::fclose(blob);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
