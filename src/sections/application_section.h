/*
 * Holds the controls and package names that Build sets up and that Install and Uninstall use
 * later, working through a desk owned elsewhere.
 */
#pragma once

#include <string>

class wxBoxSizer;
class wxButton;
class wxStaticBoxSizer;
class wxWindow;

namespace Vorda {

class WorkDesk;

// The box "Application": installs the field application on the device and uninstalls it.
class ApplicationSection {
public:
  explicit ApplicationSection(WorkDesk& desk) : m_desk(desk) {}

  wxStaticBoxSizer* Build(wxWindow* parent, const std::string& packageFileName,
                          const std::string& packageName);
  void Install();
  void Uninstall();

  wxStaticBoxSizer* Box() const { return m_box; }
  wxBoxSizer* Row() const { return m_row; }
  wxButton* InstallButton() const { return m_installButton; }
  wxButton* UninstallButton() const { return m_uninstallButton; }

private:
  // A reference, so the desk must outlive this section.
  WorkDesk& m_desk;
  // The control and sizer pointers are null until Build has run; nothing here deletes them.
  wxStaticBoxSizer* m_box = nullptr;
  wxBoxSizer* m_row = nullptr;
  wxButton* m_installButton = nullptr;
  wxButton* m_uninstallButton = nullptr;
  std::string m_packageFileName;
  std::string m_packageName;
};

}  // namespace Vorda
