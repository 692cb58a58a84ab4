#pragma once

// What the benchmarks of the window share: the program's real application object started by
// hand under a display (as the window tests do, so that what is timed is the program's own
// code and not a copy of it), its controls found by their labels, buttons pressed the way a
// click does, and the arithmetic of the summaries.

#include <chrono>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/string.h>
#include <wx/window.h>

namespace VordaBench {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start);

double Median(std::vector<double> values);

// Starts wx and the program's application object, whose OnInit builds and shows the main
// window. Returns the main window, with the time OnInit took in startupMs; nullptr after
// saying why on stderr (prefixed with benchName), with wx already cleaned up.
// From then on every message box the program opens is answered instead of shown (see
// MessagesAnswered), so that a failing adb cannot leave the benchmark waiting for a person.
wxWindow* StartApplication(const char* benchName, const char* program, double& startupMs);

// Ends the application object and wx; call once, after a successful StartApplication.
void StopApplication();

// Handles what start-up left queued for GTK (mapping and sizing the window), which happens
// before anyone sees it although OnInit has already returned. Returns the milliseconds taken.
double DrainPendingEvents();

// The one button with this label under top; nullptr when there is none.
wxButton* FindButton(wxWindow* top, const wxString& label);

// The program's record chooser: the one owner-drawn combo box under top, else nullptr.
wxOwnerDrawnComboBox* FindChooser(wxWindow* top);

// Sends the button its click event and returns the milliseconds until its work was over: the
// handler returned and the job it started, if any, ended and said what it found.
// Jobs the window started and has not yet told the end of.
int JobsRunning();
double Press(wxButton* button);

// The message boxes the program opened since start-up, answered with OK (No for a question),
// and the text of the last one.
int MessagesAnswered();
std::string LastMessage();

}  // namespace VordaBench
