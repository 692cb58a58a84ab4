#include "shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "packages.h"

namespace VordaSim {
namespace fs = std::filesystem;

// What a piece of a command writes: its standard output and standard error apart, as the
// shell protocol carries them, and whether it complained (the exit status of ls and rm).
struct Streams {
  std::string out;
  std::string err;
  bool failed = false;

  void Error(std::string text) {
    err += text;
    failed = true;
  }
};

namespace {

struct Word {
  std::string text;
  bool glob = false;  // an unquoted '*' appears in it
};

std::vector<std::string> Texts(const std::vector<Word>& words) {
  std::vector<std::string> texts;
  for (const auto& word : words) texts.push_back(word.text);
  return texts;
}

std::string Variable(const Device& device, std::string_view name) {
  if (name == "EXTERNAL_STORAGE") return device.ExternalStorage();
  return {};
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Expands "$NAME" at line[i] ('$' there); advances i past it.
void Expand(const Device& device, std::string_view line, std::size_t& i, std::string& out) {
  std::size_t j = i + 1;
  while (j < line.size() && IsNameChar(line[j])) ++j;
  if (j == i + 1) {
    out.push_back('$');
  } else {
    out += Variable(device, line.substr(i + 1, j - i - 1));
  }
  i = j;
}

// Splits a command line into words. False on an unterminated quote.
bool SplitWords(const Device& device, std::string_view line, std::vector<Word>& words) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    if (i >= line.size()) break;
    Word word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') {
      const char c = line[i];
      if (c == '\'') {
        const std::size_t end = line.find('\'', i + 1);
        if (end == std::string_view::npos) return false;
        word.text.append(line.substr(i + 1, end - i - 1));
        i = end + 1;
      } else if (c == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
          if (line[i] == '\\' && i + 1 < line.size() &&
              (line[i + 1] == '"' || line[i + 1] == '\\' || line[i + 1] == '$')) {
            word.text.push_back(line[i + 1]);
            i += 2;
          } else if (line[i] == '$') {
            Expand(device, line, i, word.text);
          } else {
            word.text.push_back(line[i++]);
          }
        }
        if (i >= line.size()) return false;
        ++i;
      } else if (c == '\\' && i + 1 < line.size()) {
        word.text.push_back(line[i + 1]);
        i += 2;
      } else if (c == '$') {
        Expand(device, line, i, word.text);
      } else {
        if (c == '*') word.glob = true;
        word.text.push_back(c);
        ++i;
      }
    }
    words.push_back(std::move(word));
  }
  // "</dev/null" (or "<" "/dev/null") only feeds stdin, which these commands never read.
  std::vector<Word> kept;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (words[k].text == "</dev/null") continue;
    if (words[k].text == "<" && k + 1 < words.size()) {
      ++k;
      continue;
    }
    kept.push_back(std::move(words[k]));
  }
  words = std::move(kept);
  return true;
}

std::string NoSuchFile(std::string_view program, std::string_view path) {
  return std::string(program) + ": " + std::string(path) + ": No such file or directory\n";
}

