// The default documents where only the Linux build machine can check them: read by the field
// application's Lua interpreter, and kept or replaced according to POSIX permission bits.

#include "resources/default_documents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "sections/document_file.h"
#include "support/temporary_folder.h"
#include "unit/default_settings_values.h"

namespace Vorda {
namespace {

namespace fs = std::filesystem;
using namespace VordaTest::DefaultSettings;
using VordaTest::ReadWholeFile;
using VordaTest::WriteWholeFile;

const std::string kLua = "/usr/bin/lua5.4";

// Masking leaves the twelve mode bits, so the result compares equal to a plain mode such as 0644.
// fs::status follows a symbolic link and reports on its target.
fs::perms Permissions(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

// ---------------------------------------------------------------------------------------------
// The documents as the field application's Lua interpreter reads them

std::string LuaLongString(const std::string& text) { return "[==[" + text + "]==]"; }

// The items must already be Lua source, quotes included, because they are joined as they stand.
std::string LuaList(const std::vector<std::string>& quotedItems) {
  return "{" + Joined(quotedItems, ", ") + "}";
}

// Lua expressions that must all be true once the settings are loaded.
std::vector<std::string> SettingsExpectations() {
  // Each string is pasted behind a return in CheckScript's script, so it may call that script's
  // same, lineCount and multiLineQuestions. Lua itself multiplies 0.01*0.01, which keeps the check
  // independent of how a written decimal would round.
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
  // A null value means there is no single expression to compare. Such settings must be skipped,
  // since both arguments go into the text as strings.
  for (const Setting& setting : kSettings) {
    if (setting.value != nullptr) {
      checks.push_back(Format("same(%s, %s)", setting.key, setting.value));
    }
  }

  // The index runs on across owners because ARMarkers is one flat list, counted from 1 as Lua
  // does. If the first owner had three ids, the second owner's first marker would be ARMarkers[4].
  // After the loops the index is the total, which the length check uses to catch surplus markers.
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
    // Seventeen significant digits are enough for a double to survive the trip through text: 0.1
    // is printed as 0.10000000000000001 and Lua reads back the same number. That matters because
    // same compares numbers exactly, with no tolerance.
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
    // Lua compares tables by identity, so a must be the options table itself and not an equal
    // copy. The prefix is seven characters long for a two-digit total: with 60 items the first one
    // starts with " 1/60: ".
    checks.push_back(Format("Questionnaire[%d].a == options and "
                            "Questionnaire[%d].q:sub(1, 7) == \"%2d/%d: \"",
                            item, item, item, kQuestionnaireItems));
  }
  checks.push_back(Format("multiLineQuestions() == %d", kMultiLineQuestionnaireItems));
  return checks;
}

// Builds a script that prints one line for each failure, or "ok" alone when there is none. The
// calibration is loaded before the settings, and the expectations follow only if the settings
// loaded.
std::string CheckScript(const fs::path& settings, const fs::path& calibration) {
  std::vector<std::string> keys;
  for (const Setting& setting : kSettings) keys.push_back(Quoted(setting.key));

  // In this Lua text, check runs its test under pcall, so indexing a missing table becomes one
  // reported failure and the remaining checks still run. The function same needs both loops: the
  // first finds values of a that b lacks or holds differently, the second finds keys only b has.
  // The helpers are local, which keeps them out of the globals that loadDocument compares before
  // and after a load.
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
  // The empty list means the calibration may define no global at all.
  script += "loadDocument(\"the calibration\", " + LuaLongString(calibration.string()) + ", {})\n";
  // A settings document that does not load has already been counted as a failure, so skipping the
  // checks cannot lead to "ok".
  script += "if loadDocument(\"the settings\", " + LuaLongString(settings.string()) + ", " +
            LuaList(keys) + ") then\n";
  for (const std::string& expression : SettingsExpectations()) {
    // The expression appears twice, first as the label of a failure and then as code. The function
    // around it delays evaluation until pcall is in charge.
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
  WriteWholeFile(script, CheckScript(settings, calibration));

  Platform::RunOptions options;
  options.captureOutput = true;
  const Platform::ToolResult result = Platform::RunTool({kLua, script.string()}, options);
  ASSERT_TRUE(result.started) << kLua;
  // Failures are printed to the same output, so one comparison covers them all. A script that Lua
  // cannot parse prints no "ok" and fails here too.
  EXPECT_EQ(result.output, "ok\n") << result.errorTail;
}

// ---------------------------------------------------------------------------------------------
// Permissions

// These tests run as root, who may write any file: only the permission bits can keep the
// document from being replaced.
TEST(WriteDefaultDocumentTest, ReplacesAFileOnlyWhenSomeoneMayWriteIt) {
  const std::string before = "-- edited on the device\nDebugEnv = true\n";
  // One write bit is enough for replacement, even in 0200, where nobody may read. The modes 0444,
  // 0400, 0555 and 0000 have none, so the old text must stay.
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
    WriteWholeFile(file, before);
    // The mode is set only after the old text is written, since some of these modes would refuse
    // that write to an ordinary user.
    fs::permissions(file, c.mode);
    WriteDefaultDocument(file.string(), kDefaultSettingsText);
    // The mode must be unchanged whether or not the text was replaced. This has to be checked
    // before the next line changes it.
    EXPECT_EQ(Permissions(file), c.mode) << std::oct << mode;
    // Modes 0200 and 0000 deny reading to an ordinary owner, so access is opened before the file
    // is read back.
    fs::permissions(file, static_cast<fs::perms>(0600));
    EXPECT_EQ(ReadWholeFile(file), c.replaced ? std::string(kDefaultSettingsText) : before)
        << std::oct << mode;
  }
}

}  // namespace
}  // namespace Vorda
