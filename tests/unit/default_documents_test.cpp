/*
 * Checks the exact wording and layout of the default settings and calibration texts, and what
 * WriteDefaultDocument leaves on disk. The settings text is first split by Scan into lines that
 * know their table depth and long string state, and TopLevelAssignments then finds the span of
 * lines each outermost assignment covers. Both results are computed once and shared, read-only,
 * through Settings(). The layout tests look up an assignment by key and compare its lines with
 * text built from the expected values, while scenario and questionnaire texts are read with
 * ReadLongString. The writing tests each work in temporary folders and compare raw bytes.
 */
#include "support/temporary_folder.h"
#include "resources/default_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_io.h"
#include "sections/document_file.h"
#include "unit/default_settings_values.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using namespace VordaTest::DefaultSettings;

// A document as a text-mode stream writes it: each line feed of the text becomes the
// platform's line end.
std::string WithPlatformLineEnds(std::string_view text) {
  // Needed because ReadFile returns raw bytes. Where the line end is a carriage return and a line
  // feed, "a\n" is expected as three bytes; where it is a line feed, the text comes back
  // unchanged.
  std::string written;
  for (const char c : text) {
    if (c == '\n')
      written += Platform::kTextLineEnd;
    else
      written += c;
  }
  return written;
}

// One line of a document as a Lua reader sees it: the table depth around it and whether it
// starts or ends inside a long string.
struct Line {
  std::string text;
  bool startsInLongString = false;
  bool endsInLongString = false;
  // Both depths count open braces. The line "\t}" that closes a table inside another goes from 2
  // to 1.
  int depthBefore = 0;
  int depthAfter = 0;
  bool hasCode = false;  // anything besides blanks and comments
};

// Walks the text once, carrying depth and long string state from line to line. It knows only the
// Lua forms handled below: comments from -- to the end of the line, double-quoted strings within
// one line, and long strings in plain double brackets.
std::vector<Line> Scan(std::string_view document) {
  std::vector<Line> lines;
  bool inLongString = false;
  int depth = 0;
  std::size_t start = 0;
  // The line feed belongs to the line it ends, so no extra line follows the last one. "a\n\n"
  // gives two lines, "a" and an empty one, which the layout tests count on for the end of the
  // document.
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
        // At the last character compare sees only one character, so it finds no match and does not
        // read past the end.
        if (text.compare(i, 2, "]]") == 0) {
          inLongString = false;
          i += 2;
        } else {
          ++i;
        }
        // Braces, quotes and dashes inside a long string are plain text and must not reach the
        // checks below.
        continue;
      }
      // This comes before hasCode is set, so a line with only a comment counts as having no code,
      // and braces in a comment leave the depth alone.
      if (text.compare(i, 2, "--") == 0) break;
      line.hasCode = line.hasCode || (text[i] != ' ' && text[i] != '\t');
      if (text.compare(i, 2, "[[") == 0) {
        inLongString = true;
        i += 2;
      } else if (text[i] == '"') {
        // Jumps behind the closing quote so that braces or dashes in the string are not taken for
        // code. Without a closing quote the rest of the line is skipped.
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
  // Zero-based indexes into the scanned lines, both inclusive; they are equal for an assignment on
  // one line.
  std::size_t first = 0;
  std::size_t last = 0;
};

// Only a name at the left margin followed by " = ", with exactly one blank on each side, counts as
// an assignment. Any other spacing makes the key go missing, and the tests that look for it fail.
std::vector<Assignment> TopLevelAssignments(const std::vector<Line>& lines) {
  static const std::regex assignment(R"(^([A-Za-z_][A-Za-z0-9_]*) = (.*)$)");
  std::vector<Assignment> result;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Passes over lines inside a table or a long string, whose text could otherwise look like an
    // assignment.
    if (lines[i].startsInLongString || lines[i].depthBefore != 0) continue;
    std::smatch match;
    if (!std::regex_match(lines[i].text, match, assignment)) continue;
    Assignment found{match[1], match[2], i, i};
    // Extends the span until a line ends with no table and no long string open. "ARMarkers = {"
    // ends at depth 1, so the span grows up to the "}" that returns to 0. The bound stops it at
    // the last line if a table is never closed.
    while (found.last + 1 < lines.size() &&
           (lines[found.last].depthAfter != 0 || lines[found.last].endsInLongString)) {
      ++found.last;
    }
    result.push_back(found);
  }
  return result;
}

