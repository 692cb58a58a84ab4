/*
 * Feeds PlanRecord the text lines of a record's description and checks the whole plan that comes
 * back: the video part lists, the sensor slots, the pulls with their local paths or refusals, and
 * the removals. Small helpers flatten these structures into plain strings, so that one table row
 * can state a complete expected plan and a mismatch prints readably. Each row then goes through
 * the same seven comparisons.
 */
#include "sections/record_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vorda {
namespace {

const VideoKeys kVideoKeys{"VideoBlobFile", "SuppVideoDataFile"};
// Given to PlanRecord and also compared with each pull's folder in Pulls. No expected row carries
// " (own)", so a pull planned for another folder fails the comparison.
const std::string kData = "./data";

// A pull as the plan writes it, shortened: "device -> local" (into the data folder), "device
// -> local (own)" (pulled on its own), or "device: refusal".
std::vector<std::string> Pulls(const RecordPlan& plan) {
  std::vector<std::string> shown;
  for (const Transfer& pull : plan.pulls) {
    // A refused pull is shown by its reason alone, so the table does not pin what its local path
    // or folder holds.
    if (!pull.refusal.empty()) {
      shown.push_back(pull.devicePath + ": " + pull.refusal);
      continue;
    }
    shown.push_back(pull.devicePath + " -> " + pull.localPath +
                    (pull.folder == kData ? "" : " (own)"));
  }
  return shown;
}

std::vector<std::string> Names(const std::vector<RecordFileEntry>& entries) {
  std::vector<std::string> names;
  for (const RecordFileEntry& entry : entries) names.push_back(entry.fileName);
  return names;
}

// Keeps the slot order of plan.sensors. A sensor the description does not name stays in the list
// as an empty string, which is why every row expects four entries.
std::vector<std::string> SensorPaths(const RecordPlan& plan) {
  std::vector<std::string> paths;
  for (const RecordFileEntry& sensor : plan.sensors) paths.push_back(sensor.devicePath);
  return paths;
}

TEST(RecordPlanTest, EveryFileOfTheDescriptionIsPlannedOnceInItsOrder) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    VideoKeys keys;
    std::vector<std::string> blobs;
    std::vector<std::string> supps;
    std::vector<std::string> sensors;  // accelerometer, magnetic field, gyroscope, camera
    std::vector<std::string> pulls;
    std::vector<std::string> removals;
    // One number serves pulls and removals alike. In the whole record two blobs and two supps make
    // 4, so entries 0 to 3 are video parts and the sensors start at index 4.
    std::size_t videoPartFiles;  // the first pulls and removals that are video parts
  } cases[] = {
      {"a whole record: video parts first, then the sensors in their fixed order",
       {"CameraDataFile /s/r1/cam.bin", "VideoBlobFile /s/r1/v0.blob",
        "SuppVideoDataFile /s/r1/v0.supp", "AccelerometerDataFile /s/r1/acc.csv",
        "VideoBlobFile /s/r1/v1.blob", "SuppVideoDataFile /s/r1/v1.supp",
        "GyroscopeDataFile /s/r1/gyr.csv", "MagneticFieldDataFile /s/r1/mag.csv"},
       kVideoKeys,
       {"v0.blob", "v1.blob"},
       {"v0.supp", "v1.supp"},
       {"/s/r1/acc.csv", "/s/r1/mag.csv", "/s/r1/gyr.csv", "/s/r1/cam.bin"},
       {"/s/r1/v0.blob -> ./data/v0.blob", "/s/r1/v1.blob -> ./data/v1.blob",
        "/s/r1/v0.supp -> ./data/v0.supp", "/s/r1/v1.supp -> ./data/v1.supp",
        "/s/r1/acc.csv -> ./data/acc.csv", "/s/r1/mag.csv -> ./data/mag.csv",
        "/s/r1/gyr.csv -> ./data/gyr.csv", "/s/r1/cam.bin -> ./data/cam.bin"},
       {"/s/r1/v0.blob", "/s/r1/v1.blob", "/s/r1/v0.supp", "/s/r1/v1.supp", "/s/r1/acc.csv",
        "/s/r1/mag.csv", "/s/r1/gyr.csv", "/s/r1/cam.bin"},
       4},
      {"without a video section no line names a video part",
       {"VideoBlobFile /s/v0.blob", "GyroscopeDataFile /s/gyr.csv"},
       {},
       {},
       {},
       {"", "", "/s/gyr.csv", ""},
       {"/s/gyr.csv -> ./data/gyr.csv"},
       {"/s/gyr.csv"},
       0},
      {"the last line of a sensor key wins; lines of no key and keys without their blank are "
       "passed over",
       {"AccelerometerDataFile /s/old.csv", "AccelerometerDataFile /s/new.csv", "Notes x",
        "CameraDataFile", "CameraDataFile\t/s/cam.bin", "VideoBlobFile"},
       kVideoKeys,
       {},
       {},
       {"/s/new.csv", "", "", ""},
       {"/s/new.csv -> ./data/new.csv"},
       {"/s/new.csv"},
       0},
      {"a name this computer cannot keep is not fetched, but it is deleted with the record",
       {"CameraDataFile /s/r1/", "VideoBlobFile /s/r 1/Aufnahme ü.blob"},
       kVideoKeys,
       {"Aufnahme ü.blob"},
       {},
       {"", "", "", "/s/r1/"},
       {"/s/r 1/Aufnahme ü.blob -> ./data/Aufnahme ü.blob",
        "/s/r1/: not fetched: its name does not end in a file name"},
       {"/s/r 1/Aufnahme ü.blob", "/s/r1/"},
       1},
      {"no description lines: nothing to move", {}, kVideoKeys, {}, {}, {"", "", "", ""}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is the rest of the line after the key's blank, inner blanks included:
    // "VideoBlobFile /s/r 1/Aufnahme ü.blob" gives the file name "Aufnahme ü.blob", the piece
    // after the last slash. "/s/r1/" has nothing after its last slash and is refused.
    const RecordPlan plan = PlanRecord(c.lines, c.keys, kData);
    EXPECT_EQ(Names(plan.blobParts), c.blobs);
    EXPECT_EQ(Names(plan.suppParts), c.supps);
    EXPECT_EQ(SensorPaths(plan), c.sensors);
    EXPECT_EQ(Pulls(plan), c.pulls);
    // Checked apart from the pulls because the two may differ in outcome: "/s/r1/" is refused as a
    // pull and still has to be listed here.
    EXPECT_EQ(plan.removals, c.removals);
    EXPECT_EQ(plan.videoPartPulls, c.videoPartFiles);
    EXPECT_EQ(plan.videoPartRemovals, c.videoPartFiles);
  }
}

}  // namespace
}  // namespace Vorda
