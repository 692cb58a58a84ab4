#include <filesystem>
#include <string>
#include <system_error>

#include <wx/button.h>
#include <wx/cmdline.h>
#include <wx/odcombo.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "bridge/safe_command_value.h"
#include "platform/tool_paths.h"
#include "sections/configurator.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"
#include "video/frame_folder.h"

namespace Vorda {

namespace {

const char kDefaultFfmpegInput[] = "-framerate 30";
const char kDefaultFfmpegOutput[] =
    "-c:v libx264 -force_key_frames expr:gte(t,n_forced) -r 30 -pix_fmt yuv420p";

std::string FieldText(const wxTextCtrl* field) {
  return std::string(field->GetValue().mb_str(wxConvLibc));
}

// The option fields are split into words as a POSIX shell would (blanks separate, quotes
// group, nothing is expanded), then handed to ffmpeg one word each.
void AppendWords(CommandLine& command, const wxString& text) {
  for (const wxString& word : wxCmdLineParser::ConvertStringToArgs(text, wxCMD_LINE_SPLIT_UNIX))
    command.emplace_back(word.mb_str(wxConvLibc));
}

// A row: the caption at the left, free space, then the field and its "Default" button.
wxBoxSizer* FillFieldRow(wxWindow* parent, const char* caption, wxTextCtrl* field,
                         wxButton* defaultButton) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* text = new wxStaticText(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, 0);
  row->Add(text, RowItemFlags());
  AddStretchSpacer(row);
  row->Add(field, RowItemFlags());
  row->Add(defaultButton, RowItemFlags());
  return row;
}

wxTextCtrl* CreateField(wxWindow* parent) {
  return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1), 0);
}

}  // namespace

wxStaticBoxSizer* vrcConfiguratorBase::BuildVideoSection(wxWindow* parent, const char* blobKey,
                                                         const char* blobPrefix,
                                                         const char* blobExtension,
                                                         const char* suppKey,
                                                         const char* suppPrefix,
                                                         const char* suppExtension) {
  m_blobKey = blobKey;
  m_blobPrefix = blobPrefix;
  m_blobExtension = blobExtension;
  m_suppKey = suppKey;
  m_suppPrefix = suppPrefix;
  m_suppExtension = suppExtension;
  m_merging = false;
  m_cancelMerge = false;
  m_mergeButtonLabel = "Merge Current Record Data";

  m_mergeButton = new wxButton(parent, wxID_ANY, m_mergeButtonLabel, wxDefaultPosition,
                               wxDefaultSize, 0);
  m_mergeButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnMergeRecordData, this);

  m_bmpOutputText = CreateField(parent);
  m_bmpOutputDefaultButton = CreateButton(parent, "Default");
  m_bmpOutputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultBmpOutput, this);
  m_bmpOutputRowSizer =
      FillFieldRow(parent, "BMP Output", m_bmpOutputText, m_bmpOutputDefaultButton);

  m_ffmpegInputText = CreateField(parent);
  m_ffmpegInputDefaultButton = CreateButton(parent, "Default");
  m_ffmpegInputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultFfmpegInput,
                                   this);
  m_ffmpegInputRowSizer =
      FillFieldRow(parent, "ffmpeg input params", m_ffmpegInputText, m_ffmpegInputDefaultButton);

  m_ffmpegOutputText = CreateField(parent);
  m_ffmpegOutputDefaultButton = CreateButton(parent, "Default");
  m_ffmpegOutputDefaultButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDefaultFfmpegOutput,
                                    this);
  m_ffmpegOutputRowSizer = FillFieldRow(parent, "ffmpeg output params", m_ffmpegOutputText,
                                        m_ffmpegOutputDefaultButton);

  m_convertBlobButton = CreateButton(parent, "Convert Blob to BMP");
  m_convertBlobButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnConvertBlobToBmp, this);
  m_convertBmpButton = CreateButton(parent, "Convert BMP to MPEG");
  m_convertBmpButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnConvertBmpToMpeg, this);
  m_deleteBmpDirButton = CreateButton(parent, "Delete directory with BMPs");
  m_deleteBmpDirButton->Bind(wxEVT_BUTTON, &vrcConfiguratorBase::OnDeleteBmpDirectory, this);

  m_videoBoxSizer = new wxStaticBoxSizer(wxVERTICAL, parent, "Blob -> BMP -> MPEG");
  m_videoBoxSizer->Add(m_mergeButton, BoxItemFlags());
  m_videoBoxSizer->Add(m_bmpOutputRowSizer, BoxItemFlags());
  m_videoBoxSizer->Add(m_ffmpegInputRowSizer, BoxItemFlags());
  m_videoBoxSizer->Add(m_ffmpegOutputRowSizer, BoxItemFlags());
  m_videoBoxSizer->Add(m_convertBlobButton, BoxItemFlags());
  m_videoBoxSizer->Add(m_convertBmpButton, BoxItemFlags());
  m_videoBoxSizer->Add(m_deleteBmpDirButton, BoxItemFlags());
  return m_videoBoxSizer;
}

