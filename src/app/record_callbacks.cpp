#include "app/configurator_app.h"
#include "sections/configurator.h"
#include "platform/tool_paths.h"
#include "sections/configurator_sections.h"
#include "video/preview_source.h"

namespace Vorda {

// The record's description was read once, into its plan: the sensor files are taken from it.
void VordaARAppConfiguratorApp::RecordSelected() {
  m_configurator->UpdateVideoPartLists();
  const RecordPlan& plan = m_configurator->Sections().desk.Chosen().Record().plan;
  RecordFileEntry* const sensors[kSensorCount] = {&m_accelerometerFile, &m_magneticFieldFile,
                                                  &m_gyroscopeFile, &m_cameraFile};
  for (std::size_t i = 0; i < kSensorCount; ++i) *sensors[i] = plan.sensors[i];
  ShowRecordPreview();
}

void VordaARAppConfiguratorApp::ShowRecordPreview() {
  ConfiguratorSections& sections = m_configurator->Sections();
  sections.preview.ShowRecord(MakePreviewSource(sections.desk.Chosen().Record(),
                                                Platform::kLocalDataFolder,
                                                sections.video.Names()));
}

// The records section fetches and deletes the files its plan names; the application hears of
// it and has nothing of its own to add.
void VordaARAppConfiguratorApp::ObtainRecordData() {}

void VordaARAppConfiguratorApp::DeleteRecordData() {}

}  // namespace Vorda
