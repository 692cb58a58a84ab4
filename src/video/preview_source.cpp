/*
 * Works out, from a chosen record and the file name prefixes, the local paths its picture can be
 * read from; it only puts strings together and does not look at the disk.
 */
#include "video/preview_source.h"

#include "video/record_origins.h"

namespace Vorda {

PreviewSource MakePreviewSource(const ChosenRecord& record, const std::string& localDataFolder,
                                const VideoFileNames& names) {
  PreviewSource source;
  source.recordFile = record.file;
  // With no record chosen, hasVideo stays false and the parts and merged paths stay empty.
  if (record.file.empty()) return source;
  const RecordPlan& plan = record.plan;
  source.hasVideo = !plan.blobParts.empty();
  // A blob without its table is a part all the same: its missing table is named.
  for (std::size_t i = 0; i < plan.blobParts.size(); ++i) {
    source.parts.push_back(
        {LocalDataPath(localDataFolder, plan.blobParts[i].fileName),
         i < plan.suppParts.size() ? LocalDataPath(localDataFolder, plan.suppParts[i].fileName)
                                   : std::string()});
  }
  source.mergedBlob =
      LocalDataPath(localDataFolder, names.blobPrefix + record.name + "." + names.blobExtension);
  source.mergedSupp =
      LocalDataPath(localDataFolder, names.suppPrefix + record.name + "." + names.suppExtension);
  return source;
}

}  // namespace Vorda
