#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "preview/frame_picture.h"

namespace Vorda {

// The picture of one frame, scaled to fit and centred; or, when there is no picture to show,
// a sentence that says why. Assistive technology hears the name "Recording picture" and, as
// its description, what the frame label or the sentence says.
class FrameView : public wxWindow {
public:
  FrameView(wxWindow* parent, const wxSize& minSize);

  void ShowPicture(const FramePicture& picture, const std::string& description);
  void ShowText(const std::string& text);

  // What is shown: the sentence, empty while a picture is.
  const std::string& Text() const { return m_text; }
  // The keyboard goes to the slider beside it; the picture only shows.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }
  bool HasPicture() const { return m_picture.IsOk(); }

private:
  void OnPaint(wxPaintEvent& event);
  void Describe(const std::string& description);

  wxBitmap m_picture;
  // The picture at the size it was last painted, so a repaint does not scale it again.
  wxBitmap m_scaled;
  std::string m_text;
};

}  // namespace Vorda
