// What Explorer's Details tab shows for each program: read back from the built .exe files by
// Windows' own version API, as Explorer and installers read them.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows_text.h"
#include "version.h"

#ifndef VORDA_CONFIGURATOR_EXE
#error "VORDA_CONFIGURATOR_EXE, VORDA_BLOB2BMP and VORDA_BLOBMERGE must name the programs"
#endif

namespace {

struct Program {
  const char* path;
  const char* fileName;
  const char* description;
};

const Program kPrograms[] = {
    {VORDA_CONFIGURATOR_EXE, "vorda-configurator.exe", "Vorda AR App Configurator"},
    {VORDA_BLOB2BMP, "blob2bmp.exe", "Writes the frames of a merged blob as BMP files"},
    {VORDA_BLOBMERGE, "blobmerge.exe",
     "Merges the video parts of a recording into one blob and table"},
};

class VersionBlock {
public:
  explicit VersionBlock(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return;
    m_data.resize(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, m_data.data())) m_data.clear();
  }

  bool Present() const { return !m_data.empty(); }

  std::optional<VS_FIXEDFILEINFO> Fixed() const {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(m_data.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
      return std::nullopt;
    return *static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  // A string of the first translation the block names, as Explorer picks it.
  std::optional<std::string> Text(const wchar_t* name) const {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(m_data.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < 2 * sizeof(WORD))
      return std::nullopt;
    const WORD* translation = static_cast<const WORD*>(value);
    wchar_t query[96];
    std::swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1],
                  name);
    if (!VerQueryValueW(m_data.data(), query, &value, &length)) return std::nullopt;
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Vorda::Platform::Utf8FromWide(text);
  }

private:
  std::vector<unsigned char> m_data;
};

std::string DottedVersion(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
         std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

const std::string kFourPartVersion = std::to_string(VORDA_VERSION_MAJOR) + "." +
                                     std::to_string(VORDA_VERSION_MINOR) + "." +
                                     std::to_string(VORDA_VERSION_PATCH) + ".0";

}  // namespace

TEST(VersionResource, EveryProgramTellsTheProjectsVersionAndItsOwnName) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.fileName);
    ASSERT_EQ(std::filesystem::path(program.path).filename().string(), program.fileName);
    const VersionBlock block(Vorda::Platform::WideFromUtf8(program.path));
    ASSERT_TRUE(block.Present()) << "no version information in " << program.path;

    const std::optional<VS_FIXEDFILEINFO> fixed = block.Fixed();
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(DottedVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS), kFourPartVersion);
    EXPECT_EQ(DottedVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
              kFourPartVersion);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(block.Text(L"FileVersion"), std::optional<std::string>(VORDA_VERSION));
    EXPECT_EQ(block.Text(L"ProductVersion"), std::optional<std::string>(VORDA_VERSION));
    EXPECT_EQ(block.Text(L"ProductName"),
              std::optional<std::string>("Vorda AR App Configurator"));
    EXPECT_EQ(block.Text(L"OriginalFilename"), std::optional<std::string>(program.fileName));
    EXPECT_EQ(block.Text(L"FileDescription"), std::optional<std::string>(program.description));
    EXPECT_EQ(block.Text(L"CompanyName"), std::optional<std::string>("Vorda"));
    const std::optional<std::string> copyright = block.Text(L"LegalCopyright");
    ASSERT_TRUE(copyright.has_value());
    EXPECT_NE(copyright->find("Vorda"), std::string::npos) << *copyright;
  }
}
