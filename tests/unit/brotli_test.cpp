#include "brotli.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tarion2::brotli_compress;
using tarion2::brotli_expand;

TEST(Brotli, RoundTripsContentOfEverySize) {
    std::string large;
    for (int i = 0; i < 200000; ++i) {
        large += static_cast<char>(i * 7919 % 251); // larger than one output chunk, poorly compressible
    }
    for (const std::string& content : {std::string(), std::string("<h1>타리온2</h1>"), large}) {
        const auto expanded = brotli_expand(brotli_compress(content));
        ASSERT_TRUE(expanded) << expanded.error().message;
        EXPECT_EQ(expanded.value(), content);
    }
}

TEST(Brotli, RejectsDamagedStreams) {
    const auto compressed = brotli_compress(std::string(5000, 'x') + "tail");
    struct Case {
        const char* name;
        std::vector<unsigned char> stream;
        const char* message;
    };
    auto truncated = compressed;
    truncated.resize(truncated.size() / 2);
    auto extended = compressed;
    extended.push_back(0);
    const Case cases[] = {
        {"truncated", truncated, "truncated"},
        {"extra bytes", extended, "extra bytes"},
        {"not Brotli", {0xff, 0xff, 0xff, 0xff}, "corrupt"},
        {"empty", {}, "truncated"},
    };
    for (const auto& c : cases) {
        const auto expanded = brotli_expand(c.stream);
        ASSERT_FALSE(expanded) << c.name;
        EXPECT_NE(expanded.error().message.find(c.message), std::string::npos)
            << c.name << ": " << expanded.error().message;
    }
}

} // namespace