// The names in a folder of the storage, without "." and "..", sorted; nothing when it is not
// a folder that can be read.
std::optional<std::vector<std::string>> FolderNames(const Device& device,
                                                    const std::string& relative) {
  UniqueFd folder = device.Files().Open(relative, O_RDONLY | O_DIRECTORY);
  DIR* entries = folder ? ::fdopendir(folder.Get()) : nullptr;
  if (!entries) return std::nullopt;
  folder.Release();  // the DIR owns it now
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether something is there: a link that leads out of the storage counts as the link itself,
// as one that leads nowhere does.
bool Exists(const Device& device, const std::string& relative) {
  if (device.Files().Open(relative, O_PATH)) return true;
  std::string name;
  const UniqueFd folder = device.Files().OpenParent(relative, name);
  struct stat info {};
  return folder && ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A glob's folder (the device path before its last '/') and last part, which alone may hold
// a '*'. False when it can match nothing: a '*' before the last part, or a NUL in it (fnmatch
// would stop at the NUL and match far more than was written).
bool SplitGlob(const std::string& pattern, std::string& folder, std::string& last) {
  const std::size_t slash = pattern.rfind('/');
  folder = slash == std::string::npos ? "" : pattern.substr(0, slash);
  last = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
  return folder.find('*') == std::string::npos && last.find('\0') == std::string::npos;
}

// The folder's names the last part matches, hidden ones left out, each as a device path; in
// the order of names (sorted).
template <typename Visit>
void ForEachMatch(const std::string& folder, const std::string& last,
                  const std::vector<std::string>& names, Visit visit) {
  for (const auto& name : names) {
    if (name.front() == '.') continue;
    if (fnmatch(last.c_str(), name.c_str(), 0) == 0) visit(folder + "/" + name);
  }
}

// The folder a glob lists, relative to the storage; nothing when the glob can match nothing.
std::optional<std::string> GlobFolder(const Device& device, const std::string& pattern,
                                      std::string& folder, std::string& last) {
  if (!SplitGlob(pattern, folder, last)) return std::nullopt;
  return device.Relative(folder.empty() ? "/" : folder);
}

// ls of one argument.
void LsArgument(Device& device, const Word& arg, Streams& out) {
  if (!arg.text.empty() && arg.text.front() == '-') return;
  if (arg.glob) {
    std::string folder, last;
    const auto relative = GlobFolder(device, arg.text, folder, last);
    const auto names = relative ? FolderNames(device, *relative) : std::nullopt;
    bool matched = false;
    if (names)
      ForEachMatch(folder, last, *names, [&](const std::string& match) {
        matched = true;
        out.out += match + "\n";
      });
    if (!matched) out.Error(NoSuchFile("ls", arg.text));
    return;
  }
  const auto relative = device.Relative(arg.text);
  if (!relative) {
    out.Error(NoSuchFile("ls", arg.text));
  } else if (const auto names = FolderNames(device, *relative)) {
    for (const auto& name : *names)
      if (name.front() != '.') out.out += name + "\n";
  } else if (Exists(device, *relative)) {
    out.out += arg.text + "\n";
  } else {
    out.Error(NoSuchFile("ls", arg.text));
  }
}

// The one loop the configurator sends to learn the sizes of a record's files, each path quoted
// in the list: a phone's shell (mksh with toybox) runs it as it stands; this shell knows no
// loops, so it takes this one form whole and answers as the phone does, a line a path: the
// size of a regular file, "-" for anything else.
constexpr std::string_view kSizeLoopHead = "for f in ";
constexpr std::string_view kSizeLoopTail =
    "; do if [ -f \"$f\" ]; then stat -c %s \"$f\" 2>/dev/null || echo '?'; "
    "else echo -; fi; done";

bool IsSizeLoop(std::string_view line) {
  return line.size() > kSizeLoopHead.size() + kSizeLoopTail.size() &&
         line.substr(0, kSizeLoopHead.size()) == kSizeLoopHead &&
         line.substr(line.size() - kSizeLoopTail.size()) == kSizeLoopTail;
}

void SizeArgument(const Device& device, const Word& arg, Streams& out) {
  const auto relative = device.Relative(arg.text);
  UniqueFd file = relative ? device.Files().Open(*relative, O_RDONLY) : UniqueFd();
  struct stat status {};
  if (file && ::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode))
    out.out += std::to_string(status.st_size) + "\n";
  else
    out.out += "-\n";
}

// Removes the folder `name` in `folder` with everything in it; 0 or the first errno met. Every
// folder is opened with O_NOFOLLOW from the one above it, so a link inside is removed as a
// link and what it points at stays.
int RemoveTree(int folder, const std::string& name) {
  UniqueFd tree(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!tree) return errno;
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  {
    const int listed = ::dup(tree.Get());
    DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!list) {
      const int error = errno;
      if (listed >= 0) ::close(listed);
      return error;
    }
    while (const dirent* entry = ::readdir(list)) {
      const std::string_view entryName = entry->d_name;
      if (entryName == "." || entryName == "..") continue;
      struct stat info {};
      const bool isFolder = ::fstatat(tree.Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISDIR(info.st_mode);
      entries.emplace_back(entryName, isFolder);
    }
    ::closedir(list);  // one descriptor a level while going down
  }
  int first = 0;
  for (const auto& [entryName, isFolder] : entries) {
    int error = 0;
    if (isFolder)
      error = RemoveTree(tree.Get(), entryName);
    else if (::unlinkat(tree.Get(), entryName.c_str(), 0) != 0)
      error = errno;
    if (error != 0 && first == 0) first = error;
  }
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && first == 0) first = errno;
  return first;
}

// Whether rm takes the argument as options.
bool IsRmOption(const Word& arg) { return arg.text.size() > 1 && arg.text.front() == '-'; }

