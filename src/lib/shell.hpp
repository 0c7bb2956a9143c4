#pragma once

#include "expected.hpp"
#include "window_config.hpp"

#include <memory>

namespace tarion2::platform {

// The desktop window shell: opens the configured window with its web view and runs the event
// loop until no window remains. An error means the application could not be built or started;
// a failure to bring up the web view only discards the window.
class Shell {
public:
    virtual ~Shell() = default;
    virtual Status run(const WindowConfig& window) = 0;
};

// The shell of the platform this program was built for.
std::unique_ptr<Shell> native_shell();

} // namespace tarion2::platform
