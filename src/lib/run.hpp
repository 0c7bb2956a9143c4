#pragma once

#include "shell.hpp"

#include <iosfwd>

namespace tarion2 {

inline constexpr int exit_success = 0;
inline constexpr int exit_start_failure = 101;

// Builds the application from its compiled-in configuration on the native shell and runs it.
int run();

// Runs the application on the given shell; a failure is reported on `diagnostics`.
int run(platform::Shell& shell, std::ostream& diagnostics);

} // namespace tarion2
