// What adb and the device print is untrusted: every parser of it must end, stay in bounds and
// give the same answer however the bytes were split on their way in.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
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
  if (output.size() > Vorda::CapturedOutputBuilder::kMaxEntries) std::abort();
  for (const std::string& line : output)
    if (line.size() > Vorda::CapturedOutputBuilder::kMaxEntryLength) std::abort();
  if (const auto storage = Vorda::ParseStorageAnswer(output))
    if (storage->empty() || storage->front() != '/') std::abort();
  for (const std::string& name : Vorda::ListedFileNames(output, folder, "log"))
    if (name.empty()) std::abort();
  Vorda::ParseDeviceState(output);
}

// A listing built from file names, each "folder/name" line as the device's ls prints it: every
// name that ends in ".log" comes back as it was, line feeds and all, and in order; no piece of
// a name is ever taken for a name of its own. A name that does not start with "folder/" after
// a line feed is assumed (a line feed followed by the folder cannot be told from two names).
void CheckListing(VordaFuzz::Input& input, const std::string& folder) {
  if (folder.find_first_of("\r\n") != std::string::npos) return;
  std::vector<std::string> names;
  std::string listing;
  for (std::size_t count = input.Number() % 8; count > 0; --count) {
    std::string name = input.Piece();
    if (name.empty() || name.find('\r') != std::string::npos) continue;
    name += ".log";
    bool pieceLooksListed = false;
    for (std::size_t at = name.find('\n'); at != std::string::npos; at = name.find('\n', at + 1))
      if (std::string_view(name).substr(at + 1).starts_with(folder + "/")) pieceLooksListed = true;
    if (pieceLooksListed) continue;
    names.push_back(name);
    listing += folder + "/" + name + "\n";
  }
  const Vorda::CapturedOutput lines = Capture(listing, listing.size() + 1);
  // Lines too long for the line reader arrive in pieces: the names are then not all whole.
  for (const std::string& line : lines)
    if (line.size() == Vorda::CapturedOutputBuilder::kMaxEntryLength) return;
  if (Vorda::ListedFileNames(lines, folder, "log") != names) std::abort();
}

// However many lines the output holds, no more than the bound are kept, the builder says when
// it dropped some, and neither depends on how the bytes were split.
void CheckEntryBound(VordaFuzz::Input& input, std::size_t chunk) {
  const std::size_t bound = Vorda::CapturedOutputBuilder::kMaxEntries;
  const std::size_t lineFeeds = bound - 2 + input.Number() % 5;
  const std::string output = std::string(lineFeeds, '\n') + input.Piece();
  Vorda::CapturedOutputBuilder whole;
  whole.Append(output);
  const Vorda::CapturedOutput lines = whole.Finish();
  if (lines.size() > bound) std::abort();
  if (whole.EntriesCut() && (lines.size() != bound || output.size() <= bound)) std::abort();
  if (lineFeeds >= bound && whole.EntriesCut() != (output.size() > bound)) std::abort();
  Vorda::CapturedOutputBuilder pieces;
  for (std::size_t at = 0; at < output.size(); at += chunk)
    pieces.Append(std::string_view(output).substr(at, chunk));
  if (pieces.Finish() != lines || pieces.EntriesCut() != whole.EntriesCut()) std::abort();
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

  // The same bytes once more, as the names of a folder's files, and now and then as the end of
  // an output at the bound of its lines (slow enough to be the exception).
  VordaFuzz::Input again(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const bool atTheBound = again.Number() % 64 == 63;
  CheckListing(again, folder);
  if (atTheBound) CheckEntryBound(again, chunk * 64);

  for (const std::string& line : output) {
    if (const auto percent = Vorda::ParseAdbTransferPercent(line))
      if (*percent < 0 || *percent > 100) std::abort();
    Vorda::ParseFfmpegFrame(line);
    if (const auto progress = Vorda::ParseBlob2BmpProgress(line)) (void)progress;
  }
  return 0;
}
