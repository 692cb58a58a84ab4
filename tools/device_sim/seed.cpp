#include "seed.h"

#include <turbojpeg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace VordaSim {
namespace {

namespace fs = std::filesystem;

constexpr int kFramesPerRecording = 12;
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;
constexpr int kJpegQuality = 80;

// The app stamps frames at about 30 per second; the sensors run faster.
int FrameTimestamp(int index) { return 1000 + 33 * index; }
constexpr int kSensorRows = 10;
constexpr int kSensorRowsPerSecond = 50;
int SensorTimestamp(int row) { return 1000 + 20 * row; }

// A long recording's stamps must not drift from its length, which 33 ms per frame would.
std::int64_t LongFrameTimestamp(int index) {
  return 1000 + std::int64_t{index} * 1000 / kLongFramesPerSecond;
}

// Encoding every frame of a long recording would make seeding take longer than the work it is
// meant to feed; one second's worth of pictures, repeated, keeps the frames changing as a
// camera's do while seeding stays at about a second for any length.
constexpr int kLongDistinctPictures = kLongFramesPerSecond;
constexpr int kLongJpegQuality = 90;

// Frame `index` of every recording: a colour gradient, a red square that moves right with the
// index and index + 1 white bars along the bottom (the number blob2bmp gives the frame's file),
// so a wrong order or a lost frame shows on the pictures themselves.
std::vector<unsigned char> TestPicture(int index) {
  std::vector<unsigned char> rgb(std::size_t(kFrameWidth * kFrameHeight * 3));
  const int squareLeft = 8 + 10 * index;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      int r = x * 255 / (kFrameWidth - 1);
      int g = y * 255 / (kFrameHeight - 1);
      int b = 96;
      if (x >= squareLeft && x < squareLeft + 24 && y >= 36 && y < 60) {
        r = 235, g = 30, b = 30;
      } else if (y >= 96 && y < 110 && x >= 4 && (x - 4) % 8 < 4 && (x - 4) / 8 <= index) {
        r = g = b = 255;
      }
      unsigned char* pixel = &rgb[std::size_t((y * kFrameWidth + x) * 3)];
      pixel[0] = (unsigned char)r;
      pixel[1] = (unsigned char)g;
      pixel[2] = (unsigned char)b;
    }
  }
  return rgb;
}

// Baseline 4:2:0 JPEG frames, as a phone camera pipeline makes them. TurboJPEG writes the same
// bytes for the same pixels and settings, which keeps seeding repeatable.
bool CompressFrames(std::vector<std::string>& frames, std::string& error) {
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) {
    error = "cannot start the JPEG compressor";
    return false;
  }
  bool ok = true;
  for (int index = 0; ok && index < kFramesPerRecording; ++index) {
    const std::vector<unsigned char> rgb = TestPicture(index);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), kFrameWidth, 0, kFrameHeight, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, kJpegQuality, 0) == 0) {
      frames.emplace_back(reinterpret_cast<const char*>(jpeg), size);
    } else {
      error = std::string("cannot compress a sample frame: ") + tjGetErrorStr2(handle);
      ok = false;
    }
    tjFree(jpeg);
  }
  tjDestroy(handle);
  return ok;
}

// Picture `phase` of a long recording at any size: ramps, a checkerboard, fixed noise and a
// disc that crosses the picture once per second of video. The detail brings the JPEGs to the
// size of real camera frames (about a third of a megabyte at 1920x1080) instead of the few
// kilobytes of a flat picture, so transfers, merges and conversions move real amounts of bytes.
std::vector<unsigned char> LongPicture(int width, int height, int phase) {
  std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
  std::uint32_t noise = 12345;
  const int cx = width * phase / kLongDistinctPictures;
  const int cy = height / 2;
  const int radius = std::max(2, height / 8);
  const int cell = std::max(2, height / 45);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 29) - 4;
      const bool check = ((x / cell) + (y / cell)) % 2 == 0;
      const long dx = x - cx, dy = y - cy;
      int r = x * 255 / width + n;
      int g = y * 255 / height + n;
      int b = (check ? 170 : 70) + n;
      if (dx * dx + dy * dy < long(radius) * radius) {
        r = 230 + n;
        g = 40 + n;
        b = 30 + n;
      }
      unsigned char* pixel = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      pixel[0] = (unsigned char)std::clamp(r, 0, 255);
      pixel[1] = (unsigned char)std::clamp(g, 0, 255);
      pixel[2] = (unsigned char)std::clamp(b, 0, 255);
    }
  }
  return rgb;
}

