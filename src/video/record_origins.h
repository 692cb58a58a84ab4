#pragma once

#include <string>
#include <vector>

#include "store/record_store.h"

// Whether the files a video step takes are the chosen record's own, as the record store
// tells.

namespace Vorda {

// Names the files `step` ("The merge") refuses by the store's rules, what differs in each,
// and what makes them right; empty when the step may take every file.
std::string RefusedRecordFiles(const RecordStore& store, StoreStep storeStep,
                               const DeviceIdentity& device, const std::string& recordFile,
                               const std::vector<ExpectedFile>& files, const std::string& step,
                               const std::string& remedy);

}  // namespace Vorda
