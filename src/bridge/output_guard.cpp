#include "bridge/output_guard.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/path_text.h"
#include "platform/shared_file.h"
#include "store/store_names.h"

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

namespace {

std::string HiddenBeside(const std::string& path, std::string_view suffix) {
  const fs::path file = Platform::PathFromUtf8(path);
  return Platform::Utf8FromPath(
      file.parent_path() /
      Platform::PathFromUtf8("." + Platform::Utf8FromPath(file.filename()) + std::string(suffix)));
}

// What the note holds: the set-aside file as it stood (a rename keeps its size, time and
// number), so a file put under the hidden name later is not taken for it.
std::string NoteText(const std::string& file) {
  const FileStamp stamp = FileStamp::Of(file);
  if (!stamp.exists) return {};
  return std::to_string(stamp.size) + " " +
         std::to_string(stamp.written.time_since_epoch().count()) + " " +
         std::to_string(Platform::FileNodeNumber(file)) + "\n";
}

bool WriteNote(const std::string& notePath, const std::string& text) {
  std::ofstream note(Platform::PathFromUtf8(notePath), std::ios::binary | std::ios::trunc);
  note << text;
  note.flush();
  return static_cast<bool>(note);
}

bool NoteVouchesFor(const std::string& notePath, const std::string& aside) {
  std::ifstream note(Platform::PathFromUtf8(notePath), std::ios::binary);
  if (!note) return false;
  std::string text((std::istreambuf_iterator<char>(note)), std::istreambuf_iterator<char>());
  const std::string now = NoteText(aside);
  return !now.empty() && text == now;
}

void RemoveNote(const std::string& notePath) {
  std::error_code ignored;
  fs::remove(Platform::PathFromUtf8(notePath), ignored);
}

}  // namespace

std::string SetAsidePath(const std::string& path) { return HiddenBeside(path, kSetAsideSuffix); }

std::string SetAsideNotePath(const std::string& path) {
  return HiddenBeside(path, kSetAsideNoteSuffix);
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
  const std::string note = SetAsideNotePath(m_path);
  // A copy still aside belongs to a step the program did not live to settle: what stands at
  // the path then is that step's unfinished output. Only one the note vouches for.
  if (IsRegularFile(aside)) {
    if (!NoteVouchesFor(note, m_aside)) {
      m_problem = "Cannot keep the earlier " + m_path + " while it is replaced: " + m_aside +
                  " is in the way, and this program did not put it there";
      m_settled = true;
      return;
    }
    MoveOver(aside, file);
  }
  RemoveNote(note);
  if (!IsRegularFile(file)) return;
  // The note first: a program that ends between the two leaves a note of nothing, never a
  // copy without its note.
  if (!WriteNote(note, NoteText(m_path))) {
    RemoveNote(note);
    m_problem = "Cannot keep the earlier " + m_path + " while it is replaced: cannot write " +
                note;
    m_settled = true;
    return;
  }
  if (const std::error_code error = MoveOver(file, aside)) {
    RemoveNote(note);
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
    RemoveNote(SetAsideNotePath(m_path));
    return;
  }
  fs::remove(Platform::PathFromUtf8(m_aside), ignored);
  RemoveNote(SetAsideNotePath(m_path));
}

void ReplacedFile::Restore() {
  if (m_settled) return;
  m_settled = true;
  std::error_code ignored;
  if (m_setAside) {
    MoveOver(Platform::PathFromUtf8(m_aside), Platform::PathFromUtf8(m_path));
    RemoveNote(SetAsideNotePath(m_path));
    return;
  }
  if (m_withoutEarlier == WithoutEarlier::RemoveNew)
    fs::remove(Platform::PathFromUtf8(m_path), ignored);
}

}  // namespace Vorda
