#include "sections/frame_view.h"

#include <algorithm>
#include <cstring>

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "platform/picture_accessibility.h"
#include "sections/section_layout.h"

namespace Vorda {

FrameView::FrameView(wxWindow* parent, const wxSize& minSize)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, minSize, wxFULL_REPAINT_ON_RESIZE) {
  SetMinSize(minSize);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetName("Recording picture");
  Platform::DescribePicture(this, "Recording picture");
  Bind(wxEVT_PAINT, &FrameView::OnPaint, this);
}

void FrameView::Describe(const std::string& description) {
  Platform::SetPictureDescription(this, description);
}

void FrameView::ShowPicture(const FramePicture& picture, const std::string& description) {
  if (!picture.problem.empty() || picture.width <= 0 || picture.height <= 0) {
    ShowText(picture.problem);
    return;
  }
  wxImage image(picture.width, picture.height, false);
  std::memcpy(image.GetData(), picture.rgb.data(),
              std::min(picture.rgb.size(), static_cast<std::size_t>(picture.width) * 3 *
                                               static_cast<std::size_t>(picture.height)));
  m_picture = wxBitmap(image);
  m_scaled = wxBitmap();
  m_text.clear();
  Describe(description);
  Refresh();
}

void FrameView::ShowText(const std::string& text) {
  m_picture = wxBitmap();
  m_scaled = wxBitmap();
  m_text = text;
  Describe(text);
  Refresh();
}

// A picture is stretched to the largest size that keeps its shape; a sentence is wrapped to the
// window's width and centred.
void FrameView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.Clear();
  if (m_picture.IsOk()) {
    const double scale = std::min(static_cast<double>(size.x) / m_picture.GetWidth(),
                                  static_cast<double>(size.y) / m_picture.GetHeight());
    const int width = std::max(1, static_cast<int>(m_picture.GetWidth() * scale));
    const int height = std::max(1, static_cast<int>(m_picture.GetHeight() * scale));
    if (width == m_picture.GetWidth() && height == m_picture.GetHeight())
      m_scaled = m_picture;
    else if (!m_scaled.IsOk() || m_scaled.GetSize() != wxSize(width, height))
      m_scaled =
          wxBitmap(m_picture.ConvertToImage().Scale(width, height, wxIMAGE_QUALITY_BILINEAR));
    dc.DrawBitmap(m_scaled, (size.x - width) / 2, (size.y - height) / 2);
    return;
  }
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  dc.SetFont(GetFont());
  // Wrapped at spaces to the window's width, less a margin.
  const int room = std::max(40, size.x - 20);
  wxArrayString lines;
  wxString line;
  for (const wxString& word : wxSplit(ToDisplayText(m_text), ' ', '\0')) {
    const wxString longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && dc.GetTextExtent(longer).x > room) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  const int lineHeight = dc.GetCharHeight();
  int y = (size.y - lineHeight * static_cast<int>(lines.size())) / 2;
  for (const wxString& text : lines) {
    dc.DrawText(text, (size.x - dc.GetTextExtent(text).x) / 2, y);
    y += lineHeight;
  }
}

}  // namespace Vorda
