#include "video/raw_film_command.h"

namespace Vorda {

std::vector<std::string> RawFilmArguments(PictureDimensions size,
                                          const std::vector<std::string>& inputOptions,
                                          const std::vector<std::string>& outputOptions,
                                          const std::string& film) {
  std::vector<std::string> arguments = {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                        SizeWords(size)};
  arguments.insert(arguments.end(), inputOptions.begin(), inputOptions.end());
  for (const char* word : {"-i", "-", "-color_range", "tv", "-colorspace", "bt470bg"})
    arguments.push_back(word);
  arguments.insert(arguments.end(), outputOptions.begin(), outputOptions.end());
  arguments.push_back("-y");
  arguments.push_back(film);
  return arguments;
}

}  // namespace Vorda
