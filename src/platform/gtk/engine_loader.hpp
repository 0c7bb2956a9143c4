#pragma once

#include "engine_api.hpp"

#include <filesystem>
#include <string>
#include <variant>

namespace tarion2::platform::gtk {

// Why the engine could not be loaded: WebKitGTK itself is missing, or the program's own
// engine module is missing or broken.
struct EngineFailure {
    bool runtime_missing;
    std::filesystem::path module; // where the module was looked for
    std::string reason;
};

// Loads the engine module from beside the program, or says why it cannot. The module stays
// loaded for the life of the process.
std::variant<Tarion2AttachEngine, EngineFailure> load_engine();

} // namespace tarion2::platform::gtk
