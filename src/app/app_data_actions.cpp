#include <string>

#include "app/configurator_app.h"
#include "bridge/job_progress.h"
#include "sections/configurator.h"
#include "sections/configurator_sections.h"
#include "store/data_paths.h"

namespace Vorda {

namespace {

const std::string kAppDataFolder = "app_data";

// "Copying app_data", "Deleting app_data".
JobProgress OnAppData(JobStep step) {
  JobProgress progress = ProgressOf(step);
  progress.subject = kAppDataFolder;
  return progress;
}

JobEnd CopyAppData(const JobContext& context, const JobControl& job) {
  const auto push = [&](const std::string& deviceFolder) {
    return context.device.Push(kAppDataFolder, deviceFolder, job);
  };
  JobEnd end(InDeviceAppFolder(context, job, push));
  end.summary = kAppDataFolder + " copied to the device";
  return end;
}

JobEnd DeleteAppData(const JobContext& context, const JobControl& job) {
  const auto remove = [&](const std::string& deviceFolder) {
    return context.device.RemoveFolder(DevicePath::In(deviceFolder, kAppDataFolder).text, job);
  };
  JobEnd end(InDeviceAppFolder(context, job, remove));
  end.summary = kAppDataFolder + " deleted on the device";
  return end;
}

}  // namespace

void VordaARAppConfiguratorApp::OnCopyAppDataToDevice(wxCommandEvent&) {
  WorkDesk& desk = m_configurator->Sections().desk;
  if (!desk.TakesPress(m_copyAppDataButton)) return;
  desk.Start(m_copyAppDataButton, OnAppData(JobStep::Copying),
             "Copying app_data to the device", &CopyAppData);
}

void VordaARAppConfiguratorApp::OnDeleteAppDataFromDevice(wxCommandEvent&) {
  WorkDesk& desk = m_configurator->Sections().desk;
  if (!desk.TakesPress(m_deleteAppDataButton)) return;
  desk.Start(m_deleteAppDataButton, OnAppData(JobStep::DeletingOnDevice),
             "Deleting app_data on the device", &DeleteAppData);
}

}  // namespace Vorda
