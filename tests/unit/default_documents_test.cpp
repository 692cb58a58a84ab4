#include "support/temporary_folder.h"
#include "resources/default_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/process.h"
#include "sections/document_file.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// What the field application expects to find in the settings. The expected layout of every line
// is derived from these values by the formatting rules inside the tests.

struct Setting {
  const char* key;
  int group;
  const char* value;  // nullptr: written over several lines, checked by its own test
};

const Setting kSettings[] = {
    {"DebugEnv", 1, "false"},
    {"InternalStorageCapacityMB", 1, "50000"},
    {"RemovableStorageCapacityMB", 1, "100000"},
    {"RecCameraWidth", 2, "1920"},
    {"RecCameraHeight", 2, "1080"},
    {"RecSensorSamplingRate", 2, "1000"},
    {"RecFPSDivisor", 2, "1"},
    {"ARCameraWidth", 3, "1280"},
    {"ARCameraHeight", 3, "720"},
    {"ARSensorSamplingRate", 3, "1000"},
    {"ARInitialBiasEstimate", 4,
     "{ ab={x=0.0, y=0.0, z=0.0}, ab_cov={x=0.01*0.01, y=0.01*0.01, z=0.01*0.01}, "
     "gb={x=0.0, y=0.0, z=0.0}, gb_cov={x=0.0001*0.0001, y=0.0001*0.0001, z=0.0001*0.0001} }"},
    {"ARInitialCameraPoseEstimate", 4,
     "{ pos={x=-0.01, y=0.01, z=0.0}, pos_cov={x=0.001*0.001, y=0.001*0.001, z=0.001*0.001}, "
     "ori={x=0.0, y=0.0, z=-0.7071067812, w=0.7071067812}, "
     "ori_cov={x=0.03*0.03, y=0.03*0.03, z=0.03*0.03} }"},
    {"ARSensorNoiseCharacteristics", 5, "{ a_sq=5e-3, ab_sq=1e-6, g_sq=1.5e-6, gb_sq=4e-9 }"},
    {"ARDetectionNoiseCharacteristics", 5, "{ sigma_sq_x=25.0, sigma_sq_y=25.0 }"},
    {"ARInitialVelocityVar", 6, "1.0*1.0"},
    {"ARInitialMarkerPosVar", 6, "0.2*0.2"},
    {"ARInitialMarkerOriVar", 6, "0.3*0.3"},
    {"ARUpdateCameraExtrinsics", 7, "false"},
    {"ARUpdateSensorBiases", 7, "false"},
    {"ARMaxDiverVelocity", 8, "2.0"},
    {"ARMaxDiverAngularVelocity", 8, "6.0"},
    {"ARMaxMarkerDistance", 8, "3.0"},
    {"ARMarkers", 9, nullptr},
    {"ARAnchors", 10, nullptr},
    {"ARObject", 11, nullptr},
    {"ARScenario", 12, nullptr},
    {"ARRenderMarkerOutlines", 13, "true"},
    {"ARScenarioTextColor", 13, "{ x=1.0, y=1.0, z=1.0 }"},
    {"CalibCameraWidth", 14, "1280"},
    {"CalibCameraHeight", 14, "720"},
    {"CalibSensorSamplingRate", 14, "1000"},
    {"CalibBoardPattern", 14, "{ 9, 6 }"},
    {"CalibBoardSquareSize_MM", 14, "{ 25, 25 }"},
    {"options", 15, nullptr},
    {"Questionnaire", 15, nullptr},
};

struct MarkerOwner {
  const char* name;
  const char* size;
  std::vector<int> ids;
};

const MarkerOwner kMarkerOwners[] = {
    {"Orsan", "0.19", {3, 8, 15, 22, 39, 40, 41, 43, 44, 67, 78, 79}},
    {"Vesk", "0.20", {91, 106, 110, 111, 112, 123}},
};

constexpr int kAnchorPairs[][2] = {{3, 8}, {15, 22}, {39, 40}, {91, 106}, {110, 111}, {112, 123}};

struct Property {
  const char* key;
  const char* value;
};

constexpr Property kObjectProperties[] = {
    {"vertices", "\"vertices.bin\""},
    {"tex_coords", "\"tex_coords.bin\""},
    {"obj", "\"faces.obj\""},
    {"mtl", "\"villasmall.mtl\""},
    {"north", "{x=0, y=0, z=-1}"},
    {"east", "{x=1, y=0, z=0}"},
    {"up", "{x=0, y=1, z=0}"},
    {"scale", "{x=1.0, y=1.0, z=1.0}"},
    {"center", "{x=-5.65, y=-1.83, z=-1.40}"},
};

