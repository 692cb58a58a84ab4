#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "preview/record_frames.h"

// The words the preview shows beside its picture and in place of it.

namespace Vorda {

// "Frame 18 of 240, 0.567 s": the position counts from one; the time is the frame's own
// timestamp less the first frame's, or "no time" when either has none.
std::string FrameLabel(const RecordFrames& frames, std::size_t position);

// "video3_0.blob, video3_0.supp": the file names of the paths, the folder left out (the
// operator knows the data folder).
std::string NameList(const std::vector<std::string>& paths);

// Why no frame of the record can be shown.
std::string NoFramesText(const std::string& recordFile, const RecordFrames& frames);

// "Frame 17 cannot be decoded: …".
std::string UndecodableText(std::size_t position, const std::string& problem);

}  // namespace Vorda
