#include "sections/preview_section.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "preview/latest_frame_decoder.h"
#include "sections/frame_view.h"
#include "sections/latest_task_worker.h"
#include "sections/preview_text.h"
#include "sections/section_layout.h"

namespace Vorda {
namespace {

// A page of the slider: one second of a recording at the device's 30 frames a second.
constexpr int kFramesPerPage = 30;

}  // namespace

PreviewSection::PreviewSection()
    : m_reader(std::make_unique<LatestTaskWorker>()),
      m_decoder(std::make_unique<LatestFrameDecoder>(
          [this](std::uint64_t request, std::size_t position, FramePicture picture) {
            m_handoff.CallAfter([this, request, position, picture = std::move(picture)] {
              Delivered(request, position, picture);
            });
          })) {}

PreviewSection::~PreviewSection() { Stop(); }

void PreviewSection::Stop() {
  m_stopped = true;
  m_decoder.reset();
  m_reader.reset();
}

wxStaticBoxSizer* PreviewSection::Build(wxWindow* parent, const wxSize& pictureSize) {
  m_box = new wxStaticBoxSizer(wxVERTICAL, parent, "Recording");
  m_picture = new FrameView(parent, pictureSize);
  m_slider = new wxSlider(parent, wxID_ANY, 0, 0, 1, wxDefaultPosition, wxDefaultSize,
                          wxSL_HORIZONTAL);
  m_slider->SetPageSize(kFramesPerPage);
  m_slider->SetLineSize(1);
  m_slider->SetName("Frame");
  m_slider->Disable();
  m_frameLine = new wxStaticText(parent, wxID_ANY, wxEmptyString);
  m_missingLine = new wxStaticText(parent, wxID_ANY, wxEmptyString);
  m_box->Add(m_picture, wxSizerFlags(1).Expand().Border(wxALL));
  m_box->Add(m_slider, BoxItemFlags());
  m_box->Add(m_frameLine, BoxItemFlags());
  m_box->Add(m_missingLine, BoxItemFlags());
  m_slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { RequestShown(); });
  // A larger window deserves a sharper picture than the one decoded for a smaller one.
  m_picture->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    if (m_frames && !m_frames->frames.empty()) RequestShown();
  });
  SetPlaceholder("No record chosen");
  return m_box;
}

void PreviewSection::SetPlaceholder(const std::string& text) {
  m_picture->ShowText(text);
  m_frameLine->SetLabel(wxEmptyString);
  m_missingLine->SetLabel(wxEmptyString);
}

void PreviewSection::ShowRecord(const PreviewSource& source) {
  if (m_stopped || m_picture == nullptr) return;
  const std::uint64_t reading = ++m_reading;
  if (source.recordFile != m_recordFile) {
    m_frames.reset();
    m_slider->SetValue(0);
    m_slider->Disable();
  }
  m_recordFile = source.recordFile;
  if (source.recordFile.empty()) {
    m_frames.reset();
    m_slider->Disable();
    SetPlaceholder("No record chosen");
    return;
  }
  if (!source.hasVideo) {
    m_frames.reset();
    m_slider->Disable();
    SetPlaceholder(source.recordFile + " names no video");
    return;
  }
  if (!m_frames) SetPlaceholder("Reading the frames of " + source.recordFile);
  m_reader->Post([this, reading, source] {
    // A description may name a folder or a name the device cannot have: whatever the reading
    // throws is said in place of the picture, not the end of the program.
    try {
      auto frames = std::make_shared<const RecordFrames>(
          ReadRecordFrames(source.parts, source.mergedBlob, source.mergedSupp));
      m_handoff.CallAfter([this, reading, frames] { FramesRead(reading, frames); });
    } catch (const std::exception& error) {
      m_handoff.CallAfter([this, reading, why = std::string(error.what())] {
        if (m_stopped || reading != m_reading) return;
        SetPlaceholder("The frames of " + m_recordFile + " cannot be read: " + why);
      });
    }
  });
}

void PreviewSection::FramesRead(std::uint64_t reading,
                                std::shared_ptr<const RecordFrames> frames) {
  if (m_stopped || reading != m_reading) return;
  m_frames = std::move(frames);
  m_decoder->SetFrames(m_frames);
  const std::size_t count = m_frames->frames.size();
  if (count == 0) {
    m_slider->Disable();
    SetPlaceholder(NoFramesText(m_recordFile, *m_frames));
    return;
  }
  const int last = static_cast<int>(count - 1);
  const int position = std::min(m_slider->GetValue(), last);
  m_slider->SetRange(0, std::max(last, 1));
  // GTK forgets the page when the range changes.
  m_slider->SetPageSize(kFramesPerPage);
  m_slider->SetValue(position);
  m_slider->Enable(count > 1);
  m_missingLine->SetLabel(m_frames->missing.empty()
                              ? wxString()
                              : ToDisplayText("Not here: " + NameList(m_frames->missing)));
  RequestShown();
}

void PreviewSection::RequestShown() {
  if (m_stopped || !m_frames || m_frames->frames.empty()) return;
  const std::size_t position = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(m_slider->GetValue(), 0)), m_frames->frames.size() - 1);
  m_frameLine->SetLabel(ToDisplayText(FrameLabel(*m_frames, position)));
  const wxSize size = m_picture->GetClientSize();
  const wxSize least = m_picture->GetMinSize();
  m_latestRequest = m_decoder->Request(position, std::max(size.x, least.x),
                                       std::max(size.y, least.y));
}

void PreviewSection::Delivered(std::uint64_t request, std::size_t position,
                               const FramePicture& picture) {
  if (m_stopped || request != m_latestRequest || !m_frames) return;
  if (!picture.problem.empty()) {
    m_picture->ShowText(UndecodableText(position, picture.problem));
    return;
  }
  m_picture->ShowPicture(picture, FrameLabel(*m_frames, position));
}

}  // namespace Vorda
