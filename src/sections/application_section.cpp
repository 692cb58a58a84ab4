#include "sections/application_section.h"

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "bridge/job_progress.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"
#include "sections/work_desk.h"
#include "sections/wx_text.h"

namespace Vorda {

wxStaticBoxSizer* ApplicationSection::Build(wxWindow* parent, const std::string& packageFileName,
                                            const std::string& packageName) {
  m_packageFileName = packageFileName;
  m_packageName = packageName;

  m_installButton = CreateButton(parent, "32-bit version");
  m_uninstallButton = CreateButton(parent, "Uninstall");
  m_desk.AddWorkButton(m_installButton);
  m_desk.AddWorkButton(m_uninstallButton);

  m_row = new wxBoxSizer(wxHORIZONTAL);
  auto* caption = new wxStaticText(parent, wxID_ANY, "Install application to device",
                                   wxDefaultPosition, wxDefaultSize, 0);
  m_row->Add(caption, RowItemFlags());
  AddStretchSpacer(m_row);
  m_row->Add(m_installButton, RowItemFlags());
  m_row->Add(m_uninstallButton, RowItemFlags());

  m_box = new wxStaticBoxSizer(wxVERTICAL, parent, "Application");
  m_box->Add(m_row, BoxItemFlags());
  return m_box;
}

void ApplicationSection::Install() {
  if (!m_desk.TakesPress(m_installButton)) return;
  if (!wxFileExists(ToWx(m_packageFileName))) {
    ShowError("Cannot find " + m_packageFileName);
    return;
  }
  m_desk.Start(m_installButton, ProgressOf(JobStep::Installing), "Installing " + m_packageFileName,
               m_packageFileName,
               [](const JobContext& context, const std::string& package, const JobControl& job) {
                 JobEnd end(context.device.Install(package, job));
                 end.summary = package + " installed on the device";
                 return end;
               });
}

void ApplicationSection::Uninstall() {
  if (!m_desk.TakesPress(m_uninstallButton)) return;
  m_desk.Start(m_uninstallButton, ProgressOf(JobStep::Uninstalling),
               "Uninstalling " + m_packageName, m_packageName,
               [](const JobContext& context, const std::string& package, const JobControl& job) {
                 JobEnd end(context.device.Uninstall(package, job));
                 end.summary = package + " uninstalled from the device";
                 return end;
               });
}

}  // namespace Vorda
