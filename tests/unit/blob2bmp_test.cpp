// blob2bmp is run as the program runs it: a separate process started from an argument vector.
// The JPEG frames are made here with TurboJPEG's compressor; the BMP files are checked byte by
// byte and compared with what ImageMagick decodes from the same JPEG, and opened with ffprobe
// and ffmpeg, the readers that matter to the program.

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "support/tool_run.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using Platform::ArgumentVector;

const std::string kBlob2Bmp = VORDA_BLOB2BMP;
// These tools are called by absolute path, so a copy installed elsewhere is not used.
const std::string kConvert = "/usr/bin/convert";
const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";

// ---- JPEG fixtures ---------------------------------------------------------------------------

struct FrameKind {
  int width;
  int height;
  // Also decides the channel count of the source picture: one for TJSAMP_GRAY, three otherwise.
  int subsampling;  // TJSAMP_*; TJSAMP_GRAY makes a grayscale JPEG
  int time;         // moves the picture, so neighbouring frames differ
};

// Colour ramps, a square that moves with `time` and a sharp diagonal edge: smooth areas,
// saturated colour across chroma blocks, and ringing at edges all take part in the decode.
Bytes TestPicture(const FrameKind& kind) {
  const bool gray = kind.subsampling == TJSAMP_GRAY;
  const int channels = gray ? 1 : 3;
  Bytes pixels(static_cast<std::size_t>(kind.width * kind.height * channels));
  for (int y = 0; y < kind.height; ++y) {
    for (int x = 0; x < kind.width; ++x) {
      // Each step of time moves the square three columns right and one row up. At time 2 it covers
      // columns 6 to 17, and rows 0 to 7 and 30 to 39.
      const bool inSquare = (x - kind.time * 3 + 64) % 64 < 12 && (y + kind.time) % 32 < 10;
      const bool aboveEdge = x + 2 * y < kind.width + kind.time;
      // Both ramps run from 0 to 255 inclusive; std::max keeps a picture one pixel wide or high
      // from dividing by zero.
      int r = (x * 255) / std::max(1, kind.width - 1);
      int g = (y * 255) / std::max(1, kind.height - 1);
      int b = aboveEdge ? 40 : 220;
      if (inSquare) {
        r = 250;
        g = 20;
        b = 200 - kind.time;
      }
      unsigned char* p = &pixels[static_cast<std::size_t>((y * kind.width + x) * channels)];
      if (gray) {
        // The weights 1, 2 and 1 add up to the divisor 4, so the result stays within a byte.
        p[0] = static_cast<unsigned char>((r + 2 * g + b) / 4);
      } else {
        p[0] = static_cast<unsigned char>(r);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(b);
      }
    }
  }
  return pixels;
}

// Compresses TestPicture at quality 90. It throws on failure, so a broken fixture cannot pass for
// a fault of blob2bmp.
Bytes MakeJpeg(const FrameKind& kind) {
  const Bytes pixels = TestPicture(kind);
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) throw std::runtime_error("tjInitCompress failed");
  // A null buffer with size 0 makes tjCompress2 allocate the output itself, which is why tjFree
  // must release it below.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int format = kind.subsampling == TJSAMP_GRAY ? TJPF_GRAY : TJPF_RGB;
  // The 0 after the width is the row pitch: it tells TurboJPEG that rows follow one another
  // without padding, as TestPicture lays them out.
  const int status = tjCompress2(handle, pixels.data(), kind.width, 0, kind.height, format,
                                 &jpeg, &size, kind.subsampling, 90, 0);
  // Copied into a string now because the text belongs to the handle, which is destroyed before the
  // exception is built.
  const std::string error = status == 0 ? "" : tjGetErrorStr2(handle);
  Bytes result;
  if (status == 0) result.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  // Thrown only after the buffer and the handle are released, so a failure leaks neither.
  if (status != 0) throw std::runtime_error("tjCompress2 failed: " + error);
  return result;
}

// An empty rgb marks a failed decode; width and height may still hold what the header said.
struct Picture {
  int width = 0;
  int height = 0;
  Bytes rgb;  // top-down
};

// What TurboJPEG itself makes of a JPEG: used where only the order of the frames is in
// question.
Picture DecodeRgb(const Bytes& jpeg) {
  tjhandle handle = tjInitDecompress();
  Picture picture;
  int subsampling = 0, colorspace = 0;
  // The header is read first because its width and height decide how large the pixel buffer must
  // be.
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &picture.width, &picture.height,
                          &subsampling, &colorspace) == 0) {
    picture.rgb.resize(static_cast<std::size_t>(picture.width * picture.height * 3));
    // TurboJPEG also returns nonzero when it decoded with a warning, so a damaged JPEG gives no
    // pixels here. The tests therefore pass only intact frames.
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), picture.rgb.data(), picture.width, 0,
                      picture.height, TJPF_RGB, 0) != 0)
      picture.rgb.clear();
  }
  tjDestroy(handle);
  return picture;
}

// Writes one frame as the blob stores it: an 8-byte little-endian length, then the data. The
// length is a separate argument so that a test can claim a size the data does not have.
void AppendFrame(Bytes& blob, const Bytes& data, std::uint64_t length) {
  // The lowest byte goes first: a length of 500 (0x01F4) becomes F4 01 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) blob.push_back(static_cast<unsigned char>(length >> (8 * i)));
  blob.insert(blob.end(), data.begin(), data.end());
}

