// libFuzzer target for the request resolution: any URL, on the local origin or not, gets one
// of its three answers, a found file comes with the origin's header, and nothing reads out of
// bounds or overflows (the build adds AddressSanitizer and UndefinedBehaviorSanitizer).
#include "request.hpp"
#include "../unit/store_fixture.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view origin = "app://localhost";

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const StoreFixture site({
        {"index.html", "INDEX"},
        {"guide/index.html", "GUIDE"},
        {"style.css", "CSS"},
        {"a b.txt", "SPACE"},
    });
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Also as a path on the origin, so most inputs get past the origin check.
    for (const auto& url : {input, std::string(origin) + input}) {
        const auto response = tarion2::resolve_request(url, origin, site.store());
        check(response.status == 200 || response.status == 400 || response.status == 500);
        check(!response.headers.empty() && response.headers.front().first == "Content-Type");
        if (response.status == 200) {
            check(response.headers.size() == 2 && response.headers[1].second == origin);
            check(!response.body.empty());
        }
    }
    return 0;
}
