#include "support/own_pixels.h"

#include <wx/window.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace VordaTest {

namespace {

bool Redirect(wxWindow* topLevel) {
  GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(topLevel->GetHandle()));
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return false;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  int eventBase = 0;
  int errorBase = 0;
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase)) return false;
  // Redirection of a single window came with version 0.2.
  int major = 0;
  int minor = 2;
  if (!XCompositeQueryVersion(display, &major, &minor) || (major == 0 && minor < 2)) return false;
  GdkDisplay* gdkDisplay = gdk_window_get_display(window);
  gdk_x11_display_error_trap_push(gdkDisplay);
  // The display remaps the window into its new storage, and the expose that brings makes the
  // program paint all of it there.
  XCompositeRedirectWindow(display, GDK_WINDOW_XID(window), CompositeRedirectAutomatic);
  return gdk_x11_display_error_trap_pop(gdkDisplay) == 0;
}

}  // namespace

bool KeepOwnPixels(wxWindow* topLevel) {
  // A second redirection by the same program is refused: there is one main window per run.
  static const bool kept = Redirect(topLevel);
  return kept;
}

}  // namespace VordaTest
