#include <string>

#include "app/configurator_app.h"
#include "sections/configurator.h"
#include "sections/record_description.h"

namespace Vorda {

void VordaARAppConfiguratorApp::RecordSelected() {
  m_configurator->UpdateVideoPartLists();

  struct SensorKey {
    const char* key;
    RecordFileEntry* entry;
  };
  const SensorKey sensors[] = {
      {"AccelerometerDataFile", &m_accelerometerFile},
      {"MagneticFieldDataFile", &m_magneticFieldFile},
      {"GyroscopeDataFile", &m_gyroscopeFile},
      {"CameraDataFile", &m_cameraFile},
  };
  for (const SensorKey& sensor : sensors) *sensor.entry = RecordFileEntry{};
  // A later line with the same key wins.
  for (const std::string& line : m_configurator->RecordLines()) {
    for (const SensorKey& sensor : sensors) {
      if (MatchRecordKey(sensor.key, line, *sensor.entry)) break;
    }
  }
}

// Both callbacks only name the files; the records section moves them all in one job.
void VordaARAppConfiguratorApp::ObtainRecordData() {
  m_configurator->ObtainVideoPartFiles();
  for (const RecordFileEntry* sensor :
       {&m_accelerometerFile, &m_magneticFieldFile, &m_gyroscopeFile, &m_cameraFile})
    m_configurator->PullToLocalDataFolder(*sensor);
}

void VordaARAppConfiguratorApp::DeleteRecordData() {
  m_configurator->DeleteVideoPartFiles();
  for (const RecordFileEntry* sensor :
       {&m_accelerometerFile, &m_magneticFieldFile, &m_gyroscopeFile, &m_cameraFile})
    m_configurator->RemoveRecordFile(sensor->devicePath);
}

}  // namespace Vorda
