#pragma once

#include "page_store.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarion2 {

struct Response {
    int status;
    std::string reason;
    std::string content_type;
    // Every header sent, Content-Type included: the page's scripts only see this map.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Answers a request for the application-local `origin` ("scheme://host", as the backend serves
// it) from the store. Every path not in the store gets the start page, so the page's own links
// and reloads always land on it.
Response resolve_request(std::string_view url, std::string_view origin, const PageStore& store);

} // namespace tarion2
