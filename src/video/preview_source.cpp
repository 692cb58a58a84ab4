#include "video/preview_source.h"

#include "store/data_paths.h"

namespace Vorda {

PreviewSource MakePreviewSource(const ChosenRecord& record, const std::string& localDataFolder,
                                const VideoFileNames& names) {
  PreviewSource source;
  source.recordFile = record.file;
  if (record.file.empty()) return source;
  const RecordPlan& plan = record.plan;
  source.hasVideo = !plan.blobParts.empty();
  // A blob without its table is a part all the same: its missing table is named.
  for (std::size_t i = 0; i < plan.blobParts.size(); ++i) {
    source.parts.push_back(
        {LocalDataFile::In(localDataFolder, plan.blobParts[i].fileName).Path(),
         i < plan.suppParts.size() ? LocalDataFile::In(localDataFolder, plan.suppParts[i].fileName).Path()
                                   : std::string()});
  }
  source.mergedBlob =
      LocalDataFile::In(localDataFolder, names.blobPrefix + record.name + "." + names.blobExtension).Path();
  source.mergedSupp =
      LocalDataFile::In(localDataFolder, names.suppPrefix + record.name + "." + names.suppExtension).Path();
  return source;
}

}  // namespace Vorda
