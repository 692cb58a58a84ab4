#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "video/frame_order.h"

// A recording's video part written as the device writes it: the blob of length fields and
// frame data, and its frame table, each line naming where its frame lies.

namespace VordaTest {

struct PartFrame {
  std::int64_t index = 0;
  std::string timestamp;  // the table's field as it is written
  std::string data;       // the frame's bytes, e.g. a JPEG
};

inline const std::string kDeviceTableHeader = "Timestamp;ImageIndex;ImageOffset;Width;Height";

// Writes FOLDER/NAME.blob and FOLDER/NAME.supp. The header names the columns; a line gives
// each frame's timestamp, index and offset in the columns named so ("Width" and "Height" are
// written as 0, any other column empty).
Vorda::VideoPartFiles WriteVideoPart(const std::filesystem::path& folder, const std::string& name,
                                     const std::vector<PartFrame>& frames,
                                     const std::string& header = kDeviceTableHeader);

}  // namespace VordaTest
