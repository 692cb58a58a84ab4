#include "platform/desktop_opener.h"

#include <utility>

#include <wx/process.h>
#include <wx/utils.h>

namespace Vorda::Platform {

namespace {

// xdg-open tells by its exit status whether it found a program for the document: 3 when the
// desktop has none, 4 when the one it found failed. wxLaunchDefaultApplication starts it and
// looks no further, so a document without a program would be opened by nobody, silently.
class OpenerEnd : public wxProcess {
public:
  explicit OpenerEnd(std::function<void(const std::string&)> failed)
      : m_failed(std::move(failed)) {}

  void OnTerminate(int, int status) override {
    if (status != 0)
      m_failed("the desktop has no program for it, or could not start one (xdg-open ended with "
               "status " +
               std::to_string(status) + ")");
    delete this;
  }

private:
  std::function<void(const std::string&)> m_failed;
};

}  // namespace

void OpenWithDesktop(const std::string& document,
                     std::function<void(const std::string& reason)> failed) {
  auto* end = new OpenerEnd(failed);
  // One argument of its own: the name reaches xdg-open as it is, never through a shell.
  const char* const argv[] = {"xdg-open", document.c_str(), nullptr};
  if (wxExecute(argv, wxEXEC_ASYNC, end) != 0) return;
  delete end;
  failed("the desktop's opener xdg-open could not be started");
}

}  // namespace Vorda::Platform
