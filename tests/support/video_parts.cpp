/*
 * Builds both files in a single pass over the frames: each frame adds one line to the table and
 * one stored block to the blob, and a running byte offset ties the line to its block.
 */
#include "support/video_parts.h"

#include <fstream>
#include <stdexcept>

#include "support/jpeg_blob.h"

namespace VordaTest {

Vorda::VideoPartFiles WriteVideoPart(const std::filesystem::path& folder, const std::string& name,
                                     const std::vector<PartFrame>& frames,
                                     const std::string& header) {
  const std::filesystem::path blobPath = folder / (name + ".blob");
  const std::filesystem::path suppPath = folder / (name + ".supp");
  std::ofstream blob(blobPath, std::ios::binary);
  std::ofstream supp(suppPath, std::ios::binary);
  const std::vector<std::string> columns = Vorda::SplitFields(header, ';');
  supp << header << '\n';
  std::uint64_t offset = 0;
  for (const PartFrame& frame : frames) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) line += ';';
      const std::string& column = columns[i];
      if (column == "Timestamp") line += frame.timestamp;
      if (column == "ImageIndex") line += std::to_string(frame.index);
      if (column == "ImageOffset") line += std::to_string(offset);
      if (column == "Width" || column == "Height") line += '0';
    }
    supp << line << '\n';
    const std::string stored = BlobFrame(frame.data);
    blob << stored;
    // Advances by what BlobFrame returned, not by the size of frame.data, since that is what went
    // into the blob. Stored sizes of 104 and 54 bytes put three frames at offsets 0, 104 and 158.
    offset += stored.size();
  }
  if (!blob || !supp) throw std::runtime_error("cannot write the video part " + name);
  return {blobPath.string(), suppPath.string()};
}

}  // namespace VordaTest