// The assignments hold indexes into lines, so the two vectors must come from the same scan.
struct Document {
  std::vector<Line> lines;
  std::vector<Assignment> assignments;

  // Returns the first assignment with this key, or null if there is none, so callers check before
  // using it. The pointer goes into the vector and stays valid only while that is unchanged.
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

// The text is scanned on the first call and the same constant object is returned afterwards, so
// pointers from Find outlive a test. The lines must be filled in before the assignments are
// derived from them.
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
  // Counts the opening line too, so a string that opens and closes on one line has 1.
  int lineCount = 0;
  std::string after;
};

// An index past the end, or a line that does not begin with the opening brackets, gives a result
// with complete still false and lineCount 0. The lines "[[ab" and "cd]] }," give the text
// "ab\ncd", a count of 2 and " }," as what follows.
LongString ReadLongString(const std::vector<Line>& lines, std::size_t index) {
  LongString result;
  if (index >= lines.size() || lines[index].text.rfind("[[", 0) != 0) return result;
  std::string text;
  for (std::size_t i = index; i < lines.size(); ++i) {
    const std::string& line = lines[i].text;
    // Only the first line has opening brackets to skip.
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
  // No closing brackets were found, so complete stays false and the collected text is not handed
  // over.
  return result;
}

// The second argument is a set of characters, not a suffix: with " .!" both "Next. " and "Next!"
// become "Next".
std::string TrimmedEnd(std::string text, std::string_view characters) {
  while (!text.empty() && characters.find(text.back()) != std::string_view::npos) text.pop_back();
  return text;
}

// Binary mode keeps carriage returns visible to the comparison. A file that cannot be opened reads
// as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Discards earlier content and writes the bytes untranslated. The stream closes on return, so the
// content has left its buffer before the code under test opens the file.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}


// ---------------------------------------------------------------------------------------------
// Both texts

TEST(DefaultDocumentsTest, CalibrationTextIsItsTitleBlockAlone) {
  // Four dashes and four blanks on each side of a 24-character name make 40, the length of the
  // dashed line above the title.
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
      // As an unsigned value, a byte above 0x7f is shown in the failure message by its two hex
      // digits and not as a sign-extended number.
      const unsigned char byte = static_cast<unsigned char>(document.text[i]);
      EXPECT_TRUE(byte == '\t' || byte == '\n' || (byte >= 0x20 && byte < 0x7f))
          << document.name << ": byte 0x" << std::hex << static_cast<int>(byte) << std::dec
          << " at offset " << i;
    }
    // Without backslashes there are no escaped quotes, so Scan may take the next quote as the end
    // of a string.
    EXPECT_EQ(document.text.find('\\'), std::string::npos) << document.name;
    // Together these two lines demand exactly one empty line at the end.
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
  // Here the name has 21 characters, and 21 + 16 gives 37.
  EXPECT_EQ(title.size(), 37u);
  EXPECT_EQ(lines[0].text, std::string(37, '-'));
  EXPECT_EQ(lines[1].text, title);
  EXPECT_EQ(lines[2].text, "");
  EXPECT_TRUE(std::string_view(kDefaultSettingsText).ends_with("}\n\n"));
}

