#include "run.hpp"

#include <iostream>

namespace tarion2 {

int run() {
    return run(*platform::native_shell(), std::cerr);
}

} // namespace tarion2
