#pragma once

#include <string>
#include <vector>

#include "store/record_store.h"

// "Get All Records From Device" fetches every description under its own name. A description
// of that name already here that is not this device file as it arrived (another device's,
// another folder's, one changed since, one put here by hand) is the operator's only copy of
// another recording: it is renamed beside it after where it came from ("log1.log" becomes
// "log1_from-R58M12345.log"), so that the record chooser lists it and the steps name their
// output after an identifier of its own ("1_from-R58M12345": blob1_from-R58M12345.blob), and
// its book line follows it. When the fetched one turns out the same, nothing needed keeping
// and the copy goes.

namespace Vorda {

class KeptDescriptions {
public:
  explicit KeptDescriptions(RecordStore& store) : m_store(store) {}
  KeptDescriptions(const KeptDescriptions&) = delete;
  KeptDescriptions& operator=(const KeptDescriptions&) = delete;

  // Before the fetch: moves `file` aside when the rule for Get All keeps it. Empty, or why it
  // could not be kept: the device's description must then not be fetched over it.
  std::string SetAsideIfNeeded(const LocalDataFile& file, const DeviceIdentity& device,
                        const DevicePath& devicePath);
  // After the fetch: one line for each copy kept ("log1.log (was … on R58M12345 (record
  // log1.log)), kept as log1_from-R58M12345.log"); one whose successor did not arrive is put
  // back, one the successor equals goes.
  std::vector<std::string> Settle();

private:
  struct Kept {
    LocalDataFile file;
    LocalDataFile aside;
    FileState state;
    std::optional<FileOrigin> origin;
  };
  RecordStore& m_store;
  std::vector<Kept> m_kept;
};

// What a kept description's name gains: where it came from ("from-R58M12345",
// "from-R58M12345-sdcard_VordaARApp_rec2", "changed-from-…", "kept-earlier"), with every
// character a file name could not hold on either system as "_".
std::string KeptNameTag(FileState state, const FileOrigin* origin);
// `name` with "_" + `tag` before its extension: "log1.log", "from-X" -> "log1_from-X.log".
std::string KeptName(const std::string& name, const std::string& tag);

}  // namespace Vorda