void AppendFrame(Bytes& blob, const Bytes& data) { AppendFrame(blob, data, data.size()); }

// There is no header or trailer, so a frame's offset is the sum of 8 plus the data size over the
// frames before it.
Bytes Blob(const std::vector<Bytes>& frames) {
  Bytes blob;
  for (const Bytes& frame : frames) AppendFrame(blob, frame);
  return blob;
}

// ---- Files and processes ---------------------------------------------------------------------

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers both opening
  // and writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as empty, which ReadBmp then reports as a wrong size.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns a set so that a comparison does not depend on directory order, and so that a stray or
// missing file shows up as clearly as a misnamed one.
std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Numbers start at 1, and a count of 0 gives the empty set. The format has to agree with Pattern
// and Image in the fixture below.
std::set<std::string> NumberedNames(int count) {
  std::set<std::string> names;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "img_%05d.bmp", i);
    names.insert(name);
  }
  return names;
}

// The exit status is dropped: a tool that fails is noticed through output that does not match what
// the test expects.
std::string Output(const ArgumentVector& argv) {
  Platform::RunOptions options;
  options.captureOutput = true;
  return Platform::RunTool(argv, options).output;
}

// For tools that print raw pixels. The iterators copy the whole string, zero bytes included.
Bytes OutputBytes(const ArgumentVector& argv) {
  const std::string output = Output(argv);
  return Bytes(output.begin(), output.end());
}

using VordaTest::RunTool;
using VordaTest::ToolRun;

// Gives each test a temporary folder of its own. Images go into a subfolder, so
// FileNames(m_images) sees what blob2bmp wrote and not the blob or other helper files.
class Blob2BmpTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and the final
    // name is read back from the same string.
    std::string folder = (fs::temp_directory_path() / "blob2bmp-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // Set only once the folder exists, so after a failed mkdtemp TearDown has nothing to remove.
    m_root = folder;
    m_images = m_root / "imgs";
    fs::create_directory(m_images);
  }

  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw for a file that cannot be removed, so cleanup
    // does not fail a test.
    fs::remove_all(m_root, ignored);
  }

  fs::path Path(const std::string& name) const { return m_root / name; }
  // Passed on with the conversion still in it: blob2bmp and ffmpeg each fill in the number
  // themselves.
  std::string Pattern() const { return (m_images / "img_%05d.bmp").string(); }
  // The path the tool should produce for this number; it must use the same format as Pattern.
  fs::path Image(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "img_%05d.bmp", number);
    return m_images / name;
  }

  // Uses one fixed name, so a test that loops over cases replaces the previous blob each time.
  fs::path WriteBlob(const Bytes& blob) const {
    const fs::path path = Path("camera.blob");
    WriteFile(path, blob);
    return path;
  }

  // Puts the tool's own path in front, so callers list only the arguments that follow it.
  ToolRun Run(const ArgumentVector& arguments) const {
    ArgumentVector argv{kBlob2Bmp};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunTool(argv);
  }

  ToolRun RunOnBlob(const Bytes& blob) const {
    return Run({WriteBlob(blob).string(), Pattern()});
  }

  fs::path m_root;
  fs::path m_images;
};

// The closing line of standard output (the progress lines come before it).
std::string Summary(const ToolRun& run) {
  // The search starts at the second-last character to step over the final newline. For "a\nb\n" it
  // starts at index 2, finds the newline at index 1 and returns "b\n". Output of a single line has
  // no earlier newline and is returned whole.
  const std::size_t start = run.out.rfind('\n', run.out.size() >= 2 ? run.out.size() - 2 : 0);
  return start == std::string::npos ? run.out : run.out.substr(start + 1);
}

std::string Describe(const ToolRun& run) {
  return "exit " + std::to_string(run.status) + "\nstdout: " + run.out + "\nstderr: " + run.err;
}

// Counts newline characters, so a last line without one is not counted.
std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A run that must end by itself: should blob2bmp ever stop ending, or print without bound, it
// is stopped (after kGuardTime, or once it has printed more lines than any answer needs) and
// the test fails instead of hanging. Every line of both streams is kept, not only the tail.
struct GuardedRun {
  // Stays -1 unless the process exited by itself, and so matches none of the statuses the tests
  // expect.
  int status = -1;
  bool stopped = false;  // by the guard
  std::vector<std::string> out;
  std::vector<std::string> err;
};

constexpr auto kGuardTime = std::chrono::seconds(30);
// Applies to each stream separately. It is also below the 3000 bad frames of one test, so printing
// a line for each of them would trip the guard.
constexpr std::size_t kGuardLines = 1000;

// Runs the tool with two triggers on one cancel token: the deadline, checked on each tick, and the
// line limit, checked on each line. Callers must check stopped before they trust the collected
// lines.
GuardedRun RunGuarded(const ArgumentVector& argv) {
  GuardedRun run;
  Platform::CancelToken stop;
  // A steady clock keeps the limit right even if the system time is changed during the run.
  const auto deadline = std::chrono::steady_clock::now() + kGuardTime;
  Platform::RunOptions options;
  options.cancel = &stop;
  options.onTick = [&] {
    if (std::chrono::steady_clock::now() >= deadline) stop.Cancel();
  };
  options.onLine = [&](Platform::OutputStream stream, std::string_view line) {
    std::vector<std::string>& lines = stream == Platform::OutputStream::Output ? run.out : run.err;
    // The first 1000 lines of a stream are kept and the next one cancels the run. Each line is
    // copied, because a string_view does not own its text.
    if (lines.size() < kGuardLines) lines.emplace_back(line);
    else stop.Cancel();
  };
  const Platform::ToolResult result = Platform::RunTool(argv, options);
  run.stopped = result.cancelled;
  if (result.exited) run.status = result.exitStatus;
  return run;
}