bool CompressLongPictures(const LongRecordingShape& shape, std::vector<std::string>& pictures,
                          std::string& error) {
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) {
    error = "cannot start the JPEG compressor";
    return false;
  }
  bool ok = true;
  for (int phase = 0; ok && phase < kLongDistinctPictures; ++phase) {
    const std::vector<unsigned char> rgb = LongPicture(shape.width, shape.height, phase);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), shape.width, 0, shape.height, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, kLongJpegQuality, 0) == 0) {
      pictures.emplace_back(reinterpret_cast<const char*>(jpeg), size);
    } else {
      error = std::string("cannot compress a frame of the long recording: ") +
              tjGetErrorStr2(handle);
      ok = false;
    }
    tjFree(jpeg);
  }
  tjDestroy(handle);
  return ok;
}

std::string Le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(char((value >> (8 * i)) & 0xff));
  return bytes;
}

// Two parts split the frames odd and even, as when the app writes from two encoders at once;
// three parts take consecutive runs, as when it starts a new file while recording.
std::vector<int> PartFrameIndexes(int parts, int part) {
  std::vector<int> indexes;
  const int perPart = kFramesPerRecording / parts;
  for (int i = 0; i < perPart; ++i)
    indexes.push_back(parts == 2 ? parts * i + part : perPart * part + i);
  return indexes;
}

int PartCount(int recording) { return recording % 2 == 1 ? 2 : 3; }

struct VideoPart {
  std::string blob;
  std::string supp;
};

VideoPart MakeVideoPart(const std::vector<std::string>& frames, int parts, int part) {
  VideoPart result;
  result.supp = "Timestamp;ImageIndex;ImageOffset;Width;Height\n";
  for (const int index : PartFrameIndexes(parts, part)) {
    result.supp += std::to_string(FrameTimestamp(index)) + ";" + std::to_string(index) + ";" +
                   std::to_string(result.blob.size()) + ";" + std::to_string(kFrameWidth) +
                   ";" + std::to_string(kFrameHeight) + "\n";
    result.blob += Le64(frames[std::size_t(index)].size()) + frames[std::size_t(index)];
  }
  return result;
}

// A number with a fixed count of decimals; a value that rounds to zero is written without a
// sign, as a reader of the tables would expect.
std::string Fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string result = text;
  if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos)
    result.erase(0, 1);
  return result;
}

// A three-axis sensor near a resting value with a slow wobble; the phase differs per
// recording so that the recordings are told apart by their data too.
std::string AxisTable(int recording, int rows, const double rest[3], double wobble,
                      int decimals) {
  std::string table = "Timestamp;X;Y;Z\n";
  for (int row = 0; row < rows; ++row) {
    const double phase = 0.4 * row + 0.7 * recording;
    table += std::to_string(SensorTimestamp(row)) + ";" +
             Fixed(rest[0] + wobble * std::sin(phase), decimals) + ";" +
             Fixed(rest[1] + wobble * std::cos(phase), decimals) + ";" +
             Fixed(rest[2] + 0.5 * wobble * std::sin(2 * phase), decimals) + "\n";
  }
  return table;
}

// Where the camera was for each frame: a slow walk forward at eye height, turning a little.
template <typename Timestamp>
std::string CameraTable(int recording, int frames, Timestamp timestamp) {
  std::string table = "Timestamp;ImageIndex;PositionX;PositionY;PositionZ;Yaw\n";
  const double stride = 0.02 * (1 + recording % 3);
  for (int index = 0; index < frames; ++index) {
    table += std::to_string(timestamp(index)) + ";" + std::to_string(index) + ";" +
             Fixed(0.05 * index, 3) + ";" + Fixed(1.6, 3) + ";" + Fixed(-stride * index, 3) +
             ";" + Fixed(2.5 * index, 2) + "\n";
  }
  return table;
}

