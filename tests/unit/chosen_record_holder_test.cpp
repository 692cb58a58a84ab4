#include "sections/chosen_record_holder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vorda {
namespace {

const VideoKeys kVideoKeys{"VideoBlobFile", "SuppVideoDataFile"};

ChosenRecord Record(const std::string& file, const std::vector<std::string>& lines) {
  return {file, file.substr(3, file.size() - 7), PlanRecord(lines, kVideoKeys, "./data")};
}

// Every telling, as "who:file:lines:other" in the order heard; each listener also checks that
// the holder already holds what it is told.
class ChosenRecordHolderTest : public ::testing::Test {
protected:
  ChosenRecordHolderTest() {
    // Listening in the reverse of the telling order: the order is the holder's, not the
    // order of listening.
    Follow(RecordListener::Configurator, "configurator");
    Follow(RecordListener::Records, "records");
    Follow(RecordListener::Desk, "desk");
  }

  void Follow(RecordListener who, const std::string& name) {
    holder.Listen(who, [this, name](const RecordChange& change) {
      EXPECT_EQ(&change.record, &holder.Record());
      EXPECT_EQ(&change.lines, &holder.Lines());
      heard.push_back(name + ":" + change.record.file + ":" +
                      std::to_string(change.lines.size()) + ":" +
                      (change.otherRecord ? "other" : "same"));
    });
  }

  std::vector<std::string> Told(const std::string& file, std::size_t lines, bool other) const {
    const std::string tail =
        ":" + file + ":" + std::to_string(lines) + ":" + (other ? "other" : "same");
    return {"desk" + tail, "records" + tail, "configurator" + tail};
  }

  ChosenRecordHolder holder;
  std::vector<std::string> heard;
};

TEST_F(ChosenRecordHolderTest, EachChangeIsToldOnceToEveryListenerInTheFixedOrder) {
  const std::vector<std::string> lines{"VideoBlobFile /sdcard/VordaARApp/r1/v0.blob"};
  holder.Choose(Record("log1.log", lines), lines);
  EXPECT_EQ(heard, Told("log1.log", 1, true));
  EXPECT_EQ(holder.Record().plan.blobParts.size(), 1u);

  heard.clear();
  holder.Choose({}, {});
  EXPECT_EQ(heard, Told("", 0, true));
  EXPECT_TRUE(holder.Empty());
}

TEST_F(ChosenRecordHolderTest, NothingIsToldWhenNothingChanged) {
  const std::vector<std::string> lines{"CameraDataFile /sdcard/VordaARApp/r1/cam.bin"};
  holder.Choose({}, {});  // no record before, none now
  EXPECT_TRUE(heard.empty());
  holder.Choose(Record("log1.log", lines), lines);
  heard.clear();
  holder.Choose(Record("log1.log", lines), lines);
  holder.Replan(PlanRecord(lines, kVideoKeys, "./data"));
  EXPECT_TRUE(heard.empty());
}

// The same description read again after it changed on disk, or planned again once the video
// keys are known, is a change of the record but not another record.
TEST_F(ChosenRecordHolderTest, TheSameRecordChangedIsToldAsTheSameRecord) {
  const std::vector<std::string> before{"CameraDataFile /sdcard/VordaARApp/r1/cam.bin"};
  const std::vector<std::string> after{"CameraDataFile /sdcard/VordaARApp/r1/cam.bin", ""};
  holder.Choose(Record("log1.log", before), before);
  heard.clear();
  holder.Choose(Record("log1.log", after), after);
  EXPECT_EQ(heard, Told("log1.log", 2, false));

  const std::vector<std::string> video{"VideoBlobFile /sdcard/VordaARApp/r1/v0.blob"};
  holder.Choose({"log1.log", "1", PlanRecord(video, {}, "./data")}, video);
  ASSERT_TRUE(holder.Record().plan.blobParts.empty());
  heard.clear();
  holder.Replan(PlanRecord(video, kVideoKeys, "./data"));
  EXPECT_EQ(heard, Told("log1.log", 1, false));
  EXPECT_EQ(holder.Record().plan.blobParts.size(), 1u);
}

TEST_F(ChosenRecordHolderTest, NoRecordIsNotPlanned) {
  const std::vector<std::string> video{"VideoBlobFile /sdcard/VordaARApp/r1/v0.blob"};
  holder.Replan(PlanRecord(video, kVideoKeys, "./data"));
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(holder.Record().plan.blobParts.empty());
}

TEST_F(ChosenRecordHolderTest, ALaterListenerForOnePlaceReplacesTheEarlierOne) {
  holder.Listen(RecordListener::Records, [this](const RecordChange&) { heard.push_back("new"); });
  holder.Choose(Record("log2.log", {}), {});
  EXPECT_EQ(heard, (std::vector<std::string>{"desk:log2.log:0:other", "new",
                                             "configurator:log2.log:0:other"}));
}

}  // namespace
}  // namespace Vorda
