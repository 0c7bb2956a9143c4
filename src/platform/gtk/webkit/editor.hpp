#pragma once

#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// Gives the window its policies, the core's EditorWindow (the page session, the saves and
// closing, the notices), with the parts that feed them what the engine, the downloads, the
// window, the desktop and the player do, and that carry out what they decide, in order. The
// web view is there already. All of it goes when the window is destroyed.
void attach_editor(const WebViewParts& parts);

} // namespace tarion2::platform::gtk::webkit
