#pragma once

#include <string>
#include <vector>

#include "sections/file_origins.h"

// Whether the files a video step takes are the chosen record's own, as the origin book says.

namespace Vorda {

// A local file a step is about to use, and the device file it must hold.
struct ExpectedFile {
  std::string localFile;
  std::string device;
  std::string devicePath;
};

// The chosen record's description as the origin book knows it: the device and path every file
// made from the record is noted with.
FileOrigin RecordSource(const FileOrigins& origins, const std::string& localDataFolder,
                        const std::string& recordFile);

// Names the files that came from another record or are not whole, for `step` ("The merge"),
// and what makes them right; empty when every file is the record's own (or its origin is
// unknown, or it is missing).
std::string ForeignRecordFiles(const FileOrigins& origins, const std::string& recordFile,
                               const std::vector<ExpectedFile>& files, const std::string& step,
                               const std::string& remedy);

// The path of a file in the local data folder, with this system's separator.
std::string LocalDataPath(const std::string& localDataFolder, const std::string& name);

}  // namespace Vorda
