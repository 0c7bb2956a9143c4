#pragma once

#include "engine_loader.hpp"

namespace tarion2::platform::gtk {

// Tells the user that the web view engine is missing and how to get it, or that the
// program's own engine module is missing or broken and where it was looked for; returns once
// the user has dismissed the dialog.
void show_missing_engine_dialog(const EngineFailure& failure);

} // namespace tarion2::platform::gtk