struct ObjectAnchor {
  int id;
  double east, north;
  int dirId;
  double dirEast, dirNorth;
};

constexpr ObjectAnchor kObjectAnchors[] = {
    {3, -3.04, -0.36, 8, 0.852, -0.523},     {15, 2.68, -0.23, 22, -0.523, -0.852},
    {39, -0.88, 3.28, 40, 0.852, -0.523},    {91, -3.04, -0.36, 106, 0.852, -0.523},
    {110, 2.68, -0.23, 111, -0.523, -0.852}, {112, -0.88, 3.28, 123, 0.852, -0.523},
};

struct Step {
  bool roomMap, villaMap, ar, crosshair;
  int lines;  // of the long string
};

constexpr bool T = true;
constexpr bool F = false;

constexpr Step kSteps[] = {
    {F, F, F, F, 5}, {F, F, F, F, 9}, {T, F, F, F, 3}, {F, F, F, T, 3}, {F, F, F, F, 1},  //  1- 5
    {F, F, T, F, 4}, {F, F, F, T, 3}, {F, F, F, F, 1}, {F, F, T, F, 4}, {F, F, T, F, 4},  //  6-10
    {F, F, T, F, 2}, {T, F, F, F, 2}, {F, F, F, T, 3}, {F, F, F, F, 1}, {F, F, T, F, 1},  // 11-15
    {F, F, F, T, 2}, {F, F, F, F, 1}, {F, F, T, F, 4}, {F, F, T, F, 1}, {F, F, F, F, 1},  // 16-20
    {F, T, F, F, 2}, {F, F, F, T, 3}, {F, F, F, F, 1}, {F, F, T, F, 1}, {F, F, F, T, 2},  // 21-25
    {F, F, F, F, 2},                                                                      // 26
};

// Steps whose true flag is followed by two blanks after its comma.
const std::set<int> kDoubleBlankSteps = {3, 4, 6, 7, 9, 10, 12, 18, 19, 22};

// The one step whose text ends with a blank.
constexpr int kStepEndingWithBlank = 7;

const std::vector<std::string> kOptions = {"Not at all", "O",         "O", "Somewhat",
                                           "O",          "O", "Completely"};

constexpr int kQuestionnaireItems = 60;
constexpr int kMultiLineQuestionnaireItems = 22;

const std::string kLua = "/usr/bin/lua5.4";

// ---------------------------------------------------------------------------------------------
// Helpers

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string result(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(result.data(), result.size(), format, args);
  va_end(args);
  result.resize(static_cast<std::size_t>(size));
  return result;
}

std::string Joined(const std::vector<std::string>& pieces, const std::string& separator) {
  std::string result;
  for (const std::string& piece : pieces) {
    if (!result.empty()) result += separator;
    result += piece;
  }
  return result;
}

std::string Quoted(const std::string& text) { return '"' + text + '"'; }

std::vector<std::string> QuotedOptions() {
  std::vector<std::string> quoted;
  for (const std::string& option : kOptions) quoted.push_back(Quoted(option));
  return quoted;
}

// One line of a document as a Lua reader sees it: the table depth around it and whether it
// starts or ends inside a long string.
struct Line {
  std::string text;
  bool startsInLongString = false;
  bool endsInLongString = false;
  int depthBefore = 0;
  int depthAfter = 0;
  bool hasCode = false;  // anything besides blanks and comments
};

std::vector<Line> Scan(std::string_view document) {
  std::vector<Line> lines;
  bool inLongString = false;
  int depth = 0;
  std::size_t start = 0;
  while (start < document.size()) {
    std::size_t end = document.find('\n', start);
    if (end == std::string_view::npos) end = document.size();
    Line line;
    line.text = std::string(document.substr(start, end - start));
    line.startsInLongString = inLongString;
    line.depthBefore = depth;
    const std::string& text = line.text;
    for (std::size_t i = 0; i < text.size();) {
      if (inLongString) {
        if (text.compare(i, 2, "]]") == 0) {
          inLongString = false;
          i += 2;
        } else {
          ++i;
        }
        continue;
      }
      if (text.compare(i, 2, "--") == 0) break;
      line.hasCode = line.hasCode || (text[i] != ' ' && text[i] != '\t');
      if (text.compare(i, 2, "[[") == 0) {
        inLongString = true;
        i += 2;
      } else if (text[i] == '"') {
        const std::size_t close = text.find('"', i + 1);
        i = close == std::string::npos ? text.size() : close + 1;
      } else {
        if (text[i] == '{') ++depth;
        if (text[i] == '}') --depth;
        ++i;
      }
    }
    line.endsInLongString = inLongString;
    line.depthAfter = depth;
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// An assignment at the outermost level and the lines it spans.
struct Assignment {
  std::string key;
  std::string value;  // the rest of its first line
  std::size_t first = 0;
  std::size_t last = 0;
};

std::vector<Assignment> TopLevelAssignments(const std::vector<Line>& lines) {
  static const std::regex assignment(R"(^([A-Za-z_][A-Za-z0-9_]*) = (.*)$)");
  std::vector<Assignment> result;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].startsInLongString || lines[i].depthBefore != 0) continue;
    std::smatch match;
    if (!std::regex_match(lines[i].text, match, assignment)) continue;
    Assignment found{match[1], match[2], i, i};
    while (found.last + 1 < lines.size() &&
           (lines[found.last].depthAfter != 0 || lines[found.last].endsInLongString)) {
      ++found.last;
    }
    result.push_back(found);
  }
  return result;
}

