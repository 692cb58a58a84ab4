#pragma once

#include <string>

#include "sections/application_section.h"
#include "sections/device_line.h"
#include "sections/document_section.h"
#include "sections/preview_section.h"
#include "sections/records_section.h"
#include "sections/recordings_section.h"
#include "sections/work_desk.h"
#include "video/video_section.h"

namespace Vorda {

// The sections of the main window, the preview and the list of recordings beside them, each in
// a room of its own, and the desk that runs their jobs. The settings and calibration boxes are one kind of section built twice.
struct ConfiguratorSections {
  ConfiguratorSections(const std::string& appFolderName, const std::string& localDataFolder)
      : desk(appFolderName, localDataFolder),
        application(desk),
        settings(desk),
        calibration(desk),
        records(desk, localDataFolder),
        video(desk, localDataFolder),
        recordings(desk, records) {
    desk.SetDeviceSource([this] { return deviceLine.ChosenIdentity(); });
    records.SetDeviceReadySource([this] { return deviceLine.ChosenDeviceReady(); });
    records.SetListedListener([this] { recordings.Refresh(); });
    recordings.SetModelsSource([this] { return deviceLine.Models(); });
    recordings.SetFilmMaker([this](const ChosenRecord& record, std::vector<std::string>& replaced) {
      return video.FilmInputOf(record, replaced);
    });
    recordings.SetFilmRefusal([this] { return video.OptionFieldsRefusal(); });
    deviceLine.SetModelsListener([this] { recordings.Refresh(); });
  }

  ~ConfiguratorSections() { Stop(); }
  ConfiguratorSections(const ConfiguratorSections&) = delete;
  ConfiguratorSections& operator=(const ConfiguratorSections&) = delete;

  // Closing the window: the watcher and the job end, and nothing of theirs runs afterwards.
  void Stop() {
    deviceLine.StopWatching();
    records.StopDetails();
    recordings.Stop();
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
  RecordingsSection recordings;
};

}  // namespace Vorda
