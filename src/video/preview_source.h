#pragma once

#include <string>
#include <vector>

#include "sections/record_plan.h"
#include "video/frame_order.h"
#include "video/video_section.h"

namespace Vorda {

// The files a record's picture is read from: its video parts in the data folder and, when the
// parts are gone, the merged pair. An empty recordFile: no record is chosen.
struct PreviewSource {
  std::string recordFile;
  bool hasVideo = false;
  std::vector<VideoPartFiles> parts;
  std::string mergedBlob;
  std::string mergedSupp;
};

PreviewSource MakePreviewSource(const ChosenRecord& record, const std::string& localDataFolder,
                                const VideoFileNames& names);

}  // namespace Vorda
