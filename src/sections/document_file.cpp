#include "sections/document_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/path_text.h"

namespace Vorda {

namespace {

bool IsMarkedReadOnly(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (error || !fs::exists(status)) return false;
  const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (status.permissions() & writable) == fs::perms::none;
}

}  // namespace

void WriteDefaultDocument(const std::string& fileName, const std::string& text) {
  if (IsMarkedReadOnly(Platform::PathFromUtf8(fileName))) return;
  std::ofstream document(Platform::PathFromUtf8(fileName), std::ios::out | std::ios::trunc);
  document << text;
}

}  // namespace Vorda
