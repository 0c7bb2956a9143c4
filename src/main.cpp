#include "lib/run.hpp"

int main() {
    return tarion2::run();
}
