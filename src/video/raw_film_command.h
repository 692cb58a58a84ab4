#pragma once

#include <string>
#include <vector>

#include "bridge/progress_lines.h"

// The film of "Convert Record to MPEG" is encoded from raw pictures: blob2bmp decodes each
// frame once into yuv420p planes in video range, and ffmpeg reads them as they are, with no
// decoder of its own in between. A raw picture carries neither its size nor its colours, so
// ffmpeg is told both.

namespace Vorda {

// ffmpeg's arguments (after its path): the raw input of `size` pictures, then the operator's
// input options, the standard input, the colour tags of the pictures (BT.601 in video range,
// as a JPEG frame's colours are once brought to video range), the operator's output options,
// and the film, written over.
std::vector<std::string> RawFilmArguments(PictureDimensions size,
                                          const std::vector<std::string>& inputOptions,
                                          const std::vector<std::string>& outputOptions,
                                          const std::string& film);

}  // namespace Vorda