// rm of one path (a glob already expanded).
void RmPath(Device& device, const std::string& path, bool recursive, bool force,
            Streams& out) {
  const auto relative = device.Relative(path);
  if (!relative) {
    out.Error("rm: " + path + ": Permission denied\n");
    return;
  }
  if (relative->empty()) {
    out.Error("rm: " + path + ": Device or resource busy\n");
    return;
  }
  // The last part is removed from the folder holding it and never followed: a link goes
  // as a link, whatever it points at.
  std::string name;
  const UniqueFd folder = device.Files().OpenParent(*relative, name);
  struct stat info {};
  if (!folder || ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      if (!force) out.Error(NoSuchFile("rm", path));
    } else {
      out.Error("rm: " + path + ": " + ErrorText(errno) + "\n");
    }
  } else if (S_ISDIR(info.st_mode) && !recursive) {
    out.Error("rm: " + path + ": Is a directory\n");
  } else {
    const int error = S_ISDIR(info.st_mode) ? RemoveTree(folder.Get(), name)
                      : ::unlinkat(folder.Get(), name.c_str(), 0) == 0 ? 0
                                                                        : errno;
    if (error != 0) out.Error("rm: " + path + ": " + ErrorText(error) + "\n");
  }
}


// The few properties a client asks about; getprop answers others with an empty line, as a
// phone does for a property it does not have.
std::vector<std::pair<std::string, std::string>> Properties(const Device& device) {
  return {{"ro.product.model", device.Model()}, {"ro.serialno", device.SerialNumber()}};
}

// getprop NAME [DEFAULT]: the value, or DEFAULT (else an empty line) when it has none;
// getprop alone: every property as "[name]: [value]".
std::string Getprop(const Device& device, const std::vector<Word>& args) {
  const auto properties = Properties(device);
  if (args.empty()) {
    std::string out;
    for (const auto& [name, value] : properties) out += "[" + name + "]: [" + value + "]\n";
    return out;
  }
  for (const auto& [name, value] : properties)
    if (name == args[0].text && !value.empty()) return value + "\n";
  return (args.size() > 1 ? args[1].text : std::string()) + "\n";
}

// What the session does next.
enum class Kind {
  kWhole,        // echo, pm, getprop, a program it does not know: the whole output in one piece
  kSyntaxError,  // the line did not split into words
  kLs,           // one argument a piece
  kRm,           // one argument a piece, globs as they were before anything was removed
  kSizes,        // the size loop: one path a piece
  kDone,
};

}  // namespace

struct ShellSession::State {
  explicit State(Device& device) : device(device) {}

  // rm's options count wherever they stand, and the shell expands every glob before rm
  // removes anything: each folder a glob lists is read once, before the first removal, and
  // each glob is matched against that reading when its turn comes. So the folders are held
  // rather than the paths (a glob repeated thousands of times would be thousands of copies of
  // its folder), and the output is that of expanding everything first.
  void PrepareRm() {
    globFolders.assign(args.size(), nullptr);
    for (std::size_t i = 0; i < args.size(); ++i) {
      const Word& arg = args[i];
      if (IsRmOption(arg)) {
        recursive = recursive || arg.text.find_first_of("rR") != std::string::npos;
        force = force || arg.text.find('f') != std::string::npos;
        continue;
      }
      if (!arg.glob) continue;
      std::string folder, last;
      const auto relative = GlobFolder(device, arg.text, folder, last);
      if (!relative) continue;
      auto found = folders.find(*relative);
      if (found == folders.end())
        found = folders.emplace(*relative, FolderNames(device, *relative)).first;
      globFolders[i] = &found->second;
    }
  }

  void RmArgument(std::size_t index, Streams& out) {
    const Word& arg = args[index];
    if (IsRmOption(arg)) return;
    if (!arg.glob) return RmPath(device, arg.text, recursive, force, out);
    bool matched = false;
    if (const auto* names = globFolders[index]; names && *names) {
      std::string folder, last;
      SplitGlob(arg.text, folder, last);
      ForEachMatch(folder, last, **names, [&](const std::string& match) {
        matched = true;
        RmPath(device, match, recursive, force, out);
      });
    }
    if (!matched) RmPath(device, arg.text, recursive, force, out);
  }

  void Whole(Streams& out) const {
    if (program == "echo") {
      for (std::size_t i = 0; i < args.size(); ++i) out.out += (i ? " " : "") + args[i].text;
      out.out += "\n";
    } else if (program == "pm" || (IsCmdPackage() && !device.Legacy())) {
      // The package manager's answers, refusals too, go to standard output; a refusal ends
      // the command with exit status 1.
      const std::vector<std::string> texts = Texts(args);
      const std::string answer =
          PackageManager(device, program == "pm" ? texts : std::vector(texts.begin() + 1, texts.end()));
      out.out += answer;
      out.failed = IsRefusal(answer);
    } else if (program == "getprop") {
      out.out += Getprop(device, args);
    } else {
      out.Error("/system/bin/sh: " + program + ": not found\n");
      status = kNotFound;
    }
  }

