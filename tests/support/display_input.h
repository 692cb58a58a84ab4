#pragma once

#include <wx/gdicmn.h>

class wxDialog;
class wxWindow;

// What an operator does to a box of GTK's own and to the mouse wheel, sent through the display
// (X11), apart from the key presses wxUIActionSimulator sends. Kept apart from the tests: X11's
// headers define words (None, Status, Bool) that other headers use as names.

namespace VordaTest {

// Whether the shown box is on the screen and holds the keyboard.
bool HoldsTheKeyboard(wxDialog* box);
// Moves the pointer over the box and raises it, as a window manager would hand it the keyboard.
void HandTheKeyboardTo(wxDialog* box);
// The centre of the box's Yes button on the screen; (-1, -1) when it has none.
wxPoint YesButtonCentre(wxDialog* box);
// What a window manager sends when the box's close box is clicked (WM_DELETE_WINDOW).
void RequestClose(wxDialog* box);
// Ends the box with No from inside: for a test that has to give up waiting.
void AnswerNo(wxDialog* box);

// Whether GTK's keyboard focus is on the control or inside it (a chooser's own button, which
// the program's windows do not know of).
bool KeyboardIsWithin(wxWindow* control);

// Turns the mouse wheel one notch where the pointer is.
enum class Wheel { Up, Down };
void TurnWheel(Wheel wheel);

}  // namespace VordaTest
