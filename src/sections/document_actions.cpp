/*
 * Checks, creates, opens and copies a document named by its file name. Each action tests for the
 * file at the moment it is called, and only the copy to the device is handed to a job.
 */
#include "sections/document_actions.h"

#include <wx/filefn.h>
#include <wx/utils.h>

#include "sections/configurator.h"
#include "sections/document_file.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"
#include "sections/wx_text.h"

namespace Vorda {

bool DocumentExists(const std::string& fileName) {
  return wxFileExists(ToWx(fileName));
}

void CreateDefaultDocument(const std::string& fileName, const std::string& defaultText) {
  // The question comes up only for an existing file; answering no leaves it untouched.
  if (DocumentExists(fileName) && !AskYesNo(fileName + " already exist. Override?")) return;
  WriteDefaultDocument(fileName, defaultText);
}

void EditDocument(const std::string& fileName) {
  if (!DocumentExists(fileName)) {
    ShowError("File " + fileName + " not found");
    return;
  }
  // Whatever the desktop does with it (or fails to do) is its own business.
  wxLaunchDefaultApplication(ToWx(fileName));
}

void CopyDocumentToDevice(vrcConfiguratorBase& configurator, wxButton* button,
                          const std::string& fileName) {
  if (!DocumentExists(fileName)) {
    ShowError("Cannot find file " + fileName);
    return;
  }
  // The job's body keeps its own copy of the name but only a reference to the configurator, which
  // must outlive the job.
  configurator.StartJob(
      button, "Copying, press to cancel", "Copying " + fileName + " to the device",
      [&configurator, fileName](const JobControl& job) {
        // Capturing by reference suffices here, since `push` is called before `InDeviceAppFolder`
        // returns.
        const auto push = [&](const std::string& deviceFolder) {
          return configurator.PushFileToDeviceFolder(fileName, deviceFolder, job);
        };
        JobEnd end(configurator.InDeviceAppFolder(job, push));
        end.summary = fileName + " copied to the device";
        return end;
      });
}

}  // namespace Vorda