std::string Describe(const GuardedRun& run) {
  std::string text = "exit " + std::to_string(run.status) + (run.stopped ? " (stopped)" : "") +
                     "\nstdout:\n";
  for (const std::string& line : run.out) text += line + "\n";
  text += "stderr:\n";
  for (const std::string& line : run.err) text += line + "\n";
  return text;
}

// ---- BMP reading -----------------------------------------------------------------------------

std::uint32_t U32(const Bytes& b, std::size_t at) {
  // Little-endian. The top byte is made unsigned before the shift, since a value of 128 or more
  // shifted by 24 does not fit a signed int. There is no bounds check; ReadBmp verifies the file
  // size first.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Checks every header field and the row padding; returns the picture as top-down RGB.
Bytes ReadBmp(const fs::path& path, int width, int height) {
  const Bytes file = ReadFile(path);
  // Rounds a row up to a multiple of four bytes. Width 37 needs 111 bytes: 111 + 3 = 114, 114 / 4
  // = 28, and 28 * 4 = 112, which leaves one byte of padding.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
  // 54 is the 14-byte file header plus the 40-byte info header.
  EXPECT_EQ(file.size(), 54 + pixelBytes) << path;
  // EXPECT_EQ records the failure but carries on, so this return is what keeps the reads below
  // inside the file. ASSERT_EQ cannot be used in a function that returns a value.
  if (file.size() != 54 + pixelBytes) return {};

  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32(file, 2), file.size()) << "file size field";
  EXPECT_EQ(U32(file, 6), 0u) << "reserved";
  EXPECT_EQ(U32(file, 10), 54u) << "pixel data offset";
  EXPECT_EQ(U32(file, 14), 40u) << "BITMAPINFOHEADER size";
  EXPECT_EQ(static_cast<std::int32_t>(U32(file, 18)), width);
  EXPECT_EQ(static_cast<std::int32_t>(U32(file, 22)), height) << "positive: bottom-up rows";
  EXPECT_EQ(U16(file, 26), 1) << "planes";
  EXPECT_EQ(U16(file, 28), 24) << "bits per pixel";
  EXPECT_EQ(U32(file, 30), 0u) << "BI_RGB";
  EXPECT_EQ(U32(file, 34), pixelBytes) << "image size";
  EXPECT_EQ(U32(file, 38), 2835u);
  EXPECT_EQ(U32(file, 42), 2835u);
  EXPECT_EQ(U32(file, 46), 0u) << "colours used";
  EXPECT_EQ(U32(file, 50), 0u) << "important colours";

  Bytes rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    // The file stores the bottom row first. In a picture 37 wide and 21 high, the top row is
    // stored last, at 54 + 112 * 20 = 2294.
    const unsigned char* row = &file[54 + stride * static_cast<std::size_t>(height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      unsigned char* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // BMP stores blue, green, red; the order is reversed here to match the RGB references.
      out[0] = row[x * 3 + 2];
      out[1] = row[x * 3 + 1];
      out[2] = row[x * 3 + 0];
    }
    // Runs over the bytes between the last pixel and the stride, which is not at all when the row
    // already ends on a multiple of four.
    for (std::size_t pad = static_cast<std::size_t>(width) * 3; pad < stride; ++pad)
      EXPECT_EQ(row[pad], 0) << path << " row " << y << " padding byte " << pad;
  }
  return rgb;
}

::testing::AssertionResult SamePixels(const Bytes& actual, const Bytes& expected) {
  // Checked first so that the loop can index both buffers with one counter. Two empty buffers
  // count as equal.
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << actual.size() << " bytes of pixels, expected " << expected.size();
  std::size_t differing = 0;
  int largest = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // There is no tolerance: one byte that is off by one fails. The count and the largest
    // difference in the message tell a rounding difference from a wrong picture.
    const int difference = std::abs(int{actual[i]} - int{expected[i]});
    if (difference == 0) continue;
    // The old count is tested before it grows, so first is set at the first mismatch only. In RGB
    // data, byte i belongs to pixel i / 3.
    if (differing++ == 0) first = i;
    largest = std::max(largest, difference);
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " of " << actual.size()
                                       << " bytes differ, by up to " << largest
                                       << ", first at byte " << first;
}

// Widths 37, 38, 39 and 40 give rows with 1, 2, 3 and 0 bytes of padding.
const FrameKind kMixedFrames[] = {
    {64, 48, TJSAMP_420, 0}, {40, 30, TJSAMP_444, 1}, {37, 21, TJSAMP_GRAY, 2},
    {38, 22, TJSAMP_422, 3}, {39, 17, TJSAMP_420, 4}, {64, 48, TJSAMP_420, 5},
};

// ---- Tests -----------------------------------------------------------------------------------