// Comparing the two ordered lists reveals a missing, repeated, additional or misplaced key in one
// step.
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
  // Size and keys are asserted first because the loop below uses the same index k for the
  // assignments and for kSettings.
  ASSERT_EQ(assignments.size(), std::size(kSettings));
  for (std::size_t k = 0; k < assignments.size(); ++k) {
    ASSERT_EQ(assignments[k].key, kSettings[k].key);
  }

  EXPECT_EQ(assignments.front().first, 3u) << "one empty line after the title block";
  for (std::size_t k = 1; k < assignments.size(); ++k) {
    const std::size_t gapStart = assignments[k - 1].last + 1;
    // The number of lines between two assignments: if one ends at 10 and the next starts at 12,
    // the gap is 1. Spans never overlap, so the unsigned subtraction cannot wrap.
    const std::size_t gap = assignments[k].first - gapStart;
    const bool sameGroup = kSettings[k - 1].group == kSettings[k].group;
    EXPECT_EQ(gap, sameGroup ? 0u : 1u) << "between " << kSettings[k - 1].key << " and "
                                        << kSettings[k].key;
    for (std::size_t i = gapStart; i < assignments[k].first; ++i) {
      EXPECT_EQ(document.lines[i].text, "") << "line " << i + 1;
    }
  }
  // In a document of 100 lines the last assignment must end at index 98, leaving index 99 for the
  // empty line.
  EXPECT_EQ(assignments.back().last + 2, document.lines.size()) << "one empty line at the end";
  EXPECT_EQ(document.lines.back().text, "");
}

TEST(DefaultSettingsTest, SimpleValuesAreWrittenAsGiven) {
  const Document& document = Settings();
  for (const Setting& setting : kSettings) {
    // Settings with a null value have no single text to compare here.
    if (setting.value == nullptr) continue;
    const Assignment* assignment = document.Find(setting.key);
    ASSERT_NE(assignment, nullptr) << setting.key;
    // The comparison below looks at the first line alone, so a value that continued on further
    // lines has to be caught here.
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
  // The braces make a list holding this one index, not a vector of that many elements.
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
    // For an empty line, or one made of tabs alone, the search finds nothing and returns a huge
    // value; the minimum turns that into the line's length.
    const std::size_t tabs = std::min(text.find_first_not_of('\t'), text.size());
    if (line.startsInLongString || text.starts_with("[[")) {
      EXPECT_FALSE(text.starts_with('\t') || text.starts_with(' '))
          << "line " << i + 1 << ": " << text;
      continue;
    }
    EXPECT_FALSE(tabs < text.size() && text[tabs] == ' ') << "line " << i + 1 << ": " << text;
    const bool closes = tabs < text.size() && text[tabs] == '}';
    // Leaves out the first and last line of ARScenario, which the general rule already places at
    // the left margin.
    const bool inScenario = i > scenario->first && i < scenario->last;
    // The depth before a line still includes the table that the line closes, hence one less for a
    // closing brace: in ARObject the "}" of the anchors starts at depth 2 and is expected behind
    // one tab.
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
    // What passes is a line of code that finishes an entry. A marker on one line stays at depth 1
    // and counts. A scenario step goes from 1 to 2 on its flags line, which is skipped, and counts
    // where its text ends and the depth returns to 1. Assignments on one line end at depth 0 and
    // drop out, as do lines that end inside a long string.
    if (!line.hasCode || line.endsInLongString || line.depthAfter < 1 ||
        line.depthAfter > line.depthBefore) {
      continue;
    }
    ++entries;
    if (!line.text.ends_with(',')) withoutComma.push_back(i);
  }

  std::size_t markerCount = 0;
  for (const MarkerOwner& owner : kMarkerOwners) markerCount += owner.ids.size();
  // The extra one is the line that closes the anchors table, itself an entry of ARObject.
  const std::size_t objectEntries = std::size(kObjectProperties) + 1 + std::size(kObjectAnchors);
  EXPECT_EQ(entries, markerCount + std::size(kAnchorPairs) + objectEntries + std::size(kSteps) +
                         kQuestionnaireItems);
  // The lines just above the closing braces of ARMarkers and ARObject are the last marker and the
  // end of the anchors table. The list is in document order, so ARMarkers has to come first.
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
      // Ids are padded to three places, so 7 is written as "id=  7". The size is compared as text,
      // digit for digit.
      expected.push_back(Format("\t{ id=%3d, size=%s },", id, owner.size));
    }
  }
  // Removes the comma of the last marker, so it must run before the closing brace is added. It
  // relies on the last owner having at least one id; otherwise the owner's comment line would lose
  // a character.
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
    // Here the last pair keeps its comma, unlike the last marker.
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
    // The widths leave room for a minus sign: 1.5 becomes " 1.50" and -1.5 becomes "-1.50", while
    // 0.25 with three decimals becomes " 0.250".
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
    // Depth 1 outside a long string is where a step opens. Its instruction lines start at depth 2
    // or within the string, so they are not taken for new steps.
    if (!line.startsInLongString && line.depthBefore == 1) starts.push_back(i);
  }
  ASSERT_EQ(starts.size(), std::size(kSteps));

  // The groups alternate between a flag and the blanks behind it. Flag f, counted from 0, is group
  // 1 + 2f and its blanks are group 2 + 2f, so ar has groups 5 and 6.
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
      // A second blank is expected only behind a true flag, and only in the steps listed in
      // kDoubleBlankSteps, which are numbered from 1.
      const bool doubled = flags[f] && kDoubleBlankSteps.count(number) == 1;
      EXPECT_EQ(match[2 + 2 * f].length(), doubled ? 2 : 1) << "blanks after flag " << f + 1;
    }

    const LongString text = ReadLongString(document.lines, starts[k] + 1);
    ASSERT_TRUE(text.complete) << "a long string starts the line after " << first;
    EXPECT_EQ(text.lineCount, step.lines);
    EXPECT_EQ(text.after, " },");
    const std::size_t next = k + 1 < starts.size() ? starts[k + 1] : scenario->last;
    // Shows that nothing stands between two steps: a step opening at index 10 with three lines of
    // text must be followed by the next opening, or the closing brace, at 14.
    EXPECT_EQ(starts[k] + 1 + static_cast<std::size_t>(text.lineCount), next);

    // Comparing two truth values checks both directions: the named step must end with a blank and
    // the others must not.
    EXPECT_EQ(text.text.ends_with(' '), number == kStepEndingWithBlank) << '"' << text.text << '"';
    const std::string ending = TrimmedEnd(text.text, " .!");
    // Every step but the last ends by naming Record or Next, depending on its crosshair flag. The
    // last one names neither at its end and mentions the questionnaire.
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
  // The options line stands directly above, and the items refer to that table by name, so it has
  // to be assigned first.
  EXPECT_EQ(questionnaire->first, options->last + 1);
  EXPECT_EQ(document.lines[questionnaire->first].text, "Questionnaire = {");
  EXPECT_EQ(document.lines[questionnaire->last].text, "}");

  int items = 0;
  int multiLine = 0;
  std::size_t i = questionnaire->first + 1;
  // At the top of each round i is the opening line of an item. The assertions end the test on
  // anything else, and a complete long string covers at least one line, so the loop always moves
  // forward.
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
  // A last item whose text ran beyond the table would leave i past the closing brace.
  EXPECT_EQ(i, questionnaire->last);
  EXPECT_EQ(items, kQuestionnaireItems);
  EXPECT_EQ(multiLine, kMultiLineQuestionnaireItems);
}