class Writer {
 public:
  explicit Writer(std::string& error) : error_(error) {}

  bool Folder(const fs::path& path) {
    std::error_code failure;
    fs::create_directories(path, failure);
    if (fs::is_directory(path, failure)) return true;
    error_ = "cannot create folder " + path.string();
    return false;
  }

  bool File(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return Closed(out, path);
  }

  bool Closed(std::ofstream& out, const fs::path& path) {
    out.close();
    if (out) return true;
    error_ = "cannot write " + path.string();
    return false;
  }

 private:
  std::string& error_;
};

// One recording's folder and the lines of its description, which names each file by its
// device path as it is added.
class RecordingFiles {
 public:
  RecordingFiles(Writer& write, const fs::path& app, const std::string& deviceApp, int recording)
      : write_(write), app_(app), deviceApp_(deviceApp), n_(std::to_string(recording)),
        folder_("rec" + n_), description_("RecordStart 2026-12-15T10:00:00\n") {}

  const std::string& Number() const { return n_; }
  bool Begin() { return write_.Folder(app_ / folder_); }

  // The description's line for the file; the host path it is to be written to.
  fs::path Describe(const std::string& key, const std::string& name) {
    description_ += key + " " + deviceApp_ + "/" + folder_ + "/" + name + "\n";
    return app_ / folder_ / name;
  }
  bool Add(const std::string& key, const std::string& name, std::string_view bytes) {
    return write_.File(Describe(key, name), bytes);
  }

  // The description goes last, so that it never names a file that is not there yet.
  bool Finish() { return write_.File(app_ / ("log" + n_ + ".log"), description_); }

 private:
  Writer& write_;
  fs::path app_;
  std::string deviceApp_;
  std::string n_;
  std::string folder_;
  std::string description_;
};

template <typename Timestamp>
bool AddSensorFiles(RecordingFiles& files, int recording, int sensorRows, int frames,
                    Timestamp frameTimestamp) {
  const std::string& n = files.Number();
  const double gravity[3] = {0.0, 0.0, 9.81};
  const double field[3] = {22.5, -4.2, -41.0};
  const double still[3] = {0.0, 0.0, 0.0};
  return files.Add("AccelerometerDataFile", "acc" + n + ".csv",
                   AxisTable(recording, sensorRows, gravity, 0.12, 4)) &&
         files.Add("MagneticFieldDataFile", "mag" + n + ".csv",
                   AxisTable(recording, sensorRows, field, 1.5, 2)) &&
         files.Add("GyroscopeDataFile", "gyro" + n + ".csv",
                   AxisTable(recording, sensorRows, still, 0.02, 5)) &&
         files.Add("CameraDataFile", "cam" + n + ".csv",
                   CameraTable(recording, frames, frameTimestamp));
}

bool WriteRecording(Writer& write, const fs::path& app, const std::string& deviceApp,
                    int recording, const std::vector<std::string>& frames) {
  RecordingFiles files(write, app, deviceApp, recording);
  if (!files.Begin() ||
      !AddSensorFiles(files, recording, kSensorRows, kFramesPerRecording, FrameTimestamp))
    return false;
  const int parts = PartCount(recording);
  for (int part = 0; part < parts; ++part) {
    const VideoPart video = MakeVideoPart(frames, parts, part);
    const std::string stem = "video" + files.Number() + "_" + std::to_string(part);
    if (!files.Add("VideoBlobFile", stem + ".blob", video.blob) ||
        !files.Add("SuppVideoDataFile", stem + ".supp", video.supp))
      return false;
  }
  return files.Finish();
}

