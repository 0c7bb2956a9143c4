#include "run.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class FakeShell final : public tarion2::platform::Shell {
public:
    explicit FakeShell(tarion2::Status result) : result_(std::move(result)) {}

    tarion2::Status run(const tarion2::WindowConfig& window) override {
        started_with = window.label;
        return result_;
    }

    std::string_view started_with;

private:
    tarion2::Status result_;
};

TEST(Run, StartsTheMainWindowAndExitsWithZero) {
    FakeShell shell(tarion2::Done{});
    std::ostringstream diagnostics;
    EXPECT_EQ(tarion2::run(shell, diagnostics), 0);
    EXPECT_EQ(shell.started_with, "main");
    EXPECT_EQ(diagnostics.str(), "");
}

TEST(Run, StartFailureExitsWith101AndSaysWhy) {
    FakeShell shell(tarion2::Error{"cannot open the display :9"});
    std::ostringstream diagnostics;
    EXPECT_EQ(tarion2::run(shell, diagnostics), 101);
    EXPECT_EQ(diagnostics.str(), "running the application failed: cannot open the display :9\n");
}

} // namespace