// ---------------------------------------------------------------------------------------------
// Writing a document

TEST(WriteDefaultDocumentTest, LeavesExactlyTheTextWhateverTheFileHeldBefore) {
  const std::string settings = kDefaultSettingsText;
  const struct {
    const char* name;
    // No value means that no file is created beforehand, which differs from an empty string, which
    // creates an empty file.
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
      // The text is passed in with plain line feeds and expected back with the platform's line
      // ends.
      EXPECT_EQ(ReadFile(file), WithPlatformLineEnds(text)) << c.name;
    }
  }
}

TEST(WriteDefaultDocumentTest, LeavesAFolderOfThatNameAlone) {
  VordaTest::TemporaryFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const fs::path document = folder.Path() / "Settings.lua";
  fs::create_directory(document);
  // With a file inside, the test also notices a folder that was emptied or removed and created
  // again.
  WriteFile(document / "inside.txt", "kept\n");
  WriteDefaultDocument(document.string(), kDefaultSettingsText);
  EXPECT_TRUE(fs::is_directory(document));
  EXPECT_EQ(ReadFile(document / "inside.txt"), "kept\n");
}

// The call has to return normally although the document cannot be written, and must not create the
// parent folder on the way.
TEST(WriteDefaultDocumentTest, CreatesNoFolderForADocumentInAMissingOne) {
  VordaTest::TemporaryFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const fs::path missing = folder.Path() / "missing";
  WriteDefaultDocument((missing / "Settings.lua").string(), kDefaultSettingsText);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace Vorda