TEST_F(Blob2BmpTest, WritesEveryFrameAsA24BitBmpWithThePixelsImageMagickDecodes) {
  std::vector<Bytes> jpegs;
  for (const FrameKind& kind : kMixedFrames) jpegs.push_back(MakeJpeg(kind));

  const ToolRun run = RunOnBlob(Blob(jpegs));
  ASSERT_EQ(run.status, 0) << Describe(run);
  // The summary mentions skipped frames only when there are some, so this exact text also states
  // that none were.
  EXPECT_EQ(Summary(run), "6 frames written\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FileNames(m_images), NumberedNames(6));

  for (std::size_t i = 0; i < jpegs.size(); ++i) {
    const FrameKind& kind = kMixedFrames[i];
    SCOPED_TRACE("frame " + std::to_string(i + 1) + ", " + std::to_string(kind.width) + "x" +
                 std::to_string(kind.height));
    const fs::path jpegPath = Path("frame.jpg");
    // Overwritten for each frame, and kept outside the images folder.
    WriteFile(jpegPath, jpegs[i]);
    // The rgb:- output is bare 8-bit RGB triples on standard output, without a header. A grayscale
    // JPEG gives three bytes per pixel too, so the 37x21 frame must yield 2331 bytes.
    const Bytes reference = OutputBytes({kConvert, jpegPath.string(), "-depth", "8", "rgb:-"});
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kind.width * kind.height * 3))
        << "ImageMagick could not decode the JPEG";

    const fs::path bmp = Image(static_cast<int>(i + 1));
    // The match is exact, so a change to how blob2bmp decodes that alters even one byte fails
    // here.
    EXPECT_TRUE(SamePixels(ReadBmp(bmp, kind.width, kind.height), reference));
    // ImageMagick reads the BMP back to the same picture.
    EXPECT_TRUE(SamePixels(OutputBytes({kConvert, bmp.string(), "-depth", "8", "rgb:-"}),
                           reference));
  }
}

// The grayscale frame is among these as well, and it too must come out as bgr24, so the whole
// sequence has one pixel format.
TEST_F(Blob2BmpTest, FfprobeReadsEachBmpAsBgr24OfTheRightSize) {
  std::vector<Bytes> jpegs;
  for (const FrameKind& kind : kMixedFrames) jpegs.push_back(MakeJpeg(kind));
  const ToolRun run = RunOnBlob(Blob(jpegs));
  ASSERT_EQ(run.status, 0) << Describe(run);

  for (std::size_t i = 0; i < jpegs.size(); ++i) {
    const FrameKind& kind = kMixedFrames[i];
    // noprint_wrappers=1 drops the section markers, leaving plain key=value lines that can be
    // compared as one string.
    const std::string probe =
        Output({kFfprobe, "-v", "error", "-show_entries", "stream=codec_name,width,height,pix_fmt",
                "-of", "default=noprint_wrappers=1", Image(static_cast<int>(i + 1)).string()});
    std::ostringstream expected;
    expected << "codec_name=bmp\nwidth=" << kind.width << "\nheight=" << kind.height
             << "\npix_fmt=bgr24\n";
    EXPECT_EQ(probe, expected.str()) << "frame " << i + 1;
  }
}

// A file of zero bytes is a valid blob with no frames, hence status 0 and no message.
TEST_F(Blob2BmpTest, EmptyBlobWritesNothing) {
  const ToolRun run = RunOnBlob({});
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(Summary(run), "0 frames written\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(FileNames(m_images).empty());
}

// Frames that cannot be decoded are skipped without using a number, so the files stay a
// gapless sequence and each file holds the next good frame. With more frames than decoder
// threads, this also shows that parallel decoding keeps the order.
TEST_F(Blob2BmpTest, SkipsUndecodableFramesAndKeepsTheNumbersConsecutive) {
  const Bytes good = MakeJpeg({64, 48, TJSAMP_420, 0});
  Bytes notJpeg(500);
  // Neighbouring bytes differ by 7 modulo 256, so the pair FF D8 that opens a JPEG occurs nowhere
  // in this data.
  for (std::size_t i = 0; i < notJpeg.size(); ++i) notJpeg[i] = static_cast<unsigned char>(i * 7);
  Bytes headerOnly(good.begin(), good.begin() + 2);  // SOI and nothing else
  // Everything after the second byte stays intact, so this frame is rejected for its opening
  // marker alone.
  Bytes corruptMarker = good;
  corruptMarker[1] = 0x00;  // not SOI
  // Cut off inside its Huffman tables: the decoder gives up halfway through reading them, and
  // the frames after it must still decode whichever decoder takes them.
  Bytes cutInTables(good.begin(), good.begin() + 200);

  std::vector<Bytes> frames;
  std::vector<Bytes> expectedFiles;
  // Offsets point at a frame's length field, not at its data.
  std::vector<std::uint64_t> badOffsets;
  std::uint64_t offset = 0;
  // Good frames alternate between 64x48 and 40x30, so two neighbours written in the wrong order
  // already fail the size check in ReadBmp.
  for (int i = 1; i <= 40; ++i) {
    Bytes frame;
    if (i == 5) frame = notJpeg;
    else if (i == 9) frame = cutInTables;
    else if (i == 17) frame = {};
    else if (i == 18) frame = headerOnly;
    else if (i == 33) frame = corruptMarker;
    else frame = MakeJpeg({i % 2 ? 64 : 40, i % 2 ? 48 : 30, TJSAMP_420, i});
    // Must list the same frames as the chain above and badFrames below.
    const bool bad = i == 5 || i == 9 || i == 17 || i == 18 || i == 33;
    if (bad) badOffsets.push_back(offset);
    else expectedFiles.push_back(frame);
    // The empty frame 17 still advances the offset by its 8-byte length field.
    offset += 8 + frame.size();
    frames.push_back(frame);
  }

  const ToolRun run = RunOnBlob(Blob(frames));
  // Skipping frames is not a failure: the status stays 0.
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(Summary(run), "35 frames written, 5 frames skipped\n");
  EXPECT_EQ(FileNames(m_images), NumberedNames(35));
  // Files and frames drift apart with each skip: file 5 holds frame 6, and file 8 holds frame 10.
  for (std::size_t k = 0; k < expectedFiles.size(); ++k) {
    const Picture expected = DecodeRgb(expectedFiles[k]);
    EXPECT_TRUE(SamePixels(ReadBmp(Image(static_cast<int>(k + 1)), expected.width, expected.height),
                           expected.rgb))
        << "file " << k + 1;
  }

  // One line per skipped frame, in blob order, naming its position and offset.
  EXPECT_EQ(LineCount(run.err), 5u) << run.err;
  const int badFrames[] = {5, 9, 17, 18, 33};
  // Each search starts after the previous match, so messages in the wrong order are not found.
  std::size_t searchFrom = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string expected = "blob2bmp: frame " + std::to_string(badFrames[i]) +
                                 " of the blob (offset " + std::to_string(badOffsets[i]) + ", ";
    const std::size_t at = run.err.find(expected, searchFrom);
    EXPECT_NE(at, std::string::npos) << expected << "\n" << run.err;
    if (at != std::string::npos) searchFrom = at + 1;
  }
  EXPECT_NE(run.err.find("skipped"), std::string::npos);
}

