/*
 * Drives and inspects GTK dialogs through their native widgets, which Widget() takes from the wx
 * handle; a null box or handle makes each dialog call do nothing or report a negative answer.
 * Pointer moves, wheel turns and close requests go out through the X display, while AnswerNo stays
 * inside GTK. Focus is read from GTK's own state.
 */
#include "support/display_input.h"

#include <wx/dialog.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace VordaTest {

namespace {

GtkWidget* Widget(wxDialog* box) { return box ? static_cast<GtkWidget*>(box->GetHandle()) : nullptr; }

// Adds the widget's offset in its toplevel to that window's screen origin, then half its size:
// origin 100, offset 20 and width 80 give x = 160.
wxPoint ScreenCentre(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
  return {originX + x + gtk_widget_get_allocated_width(widget) / 2,
          originY + y + gtk_widget_get_allocated_height(widget) / 2};
}

}  // namespace

bool HoldsTheKeyboard(wxDialog* box) {
  GtkWidget* widget = Widget(box);
  return widget != nullptr && gtk_widget_get_mapped(widget) &&
         gtk_window_has_toplevel_focus(GTK_WINDOW(widget));
}

void HandTheKeyboardTo(wxDialog* box) {
  GtkWidget* widget = Widget(box);
  if (widget == nullptr || !gtk_widget_get_mapped(widget)) return;
  wxUIActionSimulator().MouseMove(ScreenCentre(widget));
  // This only asks for the focus, which may come later or not at all; HoldsTheKeyboard tells
  // whether it came.
  gtk_window_present(GTK_WINDOW(widget));
}

wxPoint YesButtonCentre(wxDialog* box) {
  GtkWidget* widget = Widget(box);
  if (widget == nullptr || !GTK_IS_DIALOG(widget)) return {-1, -1};
  GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_YES);
  return yes != nullptr ? ScreenCentre(yes) : wxPoint(-1, -1);
}

void RequestClose(wxDialog* box) {
  GtkWidget* widget = Widget(box);
  if (widget == nullptr) return;
  GdkWindow* window = gtk_widget_get_window(widget);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, X delivers the event to the client that created the window, here
  // this program.
  XSendEvent(display, GDK_WINDOW_XID(window), False, NoEventMask, &event);
  XFlush(display);
}

void AnswerNo(wxDialog* box) {
  GtkWidget* widget = Widget(box);
  if (widget != nullptr && GTK_IS_DIALOG(widget))
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_NO);
}

bool KeyboardIsWithin(wxWindow* control) {
  auto* widget = control ? static_cast<GtkWidget*>(control->GetHandle()) : nullptr;
  if (widget == nullptr) return false;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(top) || !gtk_window_has_toplevel_focus(GTK_WINDOW(top))) return false;
  // A window remembers its focus widget even while inactive, hence the toplevel check first. A
  // widget is not its own ancestor, so equality is tested separately.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
  return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

void TurnWheel(Wheel wheel) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const unsigned button = wheel == Wheel::Up ? 4 : 5;  // X's wheel buttons
  // One notch is a press and a release; the flush pushes both out of Xlib's buffer.
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XFlush(display);
}

}  // namespace VordaTest
