#pragma once

#include <gtk/gtk.h>

namespace tarion2::platform::gtk {

// SIGTERM (logout, shutdown), SIGINT (Ctrl+C) and SIGHUP (the terminal gone) close `window`
// as its close box does, so saves being written end, or their failure is told, before the
// program does. Undone when the window is destroyed.
void close_on_signals(GtkWindow* window);

} // namespace tarion2::platform::gtk
