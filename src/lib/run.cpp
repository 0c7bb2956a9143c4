#include "run.hpp"

#include <ostream>

namespace tarion2 {

int run(platform::Shell& shell, std::ostream& diagnostics) {
    const auto status = shell.run(main_window);
    if (!status) {
        diagnostics << "running the application failed: " << status.error().message << '\n';
        return exit_start_failure;
    }
    return exit_success;
}

} // namespace tarion2
