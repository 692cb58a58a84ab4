/*
 * Holds expected values as tables, with small helpers that turn values into text. The tables lean
 * on each other: the pairs in kAnchorPairs come back in the same order as id and dirId in
 * kObjectAnchors, and their ids are drawn from the lists in kMarkerOwners, so an id changed in one
 * table has to change in the others. The variables and functions are inline, so several test files
 * can include the header and still share one definition.
 */
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

// What the field application expects to find in the settings. The expected layout of every line
// is derived from these values by the formatting rules inside the tests; the Linux tests also
// hand them to Lua, which reads the written documents as the field application does.

namespace VordaTest::DefaultSettings {

struct Setting {
  const char* key;
  // Runs from 1 to 15 and does not fall from one row to the next, so the rows of a group stand
  // together.
  int group;
  // Kept as source text, so that 0.01*0.01 stays an expression and 2.0 does not turn into 2.
  const char* value;  // nullptr: written over several lines, checked by its own test
};

inline const Setting kSettings[] = {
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

// Not constexpr like the tables below, because each row owns a std::vector.
inline const MarkerOwner kMarkerOwners[] = {
    {"Orsan", "0.19", {3, 8, 15, 22, 39, 40, 41, 43, 44, 67, 78, 79}},
    {"Vesk", "0.20", {91, 106, 110, 111, 112, 123}},
};

// Both ids of a pair belong to the same owner: 3 and 8 to Orsan, 91 and 106 to Vesk.
inline constexpr int kAnchorPairs[][2] = {{3, 8},    {15, 22},   {39, 40},
                                          {91, 106}, {110, 111}, {112, 123}};

struct Property {
  const char* key;
  const char* value;
};

inline constexpr Property kObjectProperties[] = {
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

// The last three rows repeat the positions and directions of the first three under other ids: 91
// stands where 3 does. Directions are close to unit length, as 0.852 squared plus 0.523 squared is
// about 0.999.
inline constexpr ObjectAnchor kObjectAnchors[] = {
    {3, -3.04, -0.36, 8, 0.852, -0.523},     {15, 2.68, -0.23, 22, -0.523, -0.852},
    {39, -0.88, 3.28, 40, 0.852, -0.523},    {91, -3.04, -0.36, 106, 0.852, -0.523},
    {110, 2.68, -0.23, 111, -0.523, -0.852}, {112, -0.88, 3.28, 123, 0.852, -0.523},
};

// No row of kSteps sets more than one of the four flags.
struct Step {
  bool roomMap, villaMap, ar, crosshair;
  int lines;  // of the long string
};

inline constexpr bool T = true;
inline constexpr bool F = false;

// A step's number is its index plus one. The two constants below count the same way, so a row put
// in or taken out shifts them too.
inline constexpr Step kSteps[] = {
    {F, F, F, F, 5}, {F, F, F, F, 9}, {T, F, F, F, 3}, {F, F, F, T, 3}, {F, F, F, F, 1},  //  1- 5
    {F, F, T, F, 4}, {F, F, F, T, 3}, {F, F, F, F, 1}, {F, F, T, F, 4}, {F, F, T, F, 4},  //  6-10
    {F, F, T, F, 2}, {T, F, F, F, 2}, {F, F, F, T, 3}, {F, F, F, F, 1}, {F, F, T, F, 1},  // 11-15
    {F, F, F, T, 2}, {F, F, F, F, 1}, {F, F, T, F, 4}, {F, F, T, F, 1}, {F, F, F, F, 1},  // 16-20
    {F, T, F, F, 2}, {F, F, F, T, 3}, {F, F, F, F, 1}, {F, F, T, F, 1}, {F, F, F, T, 2},  // 21-25
    {F, F, F, F, 2},                                                                      // 26
};

// Steps whose true flag is followed by two blanks after its comma.
inline const std::set<int> kDoubleBlankSteps = {3, 4, 6, 7, 9, 10, 12, 18, 19, 22};

// The one step whose text ends with a blank.
inline constexpr int kStepEndingWithBlank = 7;

inline const std::vector<std::string> kOptions = {"Not at all", "O",         "O", "Somewhat",
                                                  "O",          "O", "Completely"};

inline constexpr int kQuestionnaireItems = 60;
inline constexpr int kMultiLineQuestionnaireItems = 22;

// ---------------------------------------------------------------------------------------------
// Helpers

__attribute__((format(printf, 1, 2))) inline std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up the list it is given, so it gets a copy and args stays unread for
  // the writing pass.
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // One character more than the text, for the terminator vsnprintf writes: "%d, %d" with 3 and 8
  // measures 4 and needs 5. The resize at the end drops it again.
  std::string result(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(result.data(), result.size(), format, args);
  va_end(args);
  result.resize(static_cast<std::size_t>(size));
  return result;
}

inline std::string Joined(const std::vector<std::string>& pieces, const std::string& separator) {
  std::string result;
  for (const std::string& piece : pieces) {
    // The separator goes in once the result holds text, so no pieces give an empty string and a
    // leading empty piece brings no separator.
    if (!result.empty()) result += separator;
    result += piece;
  }
  return result;
}

// Adds the quotes only; a quote or backslash inside the text is not escaped.
inline std::string Quoted(const std::string& text) { return '"' + text + '"'; }

inline std::vector<std::string> QuotedOptions() {
  std::vector<std::string> quoted;
  for (const std::string& option : kOptions) quoted.push_back(Quoted(option));
  return quoted;
}

}  // namespace VordaTest::DefaultSettings
