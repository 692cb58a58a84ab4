#pragma once

#include <string>

class wxBoxSizer;
class wxButton;
class wxStaticBoxSizer;
class wxWindow;

namespace Vorda {

class WorkDesk;

// A box of one configuration document that lives in the working folder under its bare file
// name: create it from its default text, open it in the desktop's editor, copy it to the
// device's app folder; the calibration's box can also fetch it back.
class DocumentSection {
public:
  struct Kind {
    const char* boxLabel;
    // The document on the device is the one measured there: ask before replacing it.
    const char* askBeforeCopy;  // null: no question
    // A fourth button, "Obtain <document> From Device", beside the copy button.
    bool obtainable;
  };
  static constexpr Kind kSettings{"Settings", nullptr, false};
  static constexpr Kind kCalibration{"Calibration", "Override calibration located on device?",
                                     true};

  explicit DocumentSection(WorkDesk& desk) : m_desk(desk) {}

  wxStaticBoxSizer* Build(wxWindow* parent, const Kind& kind, const std::string& fileName,
                          const std::string& defaultText);
  // Writes the default text, first asking whether to replace a document that exists already.
  void CreateDefault();
  // Opens the document in the program the desktop associates with it, or says it is missing.
  void Edit();
  void CopyToDevice();
  void ObtainFromDevice();

  wxStaticBoxSizer* Box() const { return m_box; }
  wxBoxSizer* CopyRow() const { return m_copyRow; }
  wxButton* CreateDefaultButton() const { return m_createDefaultButton; }
  wxButton* EditButton() const { return m_editButton; }
  wxButton* CopyButton() const { return m_copyButton; }
  wxButton* ObtainButton() const { return m_obtainButton; }
  const std::string& FileName() const { return m_fileName; }
  const std::string& DefaultText() const { return m_defaultText; }

private:
  WorkDesk& m_desk;
  const char* m_askBeforeCopy = nullptr;
  wxStaticBoxSizer* m_box = nullptr;
  wxBoxSizer* m_copyRow = nullptr;  // only with the obtain button
  wxButton* m_createDefaultButton = nullptr;
  wxButton* m_editButton = nullptr;
  wxButton* m_copyButton = nullptr;
  wxButton* m_obtainButton = nullptr;
  std::string m_fileName;
  std::string m_defaultText;
};

}  // namespace Vorda
