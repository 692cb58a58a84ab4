#include "bridge/output_guard.h"

#include <system_error>
#include <utility>

namespace Vorda {

namespace fs = std::filesystem;

OutputGuard::OutputGuard(std::string path)
    : m_path(std::move(path)), m_before(FileStamp::Of(m_path)) {}

FileStamp FileStamp::Of(const std::string& path) {
  std::error_code error;
  FileStamp stamp;
  if (!fs::is_regular_file(path, error)) return stamp;
  stamp.exists = true;
  stamp.written = fs::last_write_time(path, error);
  stamp.size = fs::file_size(path, error);
  return stamp;
}

void OutputGuard::RemoveIfWritten() const {
  const FileStamp after = FileStamp::Of(m_path);
  if (!after.exists || after == m_before) return;
  std::error_code ignored;
  fs::remove(m_path, ignored);
}

}  // namespace Vorda
