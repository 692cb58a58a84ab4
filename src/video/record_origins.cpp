#include "video/record_origins.h"

#include "bridge/listed_lines.h"

namespace Vorda {

std::string RefusedRecordFiles(const RecordStore& store, StoreStep storeStep,
                               const DeviceIdentity& device, const std::string& recordFile,
                               const std::vector<ExpectedFile>& files, const std::string& step,
                               const std::string& remedy) {
  std::vector<std::string> lines;
  for (const ExpectedFile& file : files) {
    const FileJudgement judgement = store.Judge(storeStep, file.file, device, file.devicePath);
    if (judgement.action == FileAction::Refuse) lines.push_back(judgement.reason);
  }
  if (lines.empty()) return {};
  return step + " needs the files of " + recordFile +
         ", but these files in the data folder are not the ones it names:" + ListedLines(lines) +
         "\n\n" + remedy;
}

}  // namespace Vorda
