#include "dropped_files.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

using tarion2::platform::gtk::DroppedFiles;

TEST(DroppedFiles, HandsEachFileOutOnceUnderItsOwnUnguessableAddress) {
    DroppedFiles files;
    const std::string first = files.offer("/tmp/a.sav");
    const std::string second = files.offer("/tmp/b.sav");
    const std::regex address("app://localhost/\\.dropped/[0-9a-f]{32}");
    EXPECT_TRUE(std::regex_match(first, address)) << first;
    EXPECT_TRUE(std::regex_match(second, address)) << second;
    EXPECT_NE(first, second);

    EXPECT_EQ(files.take(second), std::filesystem::path("/tmp/b.sav"));
    EXPECT_EQ(files.take(second), std::nullopt) << "a second fetch gets nothing";
    EXPECT_EQ(files.take(first), std::filesystem::path("/tmp/a.sav"));
}

TEST(DroppedFiles, UnknownOrMalformedAddressesGetNothing) {
    DroppedFiles files;
    const std::string offered = files.offer("/tmp/a.sav");
    const std::string token = offered.substr(offered.size() - 32);
    const std::string variants[] = {
        "app://localhost/.dropped/" + std::string(32, '0'),
        "app://localhost/.dropped/" + token + "?x",
        "app://localhost/.dropped/" + token.substr(1),
        "app://localhost/.dropped/" + token + "0",
        "app://localhost/.DROPPED/" + token,
        "app://elsewhere/.dropped/" + token,
        "app://localhost/index.html",
        "",
    };
    for (const auto& url : variants) {
        EXPECT_EQ(files.take(url), std::nullopt) << url;
    }
    files.clear();
    EXPECT_EQ(files.take(offered), std::nullopt) << "cleared";
}

} // namespace