// Frames first..last-1 of a long recording as one video part; the blob is streamed to its file.
bool WriteLongVideoPart(Writer& write, RecordingFiles& files, int part, int first, int last,
                        const LongRecordingShape& shape,
                        const std::vector<std::string>& pictures) {
  const std::string stem = "video" + files.Number() + "_" + std::to_string(part);
  const fs::path blobPath = files.Describe("VideoBlobFile", stem + ".blob");
  std::ofstream blob(blobPath, std::ios::binary | std::ios::trunc);
  std::string supp = "Timestamp;ImageIndex;ImageOffset;Width;Height\n";
  std::uint64_t offset = 0;
  for (int index = first; index < last && blob; ++index) {
    const std::string& jpeg = pictures[std::size_t(index % kLongDistinctPictures)];
    supp += std::to_string(LongFrameTimestamp(index)) + ";" + std::to_string(index) + ";" +
            std::to_string(offset) + ";" + std::to_string(shape.width) + ";" +
            std::to_string(shape.height) + "\n";
    const std::string length = Le64(jpeg.size());
    blob.write(length.data(), std::streamsize(length.size()));
    blob.write(jpeg.data(), std::streamsize(jpeg.size()));
    offset += length.size() + jpeg.size();
  }
  return write.Closed(blob, blobPath) && files.Add("SuppVideoDataFile", stem + ".supp", supp);
}

fs::path AppFolder(const fs::path& storage) { return storage / "VordaARApp"; }

std::string DeviceAppFolder(const std::string& externalStorage) {
  std::string deviceRoot = externalStorage;
  while (!deviceRoot.empty() && deviceRoot.back() == '/') deviceRoot.pop_back();
  return deviceRoot + "/VordaARApp";
}

bool WriteAppFiles(Writer& write, const fs::path& app) {
  return write.File(app / "Settings.lua",
                    "-- Sample settings from the simulated device (vorda-device-sim --seed).\n"
                    "Settings = { demo = true }\n") &&
         write.File(app / "Calibration.lua",
                    "-- Sample calibration from the simulated device (vorda-device-sim --seed).\n"
                    "-- No sensor has been calibrated on it.\n") &&
         write.Folder(app / "app_data" / "maps") &&
         write.File(app / "app_data" / "readme.txt",
                    "App data of the simulated device, written by vorda-device-sim --seed.\n") &&
         write.File(app / "app_data" / "maps" / "room.map",
                    "# sample room outline, metres\n0 0\n4 0\n4 3\n0 3\n");
}

}  // namespace

bool SeedRecordings(const fs::path& storage, const std::string& externalStorage, int count,
                    std::string& error) {
  std::vector<std::string> frames;
  if (!CompressFrames(frames, error)) return false;
  const std::string deviceApp = DeviceAppFolder(externalStorage);
  const fs::path app = AppFolder(storage);
  Writer write(error);
  if (!write.Folder(app) || !WriteAppFiles(write, app)) return false;
  for (int recording = 1; recording <= count; ++recording)
    if (!WriteRecording(write, app, deviceApp, recording, frames)) return false;
  return true;
}

bool ParseFrameSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const auto side = [](std::string_view digits, int& value) {
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
    const char* last = digits.data() + digits.size();
    const auto [end, failure] = std::from_chars(digits.data(), last, value);
    return failure == std::errc() && end == last && value >= 2 &&
           value <= kMaxLongSide && value % 2 == 0;
  };
  const std::string_view all = text;
  return side(all.substr(0, x), width) && side(all.substr(x + 1), height);
}

bool SeedLongRecording(const fs::path& storage, const std::string& externalStorage, int number,
                       const LongRecordingShape& shape, std::string& error) {
  std::vector<std::string> pictures;
  if (!CompressLongPictures(shape, pictures, error)) return false;
  const fs::path app = AppFolder(storage);
  const int frames = shape.seconds * kLongFramesPerSecond;
  Writer write(error);
  if (!write.Folder(app)) return false;
  RecordingFiles files(write, app, DeviceAppFolder(externalStorage), number);
  if (!files.Begin() ||
      !AddSensorFiles(files, number, shape.seconds * kSensorRowsPerSecond, frames,
                      LongFrameTimestamp))
    return false;
  constexpr int kParts = 3;
  for (int part = 0; part < kParts; ++part) {
    if (!WriteLongVideoPart(write, files, part, frames * part / kParts,
                            frames * (part + 1) / kParts, shape, pictures))
      return false;
  }
  return files.Finish();
}

bool LongRecordingPictures(const LongRecordingShape& shape, std::vector<std::string>& pictures,
                           std::string& error) {
  return CompressLongPictures(shape, pictures, error);
}

}  // namespace VordaSim