  bool IsCmdPackage() const {
    return program == "cmd" && !args.empty() && args[0].text == "package";
  }

  // The shell's exit status for a program it does not know.
  static constexpr int kNotFound = 127;

  Device& device;
  Kind kind = Kind::kDone;
  std::string program;
  std::vector<Word> args;
  std::size_t next = 0;  // the argument ls or rm does next
  bool prepared = false;
  bool recursive = false;
  bool force = false;
  std::map<std::string, std::optional<std::vector<std::string>>> folders;
  std::vector<const std::optional<std::vector<std::string>>*> globFolders;  // one an argument
  bool framed = false;
  mutable int status = 0;  // the exit status so far
  bool exitTold = false;
};

namespace {

// Standard output (1) or standard error (2) as shell protocol packets: an id byte, a 32-bit
// little-endian length and the bytes. Long output goes as several packets, each well within
// what adb reads in one piece.
void AppendPackets(std::string& out, char id, std::string_view bytes) {
  constexpr std::size_t kLargest = 64 * 1024;
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), kLargest);
    out.push_back(id);
    for (int i = 0; i < 4; ++i) out.push_back(char((size >> (8 * i)) & 0xff));
    out.append(bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
}

}  // namespace

ShellSession::ShellSession(Device& device, std::string_view commandLine, Framing framing)
    : state_(std::make_unique<State>(device)) {
  State& state = *state_;
  state.framed = framing == Framing::kShellProtocol;
  std::vector<Word> words;
  if (IsSizeLoop(commandLine)) {
    const std::string_view list = commandLine.substr(
        kSizeLoopHead.size(), commandLine.size() - kSizeLoopHead.size() - kSizeLoopTail.size());
    if (!SplitWords(device, list, words)) {
      state.kind = Kind::kSyntaxError;
      return;
    }
    state.args = std::move(words);
    state.kind = Kind::kSizes;
    return;
  }
  if (!SplitWords(device, commandLine, words)) {
    state.kind = Kind::kSyntaxError;
    return;
  }
  if (words.empty()) return;
  state.program = std::move(words.front().text);
  state.args.assign(std::make_move_iterator(words.begin() + 1),
                    std::make_move_iterator(words.end()));
  state.kind = state.program == "ls"   ? Kind::kLs
               : state.program == "rm" ? Kind::kRm
                                       : Kind::kWhole;
}

ShellSession::~ShellSession() = default;

bool ShellSession::Produce(std::string& out) {
  State& state = *state_;
  Streams streams;
  const bool more = Step(streams);
  if (streams.failed && state.status == 0) state.status = 1;
  if (!state.framed) {
    // The old shell service has one stream: each piece writes to one of the two, so the
    // order is the order they were written in.
    out += streams.out;
    out += streams.err;
    return more;
  }
  AppendPackets(out, 1, streams.out);
  AppendPackets(out, 2, streams.err);
  if (more) return true;
  if (state.exitTold) return false;
  out.push_back(3);
  for (const char byte : {'\x01', '\0', '\0', '\0'}) out.push_back(byte);
  out.push_back(char(state.status & 0xff));
  state.exitTold = true;
  return true;
}

bool ShellSession::Step(Streams& out) {
  State& state = *state_;
  switch (state.kind) {
    case Kind::kDone:
      return false;
    case Kind::kSyntaxError:
      out.Error("/system/bin/sh: syntax error: unterminated quoted string\n");
      state.kind = Kind::kDone;
      return true;
    case Kind::kWhole:
      state.Whole(out);
      state.kind = Kind::kDone;
      return true;
    case Kind::kLs:
    case Kind::kRm:
    case Kind::kSizes:
      break;
  }
  if (state.kind == Kind::kRm && !state.prepared) {
    state.PrepareRm();
    state.prepared = true;
  }
  if (state.next >= state.args.size()) {
    state.kind = Kind::kDone;
    return false;
  }
  const std::size_t index = state.next++;
  if (state.kind == Kind::kLs)
    LsArgument(state.device, state.args[index], out);
  else if (state.kind == Kind::kSizes)
    SizeArgument(state.device, state.args[index], out);
  else
    state.RmArgument(index, out);
  return true;
}

}  // namespace VordaSim
