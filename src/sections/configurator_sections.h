#pragma once

#include <string>

#include "sections/application_section.h"
#include "sections/device_line.h"
#include "sections/document_section.h"
#include "sections/preview_section.h"
#include "sections/records_section.h"
#include "sections/work_desk.h"
#include "video/video_section.h"

namespace Vorda {

// The sections of the main window and the preview beside them, each in a room of its own, and the desk that runs their
// jobs. The settings and calibration boxes are one kind of section built twice.
struct ConfiguratorSections {
  ConfiguratorSections(const std::string& appFolderName, const std::string& localDataFolder)
      : desk(appFolderName, localDataFolder),
        application(desk),
        settings(desk),
        calibration(desk),
        records(desk, localDataFolder),
        video(desk, localDataFolder) {
    desk.SetDeviceSource([this] { return deviceLine.ChosenIdentity(); });
    records.SetDeviceReadySource([this] { return deviceLine.ChosenDeviceReady(); });
  }

  ~ConfiguratorSections() { Stop(); }
  ConfiguratorSections(const ConfiguratorSections&) = delete;
  ConfiguratorSections& operator=(const ConfiguratorSections&) = delete;

  // Closing the window: the watcher and the job end, and nothing of theirs runs afterwards.
  void Stop() {
    deviceLine.StopWatching();
    records.StopDetails();
    desk.StopJobs();
    preview.Stop();
  }

  WorkDesk desk;
  DeviceLine deviceLine;
  ApplicationSection application;
  DocumentSection settings;
  DocumentSection calibration;
  RecordsSection records;
  VideoSection video;
  PreviewSection preview;
};

}  // namespace Vorda
