#pragma once

namespace tarion2::platform::gtk {

// Makes the frame and the web view (which follows gtk-application-prefer-dark-theme) dark or
// light after the desktop's colour-scheme preference, never dark under high contrast, and keeps
// following changes for the rest of the process. Call after GTK is initialised.
void follow_desktop_theme();

} // namespace tarion2::platform::gtk
