// Writes COUNT long recordings into a simulated device's storage folder for
// bench/run-film-selected.sh: log1.log … logCOUNT.log, each SECONDS long at 30 frames a second
// in WxH, in three video parts of its own (recN/videoN_K.blob), exactly as the simulator's own
// --seed-long writes its one long recording. The simulator is then started on the folder
// without seeding, and serves them as they are.
//
//   long_recordings STORAGE COUNT SECONDS WxH

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "seed.h"

namespace {

int Usage() {
  std::fputs("usage: long_recordings STORAGE COUNT SECONDS WxH\n", stderr);
  return 2;
}

bool NumberUpTo(const char* text, int most, int& value) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < 1 || number > most) return false;
  value = int(number);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  VordaSim::LongRecordingShape shape;
  int count = 0;
  if (argc != 5 || !NumberUpTo(argv[2], 1000, count) ||
      !NumberUpTo(argv[3], VordaSim::kMaxLongSeconds, shape.seconds) ||
      !VordaSim::ParseFrameSize(argv[4], shape.width, shape.height))
    return Usage();
  const std::filesystem::path storage = argv[1];
  for (int number = 1; number <= count; ++number) {
    std::string error;
    // The device's own $EXTERNAL_STORAGE, the simulator's default.
    if (!VordaSim::SeedLongRecording(storage, "/sdcard", number, shape, error)) {
      std::fprintf(stderr, "long_recordings: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