struct Document {
  std::vector<Line> lines;
  std::vector<Assignment> assignments;

  const Assignment* Find(const std::string& key) const {
    for (const Assignment& assignment : assignments) {
      if (assignment.key == key) return &assignment;
    }
    return nullptr;
  }

  std::vector<std::string> Block(const Assignment& assignment) const {
    std::vector<std::string> block;
    for (std::size_t i = assignment.first; i <= assignment.last; ++i) {
      block.push_back(lines[i].text);
    }
    return block;
  }
};

const Document& Settings() {
  static const Document document = [] {
    Document scanned;
    scanned.lines = Scan(kDefaultSettingsText);
    scanned.assignments = TopLevelAssignments(scanned.lines);
    return scanned;
  }();
  return document;
}

// A long string that opens at the start of lines[index]: its text, how many lines it covers
// and what follows its closing brackets.
struct LongString {
  bool complete = false;
  std::string text;
  int lineCount = 0;
  std::string after;
};

LongString ReadLongString(const std::vector<Line>& lines, std::size_t index) {
  LongString result;
  if (index >= lines.size() || lines[index].text.rfind("[[", 0) != 0) return result;
  std::string text;
  for (std::size_t i = index; i < lines.size(); ++i) {
    const std::string& line = lines[i].text;
    const std::size_t from = i == index ? 2 : 0;
    ++result.lineCount;
    const std::size_t close = line.find("]]", from);
    if (close != std::string::npos) {
      result.complete = true;
      result.text = text + line.substr(from, close - from);
      result.after = line.substr(close + 2);
      return result;
    }
    text += line.substr(from) + '\n';
  }
  return result;
}

