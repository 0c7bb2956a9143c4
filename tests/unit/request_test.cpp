#include "request.hpp"
#include "store_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using tarion2::resolve_request;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view origin = "app://localhost";

const StoreFixture site({
    {"index.html", "INDEX"},
    {"about.html", "ABOUT"},
    {"guide/index.html", "GUIDE"},
    {"style.css", "CSS"},
    {"a b.txt", "SPACE"},
    {"%41.txt", "PERCENT"},
});

TEST(ResolveRequest, FindsThePathThenHtmlThenFolderIndexThenTheStartPage) {
    const struct {
        const char* url;
        const char* body;
        const char* type;
    } cases[] = {
        {"app://localhost", "INDEX", "text/html"},
        {"app://localhost/", "INDEX", "text/html"},
        {"app://localhost/index.html", "INDEX", "text/html"},
        {"app://localhost/style.css", "CSS", "text/css"},
        {"app://localhost/about", "ABOUT", "text/html"},               // path + ".html"
        {"app://localhost/guide", "GUIDE", "text/html"},               // path + "/index.html"
        {"app://localhost/missing/page.png", "INDEX", "text/html"},    // anything else: the start page
        {"app://localhost/about/", "ABOUT", "text/html"},              // one trailing "/" dropped
        {"app://localhost/guide/", "GUIDE", "text/html"},
        {"app://localhost/about//", "INDEX", "text/html"},             // only one
        {"app://localhost/style.css?v=2#top", "CSS", "text/css"},      // query and fragment ignored
        {"app://localhost/?page=/about", "INDEX", "text/html"},
        {"app://localhost/#/about", "INDEX", "text/html"},
        {"app://localhost/about?x#y", "ABOUT", "text/html"},
        {"app://localhost/a%20b.txt", "SPACE", "text/plain"},          // percent-decoded
        {"app://localhost/%61%62out", "ABOUT", "text/html"},
        {"app://localhost/%2541.txt", "PERCENT", "text/plain"},        // decoded once only
        {"app://localhost/guide%2F", "INDEX", "text/html"},            // "/" dropped before decoding
        {"app://localhost//about", "INDEX", "text/html"},              // one leading "/" dropped
    };
    const auto store = site.store();
    for (const auto& c : cases) {
        const auto response = resolve_request(c.url, origin, store);
        EXPECT_EQ(response.status, 200) << c.url;
        EXPECT_EQ(response.reason, "OK") << c.url;
        EXPECT_EQ(response.body, c.body) << c.url;
        EXPECT_EQ(response.content_type, c.type) << c.url;
        EXPECT_EQ(response.headers, (Headers{{"Content-Type", c.type},
                                            {"Access-Control-Allow-Origin", "app://localhost"}}))
            << c.url;
    }
}

TEST(ResolveRequest, UnreadableRequestIsBadRequest) {
    const auto store = site.store();
    for (const char* url : {"", "app://localhost/%zz", "app://localhost/%4", "app://localhost/abc%",
                            "app://localhost/%g1", "app://otherhost/index.html",
                            "app://localhost.evil/index.html", "app://localhost:8080/",
                            "http://localhost/index.html", "APP://LOCALHOST/"}) {
        const auto response = resolve_request(url, origin, store);
        EXPECT_EQ(response.status, 400) << url;
        EXPECT_EQ(response.reason, "Bad Request") << url;
        EXPECT_EQ(response.body, "Bad Request") << url;
        EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/plain"}})) << url;
    }
}

TEST(ResolveRequest, StoreWithoutStartPageAnswers500NamingThePath) {
    const StoreFixture no_start_page({{"about.html", "ABOUT"}});
    const auto store = no_start_page.store();
    const struct {
        const char* url;
        const char* body;
    } cases[] = {
        {"app://localhost/", "asset not found: index.html"},
        {"app://localhost/missing/a%20b?q", "asset not found: missing/a b"},
    };
    for (const auto& c : cases) {
        const auto response = resolve_request(c.url, origin, store);
        EXPECT_EQ(response.status, 500) << c.url;
        EXPECT_EQ(response.body, c.body) << c.url;
        EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/plain"}})) << c.url;
    }
    EXPECT_EQ(resolve_request("app://localhost/about", origin, store).body, "ABOUT");
}

TEST(ResolveRequest, AnswersOnlyForTheOriginItServes) {
    const auto store = site.store();
    const struct {
        const char* origin;
        const char* url;
        int status;
    } cases[] = {
        {"http://tarion2.localhost", "http://tarion2.localhost/style.css", 200},
        {"http://tarion2.localhost", "http://tarion2.localhost", 200},
        {"http://tarion2.localhost", "app://localhost/style.css", 400},
        {"http://tarion2.localhost", "https://tarion2.localhost/style.css", 400},
        {"http://tarion2.localhost", "http://tarion2.localhost.example/", 400},
        {"app://localhost", "http://tarion2.localhost/style.css", 400},
    };
    for (const auto& c : cases) {
        const auto response = resolve_request(c.url, c.origin, store);
        EXPECT_EQ(response.status, c.status) << c.origin << " " << c.url;
        if (c.status == 200) {
            EXPECT_EQ(response.headers.back(), (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", c.origin}));
        }
    }
}

TEST(ResolveRequest, DamagedStoreEntryAnswers500) {
    const unsigned char damaged[] = {0xff, 0x00, 0x13};
    const tarion2::StoredFile files[] = {{"index.html", damaged}};
    const auto response = resolve_request("app://localhost/", origin, tarion2::PageStore(files));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_NE(response.body.find("cannot expand index.html"), std::string::npos) << response.body;
}

} // namespace
