#include "platform/file_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/windows_text.h"

namespace Vorda::Platform {

namespace {

bool IsDeviceName(std::string_view name) {
  // "nul.txt" and "COM1.log" name the device too: only the part before the first dot counts,
  // and Windows also ignores blanks before that dot.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end()) return true;
  if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
  // COM0 to COM9 and COM¹ to COM³ (in UTF-8), the same for LPT.
  const std::string_view number = std::string_view(base).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
         number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const unsigned char c : name) {
    if (c < 0x20) return false;
    if (std::string_view("/\\:<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  if (name.back() == '.' || name.back() == ' ') return false;
  if (WideFromUtf8(name).empty()) return false;  // not UTF-8: no Windows name to keep it under
  return !IsDeviceName(name);
}

}  // namespace Vorda::Platform