std::string TrimmedEnd(std::string text, std::string_view characters) {
  while (!text.empty() && characters.find(text.back()) != std::string_view::npos) text.pop_back();
  return text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

fs::perms Permissions(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}


// ---------------------------------------------------------------------------------------------
// Both texts

TEST(DefaultDocumentsTest, CalibrationTextIsItsTitleBlockAlone) {
  const std::string title = "----" + std::string(4, ' ') + "Vorda AR App Calibration" +
                            std::string(4, ' ') + "----";
  EXPECT_EQ(title.size(), 40u);
  EXPECT_EQ(std::string(kDefaultCalibrationText),
            std::string(40, '-') + "\n" + title + "\n" + "\n");
}

TEST(DefaultDocumentsTest, BothTextsArePrintableAsciiWithLineFeedsAndAnEmptyLastLine) {
  const struct {
    const char* name;
    std::string text;
  } documents[] = {{"settings", kDefaultSettingsText}, {"calibration", kDefaultCalibrationText}};
  for (const auto& document : documents) {
    for (std::size_t i = 0; i < document.text.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(document.text[i]);
      EXPECT_TRUE(byte == '\t' || byte == '\n' || (byte >= 0x20 && byte < 0x7f))
          << document.name << ": byte 0x" << std::hex << static_cast<int>(byte) << std::dec
          << " at offset " << i;
    }
    EXPECT_EQ(document.text.find('\\'), std::string::npos) << document.name;
    EXPECT_TRUE(document.text.ends_with("\n\n")) << document.name;
    EXPECT_FALSE(document.text.ends_with("\n\n\n")) << document.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Settings: overall layout

TEST(DefaultSettingsTest, StartsWithItsTitleBlockAndEndsWithTheQuestionnaire) {
  const std::vector<Line>& lines = Settings().lines;
  ASSERT_GE(lines.size(), 3u);
  const std::string title =
      "----" + std::string(4, ' ') + "Vorda AR App Settings" + std::string(4, ' ') + "----";
  EXPECT_EQ(title.size(), 37u);
  EXPECT_EQ(lines[0].text, std::string(37, '-'));
  EXPECT_EQ(lines[1].text, title);
  EXPECT_EQ(lines[2].text, "");
  EXPECT_TRUE(std::string_view(kDefaultSettingsText).ends_with("}\n\n"));
}

TEST(DefaultSettingsTest, AssignsEverySettingOnceInTheirOrder) {
  std::vector<std::string> expected;
  for (const Setting& setting : kSettings) expected.push_back(setting.key);
  std::vector<std::string> found;
  for (const Assignment& assignment : Settings().assignments) found.push_back(assignment.key);
  EXPECT_EQ(found, expected);
}

TEST(DefaultSettingsTest, GroupsAreSeparatedByExactlyOneEmptyLine) {
  const Document& document = Settings();
  const std::vector<Assignment>& assignments = document.assignments;
  ASSERT_EQ(assignments.size(), std::size(kSettings));
  for (std::size_t k = 0; k < assignments.size(); ++k) {
    ASSERT_EQ(assignments[k].key, kSettings[k].key);
  }

  EXPECT_EQ(assignments.front().first, 3u) << "one empty line after the title block";
  for (std::size_t k = 1; k < assignments.size(); ++k) {
    const std::size_t gapStart = assignments[k - 1].last + 1;
    const std::size_t gap = assignments[k].first - gapStart;
    const bool sameGroup = kSettings[k - 1].group == kSettings[k].group;
    EXPECT_EQ(gap, sameGroup ? 0u : 1u) << "between " << kSettings[k - 1].key << " and "
                                        << kSettings[k].key;
    for (std::size_t i = gapStart; i < assignments[k].first; ++i) {
      EXPECT_EQ(document.lines[i].text, "") << "line " << i + 1;
    }
  }
  EXPECT_EQ(assignments.back().last + 2, document.lines.size()) << "one empty line at the end";
  EXPECT_EQ(document.lines.back().text, "");
}

TEST(DefaultSettingsTest, SimpleValuesAreWrittenAsGiven) {
  const Document& document = Settings();
  for (const Setting& setting : kSettings) {
    if (setting.value == nullptr) continue;
    const Assignment* assignment = document.Find(setting.key);
    ASSERT_NE(assignment, nullptr) << setting.key;
    EXPECT_EQ(assignment->first, assignment->last) << setting.key << " is on one line";
    EXPECT_EQ(document.lines[assignment->first].text,
              std::string(setting.key) + " = " + setting.value);
  }
}

TEST(DefaultSettingsTest, OptionsLineListsTheScaleAndIsTheOnlyLineEndingInASemicolon) {
  const Document& document = Settings();
  const Assignment* options = document.Find("options");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(document.lines[options->first].text,
            "options = {" + Joined(QuotedOptions(), ", ") + "};");
  std::vector<std::size_t> withSemicolon;
  for (std::size_t i = 0; i < document.lines.size(); ++i) {
    if (document.lines[i].text.ends_with(';')) withSemicolon.push_back(i);
  }
  EXPECT_EQ(withSemicolon, std::vector<std::size_t>{options->first});
}

// Outside long strings a line is indented one tab per enclosing table, a closing brace one
// less (and stands alone); the scenario steps and every line of a long string start at the
// left margin.
TEST(DefaultSettingsTest, IndentationFollowsTheTableNesting) {
  const Document& document = Settings();
  const Assignment* scenario = document.Find("ARScenario");
  ASSERT_NE(scenario, nullptr);
  for (std::size_t i = 0; i < document.lines.size(); ++i) {
    const Line& line = document.lines[i];
    const std::string& text = line.text;
    const std::size_t tabs = std::min(text.find_first_not_of('\t'), text.size());
    if (line.startsInLongString || text.starts_with("[[")) {
      EXPECT_FALSE(text.starts_with('\t') || text.starts_with(' '))
          << "line " << i + 1 << ": " << text;
      continue;
    }
    EXPECT_FALSE(tabs < text.size() && text[tabs] == ' ') << "line " << i + 1 << ": " << text;
    const bool closes = tabs < text.size() && text[tabs] == '}';
    const bool inScenario = i > scenario->first && i < scenario->last;
    const int expected = inScenario ? 0 : line.depthBefore - (closes ? 1 : 0);
    EXPECT_EQ(static_cast<int>(tabs), expected) << "line " << i + 1 << ": " << text;
    if (closes) {
      const std::string rest = text.substr(tabs);
      EXPECT_TRUE(rest == "}" || rest == "},") << "line " << i + 1 << ": " << text;
    }
  }
}

// An entry of a table over several lines ends on the line where the depth comes back to the
// table's own; all but two of these lines end with a comma.
TEST(DefaultSettingsTest, EntriesEndWithACommaExceptTheLastMarkerAndTheObjectsAnchors) {
  const Document& document = Settings();
  const Assignment* markers = document.Find("ARMarkers");
  const Assignment* object = document.Find("ARObject");
  ASSERT_NE(markers, nullptr);
  ASSERT_NE(object, nullptr);

  std::size_t entries = 0;
  std::vector<std::size_t> withoutComma;
  for (std::size_t i = 0; i < document.lines.size(); ++i) {
    const Line& line = document.lines[i];
    if (!line.hasCode || line.endsInLongString || line.depthAfter < 1 ||
        line.depthAfter > line.depthBefore) {
      continue;
    }
    ++entries;
    if (!line.text.ends_with(',')) withoutComma.push_back(i);
  }

  std::size_t markerCount = 0;
  for (const MarkerOwner& owner : kMarkerOwners) markerCount += owner.ids.size();
  const std::size_t objectEntries = std::size(kObjectProperties) + 1 + std::size(kObjectAnchors);
  EXPECT_EQ(entries, markerCount + std::size(kAnchorPairs) + objectEntries + std::size(kSteps) +
                         kQuestionnaireItems);
  EXPECT_EQ(withoutComma, (std::vector<std::size_t>{markers->last - 1, object->last - 1}));
  EXPECT_EQ(document.lines[object->last - 1].text, "\t}");
}

// ---------------------------------------------------------------------------------------------
// Settings: the tables over several lines

TEST(DefaultSettingsTest, MarkersAreListedByOwnerWithRightAlignedIds) {
  const Document& document = Settings();
  const Assignment* markers = document.Find("ARMarkers");
  ASSERT_NE(markers, nullptr);
  std::vector<std::string> expected = {"ARMarkers = {"};
  for (const MarkerOwner& owner : kMarkerOwners) {
    expected.push_back(std::string("\t-- ") + owner.name + "'s markers");
    for (const int id : owner.ids) {
      expected.push_back(Format("\t{ id=%3d, size=%s },", id, owner.size));
    }
  }
  expected.back().pop_back();
  expected.push_back("}");
  EXPECT_EQ(document.Block(*markers), expected);
}

TEST(DefaultSettingsTest, AnchorPairsAreOnePerLineWithRightAlignedIds) {
  const Document& document = Settings();
  const Assignment* anchors = document.Find("ARAnchors");
  ASSERT_NE(anchors, nullptr);
  std::vector<std::string> expected = {"ARAnchors = {"};
  for (const auto& pair : kAnchorPairs) {
    expected.push_back(Format("\t{ %3d, %3d },", pair[0], pair[1]));
  }
  expected.push_back("}");
  EXPECT_EQ(document.Block(*anchors), expected);
}

TEST(DefaultSettingsTest, ObjectListsItsFilesAxesAndAlignedAnchors) {
  const Document& document = Settings();
  const Assignment* object = document.Find("ARObject");
  ASSERT_NE(object, nullptr);
  std::vector<std::string> expected = {"ARObject = {"};
  for (const Property& property : kObjectProperties) {
    expected.push_back(std::string("\t") + property.key + " = " + property.value + ",");
  }
  expected.push_back("\tanchors = {");
  for (const ObjectAnchor& a : kObjectAnchors) {
    expected.push_back(Format("\t\t{id=%3d, east=%5.2f, north=%5.2f, dir_id=%3d, "
                              "dir_east=%6.3f, dir_north=%6.3f},",
                              a.id, a.east, a.north, a.dirId, a.dirEast, a.dirNorth));
  }
  expected.push_back("\t}");
  expected.push_back("}");
  EXPECT_EQ(document.Block(*object), expected);
}

TEST(DefaultSettingsTest, ScenarioStepsCarryTheirFlagsAndInstructions) {
  const Document& document = Settings();
  const Assignment* scenario = document.Find("ARScenario");
  ASSERT_NE(scenario, nullptr);
  EXPECT_EQ(document.lines[scenario->first].text, "ARScenario = {");
  EXPECT_EQ(document.lines[scenario->last].text, "}");

  std::vector<std::size_t> starts;
  for (std::size_t i = scenario->first + 1; i < scenario->last; ++i) {
    const Line& line = document.lines[i];
    if (!line.startsInLongString && line.depthBefore == 1) starts.push_back(i);
  }
  ASSERT_EQ(starts.size(), std::size(kSteps));

  static const std::regex flagsLine(
      R"(^\{ room_map=(true|false),( +)villa_map=(true|false),( +)ar=(true|false),( +))"
      R"(crosshair=(true|false),( +)text=$)");
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const int number = static_cast<int>(k) + 1;
    const Step& step = kSteps[k];
    SCOPED_TRACE("step " + std::to_string(number));
    std::smatch match;
    const std::string& first = document.lines[starts[k]].text;
    ASSERT_TRUE(std::regex_match(first, match, flagsLine)) << first;
    const bool flags[] = {step.roomMap, step.villaMap, step.ar, step.crosshair};
    for (std::size_t f = 0; f < std::size(flags); ++f) {
      EXPECT_EQ(match[1 + 2 * f].str(), flags[f] ? "true" : "false") << "flag " << f + 1;
      const bool doubled = flags[f] && kDoubleBlankSteps.count(number) == 1;
      EXPECT_EQ(match[2 + 2 * f].length(), doubled ? 2 : 1) << "blanks after flag " << f + 1;
    }

    const LongString text = ReadLongString(document.lines, starts[k] + 1);
    ASSERT_TRUE(text.complete) << "a long string starts the line after " << first;
    EXPECT_EQ(text.lineCount, step.lines);
    EXPECT_EQ(text.after, " },");
    const std::size_t next = k + 1 < starts.size() ? starts[k + 1] : scenario->last;
    EXPECT_EQ(starts[k] + 1 + static_cast<std::size_t>(text.lineCount), next);

    EXPECT_EQ(text.text.ends_with(' '), number == kStepEndingWithBlank) << '"' << text.text << '"';
    const std::string ending = TrimmedEnd(text.text, " .!");
    if (number < static_cast<int>(std::size(kSteps))) {
      EXPECT_TRUE(ending.ends_with(step.crosshair ? "Record" : "Next")) << '"' << text.text << '"';
    } else {
      EXPECT_FALSE(ending.ends_with("Next") || ending.ends_with("Record")) << text.text;
      EXPECT_NE(text.text.find("questionnaire"), std::string::npos) << text.text;
    }
  }
}

TEST(DefaultSettingsTest, QuestionnaireHasSixtyNumberedItemsOnTheScale) {
  const Document& document = Settings();
  const Assignment* questionnaire = document.Find("Questionnaire");
  const Assignment* options = document.Find("options");
  ASSERT_NE(questionnaire, nullptr);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(questionnaire->first, options->last + 1);
  EXPECT_EQ(document.lines[questionnaire->first].text, "Questionnaire = {");
  EXPECT_EQ(document.lines[questionnaire->last].text, "}");

  int items = 0;
  int multiLine = 0;
  std::size_t i = questionnaire->first + 1;
  while (i < questionnaire->last) {
    ++items;
    SCOPED_TRACE("item " + std::to_string(items));
    ASSERT_EQ(document.lines[i].text, "\t{ a=options, q=");
    const LongString item = ReadLongString(document.lines, i + 1);
    ASSERT_TRUE(item.complete) << document.lines[i + 1].text;
    const std::string number = Format("%2d/%d: ", items, kQuestionnaireItems);
    EXPECT_TRUE(item.text.starts_with(number)) << item.text;
    EXPECT_GT(item.text.size(), number.size()) << "a statement follows the number";
    EXPECT_EQ(item.after, " },");
    if (item.lineCount > 1) ++multiLine;
    i += 1 + static_cast<std::size_t>(item.lineCount);
  }
  EXPECT_EQ(i, questionnaire->last);
  EXPECT_EQ(items, kQuestionnaireItems);
  EXPECT_EQ(multiLine, kMultiLineQuestionnaireItems);
}

// ---------------------------------------------------------------------------------------------
// The documents as the field application's Lua interpreter reads them

std::string LuaLongString(const std::string& text) { return "[==[" + text + "]==]"; }

std::string LuaList(const std::vector<std::string>& quotedItems) {
  return "{" + Joined(quotedItems, ", ") + "}";
}

// Lua expressions that must all be true once the settings are loaded.
std::vector<std::string> SettingsExpectations() {
  std::vector<std::string> checks = {
      "DebugEnv == false",
      "CalibBoardPattern[1] == 9 and CalibBoardPattern[2] == 6",
      "ARInitialBiasEstimate.ab_cov.x == 0.01*0.01",
      "ARInitialCameraPoseEstimate.ori.w == 0.7071067812",
      "ARSensorNoiseCharacteristics.a_sq == 0.005",
      "ARObject.mtl == \"villasmall.mtl\"",
      "options[4] == \"Somewhat\"",
      "same(options, " + LuaList(QuotedOptions()) + ")",
      Format("ARScenario[%d].text:sub(-1) == \" \"", kStepEndingWithBlank),
  };
  for (const Setting& setting : kSettings) {
    if (setting.value != nullptr) {
      checks.push_back(Format("same(%s, %s)", setting.key, setting.value));
    }
  }

  int index = 0;
  for (const MarkerOwner& owner : kMarkerOwners) {
    for (const int id : owner.ids) {
      ++index;
      checks.push_back(Format("ARMarkers[%d].id == %d and ARMarkers[%d].size == %s", index, id,
                              index, owner.size));
    }
  }
  checks.push_back(Format("#ARMarkers == %d", index));

  index = 0;
  for (const auto& pair : kAnchorPairs) {
    ++index;
    checks.push_back(Format("same(ARAnchors[%d], {%d, %d})", index, pair[0], pair[1]));
  }
  checks.push_back(Format("#ARAnchors == %d", index));

  for (const Property& property : kObjectProperties) {
    checks.push_back(Format("same(ARObject.%s, %s)", property.key, property.value));
  }
  index = 0;
  for (const ObjectAnchor& a : kObjectAnchors) {
    ++index;
    checks.push_back(Format("same(ARObject.anchors[%d], {id=%d, east=%.17g, north=%.17g, "
                            "dir_id=%d, dir_east=%.17g, dir_north=%.17g})",
                            index, a.id, a.east, a.north, a.dirId, a.dirEast, a.dirNorth));
  }
  checks.push_back(Format("#ARObject.anchors == %d", index));

  index = 0;
  for (const Step& step : kSteps) {
    ++index;
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    checks.push_back(Format("ARScenario[%d].room_map == %s and ARScenario[%d].villa_map == %s and "
                            "ARScenario[%d].ar == %s and ARScenario[%d].crosshair == %s",
                            index, flag(step.roomMap), index, flag(step.villaMap), index,
                            flag(step.ar), index, flag(step.crosshair)));
    checks.push_back(Format("lineCount(ARScenario[%d].text) == %d", index, step.lines));
  }
  checks.push_back(Format("#ARScenario == %d", index));

  checks.push_back(Format("#Questionnaire == %d", kQuestionnaireItems));
  for (int item = 1; item <= kQuestionnaireItems; ++item) {
    checks.push_back(Format("Questionnaire[%d].a == options and "
                            "Questionnaire[%d].q:sub(1, 7) == \"%2d/%d: \"",
                            item, item, item, kQuestionnaireItems));
  }
  checks.push_back(Format("multiLineQuestions() == %d", kMultiLineQuestionnaireItems));
  return checks;
}

std::string CheckScript(const fs::path& settings, const fs::path& calibration) {
  std::vector<std::string> keys;
  for (const Setting& setting : kSettings) keys.push_back(Quoted(setting.key));

  std::string script = R"lua(
local failures = 0
local function fail(what)
  failures = failures + 1
  print("FAILED: " .. what)
end
local function check(what, test)
  local ran, result = pcall(test)
  if not ran then
    fail(what .. " (" .. tostring(result) .. ")")
  elseif result ~= true then
    fail(what)
  end
end
local function same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end
local function lineCount(text)
  return select(2, text:gsub("\n", "\n")) + 1
end
local function multiLineQuestions()
  local count = 0
  for _, item in ipairs(Questionnaire) do
    if item.q:find("\n") then count = count + 1 end
  end
  return count
end
local function globalNames()
  local names = {}
  for name in pairs(_G) do names[name] = true end
  return names
end
-- Loads a document and reports every global it added that is not among expected, and every
-- expected one it left undefined.
local function loadDocument(what, path, expected)
  local before = globalNames()
  local ran, message = pcall(dofile, path)
  if not ran then
    fail(what .. " does not load: " .. tostring(message))
    return false
  end
  local wanted = {}
  for _, name in ipairs(expected) do
    wanted[name] = true
    if rawget(_G, name) == nil or before[name] then fail(what .. " does not define " .. name) end
  end
  for name in pairs(_G) do
    if not before[name] and not wanted[name] then fail(what .. " defines " .. tostring(name)) end
  end
  return true
end
)lua";
  script += "loadDocument(\"the calibration\", " + LuaLongString(calibration.string()) + ", {})\n";
  script += "if loadDocument(\"the settings\", " + LuaLongString(settings.string()) + ", " +
            LuaList(keys) + ") then\n";
  for (const std::string& expression : SettingsExpectations()) {
    script += "  check(" + LuaLongString(expression) + ", function() return " + expression +
              " end)\n";
  }
  script += "end\nif failures == 0 then print(\"ok\") end\n";
  return script;
}

// The interpreter comes with the test setup (scripts/install-deps.sh); without it this fails.
TEST(DefaultDocumentsLuaTest, LuaReadsBothDocumentsWithTheExpectedValues) {
  ASSERT_TRUE(fs::exists(kLua)) << kLua << " is missing: scripts/install-deps.sh test installs it";
  VordaTest::TemporaryFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const fs::path settings = folder.Path() / "Settings.lua";
  const fs::path calibration = folder.Path() / "Calibration.lua";
  const fs::path script = folder.Path() / "check.lua";
  WriteDefaultDocument(settings.string(), kDefaultSettingsText);
  WriteDefaultDocument(calibration.string(), kDefaultCalibrationText);
  WriteFile(script, CheckScript(settings, calibration));

  Platform::RunOptions options;
  options.captureOutput = true;
  const Platform::ToolResult result = Platform::RunTool({kLua, script.string()}, options);
  ASSERT_TRUE(result.started) << kLua;
  EXPECT_EQ(result.output, "ok\n") << result.errorTail;
}

// ---------------------------------------------------------------------------------------------
// Writing a document

TEST(WriteDefaultDocumentTest, LeavesExactlyTheTextWhateverTheFileHeldBefore) {
  const std::string settings = kDefaultSettingsText;
  const struct {
    const char* name;
    std::optional<std::string> before;
  } cases[] = {
      {"no file", std::nullopt},
      {"empty file", ""},
      {"shorter file", "x\n"},
      {"longer file", std::string(3 * settings.size(), 'x')},
      {"the same text", settings},
  };
  for (const std::string& text : {settings, std::string(kDefaultCalibrationText)}) {
    for (const auto& c : cases) {
      VordaTest::TemporaryFolder folder;
      ASSERT_FALSE(folder.Path().empty());
      const fs::path file = folder.Path() / "Settings.lua";
      if (c.before) WriteFile(file, *c.before);
      WriteDefaultDocument(file.string(), text);
      EXPECT_EQ(ReadFile(file), text) << c.name;
    }
  }
}

// These tests run as root, who may write any file: only the permission bits can keep the
// document from being replaced.
TEST(WriteDefaultDocumentTest, ReplacesAFileOnlyWhenSomeoneMayWriteIt) {
  const std::string before = "-- edited on the device\nDebugEnv = true\n";
  const struct {
    fs::perms mode;
    bool replaced;
  } cases[] = {
      {static_cast<fs::perms>(0644), true},  {static_cast<fs::perms>(0600), true},
      {static_cast<fs::perms>(0200), true},  {static_cast<fs::perms>(0444), false},
      {static_cast<fs::perms>(0400), false}, {static_cast<fs::perms>(0555), false},
      {static_cast<fs::perms>(0000), false},
  };
  for (const auto& c : cases) {
    const auto mode = static_cast<unsigned>(c.mode);
    VordaTest::TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const fs::path file = folder.Path() / "Settings.lua";
    WriteFile(file, before);
    fs::permissions(file, c.mode);
    WriteDefaultDocument(file.string(), kDefaultSettingsText);
    EXPECT_EQ(Permissions(file), c.mode) << std::oct << mode;
    fs::permissions(file, static_cast<fs::perms>(0600));
    EXPECT_EQ(ReadFile(file), c.replaced ? std::string(kDefaultSettingsText) : before)
        << std::oct << mode;
  }
}

TEST(WriteDefaultDocumentTest, LeavesAFolderOfThatNameAlone) {
  VordaTest::TemporaryFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const fs::path document = folder.Path() / "Settings.lua";
  fs::create_directory(document);
  WriteFile(document / "inside.txt", "kept\n");
  WriteDefaultDocument(document.string(), kDefaultSettingsText);
  EXPECT_TRUE(fs::is_directory(document));
  EXPECT_EQ(ReadFile(document / "inside.txt"), "kept\n");
}

TEST(WriteDefaultDocumentTest, CreatesNoFolderForADocumentInAMissingOne) {
  VordaTest::TemporaryFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const fs::path missing = folder.Path() / "missing";
  WriteDefaultDocument((missing / "Settings.lua").string(), kDefaultSettingsText);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace Vorda
