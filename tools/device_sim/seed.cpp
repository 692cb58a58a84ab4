#include "seed.h"

#include <turbojpeg.h>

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
int SensorTimestamp(int row) { return 1000 + 20 * row; }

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
std::string AxisTable(int recording, const double rest[3], double wobble, int decimals) {
  std::string table = "Timestamp;X;Y;Z\n";
  for (int row = 0; row < kSensorRows; ++row) {
    const double phase = 0.4 * row + 0.7 * recording;
    table += std::to_string(SensorTimestamp(row)) + ";" +
             Fixed(rest[0] + wobble * std::sin(phase), decimals) + ";" +
             Fixed(rest[1] + wobble * std::cos(phase), decimals) + ";" +
             Fixed(rest[2] + 0.5 * wobble * std::sin(2 * phase), decimals) + "\n";
  }
  return table;
}

// Where the camera was for each frame: a slow walk forward at eye height, turning a little.
std::string CameraTable(int recording) {
  std::string table = "Timestamp;ImageIndex;PositionX;PositionY;PositionZ;Yaw\n";
  const double stride = 0.02 * (1 + recording % 3);
  for (int index = 0; index < kFramesPerRecording; ++index) {
    table += std::to_string(FrameTimestamp(index)) + ";" + std::to_string(index) + ";" +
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
    out.close();
    if (out) return true;
    error_ = "cannot write " + path.string();
    return false;
  }

 private:
  std::string& error_;
};

bool WriteRecording(Writer& write, const fs::path& app, const std::string& deviceApp,
                    int recording, const std::vector<std::string>& frames) {
  const std::string n = std::to_string(recording);
  const std::string folder = "rec" + n;
  if (!write.Folder(app / folder)) return false;
  std::string description = "RecordStart 2026-12-15T10:00:00\n";
  const auto add = [&](const std::string& key, const std::string& name,
                       std::string_view bytes) {
    description += key + " " + deviceApp + "/" + folder + "/" + name + "\n";
    return write.File(app / folder / name, bytes);
  };
  const double gravity[3] = {0.0, 0.0, 9.81};
  const double field[3] = {22.5, -4.2, -41.0};
  const double still[3] = {0.0, 0.0, 0.0};
  if (!add("AccelerometerDataFile", "acc" + n + ".csv", AxisTable(recording, gravity, 0.12, 4)) ||
      !add("MagneticFieldDataFile", "mag" + n + ".csv", AxisTable(recording, field, 1.5, 2)) ||
      !add("GyroscopeDataFile", "gyro" + n + ".csv", AxisTable(recording, still, 0.02, 5)) ||
      !add("CameraDataFile", "cam" + n + ".csv", CameraTable(recording)))
    return false;
  const int parts = PartCount(recording);
  for (int part = 0; part < parts; ++part) {
    const VideoPart video = MakeVideoPart(frames, parts, part);
    const std::string stem = "video" + n + "_" + std::to_string(part);
    if (!add("VideoBlobFile", stem + ".blob", video.blob) ||
        !add("SuppVideoDataFile", stem + ".supp", video.supp))
      return false;
  }
  return write.File(app / ("log" + n + ".log"), description);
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
  std::string deviceRoot = externalStorage;
  while (!deviceRoot.empty() && deviceRoot.back() == '/') deviceRoot.pop_back();
  const std::string deviceApp = deviceRoot + "/VordaARApp";
  const fs::path app = storage / "VordaARApp";
  Writer write(error);
  if (!write.Folder(app) || !WriteAppFiles(write, app)) return false;
  for (int recording = 1; recording <= count; ++recording)
    if (!WriteRecording(write, app, deviceApp, recording, frames)) return false;
  return true;
}

}  // namespace VordaSim
