#pragma once

#include <string>

// Shared by the quoting test that runs everywhere and the one that hands each value to a real
// POSIX shell, which only the Linux build has.

namespace VordaTest {

// Values a device may use in its file names, each with the word the device's shell gets.
struct QuotingCase {
  const char* name;
  std::string value;
  std::string quoted;
};

inline const QuotingCase kQuotingCases[] = {
    {"plain", "/sdcard/VordaARApp/log1.log", "'/sdcard/VordaARApp/log1.log'"},
    {"empty", "", "''"},
    {"blank and parentheses", "video (1).blob", "'video (1).blob'"},
    {"quote", "x'y.supp", R"('x'\''y.supp')"},
    {"two quotes", "a''b", R"('a'\'''\''b')"},
    {"only a quote", "'", R"(''\''')"},
    {"dollar", "$HOME$(touch pwned)", "'$HOME$(touch pwned)'"},
    {"backquote", "`touch pwned`", "'`touch pwned`'"},
    {"double quote", R"(say "hi")", R"('say "hi"')"},
    {"backslash", R"(a\b\)", R"('a\b\')"},
    {"ampersand, semicolon, pipe", "a&b;c|d", "'a&b;c|d'"},
    {"wildcards", "*.log ?[a]", "'*.log ?[a]'"},
    {"non-ASCII", "Aufnahme_\xc3\xbc.blob", "'Aufnahme_\xc3\xbc.blob'"},
    {"leading dash", "-rf", "'-rf'"},
    {"tab and tilde", "~\tx", "'~\tx'"},
    // mksh, the shell Android runs, expands braces and reads $'...' and ${|...}.
    {"braces and ksh forms", "{a,b}$'\\n'${|echo x}", R"('{a,b}$'\''\n'\''${|echo x}')"},
    {"history and extended globs", "!! @(a|b) +(c)", "'!! @(a|b) +(c)'"},
};

}  // namespace VordaTest
