#include "bridge/output_guard.h"

#include <system_error>
#include <utility>

#include "platform/path_text.h"

namespace Vorda {

namespace fs = std::filesystem;

FileStamp FileStamp::Of(const std::string& path) {
  std::error_code error;
  FileStamp stamp;
  const fs::path file = Platform::PathFromUtf8(path);
  if (!fs::is_regular_file(file, error)) return stamp;
  stamp.exists = true;
  stamp.written = fs::last_write_time(file, error);
  stamp.size = fs::file_size(file, error);
  return stamp;
}

std::string SetAsidePath(const std::string& path) {
  const fs::path file = Platform::PathFromUtf8(path);
  return Platform::Utf8FromPath(
      file.parent_path() /
      Platform::PathFromUtf8("." + Platform::Utf8FromPath(file.filename()) + ".earlier"));
}

namespace {

bool IsRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

// Replaces `to` with `from`; rename alone does not replace a file on every system.
std::error_code MoveOver(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return error;
  fs::remove(to, error);
  fs::rename(from, to, error);
  return error;
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path, WithoutEarlier withoutEarlier)
    : m_path(std::move(path)), m_aside(SetAsidePath(m_path)), m_withoutEarlier(withoutEarlier) {
  const fs::path file = Platform::PathFromUtf8(m_path);
  const fs::path aside = Platform::PathFromUtf8(m_aside);
  // A copy still aside belongs to a step the program did not live to settle: what stands at
  // the path then is that step's unfinished output.
  if (IsRegularFile(aside)) MoveOver(aside, file);
  if (!IsRegularFile(file)) return;
  if (const std::error_code error = MoveOver(file, aside)) {
    m_problem = "Cannot keep the earlier " + m_path + " while it is replaced: " + error.message();
    m_settled = true;
    return;
  }
  m_setAside = true;
}

ReplacedFile::~ReplacedFile() { Restore(); }

void ReplacedFile::Keep() {
  if (m_settled) return;
  m_settled = true;
  if (!m_setAside) return;
  std::error_code ignored;
  // A step that wrote nothing in the end (a tool that removes its own failed output) has no
  // successor: the earlier copy stays.
  if (!IsRegularFile(Platform::PathFromUtf8(m_path))) {
    MoveOver(Platform::PathFromUtf8(m_aside), Platform::PathFromUtf8(m_path));
    return;
  }
  fs::remove(Platform::PathFromUtf8(m_aside), ignored);
}

void ReplacedFile::Restore() {
  if (m_settled) return;
  m_settled = true;
  std::error_code ignored;
  if (m_setAside) {
    MoveOver(Platform::PathFromUtf8(m_aside), Platform::PathFromUtf8(m_path));
    return;
  }
  if (m_withoutEarlier == WithoutEarlier::RemoveNew)
    fs::remove(Platform::PathFromUtf8(m_path), ignored);
}

}  // namespace Vorda
