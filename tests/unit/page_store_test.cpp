#include "page_store.hpp"
#include "store_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(PageStore, ReadsBackWhatWasStored) {
    const StoreFixture fixture({{"index.html", "<!doctype html><h1>타리온2 세이브 에디터</h1>"},
                                {"sub/page.css", "body{}"}});
    const auto store = fixture.store();
    for (const auto& [path, content] : {std::pair{"index.html", "<!doctype html><h1>타리온2 세이브 에디터</h1>"},
                                        std::pair{"sub/page.css", "body{}"}}) {
        EXPECT_TRUE(store.contains(path));
        const auto read = store.read(path);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read.value(), content);
    }
}

TEST(PageStore, MissingPathIsAnErrorNamingIt) {
    const StoreFixture fixture({{"index.html", "x"}});
    const auto store = fixture.store();
    for (const char* path : {"", "/index.html", "Index.html", "index.htm", "sub/index.html"}) {
        EXPECT_FALSE(store.contains(path)) << path;
        const auto read = store.read(path);
        ASSERT_FALSE(read) << path;
        EXPECT_NE(read.error().message.find(path), std::string::npos);
    }
}

TEST(PageStore, DamagedEntryIsAnErrorNamingIt) {
    const unsigned char damaged[] = {0xff, 0x00, 0x13};
    const tarion2::StoredFile files[] = {{"index.html", damaged}};
    const auto read = tarion2::PageStore(files).read("index.html");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find("cannot expand index.html"), std::string::npos) << read.error().message;
}

// The build compresses web/index.html into the program; what comes out must be the page.
TEST(PageStore, EmbeddedPageIsTheEditorPage) {
    const std::filesystem::path page = TARION2_SOURCE_DIR "/web/index.html";
    std::ifstream in(page, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << page;
    std::ostringstream source;
    source << in.rdbuf();
    const auto read = tarion2::embedded_pages().read("index.html");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read.value(), source.str());
}

} // namespace
