#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// What the fake adb and the tests agree on: how one call is written to adb.log, and how an
// answer file is named after that line. Both sides include this header, so a test can name
// an answer by the arguments it expects without knowing how the fake spells them.

namespace VordaFakeAdb {

inline constexpr const char* kLogFileName = "adb.log";
inline constexpr const char* kAnswersFolderName = "answers";
inline constexpr const char* kDeviceFolderName = "device";
// serialnumbers/<AnswerKey(serial)>: what `-s SERIAL shell getprop ro.serialno` prints.
inline constexpr const char* kSerialNumbersFolderName = "serialnumbers";

// Keeps one call on one line whatever the arguments hold, and reversibly: the separator
// (TAB), line ends and the escape character itself are spelled out.
inline std::string EscapeArgument(std::string_view argument) {
  std::string escaped;
  for (unsigned char c : argument) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\t': escaped += "\\t"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      default:
        if (c < 0x20) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          escaped += hex;
        } else {
          escaped += static_cast<char>(c);
        }
    }
  }
  return escaped;
}

inline std::string LogLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += '\t';
    line += EscapeArgument(arguments[i]);
  }
  return line;
}

// The reverse of LogLine. An empty line is a call without arguments.
inline std::vector<std::string> ParseLogLine(std::string_view line) {
  std::vector<std::string> arguments;
  if (line.empty()) return arguments;
  std::string current;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      arguments.push_back(current);
      current.clear();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      switch (next) {
        case 't': current += '\t'; break;
        case 'n': current += '\n'; break;
        case 'r': current += '\r'; break;
        case 'x':
          if (i + 2 < line.size()) {
            current += static_cast<char>(std::stoi(std::string(line.substr(i + 1, 2)), nullptr, 16));
            i += 2;
          }
          break;
        default: current += next; break;
      }
    } else {
      current += c;
    }
  }
  arguments.push_back(current);
  return arguments;
}

// FNV-1a, 64 bits: short, stable file names for arbitrary (even hostile) argument text.
inline std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The name of the answer file for a call: 16 lowercase hex digits of the hash of its log line.
inline std::string AnswerKey(std::string_view logLine) {
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(Fnv1a64(logLine)));
  return key;
}

}  // namespace VordaFakeAdb
