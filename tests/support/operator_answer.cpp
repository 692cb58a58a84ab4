#include "support/operator_answer.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "support/display_input.h"

namespace VordaTest {

const char* AnswerName(Answer answer) {
  switch (answer) {
    case Answer::Escape: return "Escape";
    case Answer::Enter: return "Enter";
    case Answer::CloseBox: return "CloseBox";
    case Answer::ClickYes: return "ClickYes";
  }
  return "?";
}

OperatorAnswer::OperatorAnswer(Answer answer) : m_answer(answer) { wxModalDialogHook::Register(); }

OperatorAnswer::~OperatorAnswer() { wxModalDialogHook::Unregister(); }

int OperatorAnswer::Enter(wxDialog* dialog) {
  auto* box = dynamic_cast<wxMessageDialog*>(dialog);
  m_asked.push_back(box != nullptr ? box->GetMessage().utf8_string() : "(not a message box)");
  m_dialog = dialog;
  m_ticks = 0;
  m_sent = false;
  Start(20);
  return wxID_NONE;  // shown for real
}

void OperatorAnswer::Exit(wxDialog*) {
  Stop();
  m_dialog = nullptr;
}

void OperatorAnswer::Notify() {
  if (m_dialog == nullptr) return;
  ++m_ticks;
  if (m_ticks > 500) {  // ten seconds: a person would have been left waiting
    ADD_FAILURE() << (m_sent ? "the question stayed up after " : "the question never took ")
                  << AnswerName(m_answer);
    Stop();
    AnswerNo(m_dialog);
    return;
  }
  if (m_sent) return;
  // The keyboard goes to the window under the pointer while no window manager hands it over.
  if (!HoldsTheKeyboard(m_dialog)) {
    HandTheKeyboardTo(m_dialog);
    return;
  }
  m_sent = true;
  switch (m_answer) {
    case Answer::Escape:
      m_input.Char(WXK_ESCAPE);
      break;
    case Answer::Enter:
      m_input.Char(WXK_RETURN);
      break;
    case Answer::CloseBox:
      RequestClose(m_dialog);
      break;
    case Answer::ClickYes: {
      const wxPoint yes = YesButtonCentre(m_dialog);
      if (yes.x < 0) {
        ADD_FAILURE() << "the question has no Yes button";
        break;
      }
      m_input.MouseMove(yes);
      m_input.MouseClick();
      break;
    }
  }
}

}  // namespace VordaTest
