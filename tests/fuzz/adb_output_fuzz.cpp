// What adb and the device print is untrusted: every parser of it must end, stay in bounds and
// give the same answer however the bytes were split on their way in.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/adb_failure.h"
#include "bridge/captured_output.h"
#include "bridge/device_answers.h"
#include "bridge/device_list.h"
#include "bridge/progress_lines.h"
#include "fuzz_input.h"

namespace {

Vorda::CapturedOutput Capture(const std::string& bytes, std::size_t chunk) {
  Vorda::CapturedOutputBuilder builder;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    builder.Append(std::string_view(bytes).substr(at, chunk));
  return builder.Finish();
}

void CheckAnswers(const Vorda::CapturedOutput& output, const std::string& folder) {
  for (const std::string& line : output)
    if (line.size() > Vorda::CapturedOutputBuilder::kMaxEntryLength) std::abort();
  if (const auto storage = Vorda::ParseStorageAnswer(output))
    if (storage->empty() || storage->front() != '/') std::abort();
  for (const std::string& name : Vorda::ListedFileNames(output, folder))
    if (name.empty()) std::abort();
  Vorda::ParseDeviceState(output);
}

void CheckTracking(const std::string& bytes, std::size_t chunk) {
  Vorda::TrackDevicesReader whole;
  whole.Append(bytes);
  Vorda::TrackDevicesReader pieces;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    pieces.Append(std::string_view(bytes).substr(at, chunk));
  if (whole.Take() != pieces.Take() || whole.Broken() != pieces.Broken()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VordaFuzz::Input input(data, size);
  const std::size_t chunk = 1 + input.Number() % 64;
  const std::string folder = input.Piece();
  const std::string text = input.Rest();

  const Vorda::CapturedOutput output = Capture(text, chunk);
  if (output != Capture(text, text.size() + 1)) std::abort();
  CheckAnswers(output, folder);

  Vorda::DescribeAdbCause(Vorda::FindAdbCause(text));
  for (const Vorda::AttachedDevice& device : Vorda::ParseDeviceList(text)) {
    std::string why;
    // A serial that cannot go into a command is never offered (a usable one may still be
    // refused, when another device has the same).
    if (device.Usable() && !Vorda::IsUsableSerial(device.serial, why)) std::abort();
    Vorda::DeviceLabel(device);
  }
  CheckTracking(text, chunk);

  for (const std::string& line : output) {
    if (const auto percent = Vorda::ParseAdbTransferPercent(line))
      if (*percent < 0 || *percent > 100) std::abort();
    Vorda::ParseFfmpegFrame(line);
    if (const auto progress = Vorda::ParseBlob2BmpProgress(line)) (void)progress;
  }
  return 0;
}
