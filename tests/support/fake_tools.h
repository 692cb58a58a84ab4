#pragma once

#include <cstddef>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

// A private workspace laid out the way the program expects its surroundings:
//
//   T/Tools/platform-tools/adb   a link to the fake adb (tests/support/fake_adb.cpp)
//   T/work                       the working folder, entered on construction (another name
//                                may be given: an operator's folder may be "Prüfstand ü")
//
// The working folder is process-wide, so the workspace enters it on construction and goes
// back to the previous one (removing T) when it is destroyed.

namespace VordaTest {

// One adb call: the arguments after the program name.
using AdbCall = std::vector<std::string>;

class FakeWorkspace {
public:
  explicit FakeWorkspace(std::string workFolderName = "work");
  ~FakeWorkspace();
  FakeWorkspace(const FakeWorkspace&) = delete;
  FakeWorkspace& operator=(const FakeWorkspace&) = delete;

  // T itself, and the folder the fake adb keeps its log, answers and device in.
  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path ToolsFolder() const;
  std::filesystem::path AdbLogPath() const;

  // T/work/<relative>; T/work itself when relative is empty.
  std::filesystem::path WorkPath(const std::string& relative = "") const;

  // Where the device keeps devicePath ("/sdcard/VordaARApp/x" → .../device/sdcard/VordaARApp/x).
  std::filesystem::path DevicePath(const std::string& devicePath) const;

  // Makes the fake print exactly these bytes when it is called with these arguments.
  void Answer(const AdbCall& argsAfterAdb, const std::string& bytes) const;
  void AnswerShell(const std::string& shellCommand, const std::string& bytes) const;
  // The devices adb's server knows, as the window's device watcher will find them: serial,
  // adb's state word ("device", "unauthorized", "offline"...) and model (may be empty).
  struct Device {
    std::string serial;
    std::string state;
    std::string model;
  };
  void SetDevices(const std::vector<Device>& devices) const;
  // What the device adb reaches by `serial` tells as its own serial number (`getprop
  // ro.serialno`), from now on; without it, an empty line. Set before the device is listed:
  // the watcher asks once a connection.
  void SetSerialNumber(const std::string& serial, const std::string& number) const;

  // Makes the call print errorBytes on standard error and end with exitStatus, doing nothing
  // else: how adb fails when the device is missing, unauthorised...
  void Fail(const AdbCall& argsAfterAdb, const std::string& errorBytes, int exitStatus) const;
  // Undoes Fail: the call does its work again.
  void StopFailing(const AdbCall& argsAfterAdb) const;
  // Makes the call hang until it is killed (a pull first writes half its file).
  void Hang(const AdbCall& argsAfterAdb) const;
  // The process id of the adb call that hangs, once it has started.
  std::optional<pid_t> HangingAdb() const;

  // Every call so far, oldest first; none when adb was never run.
  std::vector<AdbCall> AdbCalls() const;

  // Takes adb away, so running it fails the way a missing tool does.
  void RemoveAdb() const;

  // Puts a real program where the configurator looks for a tool, in place of what stood there:
  // relative to T/Tools, e.g. "platform-tools/adb", "ffmpeg", "blob2bmp".
  void LinkTool(const std::string& relative, const std::filesystem::path& program) const;
  // A stand-in tool written as a shell script (`body` follows "#!/bin/sh"), put there the same
  // way.
  void PutScriptTool(const std::string& relative, const std::string& body) const;

  // Files with these exact bytes, their folders created as needed.
  void PutDeviceFile(const std::string& devicePath, const std::string& bytes) const;
  void PutWorkFile(const std::string& relative, const std::string& bytes) const;

private:
  std::filesystem::path m_root;
  std::string m_workFolderName;
  std::filesystem::path m_previousFolder;
};

// A stand-in for a tool that records how it was run: its working folder and its arguments.
// The program finds it where it looks for the real one.
class RecordingTool {
public:
  // `then` is shell text the tool runs once it has noted the run (e.g. "exit 3").
  RecordingTool(const std::filesystem::path& program, const std::filesystem::path& log,
                const std::string& then = {});

  struct Run {
    std::filesystem::path workingFolder;
    std::vector<std::string> arguments;
    bool operator==(const Run&) const = default;
  };

  // The runs so far. A tool may be started without being waited for, so this waits (a few
  // seconds at most) until at least `expected` runs have arrived.
  std::vector<Run> Runs(std::size_t expected = 0) const;

private:
  std::filesystem::path m_log;
};

// Stands in for the desktop's way of opening a document in its associated program (xdg-open):
// while it lives, it comes first on PATH. It ends with `exitStatus`: xdg-open's 3 says the
// desktop has no program for the document's type, and it then says so on standard error.
class FakeDesktopOpener : public RecordingTool {
public:
  explicit FakeDesktopOpener(const FakeWorkspace& workspace, int exitStatus = 0);
  ~FakeDesktopOpener();
  FakeDesktopOpener(const FakeDesktopOpener&) = delete;
  FakeDesktopOpener& operator=(const FakeDesktopOpener&) = delete;

private:
  std::string m_previousPath;
};

// Everything under folder, relative to it with '/' separators, sorted; folders end in '/'.
// Empty when the folder is empty or does not exist.
std::vector<std::string> ListTree(const std::filesystem::path& folder);

}  // namespace VordaTest
