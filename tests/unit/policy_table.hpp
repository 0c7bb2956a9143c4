#pragma once

// Tables of event orders for the core's policies: each case feeds a fresh policy its events in
// order and lists the actions it answers, described, with "|" after the answers to each event.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// "what detail", built by appending (GCC 12 warns wrongly about prepending to a temporary string).
inline std::string words(const char* what, const std::string& detail) {
    std::string text(what);
    text.append(" ").append(detail);
    return text;
}

template <typename Policy>
using PolicyEvent = std::function<typename Policy::Actions(Policy&)>;

template <typename Policy>
struct PolicyCase {
    const char* what;
    std::vector<PolicyEvent<Policy>> events;
    std::vector<std::string> answers;
};

// `describe` gives an action's text; an empty one (a log line) is left out.
template <typename Policy, typename Describe>
void check_answers(const std::vector<PolicyCase<Policy>>& cases, Describe describe) {
    for (const auto& one : cases) {
        Policy policy;
        std::vector<std::string> seen;
        for (const auto& event : one.events) {
            for (const auto& action : event(policy)) {
                if (auto text = describe(action); !text.empty()) {
                    seen.push_back(text);
                }
            }
            seen.push_back("|");
        }
        EXPECT_EQ(seen, one.answers) << one.what;
    }
}