void vrcConfiguratorBase::ApplyVideoDefaults() {
  wxCommandEvent event;
  OnDefaultBmpOutput(event);
  OnDefaultFfmpegInput(event);
  OnDefaultFfmpegOutput(event);
}

void vrcConfiguratorBase::OnDefaultBmpOutput(wxCommandEvent&) {
  const std::string separator(1, Platform::kFolderSeparator);
  m_bmpOutputText->SetValue(ToDisplayText("." + separator + "imgs" + separator + "imgs" +
                                          m_currentRecordName + separator + "img_%05d.bmp"));
}

void vrcConfiguratorBase::OnDefaultFfmpegInput(wxCommandEvent&) {
  m_ffmpegInputText->SetValue(kDefaultFfmpegInput);
}

void vrcConfiguratorBase::OnDefaultFfmpegOutput(wxCommandEvent&) {
  m_ffmpegOutputText->SetValue(kDefaultFfmpegOutput);
}

std::string vrcConfiguratorBase::LocalDataPath(const std::string& name) const {
  return m_localDataFolder + Platform::kFolderSeparator + name;
}

void vrcConfiguratorBase::OnConvertBmpToMpeg(wxCommandEvent&) {
  if (m_blobParts.empty()) {
    ShowError("No record selected");
    return;
  }
  if (!IsSafeCommandValue(m_currentRecordName)) return;

  CommandLine command{Platform::kFfmpegPath};
  AppendWords(command, m_ffmpegInputText->GetValue());
  command.push_back("-i");
  command.push_back(FieldText(m_bmpOutputText));
  AppendWords(command, m_ffmpegOutputText->GetValue());
  command.push_back("-y");
  command.push_back(LocalDataPath("mpeg" + m_currentRecordName + ".mpeg"));
  RunCommand(command);
}

void vrcConfiguratorBase::OnConvertBlobToBmp(wxCommandEvent&) {
  if (m_blobParts.empty()) {
    ShowError("No record selected");
    return;
  }
  if (!IsSafeCommandValue(m_currentRecordName)) return;

  const std::string blob =
      LocalDataPath(m_blobPrefix + m_currentRecordName + "." + m_blobExtension);
  const std::string pattern = FieldText(m_bmpOutputText);
  if (const std::optional<std::string> folder = PatternFolder(pattern)) {
    std::error_code ignored;  // an existing folder is fine; blob2bmp reports what it cannot write
    std::filesystem::create_directories(*folder, ignored);
  }
  RunCommand({Platform::kBlob2BmpPath, blob, pattern});
}

void vrcConfiguratorBase::OnDeleteBmpDirectory(wxCommandEvent&) {
  const std::optional<std::string> folder = PatternFolder(FieldText(m_bmpOutputText));
  if (!folder) return;
  std::error_code error;
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  if (error || !IsDeletableFrameFolder(*folder, workingFolder, m_localDataFolder)) {
    ShowError("The folder " + *folder +
              " holds the working folder or the data folder and was not deleted");
    return;
  }
  std::filesystem::remove_all(*folder, error);
}

}  // namespace Vorda
