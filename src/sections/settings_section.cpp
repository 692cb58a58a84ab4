/*
 * Builds the settings box with its three buttons and handles their presses.
 * BuildSettingsFileSection keeps the document's file name and default text in members, and the
 * handlers read them at each press, so they work on the document named by the latest build.
 * Creating and editing go straight to the document functions, while copying first checks for a
 * running job.
 */
#include <wx/button.h>
#include <wx/sizer.h>

#include "sections/configurator.h"
#include "sections/document_actions.h"
#include "sections/section_layout.h"

namespace Vorda {

wxStaticBoxSizer* vrcConfiguratorBase::BuildSettingsFileSection(wxWindow* parent,
                                                                const char* documentFileName,
                                                                const char* defaultText) {
  // Set before the buttons are made, because their labels are joined from this member.
  m_documentFileName = documentFileName;
  m_documentDefaultText = defaultText;

  m_createDefaultButton = CreateButton(parent, "Create Default " + m_documentFileName);
  m_createDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnCreateDefaultFile, this);
  m_editButton = CreateButton(parent, "Edit " + m_documentFileName);
  m_editButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnEditFile, this);
  m_copyToDeviceButton = CreateButton(parent, "Copy " + m_documentFileName + " To Device");
  m_copyToDeviceButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnCopyFileToDevice, this);

  m_settingsBox = new wxStaticBoxSizer(wxVERTICAL, parent, "Settings");
  m_settingsBox->Add(m_createDefaultButton, BoxItemFlags());
  m_settingsBox->Add(m_editButton, BoxItemFlags());
  m_settingsBox->Add(m_copyToDeviceButton, BoxItemFlags());
  return m_settingsBox;
}

void vrcConfiguratorBase::OnCreateDefaultFile(wxCommandEvent&) {
  CreateDefaultDocument(m_documentFileName, m_documentDefaultText);
}

void vrcConfiguratorBase::OnEditFile(wxCommandEvent&) { EditDocument(m_documentFileName); }

void vrcConfiguratorBase::OnCopyFileToDevice(wxCommandEvent&) {
  // When this returns true the press ends here and no copy is started.
  if (CancelIfBusy(m_copyToDeviceButton)) return;
  CopyDocumentToDevice(*this, m_copyToDeviceButton, m_documentFileName);
}

}  // namespace Vorda
