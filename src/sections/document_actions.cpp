#include "sections/document_actions.h"

#include <wx/filefn.h>
#include <wx/utils.h>

#include "sections/configurator.h"
#include "sections/document_file.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"

namespace Vorda {

bool DocumentExists(const std::string& fileName) {
  return wxFileExists(ToDisplayText(fileName));
}

void CreateDefaultDocument(const std::string& fileName, const std::string& defaultText) {
  if (DocumentExists(fileName) && !AskYesNo(fileName + " already exist. Override?")) return;
  WriteDefaultDocument(fileName, defaultText);
}

void EditDocument(const std::string& fileName) {
  if (!DocumentExists(fileName)) {
    ShowError("File " + fileName + " not found");
    return;
  }
  // Whatever the desktop does with it (or fails to do) is its own business.
  wxLaunchDefaultApplication(ToDisplayText(fileName));
}

void CopyDocumentToDevice(const vrcConfiguratorBase& configurator, const std::string& fileName) {
  if (!DocumentExists(fileName)) {
    ShowError("Cannot find file " + fileName);
    return;
  }
  const std::string deviceFolder = configurator.GetDeviceAppFolder();
  if (deviceFolder.empty()) return;
  configurator.PushFileToDeviceFolder(fileName, deviceFolder);
}

}  // namespace Vorda
