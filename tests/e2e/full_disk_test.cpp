// This computer's disk fills while a record's files come from the simulated device through the
// real adb: the box says that it is this computer's disk, not the device's, that is full.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bridge/adb_failure.h"
#include "e2e/e2e_support.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;

namespace VordaTest {
namespace {

// A small tmpfs over a folder while this lives: a disk that fills for real.
class SmallDisk {
public:
  SmallDisk(const fs::path& folder, const std::string& size) : m_folder(folder) {
    fs::create_directories(folder);
    const std::string options = "size=" + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
      m_mounted = true;
    else
      m_error = std::strerror(errno);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return m_mounted; }
  const std::string& Error() const { return m_error; }

private:
  fs::path m_folder;
  bool m_mounted = false;
  std::string m_error;
};

class FullDiskTest : public EndToEndTest {
protected:
  // A record of one 2 MiB video part; its description is fetched while the disk has room.
  void AttachDeviceWithABigRecord() {
    PutStorageFile("VordaARApp/log1.log", "VideoBlobFile /sdcard/VordaARApp/rec1/big.blob\n");
    PutStorageFile("VordaARApp/rec1/big.blob", std::string(2u << 20, 'b'));
    ASSERT_NO_THROW(AttachDevice());
    Press(Button("Get All Records From Device"));
    Choose(RecordChooser(), "log1.log");
  }

  // What the box says when the part does not fit.
  void ExpectThisComputersDiskIsFull(Vorda::AdbCause cause, const char* adbsWords) {
    std::string shown;
    wxTEST_DIALOG(Press(Button("Obtain Current Record Data")),
                  ExpectMessage(
                      "the record's part did not fit",
                      [&shown](const std::string& text) {
                        shown = text;
                        return true;
                      },
                      wxICON_ERROR));
    EXPECT_TRUE(shown.starts_with("These record files were not obtained:\n\n/sdcard/VordaARApp/"
                                  "rec1/big.blob: adb: error: cannot write '"))
        << shown;
    EXPECT_NE(shown.find(adbsWords), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\n\n" + Vorda::DescribeAdbCause(cause))) << shown;
    EXPECT_EQ(shown.find(Vorda::DescribeAdbCause(Vorda::AdbCause::NoSpace)), std::string::npos)
        << "the device's storage is not the one that is full:\n" << shown;
    EXPECT_FALSE(fs::exists(workspace.WorkPath("data/big.blob"))) << "no half-written part";
  }
};

TEST_F(FullDiskTest, AFullLocalDiskIsToldAsThisComputers) {
  // The data folder is a disk of 1 MiB: the description fits, the part does not.
  const SmallDisk disk(workspace.WorkPath("data"), "1m");
  if (!disk.Mounted())
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.Error()
                 << "); it needs root or CAP_SYS_ADMIN";
  AttachDeviceWithABigRecord();
  ExpectThisComputersDiskIsFull(Vorda::AdbCause::LocalNoSpace, "No space left on device");
}

// A file-size limit (or a file system that takes no file that large) stops adb's write too.
TEST_F(FullDiskTest, AFileTooLargeForThisComputerIsToldAsSuch) {
  AttachDeviceWithABigRecord();
  const FileSizeLimit limit(1u << 20);
  ExpectThisComputersDiskIsFull(Vorda::AdbCause::LocalFileTooLarge, "File too large");
}

}  // namespace
}  // namespace VordaTest
