#pragma once

#include "../../expected.hpp"
#include "engine_api.hpp"

namespace tarion2::platform::gtk {

// Loads the engine module from beside the program; fails when WebKitGTK (or the module) is
// missing. The module stays loaded for the life of the process.
Expected<Tarion2AttachEngine> load_engine();

} // namespace tarion2::platform::gtk
