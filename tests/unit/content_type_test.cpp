#include "content_type.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ContentType, FollowsTheExtension) {
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"index.html", "text/html"},
        {"INDEX.HTM", "text/html"},
        {"style.css", "text/css"},
        {"app/main.js", "text/javascript"},
        {"data.json", "application/json"},
        {"icon.png", "image/png"},
        {"photo.JPeG", "image/jpeg"},
        {"font.woff2", "font/woff2"},
        {"save.sav", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"dir.v2/README", "application/octet-stream"}, // a dot in a folder is no extension
        {"", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarion2::content_type_for(c.path), c.type) << c.path;
    }
}

} // namespace
