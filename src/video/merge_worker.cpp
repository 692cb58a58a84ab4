#include <string>
#include <system_error>
#include <thread>

#include <wx/button.h>
#include <wx/odcombo.h>

#include "sections/configurator.h"
#include "sections/message_box.h"
#include "sections/section_layout.h"
#include "video/merge_engine.h"

namespace Vorda {

void vrcConfiguratorBase::OnMergeRecordData(wxCommandEvent&) {
  if (m_merging) {
    m_cancelMerge = true;  // the worker stops after the frame it is copying
    return;
  }
  if (m_blobParts.empty()) return;

  // The worker gets its own copy of everything it reads: the record may change under it
  // ("Update List" stays enabled during a merge).
  MergeRequest request;
  for (std::size_t i = 0; i < m_blobParts.size(); ++i) {
    const std::string supp = i < m_suppParts.size() ? m_suppParts[i].fileName : std::string();
    request.parts.push_back({LocalDataPath(m_blobParts[i].fileName), LocalDataPath(supp)});
  }
  request.mergedBlobPath =
      LocalDataPath(m_blobPrefix + m_currentRecordName + "." + m_blobExtension);
  request.mergedSuppPath =
      LocalDataPath(m_suppPrefix + m_currentRecordName + "." + m_suppExtension);

  if (m_mergeWorker.joinable()) m_mergeWorker.join();  // the last merge, already finished
  m_merging = true;
  m_cancelMerge = false;
  m_recordChooser->Disable();
  m_obtainRecordButton->Disable();
  m_mergeButton->SetLabel("Merging");
  try {
    m_mergeWorker = std::thread(&vrcConfiguratorBase::MergeRecordVideo, this, std::move(request));
  } catch (const std::system_error&) {
    FinishMerge();
    ShowError("The merge could not be started");
  }
}

// Runs on the worker thread. Controls belong to the GUI thread, so every change is queued to
// it; the button drops what is still queued if the window goes away first.
void vrcConfiguratorBase::MergeRecordVideo(MergeRequest request) {
  std::string shown;
  const MergeOutcome outcome =
      MergeVideoParts(request, m_cancelMerge, [this, &shown](std::uint64_t written, std::uint64_t total) {
        std::string text = FormatMergeProgress(written, total);
        if (text == shown) return;
        shown = text;
        m_mergeButton->CallAfter([this, text] { m_mergeButton->SetLabel(ToDisplayText(text)); });
      });
  m_mergeButton->CallAfter([this, outcome, request] {
    FinishMerge();
    if (outcome == MergeOutcome::CannotCreateOutput)
      ShowError("Cannot create the merged files " + request.mergedBlobPath + " and " +
                request.mergedSuppPath);
    if (outcome == MergeOutcome::WriteFailed)
      ShowError("Cannot write the merged files " + request.mergedBlobPath + " and " +
                request.mergedSuppPath + "; they hold the frames merged before");
  });
}

void vrcConfiguratorBase::FinishMerge() {
  m_recordChooser->Enable();
  // "Obtain" stays with the record: a list update during the merge may have left none.
  m_obtainRecordButton->Enable(!m_currentRecordFile.empty());
  m_mergeButton->Enable(!m_currentRecordFile.empty());
  m_merging = false;
  m_mergeButton->SetLabel(m_mergeButtonLabel);
}

void vrcConfiguratorBase::StopMerge() {
  m_cancelMerge = true;
  if (m_mergeWorker.joinable()) m_mergeWorker.join();
}

}  // namespace Vorda
