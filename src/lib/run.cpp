#include "run.hpp"

#include <exception>
#include <ostream>
#include <string>

namespace tarion2 {

int run(platform::Shell& shell, std::ostream& diagnostics) {
    std::string failure;
    try {
        const auto status = shell.run(main_window);
        if (status) {
            return exit_success;
        }
        failure = status.error().message;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    diagnostics << "running the application failed: " << failure << '\n';
    return exit_start_failure;
}

} // namespace tarion2
