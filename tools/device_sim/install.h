#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_session.h"
#include "device.h"
#include "storage.h"

// A streamed install, as adb makes one of a device with the "cmd" feature: it opens
// "abb_exec:package<NUL>install<NUL>…<NUL>-S<NUL>SIZE" (or "exec:cmd package install … -S SIZE"
// without abb_exec) and writes the APK's SIZE bytes on the stream; the package manager answers
// "Success" or "Failure [REASON]" once all of them have come, and the device closes the stream.

namespace VordaSim {

// The size a package manager's install arguments announce ("install", options, "-S", SIZE);
// nothing when they are not those of a streamed install.
std::optional<std::uint64_t> StreamedInstallSize(const std::vector<std::string>& args);

class InstallSession : public ByteSession {
 public:
  InstallSession(Device& device, std::uint64_t size);
  ~InstallSession() override;
  InstallSession(const InstallSession&) = delete;
  InstallSession& operator=(const InstallSession&) = delete;

  // The APK's bytes, kept in a file of the storage (a package is as large as the device's
  // room lets it be, not as its memory does); what comes after SIZE bytes is ignored.
  void Feed(std::string_view bytes) override;
  // kNeedInput until SIZE bytes have come; then the package manager's answer and kQuit.
  Step Produce(std::string& out) override;

 private:
  Device& device_;
  std::uint64_t remaining_;
  UniqueFd file_;
  bool writeFailed_ = false;
  bool answered_ = false;
};

}  // namespace VordaSim
