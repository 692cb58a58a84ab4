// Names from a device that Windows would read as something else than one file in the data
// folder: a folder part, a drive, a stream, a device, or a name it silently changes.

#include <gtest/gtest.h>

#include <string>

#include "sections/record_description.h"

namespace Vorda {
namespace {

TEST(IsLocalFileNameOnWindowsTest, RefusesNamesThatLeadElsewhereOrChange) {
  const std::string elsewhere = "not fetched: this computer cannot keep a file under its name";
  const struct {
    std::string name;
    std::string reason;  // empty: fetched under this name
  } cases[] = {
      {"video (1).blob", ""}, {"Aufnahme_\xc3\xbc.blob", ""}, {"a&b.csv", ""},
      {"x'y.supp", ""},       {"console.txt", ""},            {"COM10", ""},
      {"CONx.log", ""},       {"LPT10", ""},                  {".hidden", ""},
      {"a\\..\\..\\evil.bin", elsewhere}, {"..\\x", elsewhere}, {"C:x", elsewhere},
      {"x.blob:stream", elsewhere},       {"CON", elsewhere},   {"con.txt", elsewhere},
      {"NUL", elsewhere},                 {"Aux .log", elsewhere}, {"COM1.log", elsewhere},
      {"lpt9", elsewhere},                {"LPT0", elsewhere},  {"com\xc2\xb2.txt", elsewhere},
      {"a<b", elsewhere},   {"a>b", elsewhere},
      {"a\"b", elsewhere},                {"a|b", elsewhere},   {"a?b", elsewhere},
      {"a*b", elsewhere},                 {"a.", elsewhere},    {"a ", elsewhere},
      {"...", elsewhere},                 {"tab\there", elsewhere}, {"\xff\x80", elsewhere},
      {"a/b", "not fetched: its name does not end in a file name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLocalFileName(c.name), c.reason.empty()) << '"' << c.name << '"';
    EXPECT_EQ(LocalFileNameRefusal(c.name), c.reason) << '"' << c.name << '"';
  }
}

}  // namespace
}  // namespace Vorda
