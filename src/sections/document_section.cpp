#include "sections/document_section.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/sizer.h>

#include "bridge/job_progress.h"
#include "platform/desktop_opener.h"
#include "platform/path_text.h"
#include "sections/document_file.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"
#include "sections/work_desk.h"
#include "sections/wx_text.h"
#include "store/data_paths.h"

namespace Vorda {

namespace {

// True only for a regular file: a folder of that name counts as missing.
bool DocumentExists(const std::string& fileName) {
  return wxFileExists(ToWx(fileName));
}

}  // namespace

wxStaticBoxSizer* DocumentSection::Build(wxWindow* parent, const Kind& kind,
                                         const std::string& fileName,
                                         const std::string& defaultText) {
  m_fileName = fileName;
  m_defaultText = defaultText;
  m_askBeforeCopy = kind.askBeforeCopy;

  m_createDefaultButton = CreateButton(parent, "Create Default " + m_fileName);
  m_editButton = CreateButton(parent, "Edit " + m_fileName);
  m_copyButton = CreateButton(parent, "Copy " + m_fileName + " To Device");
  m_desk.AddWorkButton(m_copyButton);
  if (kind.obtainable) {
    m_obtainButton = CreateButton(parent, "Obtain " + m_fileName + " From Device");
    m_desk.AddWorkButton(m_obtainButton);
  }

  m_box = new wxStaticBoxSizer(wxVERTICAL, parent, kind.boxLabel);
  m_box->Add(m_createDefaultButton, BoxItemFlags());
  m_box->Add(m_editButton, BoxItemFlags());
  if (m_obtainButton == nullptr) {
    m_box->Add(m_copyButton, BoxItemFlags());
    return m_box;
  }
  // The copy and fetch buttons share one row in two equal halves.
  const wxSizerFlags half = wxSizerFlags(1).Expand();
  m_copyRow = new wxBoxSizer(wxHORIZONTAL);
  m_copyRow->Add(m_copyButton, half);
  m_copyRow->Add(5, 0, 0, wxEXPAND, 0);
  m_copyRow->Add(m_obtainButton, half);
  m_box->Add(m_copyRow, BoxItemFlags());
  return m_box;
}

void DocumentSection::CreateDefault() {
  if (DocumentExists(m_fileName) && !AskYesNo(m_fileName + " already exist. Override?")) return;
  WriteDefaultDocument(m_fileName, m_defaultText);
}

void DocumentSection::Edit() {
  if (!DocumentExists(m_fileName)) {
    ShowError("File " + m_fileName + " not found");
    return;
  }
  // The operator still has the document's place when the desktop cannot open it.
  std::error_code error;
  const std::filesystem::path full =
      std::filesystem::absolute(Platform::PathFromUtf8(m_fileName), error);
  const std::string where = error ? m_fileName : Platform::Utf8FromPath(full);
  Platform::OpenWithDesktop(m_fileName, [name = m_fileName, where](const std::string& reason) {
    ShowError(name + " could not be opened: " + reason + ".\n\nThe document is " + where +
              "; open it with an editor of your choice.");
  });
}

// A missing document is reported before the device is contacted.
void DocumentSection::CopyToDevice() {
  if (!m_desk.TakesPress(m_copyButton)) return;
  if (m_askBeforeCopy != nullptr && !AskYesNo(m_askBeforeCopy)) return;
  if (!DocumentExists(m_fileName)) {
    ShowError("Cannot find file " + m_fileName);
    return;
  }
  m_desk.Start(m_copyButton, ProgressOf(JobStep::Copying), "Copying " + m_fileName + " to the device",
               m_fileName,
               [](const JobContext& context, const std::string& fileName, const JobControl& job) {
                 const auto push = [&](const std::string& deviceFolder) {
                   return context.device.Push(fileName, DevicePath::In(deviceFolder, fileName).text, job);
                 };
                 JobEnd end(InDeviceAppFolder(context, job, push));
                 end.summary = fileName + " copied to the device";
                 return end;
               });
}

void DocumentSection::ObtainFromDevice() {
  if (!m_desk.TakesPress(m_obtainButton)) return;
  if (DocumentExists(m_fileName) && !AskYesNo(m_fileName + " already exist. Override?")) return;
  m_desk.Start(m_obtainButton, ProgressOf(JobStep::Obtaining),
               "Obtaining " + m_fileName + " from the device", m_fileName,
               [](const JobContext& context, const std::string& fileName, const JobControl& job) {
                 PullCounter counter(job, 1);
                 const auto pull = [&](const std::string& deviceFolder) {
                   return context.device.Pull(DevicePath::In(deviceFolder, fileName).text, "./" + fileName, job,
                                              &counter);
                 };
                 JobEnd end(InDeviceAppFolder(context, job, pull));
                 end.summary = fileName + " fetched from the device";
                 return end;
               });
}

}  // namespace Vorda
