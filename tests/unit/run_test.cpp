#include "run.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

class FakeShell final : public tarion2::platform::Shell {
public:
    explicit FakeShell(tarion2::Status result, bool throws = false) : result_(std::move(result)), throws_(throws) {}

    tarion2::Status run(const tarion2::WindowConfig& window) override {
        started_with = window.label;
        if (throws_) {
            throw std::runtime_error("out of memory");
        }
        return result_;
    }

    std::string_view started_with;

private:
    tarion2::Status result_;
    bool throws_;
};

TEST(Run, StartsTheMainWindowAndExitsWithZero) {
    FakeShell shell(tarion2::Done{});
    std::ostringstream diagnostics;
    EXPECT_EQ(tarion2::run(shell, diagnostics), 0);
    EXPECT_EQ(shell.started_with, "main");
    EXPECT_EQ(diagnostics.str(), "");
}

TEST(Run, StartFailureExitsWith101AndSaysWhy) {
    const struct {
        FakeShell shell;
        const char* diagnostic;
    } cases[] = {
        {FakeShell(tarion2::Error{"cannot open the display :9"}), "running the application failed: cannot open the display :9\n"},
        {FakeShell(tarion2::Done{}, true), "running the application failed: out of memory\n"},
    };
    for (auto c : cases) {
        std::ostringstream diagnostics;
        EXPECT_EQ(tarion2::run(c.shell, diagnostics), 101);
        EXPECT_EQ(diagnostics.str(), c.diagnostic);
    }
}

} // namespace
