#pragma once

#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

class wxDialog;

// A question of the program's shown for real (GTK's own message dialog) and answered the way
// an operator does, through the display.

namespace VordaTest {

enum class Answer { Escape, Enter, CloseBox, ClickYes };

const char* AnswerName(Answer answer);

// Lets the next question through to the display and, once it is up and holds the keyboard,
// answers it as the operator would. Should the answer not close it, the box is closed with No
// after a while and the test fails, rather than waiting for a person.
class OperatorAnswer : public wxModalDialogHook, public wxTimer {
public:
  explicit OperatorAnswer(Answer answer);
  ~OperatorAnswer() override;

  const std::vector<std::string>& Asked() const { return m_asked; }

protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override;
  // Runs inside the box's own event loop.
  void Notify() override;

private:
  Answer m_answer;
  wxDialog* m_dialog = nullptr;
  int m_ticks = 0;
  bool m_sent = false;
  std::vector<std::string> m_asked;
  wxUIActionSimulator m_input;
};

}  // namespace VordaTest
