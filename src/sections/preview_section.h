#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/gdicmn.h>

#include "preview/frame_picture.h"
#include "preview/record_frames.h"
#include "video/preview_source.h"

class wxSlider;
class wxStaticBoxSizer;
class wxStaticText;
class wxWindow;

namespace Vorda {

class FrameView;
class LatestFrameDecoder;
class LatestTaskWorker;

// The box "Recording": a picture of the chosen record's frames in the merge's order, a slider
// over all of them and a line naming the frame shown. The frames are found and decoded on
// workers of the box's own, never on the window's thread and never as a job (no button waits
// for them); only what the newest request brings is shown.
class PreviewSection {
public:
  PreviewSection();
  ~PreviewSection();
  PreviewSection(const PreviewSection&) = delete;
  PreviewSection& operator=(const PreviewSection&) = delete;

  // `pictureSize`: the least size of the picture.
  wxStaticBoxSizer* Build(wxWindow* parent, const wxSize& pictureSize);

  // Window's thread. Reads the record's frames anew (when it is chosen, and after a job that
  // may have changed its files); the same record keeps the frame shown.
  void ShowRecord(const PreviewSource& source);

  // The window is closing: the workers end and nothing of theirs is shown afterwards.
  void Stop();

  wxStaticBoxSizer* Box() const { return m_box; }
  FrameView* Picture() const { return m_picture; }
  wxSlider* Slider() const { return m_slider; }
  wxStaticText* FrameLine() const { return m_frameLine; }
  wxStaticText* MissingLine() const { return m_missingLine; }

private:
  void FramesRead(std::uint64_t reading, std::shared_ptr<const RecordFrames> frames);
  void RequestShown();
  void Delivered(std::uint64_t request, std::size_t position, const FramePicture& picture);
  void SetPlaceholder(const std::string& text);

  // Carries what the workers hand over to the window's thread; declared first so that it
  // outlives them.
  wxEvtHandler m_handoff;
  std::unique_ptr<LatestTaskWorker> m_reader;
  std::unique_ptr<LatestFrameDecoder> m_decoder;
  bool m_stopped = false;

  std::string m_recordFile;
  std::uint64_t m_reading = 0;
  std::shared_ptr<const RecordFrames> m_frames;
  std::uint64_t m_latestRequest = 0;

  wxStaticBoxSizer* m_box = nullptr;
  FrameView* m_picture = nullptr;
  wxSlider* m_slider = nullptr;
  wxStaticText* m_frameLine = nullptr;
  wxStaticText* m_missingLine = nullptr;
};

}  // namespace Vorda