// Data cut short inside a frame still decodes (the library fills the rest); keeping the
// frame keeps the video's timing.
TEST_F(Blob2BmpTest, WritesAFrameWithDamagedDataAndSaysSo) {
  const Bytes first = MakeJpeg({64, 48, TJSAMP_444, 0});
  Bytes cut = MakeJpeg({64, 48, TJSAMP_444, 1});
  // Blob writes the shortened size as the length, so the blob itself is sound and only the JPEG
  // inside it is damaged.
  cut.resize(cut.size() * 2 / 3);
  const Bytes last = MakeJpeg({64, 48, TJSAMP_444, 2});

  const ToolRun run = RunOnBlob(Blob({first, cut, last}));
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(Summary(run), "3 frames written\n");
  EXPECT_EQ(FileNames(m_images), NumberedNames(3));
  EXPECT_EQ(LineCount(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find("frame 2 of the blob"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("damaged and written anyway"), std::string::npos) << run.err;
  // The frame after the damaged one must come out exact, which shows that the damage does not
  // carry over to later decoding.
  EXPECT_TRUE(SamePixels(ReadBmp(Image(3), 64, 48), DecodeRgb(last).rgb));
}

// One way for a blob to end badly. The tail builder receives an intact JPEG and returns the bytes
// to append, with the length field included where the case has one.
struct DamagedBlobCase {
  const char* name;
  // Appended after two good frames.
  Bytes (*tail)(const Bytes& jpeg);
  // OFFSET and LENGTH are placeholders, filled in once the sizes of the generated JPEGs are known.
  const char* message;
};

TEST_F(Blob2BmpTest, WritesTheCompleteFramesBeforeADamagedEndAndFails) {
  const DamagedBlobCase cases[] = {
      {"data cut short",
       [](const Bytes& jpeg) {
         Bytes tail;
         AppendFrame(tail, jpeg);
         // Takes ten bytes off the data while the length field still claims the full size.
         tail.resize(tail.size() - 10);
         return tail;
       },
       "is truncated: frame 3 at offset OFFSET needs LENGTH bytes but only"},
      {"length field cut short", [](const Bytes&) { return Bytes{0x10, 0x00, 0x00}; },
       "is truncated: it ends inside the length field of frame 3 at offset OFFSET"},
      {"length beyond any frame",
       [](const Bytes& jpeg) {
         Bytes tail;
         // 2 to the power 40 is the 1099511627776 in the expected message. It is reported as
         // damage, while the 100 MiB length of the last case counts as possible and is reported as
         // truncation.
         AppendFrame(tail, jpeg, std::uint64_t{1} << 40);
         return tail;
       },
       "is damaged: frame 3 at offset OFFSET claims 1099511627776 bytes"},
      {"length of all bits set",
       [](const Bytes& jpeg) {
         Bytes tail;
         // The largest 64-bit value. Adding it to a position wraps round: offset + 8 + length
         // comes out as offset + 7, which would look like a valid end.
         AppendFrame(tail, jpeg, ~std::uint64_t{0});
         return tail;
       },
       "is damaged: frame 3 at offset OFFSET claims 18446744073709551615 bytes"},
      {"length longer than the rest of the file",
       [](const Bytes& jpeg) {
         Bytes tail;
         // 100 << 20 is 104857600, far more than the few bytes that follow it.
         AppendFrame(tail, jpeg, 100 << 20);
         return tail;
       },
       "is truncated: frame 3 at offset OFFSET needs 104857600 bytes but only"},
  };
  const Bytes first = MakeJpeg({40, 30, TJSAMP_420, 0});
  const Bytes second = MakeJpeg({40, 30, TJSAMP_420, 1});
  const Bytes third = MakeJpeg({40, 30, TJSAMP_420, 2});
  for (const DamagedBlobCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with an empty folder, so that files left by the case before cannot satisfy
    // the checks.
    fs::remove_all(m_images);
    fs::create_directory(m_images);
    Bytes blob = Blob({first, second});
    // The size of the two good frames is where the third frame's length field begins.
    const std::size_t offset = blob.size();
    const Bytes tail = c.tail(third);
    blob.insert(blob.end(), tail.begin(), tail.end());

    const ToolRun run = RunOnBlob(blob);
    // Status 1 reports the damaged end, although the frames before it are still written and still
    // counted in the summary.
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_EQ(Summary(run), "2 frames written\n");
    EXPECT_EQ(FileNames(m_images), NumberedNames(2));
    EXPECT_TRUE(SamePixels(ReadBmp(Image(2), 40, 30), DecodeRgb(second).rgb));

    std::string message = c.message;
    // Every message in the table contains OFFSET; replace would throw if one did not.
    message.replace(message.find("OFFSET"), 6, std::to_string(offset));
    // Only the first case has LENGTH. It stands for the size of the uncut JPEG, which is what the
    // length field claims.
    if (const std::size_t at = message.find("LENGTH"); at != std::string::npos)
      message.replace(at, 6, std::to_string(third.size()));
    EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
  }
}

// Has no final newline, because RunGuarded delivers the lines without one and they are compared
// whole.
std::string EmptyFrameMessage(std::uint64_t index, std::uint64_t offset) {
  return "blob2bmp: frame " + std::to_string(index) + " of the blob (offset " +
         std::to_string(offset) + ", 0 bytes) is empty and is skipped";
}

// A frame without data is skipped like any frame that cannot be decoded, but sixteen in a row
// end the reading as damage: zeroed storage, or a device file such as /dev/zero, which would
// otherwise never end. Only the first five of them are named.
TEST_F(Blob2BmpTest, EmptyFramesAreSkippedAndARunOfThemEndsTheReading) {
  const Bytes first = MakeJpeg({40, 30, TJSAMP_420, 0});
  const Bytes last = MakeJpeg({40, 30, TJSAMP_420, 1});
  // Eight zero bytes are a complete frame: a length of 0 and no data. Sixteen of them start at
  // offsets 0, 8 and so on up to 120.
  const auto empties = [](int count) { return Bytes(static_cast<std::size_t>(8 * count), 0); };
  // Joins the raw pieces as they are; Blob would put a length field in front of each one.
  const auto join = [](std::initializer_list<Bytes> pieces) {
    Bytes joined;
    for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
  };
  const std::uint64_t afterFirst = 8 + first.size();
  const struct {
    const char* name;
    std::string blob;  // a path, when it is not a file the test writes
    Bytes bytes;
    int status;
    // The JPEGs whose pictures are expected, in file order; their number is also the number of
    // files.
    std::vector<const Bytes*> files;
    std::uint64_t firstEmpty;  // its index; the empty frames follow one another
    std::uint64_t firstEmptyOffset;
    // The sixteenth empty frame ends the reading and is not counted as skipped, so the damaged
    // cases report 15 as well.
    std::string summary;
    std::string end;  // the last message; "" when the blob is read to its end
  } cases[] = {
      {"the null device's endless zeros", "/dev/zero", {}, 1, {}, 1, 0,
       "0 frames written, 15 frames skipped",
       "blob2bmp: \"/dev/zero\" is damaged: frames 1 to 16 (offsets 0 to 120) are all empty; "
       "nothing after them is read"},
      {"a small file of nothing but empty frames", "", empties(40), 1, {}, 1, 0,
       "0 frames written, 15 frames skipped",
       "blob2bmp: \"BLOB\" is damaged: frames 1 to 16 (offsets 0 to 120) are all empty; "
       "nothing after them is read"},
      {"fifteen empty frames between two good ones", "", join({Blob({first}), empties(15),
                                                              Blob({last})}),
       0, {&first, &last}, 2, afterFirst, "2 frames written, 15 frames skipped", ""},
      {"sixteen empty frames between two good ones", "", join({Blob({first}), empties(16),
                                                              Blob({last})}),
       1, {&first}, 2, afterFirst, "1 frame written, 15 frames skipped",
       "blob2bmp: \"BLOB\" is damaged: frames 2 to 17 (offsets " + std::to_string(afterFirst) +
           " to " + std::to_string(afterFirst + 120) + ") are all empty; nothing after them is read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_images);
    fs::create_directory(m_images);
    const std::string blob = c.blob.empty() ? WriteBlob(c.bytes).string() : c.blob;

    // Needs the guard because /dev/zero has no end: a tool that missed the limit would read it
    // forever.
    const GuardedRun run = RunGuarded({kBlob2Bmp, blob, Pattern()});
    ASSERT_FALSE(run.stopped) << Describe(run);
    EXPECT_EQ(run.status, c.status) << Describe(run);
    // Must be fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(run.out.empty()) << Describe(run);
    EXPECT_EQ(run.out.back(), c.summary) << Describe(run);

    std::vector<std::string> expected;
    // Five messages, each 8 bytes further on, then one line for the rest: 15 skipped minus 5 named
    // leaves 10.
    for (std::uint64_t i = 0; i < 5; ++i)
      expected.push_back(EmptyFrameMessage(c.firstEmpty + i, c.firstEmptyOffset + 8 * i));
    expected.push_back("blob2bmp: ... and 10 more damaged frames skipped");
    if (!c.end.empty()) {
      std::string end = c.end;
      // The blob's path is known only at run time. The /dev/zero case spells its path out and has
      // no placeholder.
      if (const std::size_t at = end.find("BLOB"); at != std::string::npos) end.replace(at, 4, blob);
      expected.push_back(end);
    }
    // Compares the whole error stream, so an extra, missing or reordered line fails.
    EXPECT_EQ(run.err, expected) << Describe(run);

    // With sixteen empty frames the good frame after them is not read, so only one file is
    // expected there.
    EXPECT_EQ(FileNames(m_images), NumberedNames(static_cast<int>(c.files.size())));
    for (std::size_t i = 0; i < c.files.size(); ++i)
      EXPECT_TRUE(SamePixels(ReadBmp(Image(static_cast<int>(i + 1)), 40, 30),
                             DecodeRgb(*c.files[i]).rgb))
          << "file " << i + 1;
  }
}

// A blob damaged throughout names the first five frames of each kind and counts the rest, so
// the reason for a failure is not buried under a line per frame.
TEST_F(Blob2BmpTest, NamesTheFirstFiveDamagedFramesOfEachKindAndCountsTheRest) {
  const Bytes good = MakeJpeg({64, 48, TJSAMP_444, 0});
  Bytes cut = MakeJpeg({64, 48, TJSAMP_444, 1});
  cut.resize(cut.size() * 2 / 3);
  Bytes notJpeg(300);
  for (std::size_t i = 0; i < notJpeg.size(); ++i) notJpeg[i] = static_cast<unsigned char>(i * 11);

  const struct {
    int cutFrames;   // decoded with a warning and written
    int badFrames;   // skipped
    // Empty when neither kind exceeds five. The cases cover both sides of that limit: 5 gives no
    // line, 6 gives "1 more damaged frame" in the singular, and 8 gives 3 more.
    std::vector<std::string> counted;  // the closing lines
  } cases[] = {
      {8, 200,
       {"blob2bmp: ... and 3 more damaged frames written anyway",
        "blob2bmp: ... and 195 more damaged frames skipped"}},
      {6, 6,
       {"blob2bmp: ... and 1 more damaged frame written anyway",
        "blob2bmp: ... and 1 more damaged frame skipped"}},
      {5, 5, {}},
      {0, 3000, {"blob2bmp: ... and 2995 more damaged frames skipped"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cutFrames) + " cut, " + std::to_string(c.badFrames) + " bad");
    fs::remove_all(m_images);
    fs::create_directory(m_images);
    // A good frame at each end shows that the damage between them stops nothing; these two are the
    // + 2 in written.
    std::vector<Bytes> frames{good};
    for (int i = 0; i < c.cutFrames; ++i) frames.push_back(cut);
    for (int i = 0; i < c.badFrames; ++i) frames.push_back(notJpeg);
    frames.push_back(good);

    const GuardedRun run = RunGuarded({kBlob2Bmp, WriteBlob(Blob(frames)).string(), Pattern()});
    ASSERT_FALSE(run.stopped) << Describe(run);
    EXPECT_EQ(run.status, 0) << Describe(run);
    const int written = c.cutFrames + 2;
    ASSERT_FALSE(run.out.empty());
    std::string summary = std::to_string(written) + " frames written";
    if (c.badFrames > 0) summary += ", " + std::to_string(c.badFrames) + " frames skipped";
    EXPECT_EQ(run.out.back(), summary);
    EXPECT_EQ(FileNames(m_images), NumberedNames(written));

    // Frames named in blob order: the cut ones from frame 2, then the bad ones.
    const int toldCut = std::min(c.cutFrames, 5);
    const int toldBad = std::min(c.badFrames, 5);
    // Fatal, because the indexing and the iterator arithmetic below rely on this exact size.
    ASSERT_EQ(run.err.size(), static_cast<std::size_t>(toldCut + toldBad) + c.counted.size())
        << Describe(run);
    for (int i = 0; i < toldCut + toldBad; ++i) {
      // Frame 1 is good, so the cut frames start at 2 and the bad ones at 2 + cutFrames. With 8
      // cut and 200 bad, the named frames are 2 to 6 and then 10 to 14.
      const int frame = i < toldCut ? 2 + i : 2 + c.cutFrames + (i - toldCut);
      const std::string& line = run.err[static_cast<std::size_t>(i)];
      // A search backwards from position 0 can match only at the start, so a result of 0 means
      // that the line begins with this text.
      EXPECT_EQ(line.rfind("blob2bmp: frame " + std::to_string(frame) + " of the blob (offset ", 0),
                0u)
          << line;
      EXPECT_NE(line.find(i < toldCut ? "damaged and written anyway" : "and is skipped"),
                std::string::npos)
          << line;
    }
    const std::vector<std::string> closing(run.err.end() - static_cast<long>(c.counted.size()),
                                           run.err.end());
    EXPECT_EQ(closing, c.counted);
  }
}

TEST_F(Blob2BmpTest, RefusesAPatternWithoutExactlyOneIntegerConversionAndWritesNothing) {
  const fs::path blob = WriteBlob(Blob({MakeJpeg({40, 30, TJSAMP_420, 0})}));
  // Covers no conversion, two conversions, conversions that do not take an int in decimal, a
  // length modifier, a precision, and a percent sign with nothing after it.
  for (const std::string pattern :
       {"img.bmp", "img_%d_%d.bmp", "img_%s.bmp", "img_%n.bmp", "img_%x.bmp", "img_%ld.bmp",
        "img_%.3d.bmp", "img_%"}) {
    const std::string full = (m_images / pattern).string();
    const ToolRun run = Run({blob.string(), full});
    // Status 2 stands for wrong arguments, as in the usage test below; a failure while reading or
    // writing gives 1.
    EXPECT_EQ(run.status, 2) << pattern << "\n" << Describe(run);
    EXPECT_EQ(run.out, "") << pattern;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("blob2bmp: invalid file-name pattern \"" + full + "\": ", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find("exactly one integer conversion such as %05d"), std::string::npos)
        << run.err;
    // The folder is not emptied between patterns, so a file from any of them would still be seen
    // here.
    EXPECT_TRUE(FileNames(m_images).empty()) << pattern;
  }
}

TEST_F(Blob2BmpTest, FailsOnABlobItCannotRead) {
  const fs::path missing = Path("no-such.blob");
  ToolRun run = Run({missing.string(), Pattern()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_EQ(run.err, "blob2bmp: cannot read \"" + missing.string() + "\": No such file or directory\n");
  EXPECT_TRUE(FileNames(m_images).empty());

  // On Linux a folder can be opened for reading and only the read itself fails, so this is a
  // different failure from the missing file.
  run = Run({m_images.string(), Pattern()});  // a folder
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_EQ(run.err, "blob2bmp: cannot read \"" + m_images.string() + "\": Is a directory\n");
  EXPECT_TRUE(FileNames(m_images).empty());
}

TEST_F(Blob2BmpTest, FailsNamingTheFileItCannotWrite) {
  std::vector<Bytes> jpegs;
  for (int i = 0; i < 4; ++i) jpegs.push_back(MakeJpeg({40, 30, TJSAMP_420, i}));
  const fs::path blob = WriteBlob(Blob(jpegs));

  // The tool does not make the folder: the program does, before it runs the tool.
  const fs::path missingFolder = m_root / "not-made";
  ToolRun run = Run({blob.string(), (missingFolder / "img_%05d.bmp").string()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  // The text is compared whole, so just one message is allowed, for the first file, although none
  // of the four can be written.
  EXPECT_EQ(run.err, "blob2bmp: cannot write \"" + (missingFolder / "img_00001.bmp").string() +
                         "\": No such file or directory\n");
  EXPECT_FALSE(fs::exists(missingFolder));

  // A folder where the second file should go (root may write anywhere, but not there).
  fs::create_directory(Image(2));
  run = Run({blob.string(), Pattern()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_EQ(run.err, "blob2bmp: cannot write \"" + Image(2).string() + "\": Is a directory\n");
  // The file before the failure must be complete. Whether files 3 and 4 exist is not checked.
  EXPECT_TRUE(SamePixels(ReadBmp(Image(1), 40, 30), DecodeRgb(jpegs[0]).rgb));
}

TEST_F(Blob2BmpTest, PrintsUsageOnHelpAndRefusesOtherArgumentCounts) {
  // Help that was asked for goes to standard output with status 0; the same usage line after a
  // wrong call goes to standard error with status 2.
  for (const char* help : {"--help", "-h"}) {
    const ToolRun run = Run({help});
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(run.out.rfind("Usage: blob2bmp BLOB PATTERN\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  // No, one and three arguments. The blob named here does not exist, so status 2 also shows that
  // the count is judged before the file is opened.
  const ArgumentVector wrongCounts[] = {{}, {Path("a.blob").string()},
                                        {Path("a.blob").string(), Pattern(), "extra"}};
  for (const ArgumentVector& arguments : wrongCounts) {
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.status, 2) << arguments.size() << " arguments\n" << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Usage: blob2bmp BLOB PATTERN\n", 0), 0u) << run.err;
  }
}

// The whole path as the program takes it: blob2bmp, then ffmpeg with the program's default
// arguments on the image sequence, then a count of the frames in the video.
TEST_F(Blob2BmpTest, FfmpegMakesAVideoWithEveryFrameFromTheBmpSequence) {
  ASSERT_TRUE(fs::exists(kFfmpeg)) << kFfmpeg << " is needed (Debian package ffmpeg)";
  std::vector<Bytes> jpegs;
  // The frames share one size, as a video needs, and both sides are even, which yuv420p with
  // libx264 requires. Thirty frames at 30 per second make one second.
  for (int i = 0; i < 30; ++i) jpegs.push_back(MakeJpeg({64, 48, TJSAMP_420, i}));
  const ToolRun run = RunOnBlob(Blob(jpegs));
  ASSERT_EQ(run.status, 0) << Describe(run);

  const fs::path video = Path("record.mpeg");
  // The input and output rates are equal, so ffmpeg has no reason to repeat or drop a frame. It
  // finds the images by counting up through the pattern, which is why the numbers must have no
  // gaps.
  const Platform::ToolResult encoded =
      Platform::RunTool({kFfmpeg, "-framerate", "30", "-i", Pattern(), "-c:v", "libx264",
                         "-force_key_frames", "expr:gte(t,n_forced)", "-r", "30", "-pix_fmt",
                         "yuv420p", "-y", video.string()});
  ASSERT_TRUE(encoded.Succeeded()) << encoded.errorTail;
  // With -count_frames ffprobe decodes the stream and counts what it gets instead of relying on
  // the container, and csv=p=0 leaves only the number.
  EXPECT_EQ(Output({kFfprobe, "-v", "error", "-count_frames", "-select_streams", "v:0",
                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", video.string()}),
            "30\n");
}

}  // namespace
}  // namespace Vorda
