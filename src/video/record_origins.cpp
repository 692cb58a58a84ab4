#include "video/record_origins.h"

#include "bridge/listed_lines.h"
#include "platform/tool_paths.h"

namespace Vorda {

std::string LocalDataPath(const std::string& localDataFolder, const std::string& name) {
  return localDataFolder + Platform::kFolderSeparator + name;
}

FileOrigin RecordSource(const FileOrigins& origins, const std::string& localDataFolder,
                        const std::string& recordFile) {
  if (const FileOrigin* origin = origins.Find(LocalDataPath(localDataFolder, recordFile))) {
    FileOrigin source = *origin;
    source.record = recordFile;
    return source;
  }
  // A description put into the folder by hand is known by its local name alone.
  return {{}, recordFile, recordFile, {}};
}

std::string ForeignRecordFiles(const FileOrigins& origins, const std::string& recordFile,
                               const std::vector<ExpectedFile>& files, const std::string& step,
                               const std::string& remedy) {
  std::vector<std::string> lines;
  for (const ExpectedFile& file : files) {
    const OriginMatch match = origins.Check(file.localFile, file.device, file.devicePath);
    if (match != OriginMatch::OtherSource && match != OriginMatch::Changed) continue;
    std::string name = file.localFile;
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
      name.erase(0, slash + 1);
    lines.push_back(DescribeMismatch(name, match, origins.Find(file.localFile)));
  }
  if (lines.empty()) return {};
  return step + " needs the files of " + recordFile +
         ", but these files in the data folder are not the ones it names:" + ListedLines(lines) +
         "\n\n" + remedy;
}

}  // namespace Vorda
