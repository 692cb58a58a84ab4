#include "bridge/serial_numbers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Vorda {
namespace {

AttachedDevice Listed(std::string serial, DeviceState state = DeviceState::Ready) {
  AttachedDevice device;
  device.serial = std::move(serial);
  device.state = state;
  device.stateText = state == DeviceState::Ready ? "device" : "offline";
  return device;
}

// The devices behind adb's serials, and every question put to them.
struct Devices {
  std::map<std::string, std::optional<CapturedOutput>> answers;  // nullopt: adb fails
  std::vector<std::string> asked;

  // One list of the watcher's: the numbers it gives each listed device, in order.
  std::vector<std::string> List(SerialNumbers& numbers, std::vector<AttachedDevice> devices) {
    numbers.Fill(devices, [this](const std::string& serial) {
      asked.push_back(serial);
      return answers[serial];
    });
    std::vector<std::string> told;
    for (const AttachedDevice& device : devices) told.push_back(device.serialNumber);
    return told;
  }
};

using Told = std::vector<std::string>;
using Asked = std::vector<std::string>;

TEST(SerialNumbersTest, EachReadyDeviceIsAskedOnceAConnection) {
  Devices devices;
  devices.answers = {{"192.168.1.20:37465", CapturedOutput{"R58M12345\r"}},
                     {"emulator-5554", CapturedOutput{"EMULATOR34X1"}},
                     {"R3CN", CapturedOutput{"R3CN"}}};
  SerialNumbers numbers;
  AttachedDevice unusable = Listed("a b");
  unusable.refusal = "its serial holds a blank";
  const std::vector<AttachedDevice> listed = {
      Listed("192.168.1.20:37465"), Listed("emulator-5554"),
      Listed("R3CN", DeviceState::Unauthorized), unusable};
  EXPECT_EQ(devices.List(numbers, listed), (Told{"R58M12345", "EMULATOR34X1", "", ""}));
  EXPECT_EQ(devices.asked, (Asked{"192.168.1.20:37465", "emulator-5554"}))
      << "a device that is not ready, or whose serial cannot be used, is not asked";
  // The lists that follow while the connections last ask nothing and tell the same.
  for (int list = 0; list < 3; ++list)
    EXPECT_EQ(devices.List(numbers, listed), (Told{"R58M12345", "EMULATOR34X1", "", ""}));
  EXPECT_EQ(devices.asked.size(), 2u);

  // Allowed now: asked once it is ready.
  std::vector<AttachedDevice> allowed = listed;
  allowed[2] = Listed("R3CN");
  EXPECT_EQ(devices.List(numbers, allowed), (Told{"R58M12345", "EMULATOR34X1", "R3CN", ""}));
  EXPECT_EQ(devices.List(numbers, allowed), (Told{"R58M12345", "EMULATOR34X1", "R3CN", ""}));
  EXPECT_EQ(devices.asked, (Asked{"192.168.1.20:37465", "emulator-5554", "R3CN"}));
}

// Once adb no longer lists a serial as ready, the next device under it may be another one:
// it is asked again.
TEST(SerialNumbersTest, AConnectionThatEndedIsAskedAgain) {
  const struct {
    const char* name;
    std::vector<AttachedDevice> between;
  } cases[] = {
      {"gone from the list", {Listed("R3CN")}},
      {"offline", {Listed("R3CN"), Listed("192.168.1.20:5555", DeviceState::Offline)}},
      {"unauthorised", {Listed("R3CN"), Listed("192.168.1.20:5555", DeviceState::Unauthorized)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Devices devices;
    devices.answers = {{"192.168.1.20:5555", CapturedOutput{"PHONE1"}},
                       {"R3CN", CapturedOutput{"R3CN"}}};
    SerialNumbers numbers;
    const std::vector<AttachedDevice> both = {Listed("R3CN"), Listed("192.168.1.20:5555")};
    EXPECT_EQ(devices.List(numbers, both), (Told{"R3CN", "PHONE1"}));
    std::vector<std::string> told = devices.List(numbers, c.between);
    EXPECT_EQ(told.front(), "R3CN");
    if (told.size() > 1) {
      EXPECT_EQ(told[1], "") << "not ready: no number";
    }
    // Another phone got the address.
    devices.answers["192.168.1.20:5555"] = CapturedOutput{"PHONE2"};
    EXPECT_EQ(devices.List(numbers, both), (Told{"R3CN", "PHONE2"}));
    EXPECT_EQ(devices.asked, (Asked{"R3CN", "192.168.1.20:5555", "192.168.1.20:5555"}))
        << "the device that stayed is not asked again";
  }
}

TEST(SerialNumbersTest, AnAnswerThatIsNoPlainNumberIsNotToldAndNotAskedAgain) {
  const std::vector<CapturedOutput> answers = {
      {""}, {}, {"R58$(reboot)"}, {"R58M12345", "R58M12345"}, {std::string(200, 'A')}};
  for (const CapturedOutput& answer : answers) {
    SCOPED_TRACE(::testing::PrintToString(answer));
    Devices devices;
    devices.answers = {{"R3CN", answer}};
    SerialNumbers numbers;
    EXPECT_EQ(devices.List(numbers, {Listed("R3CN")}), (Told{""}));
    EXPECT_EQ(devices.List(numbers, {Listed("R3CN")}), (Told{""}));
    EXPECT_EQ(devices.asked.size(), 1u);
  }
}

// adb failing (the device went away in between, a server restarting) is no answer: the device
// is asked again at the next lists, but not for ever.
TEST(SerialNumbersTest, AFailedQuestionIsPutAgainAFewTimes) {
  Devices devices;
  devices.answers = {{"R3CN", std::nullopt}};
  SerialNumbers numbers;
  for (int list = 0; list < SerialNumbers::kMaxAsks + 3; ++list)
    EXPECT_EQ(devices.List(numbers, {Listed("R3CN")}), (Told{""}));
  EXPECT_EQ(devices.asked.size(), static_cast<std::size_t>(SerialNumbers::kMaxAsks));

  // A failure and then an answer: the answer is kept.
  Devices flaky;
  flaky.answers = {{"R3CN", std::nullopt}};
  SerialNumbers again;
  EXPECT_EQ(flaky.List(again, {Listed("R3CN")}), (Told{""}));
  flaky.answers["R3CN"] = CapturedOutput{"R3CN"};
  EXPECT_EQ(flaky.List(again, {Listed("R3CN")}), (Told{"R3CN"}));
  EXPECT_EQ(flaky.List(again, {Listed("R3CN")}), (Told{"R3CN"}));
  EXPECT_EQ(flaky.asked.size(), 2u);

  // A device that could not be asked is asked anew once it has left and come back.
  EXPECT_EQ(devices.List(numbers, {}), Told{});
  devices.answers["R3CN"] = CapturedOutput{"R3CN"};
  EXPECT_EQ(devices.List(numbers, {Listed("R3CN")}), (Told{"R3CN"}));
}

}  // namespace
}  // namespace Vorda
